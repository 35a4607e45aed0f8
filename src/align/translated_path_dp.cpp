#include "align/translated_path_dp.hpp"

#include <algorithm>
#include <array>

#include "control/mode_table.hpp"

namespace korvex {

namespace {

constexpr int kMargin = 2;  // columns -2 and -1 in front of column 0

template <GapModel Model>
int32_t np_path_dp(int32_t n, const char* target, int32_t tlen, const LookupTable& lookup,
                   int32_t ext, int32_t open, int32_t shift, std::vector<PathList>& lists,
                   int32_t& npaths, MarginByteMatrix& trace, int32_t threshold) {
    npaths = 0;
    const int32_t last_col = n - 2;
    const int32_t last_row = tlen - 2;
    const size_t width = static_cast<size_t>(std::max(n + kMargin, 0));
    // Never index past what the caller made.
    if (lists.size() < width + kMargin) lists.resize(width + kMargin);
    if (trace.rows < tlen || trace.cols < n + kMargin)
        trace = npchararr(std::max(tlen, 0), std::max(n + kMargin, 0));

    std::vector<PathRecord> prev_row(width), cur_row(width);
    for (int32_t i = -kMargin; i <= last_col; ++i) {
        prev_row[static_cast<size_t>(i + kMargin)] = cur_row[static_cast<size_t>(i + kMargin)] =
            PathRecord{i, 1, i, 1, 0, 0};
        make_empty(lists[static_cast<size_t>(i + kMargin)]);
        if (tlen > 0) trace[0][i] = 0;
    }
    for (int32_t j = 0; j <= last_row; ++j)
        for (int32_t i = -kMargin; i <= 0; ++i) trace[j][i] = 0;

    const PathKeeper keeper{threshold, lists.data() + kMargin, &npaths};
    PathMaximum best;
    for (int32_t j = 1; j <= last_row; ++j) {
        const int32_t* row = lookup[static_cast<unsigned char>(target[j])].data();
        PathRecord* P = prev_row.data() + kMargin;
        PathRecord* C = cur_row.data() + kMargin;
        const unsigned char* trace_up = trace[j - 1];
        unsigned char* trace_here = trace[j];
        for (int32_t k = 1; k <= last_col; ++k) {
            const int32_t diag = row[k] + P[k - 3].cellscore;
            int32_t up, left;
            if constexpr (Model == GapModel::Simple) {
                up = P[k].cellscore - ext;
                left = C[k - 3].cellscore - ext;
            } else {
                up = P[k].cellscore - ((trace_up[k] & FLAG_UP) ? ext : open);
                left = C[k - 3].cellscore - ((trace_here[k - 3] & FLAG_LEFT) ? ext : open);
            }
            const int32_t frameshift = C[k - 1].cellscore - shift;
            const std::array moves{
                PathMove{up, FLAG_UP, &P[k], false, true},
                PathMove{left, FLAG_LEFT, &C[k - 3], false, false},
                PathMove{frameshift, FLAG_QSHIFT1, &C[k - 1], false, false},
                PathMove{diag, FLAG_DIAG, &P[k - 3], true, true},
            };
            const bool last = k == last_col || j == last_row;
            const int32_t h =
                settle_path_cell(moves, C[k], P[k - 3], k, j, last, keeper, trace_here[k]);
            best.raise(h, C[k]);
        }
        prev_row.swap(cur_row);
        recycle_path_row(cur_row.data() + kMargin, -kMargin, last_col);
    }
    best.offer_owner(keeper);
    return best.value;
}

}  // namespace

int32_t npswpathl(const char* /*query*/, int32_t n, const char* target, int32_t tlen,
                  const LookupTable& lookup, int32_t ext, int32_t shift,
                  std::vector<PathList>& lists, int32_t& npaths, MarginByteMatrix& trace,
                  const RunParams& p) {
    return np_path_dp<GapModel::Simple>(n, target, tlen, lookup, ext, ext, shift, lists, npaths,
                                        trace, p.MIN_SCORE);
}

int32_t npswpathli2(const char* /*query*/, int32_t n, const char* target, int32_t tlen,
                    const LookupTable& lookup, int32_t ext, int32_t open, int32_t shift,
                    std::vector<PathList>& lists, int32_t& npaths, MarginByteMatrix& trace,
                    const RunParams& p) {
    return np_path_dp<GapModel::Affine>(n, target, tlen, lookup, ext, open, shift, lists, npaths,
                                        trace, p.MIN_SCORE);
}

}  // namespace korvex
