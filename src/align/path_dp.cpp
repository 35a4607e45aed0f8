#include "align/path_dp.hpp"

#include <array>

namespace korvex {

namespace {

enum class GapModel { Simple, FlagAffine };

// Gap penalties of query column k are entry k-1 of these rows: the lookup
// table's own rows in MODE 210/212 (read in place), else constant rows.
struct GapRows {
    std::vector<int32_t> ext_own, open_own;
    const int32_t* ext = nullptr;
    const int32_t* open = nullptr;
};

GapRows gap_rows(bool from_lookup, const LookupTable& lookup, int32_t qlen, int32_t ext,
                 int32_t open, const PairscoreMatrix& matrix, const RunParams& p) {
    GapRows g;
    if (from_lookup) {
        g.ext = lookup[xlat_code(matrix, p.GAP_CHARACTER)].data();
        g.open = lookup[xlat_code(matrix, p.IGAP_CHARACTER)].data();
    } else {
        const size_t n = qlen > 1 ? static_cast<size_t>(qlen - 1) : 0;
        g.ext_own.assign(n, ext);
        g.open_own.assign(n, open);
        g.ext = g.ext_own.data();
        g.open = g.open_own.data();
    }
    return g;
}

template <GapModel Model>
int32_t path_dp(int32_t qlen, const char* target, int32_t tlen, const LookupTable& lookup,
                const GapRows& gaps, int32_t threshold, std::vector<PathList>& lists,
                int32_t& npaths, TraceMatrix& trace) {
    npaths = 0;
    const int32_t last_col = qlen - 2;
    const int32_t last_row = tlen - 2;
    const size_t width = qlen > 0 ? static_cast<size_t>(qlen) : 0;
    // Never index past what the caller made.
    if (lists.size() < width) lists.resize(width);
    if (trace.rows < tlen || trace.cols < qlen) trace = uchararr(tlen, qlen);
    const PathKeeper keeper{threshold, lists.data(), &npaths};
    std::vector<PathRecord> prev(width), cur(width);
    for (int32_t i = 0; i <= last_col; ++i) {
        prev[i] = cur[i] = PathRecord{i, 1, i, 1, 0, 0};
        make_empty(lists[static_cast<size_t>(i)]);
        trace[0][i] = 0;
    }
    if (qlen > 0)
        for (int32_t j = 0; j <= last_row; ++j) trace[j][0] = 0;

    PathMaximum best;
    for (int32_t j = 1; j <= last_row; ++j) {
        const int32_t* row = lookup[static_cast<unsigned char>(target[j])].data();
        PathRecord* P = prev.data();
        PathRecord* C = cur.data();
        const unsigned char* trace_up = trace[j - 1];
        unsigned char* trace_here = trace[j];
        for (int32_t k = 1; k <= last_col; ++k) {
            const int32_t diag = row[k] + P[k - 1].cellscore;
            int32_t up, left;
            if constexpr (Model == GapModel::Simple) {
                up = P[k].cellscore - gaps.ext[k - 1];
                left = C[k - 1].cellscore - gaps.ext[k - 1];
            } else {
                up = P[k].cellscore -
                     ((trace_up[k] & FLAG_UP) ? gaps.ext[k - 1] : gaps.open[k - 1]);
                left = C[k - 1].cellscore -
                       ((trace_here[k - 1] & FLAG_LEFT) ? gaps.ext[k - 1] : gaps.open[k - 1]);
            }
            const PathMove d{diag, FLAG_DIAG, &P[k - 1], true, true};
            const PathMove u{up, FLAG_UP, &P[k], false, true};
            const bool last = k == last_col || j == last_row;
            int32_t h;
            if constexpr (Model == GapModel::Simple) {
                const PathMove l{left, FLAG_LEFT, &C[k - 1], false, true};
                h = settle_path_cell(std::array{d, u, l}, C[k], P[k - 1], k, j, last,
                                     keeper, trace_here[k]);
            } else {
                const PathMove l{left, FLAG_LEFT, &C[k - 1], false, false};
                h = settle_path_cell(std::array{u, l, d}, C[k], P[k - 1], k, j, last,
                                     keeper, trace_here[k]);
            }
            best.raise(h, C[k]);
        }
        prev.swap(cur);
        recycle_path_row(cur.data(), 0, last_col);
    }
    best.offer_owner(keeper);
    return best.value;
}

}  // namespace

int32_t swpathl(const char* /*query*/, int32_t qlen, const char* target, int32_t tlen,
                const LookupTable& lookup, int32_t pen, std::vector<PathList>& lists,
                int32_t& npaths, TraceMatrix& trace, const PairscoreMatrix& matrix,
                const RunParams& p) {
    const GapRows gaps = gap_rows(p.MODE == 210, lookup, qlen, pen, pen, matrix, p);
    return path_dp<GapModel::Simple>(qlen, target, tlen, lookup, gaps, p.MIN_SCORE, lists, npaths,
                                     trace);
}

int32_t swpathli(const char* /*query*/, int32_t qlen, const char* target, int32_t tlen,
                 const LookupTable& lookup, int32_t ext, int32_t open,
                 std::vector<PathList>& lists, int32_t& npaths, TraceMatrix& trace,
                 const PairscoreMatrix& matrix, const RunParams& p) {
    const GapRows gaps = gap_rows(p.MODE == 212, lookup, qlen, ext, open, matrix, p);
    return path_dp<GapModel::FlagAffine>(qlen, target, tlen, lookup, gaps, p.MIN_SCORE, lists,
                                         npaths, trace);
}

}  // namespace korvex
