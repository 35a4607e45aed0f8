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

// a where the all-ones mask m is set, else b.
inline int32_t pick(int32_t m, int32_t a, int32_t b) { return b ^ ((a ^ b) & m); }

// The owners of one row of cells, field by field: a cell's path start cell,
// best cell and best value. The cell's own value is held apart (rows of
// values).
struct OwnerRow {
    std::vector<int32_t> qstart, tstart, qend, tend, score;

    explicit OwnerRow(size_t n) : qstart(n), tstart(n, 1), qend(n), tend(n, 1), score(n, 0) {
        for (size_t i = 0; i < n; ++i) qstart[i] = qend[i] = static_cast<int32_t>(i);
    }
    PathRecord record(int32_t k, int32_t cellscore) const {
        const auto i = static_cast<size_t>(k);
        return PathRecord{qstart[i], tstart[i], qend[i], tend[i], score[i], cellscore};
    }
};

// Simple gaps, row j: each cell's diagonal and up moves and the best of them
// and 0 (the value unless a left move beats it).
[[gnu::noinline]] void simple_moves(const int32_t* __restrict row, const int32_t* __restrict hp,
                                    const int32_t* __restrict ext, int32_t* __restrict diag,
                                    int32_t* __restrict up, int32_t* __restrict settled,
                                    int32_t last_col) {
    for (int32_t k = 1; k <= last_col; ++k) {
        const int32_t d = row[k] + hp[k - 1];
        const int32_t u = hp[k] - ext[k - 1];
        diag[k] = d;
        up[k] = u;
        settled[k] = std::max(std::max(d, u), 0);
    }
}

// Simple gaps, row j: the trace bytes from the moves and values; returns the
// row's highest value (-1 for no cell).
[[gnu::noinline]] int32_t simple_flags(const int32_t* __restrict diag, const int32_t* __restrict up,
                                       const int32_t* __restrict hc, const int32_t* __restrict ext,
                                       unsigned char* __restrict flags, int32_t last_col) {
    int32_t row_max = -1;
    for (int32_t k = 1; k <= last_col; ++k) {
        const int32_t h = hc[k];
        const int32_t left = hc[k - 1] - ext[k - 1];
        flags[k] =
            static_cast<unsigned char>((diag[k] == h ? FLAG_DIAG : 0) | (up[k] == h ? FLAG_UP : 0) |
                                       (left == h ? FLAG_LEFT : 0));
        row_max = std::max(row_max, h);
    }
    return row_max;
}

// Owners of row j, columns 1..last_col, from the diagonal or up move (a left
// move's cell is only given its 0-cell fields here: see path_dp). A diagonal
// move from a 0 cell starts a path here: the same as joining a source of
// score 0 that starts here. A 0 cell keeps the owner its buffer held two
// rows earlier, start moved onto its best cell; one of columns 1..dies_end
// that a path dies into diagonally gets score 0. Every load is made whatever
// the moves and every choice is a mask, so the loop has no branches (the
// moves tie often and unpredictably) and vectorizes. Returns whether a path
// that reaches dying_floor dies in the row.
template <GapModel Model>
[[gnu::noinline]] bool own_row(const int32_t* __restrict pqs, const int32_t* __restrict pts,
                               const int32_t* __restrict pqe, const int32_t* __restrict pte,
                               const int32_t* __restrict psc, int32_t* __restrict cqs,
                               int32_t* __restrict cts, int32_t* __restrict cqe,
                               int32_t* __restrict cte, int32_t* __restrict csc,
                               const int32_t* __restrict hp, const int32_t* __restrict hc,
                               const unsigned char* __restrict fl, int32_t j, int32_t last_col,
                               int32_t dies_end, int32_t dying_floor) {
    int32_t dying = 0;
    for (int32_t k = 1; k <= last_col; ++k) {
        const int32_t h = hc[k], hdiag = hp[k - 1];
        const int32_t f = fl[k];
        const int32_t dqs = pqs[k - 1], uqs = pqs[k], dts = pts[k - 1], uts = pts[k];
        const int32_t dqe = pqe[k - 1], uqe = pqe[k], dte = pte[k - 1], ute = pte[k];
        const int32_t dsc = psc[k - 1], usc = psc[k];
        const int32_t oqe = cqe[k], ote = cte[k], osc = csc[k];
        const int32_t from_diag = -static_cast<int32_t>(
            Model == GapModel::Simple ? (f & FLAG_DIAG) != 0 : (f & (FLAG_UP | FLAG_LEFT)) == 0);
        const int32_t fresh = -static_cast<int32_t>(hdiag == 0);
        const int32_t qs = pick(from_diag, pick(fresh, k, dqs), uqs);
        const int32_t ts = pick(from_diag, pick(fresh, j, dts), uts);
        const int32_t qe = pick(from_diag, dqe, uqe);
        const int32_t te = pick(from_diag, dte, ute);
        const int32_t sc = pick(from_diag, pick(fresh, 0, dsc), usc);
        const int32_t live = -static_cast<int32_t>(h > 0);
        const int32_t moves = live & -static_cast<int32_t>(h >= sc);
        const int32_t dies =
            -static_cast<int32_t>(k <= dies_end) & ~live & -static_cast<int32_t>(dsc > 0);
        dying |= dies & -static_cast<int32_t>(dsc >= dying_floor);
        cqs[k] = pick(live, qs, oqe);
        cts[k] = pick(live, ts, ote);
        csc[k] = pick(dies, 0, pick(moves, h, pick(live, sc, osc)));
        cqe[k] = pick(moves, k, pick(live, qe, oqe));
        cte[k] = pick(moves, j, pick(live, te, ote));
    }
    return dying != 0;
}

// The ownership, tie and keeping rules are those of settle_path_cell (the
// shared cell step of the translated routines), written out for the two
// protein gap models: moves in the order diagonal, up, left (simple gaps) or
// up, left, diagonal (affine, where a left move moves the best cell only when
// it beats it).
//
// Each row is computed in passes, so that only the first carries a
// dependency from cell to cell: values and trace bytes; then every owner as
// if from its diagonal or up move (the previous row's owners); then, left to
// right, the few cells a left move owns; then the offers and the running
// maximum.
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
    // Values of rows j-2, j-1 and j; owners of the previous row (P) and of
    // the row being computed (C). A cell of value 0 keeps the owner its
    // buffer held two rows earlier, start moved onto the best cell.
    std::vector<int32_t> h2(width, 0), h1(width, 0), h0(width, 0);
    OwnerRow P(width), C(width);
    std::vector<int32_t> dying_cols(width + 1), left_cols(width + 1);
    // Simple gaps: the row's diagonal and up moves, and the best of them and 0.
    std::vector<int32_t> diag_row, up_row, settled_row;
    if constexpr (Model == GapModel::Simple) {
        diag_row.assign(width + 1, 0);
        up_row.assign(width + 1, 0);
        settled_row.assign(width + 1, 0);
    }
    for (int32_t i = 0; i <= last_col; ++i) {
        make_empty(lists[static_cast<size_t>(i)]);
        trace[0][i] = 0;
    }
    if (qlen > 0)
        for (int32_t j = 0; j <= last_row; ++j) trace[j][0] = 0;

    const int32_t* ext = gaps.ext;
    const int32_t* open = gaps.open;
    // A path that dies is offered only when it reaches both 1 and T.
    const int32_t dying_floor = std::max(threshold, 1);
    PathMaximum best;
    for (int32_t j = 1; j <= last_row; ++j) {
        const int32_t* row = lookup[static_cast<unsigned char>(target[j])].data();
        const int32_t* HP = h1.data();
        int32_t* HC = h0.data();
        const unsigned char* trace_up = trace[j - 1];
        unsigned char* trace_here = trace[j];
        const bool last_row_here = j == last_row;

        // Values and trace bytes, and the cells a left move owns (listed
        // without a branch).
        int32_t row_max = -1;
        int32_t nleft = 0;
        int32_t* lefts = left_cols.data();
        if constexpr (Model == GapModel::Simple) {
            // Only the left moves depend on the cell before; a cell is a left
            // move's when that beats the diagonal and up moves and 0.
            simple_moves(row, HP, ext, diag_row.data(), up_row.data(), settled_row.data(),
                         last_col);
            const int32_t* settled = settled_row.data();
            int32_t hleft = 0;
            for (int32_t k = 1; k <= last_col; ++k) {
                const int32_t h = std::max(settled[k], hleft - ext[k - 1]);
                HC[k] = h;
                lefts[nleft] = k;
                nleft += static_cast<int32_t>(h > settled[k]);
                hleft = h;
            }
            row_max = simple_flags(diag_row.data(), up_row.data(), HC, ext, trace_here, last_col);
        } else {
            int32_t hleft = 0;
            unsigned char fleft = trace_here[0];
            for (int32_t k = 1; k <= last_col; ++k) {
                const int32_t diag = row[k] + HP[k - 1];
                const int32_t up = HP[k] - ((trace_up[k] & FLAG_UP) ? ext[k - 1] : open[k - 1]);
                const int32_t left = hleft - ((fleft & FLAG_LEFT) ? ext[k - 1] : open[k - 1]);
                const int32_t h = std::max(std::max(diag, up), std::max(left, 0));
                const unsigned char flags = static_cast<unsigned char>((diag == h ? FLAG_DIAG : 0) |
                                                                       (up == h ? FLAG_UP : 0) |
                                                                       (left == h ? FLAG_LEFT : 0));
                trace_here[k] = flags;
                HC[k] = h;
                row_max = std::max(row_max, h);
                // Up comes first in this model's order.
                lefts[nleft] = k;
                nleft += static_cast<int32_t>(h > 0) & static_cast<int32_t>(left == h) &
                         static_cast<int32_t>(up != h);
                hleft = h;
                fleft = flags;
            }
        }

        // Owners from the diagonal or up move (a left move's cell is only
        // given its 0-cell fields here). A diagonal move from a 0 cell
        // starts a path here: the same as joining a source of score 0 that
        // starts here.
        // Dying cells end before the last column (and the last row).
        const int32_t dies_end = last_row_here ? 0 : last_col - 1;
        const bool any_dying = own_row<Model>(
            P.qstart.data(), P.tstart.data(), P.qend.data(), P.tend.data(), P.score.data(),
            C.qstart.data(), C.tstart.data(), C.qend.data(), C.tend.data(), C.score.data(), HP, HC,
            trace_here, j, last_col, dies_end, dying_floor);
        // Columns whose cell a path dies into, listed without a branch.
        int32_t ndying = 0;
        if (any_dying) {
            int32_t* dying = dying_cols.data();
            const int32_t* psc = P.score.data();
            for (int32_t k = 1; k <= dies_end; ++k) {
                dying[ndying] = k;
                ndying += static_cast<int32_t>(HC[k] == 0) &
                          static_cast<int32_t>(psc[k - 1] >= dying_floor);
            }
        }

        // Cells a left move owns, left to right: each joins its left
        // neighbour's path (never a dying cell: its value is above 0).
        for (int32_t n = 0; n < nleft; ++n) {
            const int32_t k = lefts[n];
            const auto i = static_cast<size_t>(k);
            const int32_t h = HC[i];
            const int32_t sc = C.score[i - 1];
            const bool moves = Model == GapModel::Simple ? h >= sc : h > sc;
            C.qstart[i] = C.qstart[i - 1];
            C.tstart[i] = C.tstart[i - 1];
            C.score[i] = moves ? h : sc;
            C.qend[i] = moves ? k : C.qend[i - 1];
            C.tend[i] = moves ? j : C.tend[i - 1];
        }

        // Offers, in cell order: at the last row or column the cell's own
        // record (with the value its buffer held two rows earlier); else a
        // path that dies into a 0 cell diagonally after one of its cells.
        if (last_row_here) {
            for (int32_t k = 1; k <= last_col; ++k)
                keeper.offer(C.record(k, h2[static_cast<size_t>(k)]));
        } else if (last_col >= 1) {
            for (int32_t n = 0; n < ndying; ++n) {
                const int32_t k = dying_cols[static_cast<size_t>(n)];
                keeper.offer(P.record(k - 1, HP[k - 1]));
            }
            keeper.offer(C.record(last_col, h2[static_cast<size_t>(last_col)]));
        }
        // The running maximum: the first cell of the row at its highest.
        if (row_max > best.value) {
            int32_t k = 1;
            while (HC[static_cast<size_t>(k)] != row_max) ++k;
            best.raise(row_max, C.record(k, row_max));
        }
        std::swap(P, C);
        std::swap(h2, h1);
        std::swap(h1, h0);
    }
    best.offer_owner(keeper);
    return best.value;
}

}  // namespace

int32_t swpathl(const char* /*query*/, int32_t qlen, const char* target, int32_t tlen,
                const LookupTable& lookup, int32_t pen, std::vector<PathList>& lists,
                int32_t& npaths, TraceMatrix& trace, const PairscoreMatrix& matrix,
                const RunParams& p) {
    const GapRows gaps =
        gap_rows(mode_traits(p.MODE).column_gaps, lookup, qlen, pen, pen, matrix, p);
    return path_dp<GapModel::Simple>(qlen, target, tlen, lookup, gaps, p.MIN_SCORE, lists, npaths,
                                     trace);
}

int32_t swpathli(const char* /*query*/, int32_t qlen, const char* target, int32_t tlen,
                 const LookupTable& lookup, int32_t ext, int32_t open, std::vector<PathList>& lists,
                 int32_t& npaths, TraceMatrix& trace, const PairscoreMatrix& matrix,
                 const RunParams& p) {
    const GapRows gaps =
        gap_rows(mode_traits(p.MODE).column_gaps, lookup, qlen, ext, open, matrix, p);
    return path_dp<GapModel::Affine>(qlen, target, tlen, lookup, gaps, p.MIN_SCORE, lists, npaths,
                                     trace);
}

}  // namespace korvex
