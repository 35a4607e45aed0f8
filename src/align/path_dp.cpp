#include "align/path_dp.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "align/path_rows.hpp"
#include "align/row_marks.hpp"
#include "control/kernel_road.hpp"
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

// The owners of one row of cells, field by field: a cell's path start cell
// and best cell, each as its number t * qlen + q (see PathRowOf), and best
// value. The cell's own value is held apart (rows of values). Every cell
// starts as the initial record {q, 1, q, 1, 0}.
template <class Cell>
struct OwnerRow {
    Cell qlen;
    std::vector<Cell> start, best;
    std::vector<int32_t> score;

    OwnerRow(size_t n, int32_t query_len) : qlen(query_len), start(n), best(n), score(n, 0) {
        for (size_t i = 0; i < n; ++i) start[i] = best[i] = qlen + static_cast<Cell>(i);
    }
    PathRecord record(int32_t k, int32_t cellscore) const {
        const auto i = static_cast<size_t>(k);
        return PathRecord{static_cast<int32_t>(start[i] % qlen),
                          static_cast<int32_t>(start[i] / qlen),
                          static_cast<int32_t>(best[i] % qlen),
                          static_cast<int32_t>(best[i] / qlen),
                          score[i],
                          cellscore};
    }
};

#if KORVEX_VECTOR
// Whether no value of the routine can pass 2^30: each step of a path gains
// at most the largest table entry or, along a gap, the largest negated
// penalty. The eight-column simple-gap pass adds penalty sums of about 2^26
// to the values, which then stay inside 32 bits wherever the one-column
// passes do.
bool values_far_below_limit(const LookupTable& lookup, const int32_t* ext, int32_t last_col,
                            int32_t last_row) {
    int64_t gain = 0;
    for (int32_t k = 1; k <= last_col; ++k) gain = std::max<int64_t>(gain, -int64_t{ext[k - 1]});
    int64_t top = 0;
    for (const auto& row : lookup.rows)
        for (int32_t k = 1; k <= last_col && k < static_cast<int32_t>(row.size()); ++k)
            top = std::max<int64_t>(top, row[static_cast<size_t>(k)]);
    return (gain + top) * (int64_t{last_col} + last_row) <= int64_t{1} << 30;
}
#endif

// The rows one path routine works in: values of rows j-2, j-1 and j; owners
// of the previous row (P) and of the row being computed (C); the marks and
// the work rows of the passes, and the row record the passes read (its
// fields common to every row set once).
template <class Cell>
struct PathWork {
    std::vector<int32_t> h2, h1, h0;
    OwnerRow<Cell> P, C;
    std::vector<unsigned char> mark_row;
    std::vector<int32_t> diag_row, up_row, settled_row, code_row, left_row, ext_sums;
    PathRowOf<Cell> r;
    // The rows go through the AVX2 passes.
    bool avx2 = false;

    PathWork(size_t width, int32_t qlen, bool affine)
        : h2(width, 0),
          h1(width, 0),
          h0(width, 0),
          P(width, qlen),
          C(width, qlen),
          mark_row(width + kMarkBlock, 0),
          diag_row(width + 1, 0),
          up_row(width + 1, 0),
          settled_row(width + 1, 0),
          code_row(width + 1, 0),
          left_row(affine ? width + 1 : 0, 0) {}

    // Row j becomes row j-1, and so on; C's buffer holds the owners of two
    // rows earlier (what a 0 cell keeps).
    void advance() {
        std::swap(P, C);
        std::swap(h2, h1);
        std::swap(h1, h0);
    }
};

// Lists and trace as large as the routine needs (never indexing past what
// the caller made), the lists emptied and the trace's first row and column
// cleared.
void prepare_outputs(int32_t qlen, int32_t tlen, std::vector<PathList>& lists, TraceMatrix& trace) {
    const size_t width = qlen > 0 ? static_cast<size_t>(qlen) : 0;
    if (lists.size() < width) lists.resize(width);
    if (trace.rows < tlen || trace.cols < qlen) trace = uchararr(tlen, qlen);
    for (int32_t i = 0; i <= qlen - 2; ++i) {
        make_empty(lists[static_cast<size_t>(i)]);
        trace[0][i] = 0;
    }
    if (qlen > 0)
        for (int32_t j = 0; j <= tlen - 2; ++j) trace[j][0] = 0;
}

// The fields of the row record every row shares, and the choice of passes:
// the AVX2 passes name cells in 32 bits, and their simple-gap rows read the
// penalty sums, made here where they may.
template <bool Affine, class Cell>
void start_rows(PathWork<Cell>& w, const LookupTable& lookup, const GapRows& gaps, int32_t last_col,
                int32_t last_row, int32_t dying_floor) {
    PathRowOf<Cell>& r = w.r;
    r.ext = gaps.ext;
    r.open = gaps.open;
    r.diag = w.diag_row.data();
    r.up = w.up_row.data();
    r.left = w.left_row.data();
    r.settled = w.settled_row.data();
    r.codes = w.code_row.data();
    r.marks = w.mark_row.data();
    r.last_col = last_col;
    r.dying_floor = dying_floor;
#if KORVEX_VECTOR
    w.avx2 = std::is_same_v<Cell, int32_t> && kernel_road() == KernelRoad::Lanes16;
    if (w.avx2 && !Affine && values_far_below_limit(lookup, gaps.ext, last_col, last_row)) {
        w.ext_sums.resize(w.h0.size() + 1);
        if (path_gap_block_sums(gaps.ext, last_col, w.ext_sums.data()))
            r.ext_sums = w.ext_sums.data();
    }
#else
    (void)lookup;
    (void)last_row;
#endif
}

// The passes of row j (path_rows.hpp): values, trace bytes, marks, and the
// owners as if from each cell's diagonal or up move.
template <bool Affine, class Cell>
void row_passes(PathWork<Cell>& w, int32_t j, const char* target, const LookupTable& lookup,
                TraceMatrix& trace, int32_t qlen, int32_t last_row) {
    PathRowOf<Cell>& r = w.r;
    r.scores = lookup[static_cast<unsigned char>(target[j])].data();
    r.hp = w.h1.data();
    r.hc = w.h0.data();
    r.trace_up = trace[j - 1];
    r.trace = trace[j];
    r.pstart = w.P.start.data();
    r.pbest = w.P.best.data();
    r.psc = w.P.score.data();
    r.cstart = w.C.start.data();
    r.cbest = w.C.best.data();
    r.csc = w.C.score.data();
    r.row_cell = static_cast<Cell>(j) * qlen;
    // Dying cells end before the last column (and the last row).
    r.dies_end = j == last_row ? 0 : r.last_col - 1;
#if KORVEX_VECTOR
    if constexpr (std::is_same_v<Cell, int32_t>) {
        if (w.avx2) {
            path_rows_avx2(Affine, r);
            return;
        }
    }
#endif
    path_rows::run<Affine>(r);
}

// The marked cells, left to right. A cell a left move owns joins its left
// neighbour's path (never a dying cell: its value is above 0); a path that
// dies into a 0 cell diagonally after one of its cells is offered.
template <GapModel Model, class Cell>
void settle_marked(PathWork<Cell>& w, const PathKeeper& keeper) {
    const int32_t* HP = w.h1.data();
    const int32_t* HC = w.h0.data();
    OwnerRow<Cell>& C = w.C;
    const Cell row_cell = w.r.row_cell;
    for_each_marked(
        w.mark_row.data(), w.r.last_col,
        [&](int32_t k) {
            const auto i = static_cast<size_t>(k);
            const int32_t h = HC[i];
            const int32_t sc = C.score[i - 1];
            const bool moves = Model == GapModel::Simple ? h >= sc : h > sc;
            C.start[i] = C.start[i - 1];
            C.score[i] = moves ? h : sc;
            C.best[i] = moves ? row_cell + k : C.best[i - 1];
        },
        [&](int32_t k) { keeper.offer(w.P.record(k - 1, HP[k - 1])); });
}

// At the last row or column the cell's own record, with the value its
// buffer held two rows earlier.
template <class Cell>
void offer_edges(const PathWork<Cell>& w, const PathKeeper& keeper, bool last_row_here,
                 int32_t threshold) {
    const int32_t last_col = w.r.last_col;
    if (last_row_here) {
        for (int32_t k = 1; k <= last_col; ++k)
            keeper.offer(w.C.record(k, w.h2[static_cast<size_t>(k)]));
    } else if (last_col >= 1 && w.C.score[static_cast<size_t>(last_col)] >= threshold) {
        // (Naming its cells costs divisions: only when its score reaches the
        // threshold, the keeper's first test.)
        keeper.offer(w.C.record(last_col, w.h2[static_cast<size_t>(last_col)]));
    }
}

// The running maximum: the first cell of the row at its highest.
template <class Cell>
void raise_maximum(const PathWork<Cell>& w, PathMaximum& best) {
    const int32_t row_max = w.r.row_max;
    if (row_max > best.value)
        best.raise(row_max, w.C.record(first_at(w.h0.data(), w.r.last_col, row_max), row_max));
}

// The ownership, tie and keeping rules are those of the one-cell-at-a-time
// step the tests keep as the reference (tests/align/path_cell_reference.hpp),
// written out for the two protein gap models: moves in the order diagonal, up, left (simple gaps)
// or up, left, diagonal (affine, where a left move moves the best cell only when it beats it).
//
// Each row is computed in passes (path_rows.hpp), so that only one carries a
// dependency from cell to cell: the diagonal and up moves; the values; the
// trace bytes and every owner as if from its diagonal or up move (the
// previous row's owners), marking the rest. Then, left to right, the marked
// cells (the few a left move owns, the offers of dying paths); then the
// offers of the last row or column and the running maximum.
template <GapModel Model, class Cell>
int32_t path_dp(int32_t qlen, const char* target, int32_t tlen, const LookupTable& lookup,
                const GapRows& gaps, int32_t threshold, std::vector<PathList>& lists,
                int32_t& npaths, TraceMatrix& trace) {
    constexpr bool affine = Model == GapModel::Affine;
    npaths = 0;
    const int32_t last_col = qlen - 2;
    const int32_t last_row = tlen - 2;
    prepare_outputs(qlen, tlen, lists, trace);
    const PathKeeper keeper{threshold, lists.data(), &npaths};
    PathWork<Cell> w(qlen > 0 ? static_cast<size_t>(qlen) : 0, qlen, affine);
    // A path that dies is offered only when it reaches both 1 and T.
    start_rows<affine>(w, lookup, gaps, last_col, last_row, std::max(threshold, 1));
    PathMaximum best;
    for (int32_t j = 1; j <= last_row; ++j) {
        row_passes<affine>(w, j, target, lookup, trace, qlen, last_row);
        settle_marked<Model>(w, keeper);
        offer_edges(w, keeper, j == last_row, threshold);
        raise_maximum(w, best);
        w.advance();
    }
    best.offer_owner(keeper);
    return best.value;
}

// Cells are named in 32 bits when every cell's number fits (t * qlen + q
// below tlen * qlen), else in 64.
template <GapModel Model>
int32_t path_dp_sized(int32_t qlen, const char* target, int32_t tlen, const LookupTable& lookup,
                      const GapRows& gaps, int32_t threshold, std::vector<PathList>& lists,
                      int32_t& npaths, TraceMatrix& trace) {
    if (static_cast<int64_t>(tlen) * qlen <= std::numeric_limits<int32_t>::max())
        return path_dp<Model, int32_t>(qlen, target, tlen, lookup, gaps, threshold, lists, npaths,
                                       trace);
    return path_dp<Model, int64_t>(qlen, target, tlen, lookup, gaps, threshold, lists, npaths,
                                   trace);
}

}  // namespace

int32_t swpathl(const char* /*query*/, int32_t qlen, const char* target, int32_t tlen,
                const LookupTable& lookup, int32_t pen, std::vector<PathList>& lists,
                int32_t& npaths, TraceMatrix& trace, const PairscoreMatrix& matrix,
                const RunParams& p) {
    const GapRows gaps =
        gap_rows(mode_traits(p.MODE).column_gaps, lookup, qlen, pen, pen, matrix, p);
    return path_dp_sized<GapModel::Simple>(qlen, target, tlen, lookup, gaps, p.MIN_SCORE, lists,
                                           npaths, trace);
}

int32_t swpathli(const char* /*query*/, int32_t qlen, const char* target, int32_t tlen,
                 const LookupTable& lookup, int32_t ext, int32_t open, std::vector<PathList>& lists,
                 int32_t& npaths, TraceMatrix& trace, const PairscoreMatrix& matrix,
                 const RunParams& p) {
    const GapRows gaps =
        gap_rows(mode_traits(p.MODE).column_gaps, lookup, qlen, ext, open, matrix, p);
    return path_dp_sized<GapModel::Affine>(qlen, target, tlen, lookup, gaps, p.MIN_SCORE, lists,
                                           npaths, trace);
}

}  // namespace korvex
