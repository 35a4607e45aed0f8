#include "align/translated_path_dp.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "align/row_marks.hpp"
#include "align/translated_path_rows.hpp"
#include "control/kernel_road.hpp"
#include "control/mode_table.hpp"
#include "control/vector_config.hpp"

namespace korvex {

RowStretch::RowStretch(int32_t e, int32_t f) : ext(e), shift(f) {
    constexpr int64_t kBound = int64_t{1} << 22;
    usable = e > -kBound && e < kBound && f > -kBound && f < kBound;
    if (!usable) return;
    int64_t least[kWidth + 3];
    least[0] = 0;
    for (int d = 1; d < kWidth + 3; ++d)
        least[d] = std::min(least[d - 1] + f,
                            d >= 3 ? least[d - 3] + e : std::numeric_limits<int64_t>::max());
    for (int i = 0; i < kWidth; ++i)
        for (int c = 0; c < 3; ++c) carry[c][i] = static_cast<int32_t>(least[i + c + 1]);
}

namespace {

constexpr int kMargin = 2;  // columns -2 and -1 in front of column 0

// The owners of a row of cells, field by field, indexed -2..n-1 through
// at0(): a cell's path start cell and best cell, each as its number (see
// TranslatedPathRowOf), and best value. Margins and columns start as
// {i, 1, i, 1, 0}; the margins are never written.
template <class Cell>
struct MarginOwners {
    Cell width;
    std::vector<Cell> start, best;
    std::vector<int32_t> score;

    explicit MarginOwners(size_t n) : width(static_cast<Cell>(n)), start(n), best(n), score(n, 0) {
        for (size_t i = 0; i < n; ++i) start[i] = best[i] = width + static_cast<Cell>(i);
    }
    PathRecord record(int32_t k, int32_t cellscore) const {
        const auto i = static_cast<size_t>(k + kMargin);
        return PathRecord{static_cast<int32_t>(start[i] % width) - kMargin,
                          static_cast<int32_t>(start[i] / width),
                          static_cast<int32_t>(best[i] % width) - kMargin,
                          static_cast<int32_t>(best[i] / width),
                          score[i],
                          cellscore};
    }
    // Offers column k's record (naming its cells costs divisions: only when
    // its score reaches the threshold, the keeper's first test).
    void offer(const PathKeeper& keeper, int32_t k, int32_t cellscore) const {
        if (score[static_cast<size_t>(k + kMargin)] >= keeper.threshold)
            keeper.offer(record(k, cellscore));
    }
};

// Column 0 of a row whose first entry is column -2.
template <class T>
T* at0(std::vector<T>& v) {
    return v.data() + kMargin;
}

// Makes lists -2..n-2 empty and zeroes the trace bytes no cell writes, first
// growing the list vector and the trace to what the routine addresses (never
// index past what the caller made).
void prepare_lists_and_trace(int32_t n, int32_t tlen, std::vector<PathList>& lists,
                             MarginByteMatrix& trace) {
    const int32_t last_col = n - 2;
    const int32_t last_row = tlen - 2;
    const size_t width = static_cast<size_t>(std::max(n + kMargin, 0));
    if (lists.size() < width + kMargin) lists.resize(width + kMargin);
    if (trace.rows < tlen || trace.cols < n + kMargin)
        trace = npchararr(std::max(tlen, 0), std::max(n + kMargin, 0));
    for (int32_t i = -kMargin; i <= last_col; ++i)
        make_empty(lists[static_cast<size_t>(i + kMargin)]);
    // The trace bytes no cell writes are 0: row 0 and the rows past last_row
    // whole; in rows 1..last_row the margins, column 0 and the columns past
    // max(last_col, 0).
    const auto zero = [&](int32_t j, int32_t from, int32_t to) {  // columns from..to-1
        to = std::min(to, trace.cols);
        if (from < to) std::memset(trace[j] + from, 0, static_cast<size_t>(to - from));
    };
    for (int32_t j = 0; j < trace.rows; ++j) {
        if (j == 0 || j > last_row) {
            zero(j, -kMargin, trace.cols);
        } else {
            zero(j, -kMargin, 1);
            zero(j, std::max(last_col, 0) + 1, trace.cols);
        }
    }
}

// The rows a routine works in, each indexed -2..n-1 through at0(): values of
// rows j-2, j-1 and j; owners of the previous row (P) and of the row being
// computed (C); each cell's trace byte, and its marks above them, of rows
// j-1 and j; and the passes' work space. A cell of value 0 keeps the owner
// its buffer held two rows earlier, start moved onto the best cell.
template <class Cell>
struct PathRows {
    std::vector<int32_t> h2, h1, h0;
    MarginOwners<Cell> P, C;
    std::vector<int32_t> codes_up, codes_here;
    std::vector<int32_t> settled, left;
    std::vector<unsigned char> marks;

    explicit PathRows(size_t width)
        : h2(width, 0),
          h1(width, 0),
          h0(width, 0),
          P(width),
          C(width),
          codes_up(width, 0),
          codes_here(width, 0),
          settled(width),
          left(width),
          marks(width + kMarkBlock, 0) {}

    // Row j becomes the row before.
    void next_row() {
        std::swap(P, C);
        std::swap(h2, h1);
        std::swap(h1, h0);
        std::swap(codes_up, codes_here);
    }
};

// The passes' record for row j of `target`, over the rows' buffers.
template <class Cell>
void aim_row(TranslatedPathRowOf<Cell>& r, PathRows<Cell>& rows, MarginByteMatrix& trace,
             const LookupTable& lookup, const char* target, int32_t j, int32_t last_row) {
    r.scores = lookup[static_cast<unsigned char>(target[j])].data();
    r.hp = at0(rows.h1);
    r.codes_up = at0(rows.codes_up);
    r.trace_up = trace[j - 1];
    r.pstart = at0(rows.P.start);
    r.pbest = at0(rows.P.best);
    r.psc = at0(rows.P.score);
    r.hc = at0(rows.h0);
    r.codes = at0(rows.codes_here);
    r.trace = trace[j];
    r.cstart = at0(rows.C.start);
    r.cbest = at0(rows.C.best);
    r.csc = at0(rows.C.score);
    r.row_cell = static_cast<Cell>(j) * rows.P.width + kMargin;
    // Dying cells end before the last column (and the last row).
    r.dies_end = j == last_row ? 0 : r.last_col - 1;
}

// The row passes, on the sixteen-lane road compiled for AVX2 (which names
// cells in 32 bits only).
template <GapModel Model, class Cell>
void run_row_passes(TranslatedPathRowOf<Cell>& r, [[maybe_unused]] bool avx2) {
    constexpr bool affine = Model == GapModel::Affine;
#if KORVEX_VECTOR
    if constexpr (std::is_same_v<Cell, int32_t>) {
        if (avx2) {
            translated_path_rows_avx2(affine, r);
            return;
        }
    }
#endif
    translated_path_rows::run<affine>(r);
}

// The marked cells of row j, left to right. A cell a left or frameshift move
// owns joins the path of C[k-3] or C[k-1], already settled (possibly a 0
// cell a path died into, when a penalty is 0 or below); a tie keeps the
// earlier best cell. A path that dies into a 0 cell diagonally after one of
// its cells is offered.
template <class Cell>
void settle_marked(const TranslatedPathRowOf<Cell>& r, PathRows<Cell>& rows,
                   const PathKeeper& keeper) {
    Cell* cstart = at0(rows.C.start);
    Cell* cbest = at0(rows.C.best);
    int32_t* csc = at0(rows.C.score);
    for_each_marked(
        at0(rows.marks), r.last_col,
        [&](int32_t k) {
            const int32_t from = (r.trace[k] & FLAG_LEFT) ? k - 3 : k - 1;
            const int32_t h = r.hc[k];
            const int32_t sc = csc[from];
            const int32_t moves = row_masks::mask(h > sc);
            cstart[k] = cstart[from];
            csc[k] = row_masks::pick(moves, h, sc);
            // Without a branch: whether the best cell moves is a toss-up.
            cbest[k] = row_masks::pick_cell(moves, r.row_cell + k, cbest[from]);
        },
        [&](int32_t k) { rows.P.offer(keeper, k - 3, r.hp[k - 3]); });
}

// At the last row every cell's own record, else the last column's, with the
// value its buffer held two rows earlier.
template <class Cell>
void offer_row_ends(const PathRows<Cell>& rows, const PathKeeper& keeper, int32_t last_col,
                    bool last_row) {
    const int32_t* H2 = rows.h2.data() + kMargin;
    if (last_row) {
        for (int32_t k = 1; k <= last_col; ++k) rows.C.offer(keeper, k, H2[k]);
    } else if (last_col >= 1) {
        rows.C.offer(keeper, last_col, H2[last_col]);
    }
}

// The ownership, tie and keeping rules are those of the one-cell-at-a-time
// step the tests keep as the reference (tests/align/path_cell_reference.hpp),
// for the moves up, left, frameshift, diagonal in that
// order (a tie moves the best cell for up and diagonal only).
//
// Each row is computed in passes (translated_path_rows.hpp), so that only the
// values carry a dependency from cell to cell and the owners (the costly
// part) are chosen without branches: the best of the diagonal and up moves;
// left to right, the values; the trace bytes and every owner as if from its
// up or diagonal move (the previous row's owners), marking the rest; then,
// left to right, the marked cells (those a left or frameshift move owns, the
// offers of dying paths); then the offers of the last row or column and the
// running maximum.
template <GapModel Model, class Cell>
int32_t np_path_dp(int32_t n, const char* target, int32_t tlen, const LookupTable& lookup,
                   int32_t ext, int32_t open, int32_t shift, std::vector<PathList>& lists,
                   int32_t& npaths, MarginByteMatrix& trace, int32_t threshold) {
    npaths = 0;
    prepare_lists_and_trace(n, tlen, lists, trace);
    const PathKeeper keeper{threshold, lists.data() + kMargin, &npaths};
    PathRows<Cell> rows(static_cast<size_t>(std::max(n + kMargin, 0)));
    const RowStretch stretch(ext, shift);
    TranslatedPathRowOf<Cell> r;
    r.stretch = &stretch;
    r.ext = ext;
    r.open = open;
    r.shift = shift;
    r.marks = at0(rows.marks);
    r.settled = at0(rows.settled);
    r.left = at0(rows.left);
    r.last_col = n - 2;
    // A path that dies is offered only when it reaches both 1 and T.
    r.dying_floor = std::max(threshold, 1);
#if KORVEX_VECTOR
    const bool avx2 = kernel_road() == KernelRoad::Lanes16;
#else
    const bool avx2 = false;
#endif
    const int32_t last_row = tlen - 2;
    PathMaximum best;
    for (int32_t j = 1; j <= last_row; ++j) {
        aim_row(r, rows, trace, lookup, target, j, last_row);
        run_row_passes<Model>(r, avx2);
        settle_marked(r, rows, keeper);
        offer_row_ends(rows, keeper, r.last_col, j == last_row);
        // The running maximum: the first cell of the row at its highest.
        if (r.row_max > best.value)
            best.raise(r.row_max, rows.C.record(first_at(r.hc, r.last_col, r.row_max), r.row_max));
        rows.next_row();
    }
    best.offer_owner(keeper);
    return best.value;
}

// Cells are named in 32 bits when every cell's number fits (below tlen
// times the row width), else in 64.
template <GapModel Model>
int32_t np_path_dp_sized(int32_t n, const char* target, int32_t tlen, const LookupTable& lookup,
                         int32_t ext, int32_t open, int32_t shift, std::vector<PathList>& lists,
                         int32_t& npaths, MarginByteMatrix& trace, int32_t threshold) {
    if (static_cast<int64_t>(std::max(tlen, 0)) * (int64_t{n} + kMargin) <=
        std::numeric_limits<int32_t>::max())
        return np_path_dp<Model, int32_t>(n, target, tlen, lookup, ext, open, shift, lists, npaths,
                                          trace, threshold);
    return np_path_dp<Model, int64_t>(n, target, tlen, lookup, ext, open, shift, lists, npaths,
                                      trace, threshold);
}

}  // namespace

int32_t npswpathl(const char* /*query*/, int32_t n, const char* target, int32_t tlen,
                  const LookupTable& lookup, int32_t ext, int32_t shift,
                  std::vector<PathList>& lists, int32_t& npaths, MarginByteMatrix& trace,
                  const RunParams& p) {
    return np_path_dp_sized<GapModel::Simple>(n, target, tlen, lookup, ext, ext, shift, lists,
                                              npaths, trace, p.MIN_SCORE);
}

int32_t npswpathli2(const char* /*query*/, int32_t n, const char* target, int32_t tlen,
                    const LookupTable& lookup, int32_t ext, int32_t open, int32_t shift,
                    std::vector<PathList>& lists, int32_t& npaths, MarginByteMatrix& trace,
                    const RunParams& p) {
    return np_path_dp_sized<GapModel::Affine>(n, target, tlen, lookup, ext, open, shift, lists,
                                              npaths, trace, p.MIN_SCORE);
}

}  // namespace korvex
