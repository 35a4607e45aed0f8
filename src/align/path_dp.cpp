#include "align/path_dp.hpp"

#include <algorithm>

#include "control/mode_table.hpp"

namespace korvex {

namespace {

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

// The owner of a cell: its path's start cell, best cell and best value. The
// cell's own value is held apart (row of values), so a row of owners is
// copied from only where a move owns a cell.
struct PathOwner {
    int32_t qstart, tstart, qend, tend, score;
};

PathRecord as_record(const PathOwner& o, int32_t cellscore) {
    return PathRecord{o.qstart, o.tstart, o.qend, o.tend, o.score, cellscore};
}

// The ownership, tie and keeping rules are those of settle_path_cell (the
// shared cell step of the translated routines), written out for the two
// protein gap models: moves in the order diagonal, up, left (simple gaps) or
// up, left, diagonal (affine, where a left move moves the best cell only when
// it beats it).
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
    // Values and owners of the previous row (P) and of the row being
    // computed (C). A cell of value 0 keeps the owner its buffer held two
    // rows earlier, start moved onto the best cell.
    std::vector<int32_t> hprev(width, 0), hcur(width, 0);
    std::vector<PathOwner> oprev(width), ocur(width);
    for (int32_t i = 0; i <= last_col; ++i) {
        oprev[static_cast<size_t>(i)] = ocur[static_cast<size_t>(i)] = PathOwner{i, 1, i, 1, 0};
        make_empty(lists[static_cast<size_t>(i)]);
        trace[0][i] = 0;
    }
    if (qlen > 0)
        for (int32_t j = 0; j <= last_row; ++j) trace[j][0] = 0;

    const int32_t* ext = gaps.ext;
    const int32_t* open = gaps.open;
    PathMaximum best;
    for (int32_t j = 1; j <= last_row; ++j) {
        const int32_t* row = lookup[static_cast<unsigned char>(target[j])].data();
        const int32_t* HP = hprev.data();
        int32_t* HC = hcur.data();
        const PathOwner* P = oprev.data();
        PathOwner* C = ocur.data();
        const unsigned char* trace_up = trace[j - 1];
        unsigned char* trace_here = trace[j];
        const bool last_row_here = j == last_row;
        int32_t hleft = HC[0];
        unsigned char fleft = trace_here[0];
        int32_t best_value = best.value;
        for (int32_t k = 1; k <= last_col; ++k) {
            const int32_t hdiag = HP[k - 1];
            const int32_t diag = row[k] + hdiag;
            int32_t up, left;
            if constexpr (Model == GapModel::Simple) {
                up = HP[k] - ext[k - 1];
                left = hleft - ext[k - 1];
            } else {
                up = HP[k] - ((trace_up[k] & FLAG_UP) ? ext[k - 1] : open[k - 1]);
                left = hleft - ((fleft & FLAG_LEFT) ? ext[k - 1] : open[k - 1]);
            }
            const int32_t h = std::max(std::max(diag, up), std::max(left, 0));
            const unsigned char flags = static_cast<unsigned char>(
                (diag == h ? FLAG_DIAG : 0) | (up == h ? FLAG_UP : 0) | (left == h ? FLAG_LEFT : 0));
            trace_here[k] = flags;
            PathOwner& cell = C[k];
            const int32_t old_h = HC[k];
            if (h > 0) {
                if constexpr (Model == GapModel::Simple) {
                    if (diag == h) {
                        if (hdiag == 0)
                            cell = PathOwner{k, j, k, j, h};
                        else
                            join_path(cell, P[k - 1], h, k, j, true);
                    } else if (up == h) {
                        join_path(cell, P[k], h, k, j, true);
                    } else {
                        join_path(cell, C[k - 1], h, k, j, true);
                    }
                } else {
                    if (up == h) {
                        join_path(cell, P[k], h, k, j, true);
                    } else if (left == h) {
                        join_path(cell, C[k - 1], h, k, j, false);
                    } else if (hdiag == 0) {
                        cell = PathOwner{k, j, k, j, h};
                    } else {
                        join_path(cell, P[k - 1], h, k, j, true);
                    }
                }
            } else {
                cell.qstart = cell.qend;
                cell.tstart = cell.tend;
            }
            if (last_row_here || k == last_col) {
                keeper.offer(as_record(cell, old_h));
            } else if (h == 0 && P[k - 1].score > 0) {
                // A path dies into a 0 cell diagonally after one of its cells.
                if (P[k - 1].score >= threshold) keeper.offer(as_record(P[k - 1], hdiag));
                cell.score = 0;
            }
            HC[k] = h;
            if (h > best_value) {
                best.raise(h, as_record(cell, h));
                best_value = h;
            }
            hleft = h;
            fleft = flags;
        }
        hprev.swap(hcur);
        oprev.swap(ocur);
    }
    best.offer_owner(keeper);
    return best.value;
}

}  // namespace

int32_t swpathl(const char* /*query*/, int32_t qlen, const char* target, int32_t tlen,
                const LookupTable& lookup, int32_t pen, std::vector<PathList>& lists,
                int32_t& npaths, TraceMatrix& trace, const PairscoreMatrix& matrix,
                const RunParams& p) {
    const GapRows gaps = gap_rows(mode_traits(p.MODE).column_gaps, lookup, qlen, pen, pen, matrix, p);
    return path_dp<GapModel::Simple>(qlen, target, tlen, lookup, gaps, p.MIN_SCORE, lists, npaths,
                                     trace);
}

int32_t swpathli(const char* /*query*/, int32_t qlen, const char* target, int32_t tlen,
                 const LookupTable& lookup, int32_t ext, int32_t open,
                 std::vector<PathList>& lists, int32_t& npaths, TraceMatrix& trace,
                 const PairscoreMatrix& matrix, const RunParams& p) {
    const GapRows gaps = gap_rows(mode_traits(p.MODE).column_gaps, lookup, qlen, ext, open, matrix, p);
    return path_dp<GapModel::Affine>(qlen, target, tlen, lookup, gaps, p.MIN_SCORE, lists,
                                     npaths, trace);
}

}  // namespace korvex
