#pragma once
// The row passes of the translated path routines (translated_path_dp.cpp):
// the values, the codes (trace bytes and marks) and the owners of one row of
// cells. They are compiled twice: in translated_path_dp.cpp for every
// processor, and for AVX2 in translated_path_rows_avx2.cpp, entered through
// translated_path_rows_avx2 only after the run-time processor check.
// Everything below the row record has internal linkage (and uses no shared
// inline function but the AVX2 lane type's, which only AVX2 objects compile),
// so each object keeps its own copy, compiled with its own instruction set.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "align/paths.hpp"
#include "align/row_marks.hpp"
#include "align/row_masks.hpp"
#include "lanes/avx2.hpp"

namespace korvex {

// Simple gaps: along a row the values follow h[k] = max(s[k], h[k-1] - F,
// h[k-3] - E) (s: the settled moves), so h[k] is the best of s[m], and of
// the three columns before a stretch, less the least penalty of k - m
// columns made of frameshifts (one column, F) and left moves (three, E). A
// row then goes eight columns at a time: within the eight, shifts by 1, 2
// and 4 columns at F, 2F and 4F and then by 3 and 6 at E and 2E reach every
// mix of moves; the three columns before come in at the least penalty of
// their distance (a path from one of them through another is never better
// than that one's own value allows, as the recurrence holds there; it does
// not hold for the margins, so the first three columns go one at a time).
// The same integers as one column at a time, while the penalties are small
// enough that no sum leaves 32 bits.
struct RowStretch {
    static constexpr int kWidth = 8;
    bool usable = false;
    int32_t ext = 0, shift = 0;
    int32_t carry[3][kWidth] = {};  // [c][i]: least penalty of i + c + 1 columns

    RowStretch(int32_t e, int32_t f);  // in translated_path_dp.cpp
};

// One row j of a translated path routine: what the passes read, the row
// buffers they write (every array given at column 0; columns -2 and -1 are
// the margins, read as k-3 and k-1) and what they find. A cell (row t,
// column q) is named by its number t * width + q + 2 (width: the row
// buffers' columns -2..n-1), of type Cell: 32 bits wide where every cell's
// number fits, else 64.
template <class Cell>
struct TranslatedPathRowOf {
    // Read.
    const int32_t* scores = nullptr;          // lookup row of the target residue at j
    const int32_t* hp = nullptr;              // values of row j-1
    const int32_t* codes_up = nullptr;        // codes of row j-1
    const unsigned char* trace_up = nullptr;  // trace bytes of row j-1
    // Owners of row j-1: start cell, best cell, best value.
    const Cell *pstart = nullptr, *pbest = nullptr;
    const int32_t* psc = nullptr;
    const RowStretch* stretch = nullptr;  // simple gaps
    int32_t ext = 0, open = 0, shift = 0;
    // Written: values, codes, trace bytes, marks and owners of row j (a cell
    // the codes mark gets its owner from the caller, in order).
    int32_t* hc = nullptr;
    int32_t* codes = nullptr;
    unsigned char *trace = nullptr, *marks = nullptr;
    Cell *cstart = nullptr, *cbest = nullptr;
    int32_t* csc = nullptr;
    // Work space: the best of the diagonal and up moves and 0 (simple
    // gaps); the left moves (affine gaps).
    int32_t *settled = nullptr, *left = nullptr;
    Cell row_cell = 0;  // number of cell (j, 0)
    int32_t last_col = 0;
    int32_t dies_end = 0;     // a path may die into columns 1..dies_end
    int32_t dying_floor = 0;  // ... and is offered when it reached this
    // Found.
    int32_t row_max = -1;  // highest value of the row, -1 for no cell
};
using TranslatedPathRow = TranslatedPathRowOf<int32_t>;

namespace {
namespace translated_path_rows {

using namespace row_masks;

// The larger of two values, through references as std::max takes them. In
// the loops along a row this keeps the maxima in the order written: the
// value of column k-1 enters the last one only, one step on the chain from
// column to column (max32's result lets the compiler regroup them, slower).
inline const int32_t& max_ref(const int32_t& a, const int32_t& b) { return a < b ? b : a; }

// The penalty of the up move into a cell, given the code (trace byte) of the
// cell above: in the flag model the extension when that cell was reached by
// an up move, else the opening.
template <bool Affine>
inline int32_t up_penalty(int32_t above, int32_t ext, int32_t open) {
    if constexpr (Affine)
        return (above & FLAG_UP) ? ext : open;
    else
        return ext;
}

// The affine values along a row, one column at a time: the values of
// columns k-1, k-2 and k-3 and whether the left move reached each (its
// FLAG_LEFT), which sets the penalty of the next left move from it.
struct AffineChain {
    int32_t h1 = 0, h2 = 0, h3 = 0;
    bool l1 = false, l2 = false, l3 = false;

    // Column k's value from its settled moves; `left` gets its left move's.
    int32_t step(int32_t settled, int32_t ext, int32_t open, int32_t shift, int32_t& left) {
        const int32_t lv = h3 - (l3 ? ext : open);
        const int32_t h = max_ref(max_ref(settled, lv), h1 - shift);
        left = lv;
        h3 = h2;
        h2 = h1;
        h1 = h;
        l3 = l2;
        l2 = l1;
        l1 = lv == h;
        return h;
    }
};

// Row j: the best of each cell's diagonal and up moves and 0 (the value
// unless a left or frameshift move, which read this row, beats it).
template <bool Affine>
[[gnu::noinline]] void settled(const int32_t* __restrict scores, const int32_t* __restrict hp,
                               const int32_t* __restrict codes_up, int32_t ext, int32_t open,
                               int32_t* __restrict settled, int32_t last_col) {
    for (int32_t k = 1; k <= last_col; ++k) {
        const int32_t d = scores[k] + hp[k - 3];
        const int32_t u = hp[k] - up_penalty<Affine>(codes_up[k], ext, open);
        settled[k] = max32(max32(d, u), 0);
    }
}

// Row j, left to right: the values, from the settled moves, the left move
// from k-3 and the frameshift from k-1. The flag model also keeps each left
// move's value (its penalty depends on whether the left move reached k-3).
template <bool Affine>
[[gnu::noinline]] void values(const int32_t* __restrict settled, int32_t ext, int32_t open,
                              int32_t shift, int32_t* __restrict hc, int32_t* __restrict left,
                              int32_t last_col) {
    if constexpr (!Affine) {
        int32_t h1 = 0, h2 = 0, h3 = 0;  // columns k-1, k-2, k-3 (the margins hold 0)
        for (int32_t k = 1; k <= last_col; ++k) {
            const int32_t h = max_ref(max_ref(settled[k], h3 - ext), h1 - shift);
            hc[k] = h;
            h3 = h2;
            h2 = h1;
            h1 = h;
        }
    } else {
        AffineChain chain;  // the margins hold 0 and no flag
        for (int32_t k = 1; k <= last_col; ++k)
            hc[k] = chain.step(settled[k], ext, open, shift, left[k]);
    }
}

// values for simple gaps, eight columns at a time (RowStretch).
[[gnu::noinline]] inline void values_stretched(const int32_t* __restrict settled,
                                               const RowStretch& st, int32_t* __restrict hc,
                                               int32_t last_col) {
    using Lanes = int32_t __attribute__((vector_size(4 * RowStretch::kWidth)));
    // Lanes shifted in from before the stretch: never the best.
    constexpr int32_t kNone = INT32_MIN / 2;
    const Lanes none = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
    Lanes carry[3];
    std::memcpy(carry, st.carry, sizeof carry);
    const int32_t f = st.shift, e = st.ext;
    int32_t h1 = 0, h2 = 0, h3 = 0;  // columns k-1, k-2, k-3
    auto one_column = [&](int32_t k) {
        const int32_t h = max_ref(max_ref(settled[k], h3 - e), h1 - f);
        hc[k] = h;
        h3 = h2;
        h2 = h1;
        h1 = h;
    };
    int32_t k = 1;
    for (; k <= last_col && k <= 3; ++k) one_column(k);
    // The three columns before the stretch, each in every lane.
    Lanes c1 = h1 + Lanes{}, c2 = h2 + Lanes{}, c3 = h3 + Lanes{};
    const bool stretches = k + RowStretch::kWidth - 1 <= last_col;
    for (; k + RowStretch::kWidth - 1 <= last_col; k += RowStretch::kWidth) {
        Lanes v;
        std::memcpy(&v, settled + k, sizeof v);
        // v becomes the better of v and t, lane by lane.
        Lanes t = __builtin_shuffle(v, none, Lanes{8, 0, 1, 2, 3, 4, 5, 6}) - f;
        v = v > t ? v : t;
        t = __builtin_shuffle(v, none, Lanes{8, 8, 0, 1, 2, 3, 4, 5}) - 2 * f;
        v = v > t ? v : t;
        t = __builtin_shuffle(v, none, Lanes{8, 8, 8, 8, 0, 1, 2, 3}) - 4 * f;
        v = v > t ? v : t;
        t = __builtin_shuffle(v, none, Lanes{8, 8, 8, 0, 1, 2, 3, 4}) - e;
        v = v > t ? v : t;
        t = __builtin_shuffle(v, none, Lanes{8, 8, 8, 8, 8, 8, 0, 1}) - 2 * e;
        v = v > t ? v : t;
        Lanes from_before = c1 - carry[0];
        t = c2 - carry[1];
        from_before = from_before > t ? from_before : t;
        t = c3 - carry[2];
        from_before = from_before > t ? from_before : t;
        v = v > from_before ? v : from_before;
        std::memcpy(hc + k, &v, sizeof v);
        c1 = __builtin_shuffle(v, Lanes{7, 7, 7, 7, 7, 7, 7, 7});
        c2 = __builtin_shuffle(v, Lanes{6, 6, 6, 6, 6, 6, 6, 6});
        c3 = __builtin_shuffle(v, Lanes{5, 5, 5, 5, 5, 5, 5, 5});
    }
    if (stretches) {
        h1 = c1[0];
        h2 = c2[0];
        h3 = c3[0];
    }
    for (; k <= last_col; ++k) one_column(k);
}

// Row j, columns 1..last_col, from the values: each cell's code (its trace
// byte, and its marks above it) and each owner as if from its up move
// (first in the order) or else its diagonal move. A cell a left or
// frameshift move owns (none of the up move, one of them reaches the value)
// is only marked here and gets its owner later (see np_path_dp), as is a 0
// cell that a path reaching dying_floor dies into. A diagonal move from a 0
// cell starts a path here: the same as joining a source of score 0 that
// starts here. A 0 cell keeps the owner its buffer held two rows earlier,
// start moved onto its best cell; one of columns 1..dies_end that a path
// dies into diagonally gets score 0. Every choice is a mask, so the loop has
// no branches and vectorizes. Returns the row's highest value (-1 for no
// cell).
template <bool Affine, class Cell>
[[gnu::noinline]] int32_t settle_row(const int32_t* __restrict scores, const int32_t* __restrict hp,
                                     const int32_t* __restrict hc, const int32_t* __restrict left,
                                     const int32_t* __restrict codes_up, int32_t* __restrict codes,
                                     int32_t ext, int32_t open, int32_t shift,
                                     const Cell* __restrict pstart, const Cell* __restrict pbest,
                                     const int32_t* __restrict psc, Cell* __restrict cstart,
                                     Cell* __restrict cbest, int32_t* __restrict csc, Cell row_cell,
                                     int32_t last_col, int32_t dies_end, int32_t dying_floor,
                                     int32_t first_col = 1) {
    int32_t row_max = -1;
    for (int32_t k = first_col; k <= last_col; ++k) {
        const int32_t h = hc[k], hdiag = hp[k - 3];
        const Cell here = row_cell + k;
        const int32_t d = scores[k] + hdiag;
        const int32_t u = hp[k] - up_penalty<Affine>(codes_up[k], ext, open);
        const int32_t l = Affine ? left[k] : hc[k - 3] - ext;
        const int32_t s = hc[k - 1] - shift;
        const int32_t flags = (d == h ? FLAG_DIAG : 0) | (u == h ? FLAG_UP : 0) |
                              (l == h ? FLAG_LEFT : 0) | (s == h ? FLAG_QSHIFT1 : 0);
        row_max = max32(row_max, h);
        const int32_t live = mask(h > 0);
        const int32_t from_up = mask(u == h);
        const int32_t along = live & ~from_up & mask((l == h) | (s == h));

        const Cell dstart = pstart[k - 3], ustart = pstart[k];
        const Cell dbest = pbest[k - 3], ubest = pbest[k], obest = cbest[k];
        const int32_t dsc = psc[k - 3], usc = psc[k], osc = csc[k];
        const int32_t fresh = mask(hdiag == 0);
        const Cell start = pick_cell(from_up, ustart, pick_cell(fresh, here, dstart));
        const Cell best = pick_cell(from_up, ubest, dbest);
        const int32_t sc = pick(from_up, usc, pick(fresh, 0, dsc));
        const int32_t moves = live & mask(h >= sc);
        const int32_t dies = mask(k <= dies_end) & ~live & mask(dsc > 0);
        const int32_t offered = dies & mask(dsc >= dying_floor);
        codes[k] = flags | (((along & MARK_ALONG) | (offered & MARK_DYING)) << 8);
        cstart[k] = pick_cell(live, start, obest);
        csc[k] = pick(dies, 0, pick(moves, h, pick(live, sc, osc)));
        cbest[k] = pick_cell(moves, here, pick_cell(live, best, obest));
    }
    return row_max;
}

#ifdef __AVX2__
// Affine gaps, with AVX2: every pass of the row for eight columns at a
// time, the columns' arrays read once (the last columns of a row go one at
// a time, then through settle_row and split_codes). The eight columns take
// the up flags from the trace bytes of row j-1 and write their trace bytes
// and marks straight away: of the work space only the last columns' codes
// and left moves are kept (the same columns in every row).
namespace affine_eight {

constexpr int32_t kWidth = 8;
using V8 = lanes::Lanes8x32;
using Lanes = V8::Value;
static_assert(sizeof(Lanes) == 4 * kWidth);

// The penalties and bounds of a row, in every lane.
struct RowLanes {
    Lanes ext, open, shift, dies_end, dying_floor;

    explicit RowLanes(const TranslatedPathRow& r)
        : ext(Lanes{} + r.ext),
          open(Lanes{} + r.open),
          shift(Lanes{} + r.shift),
          dies_end(Lanes{} + r.dies_end),
          dying_floor(Lanes{} + r.dying_floor) {}
};

// The moves of columns k..k+7 that come from row j-1.
struct FromAbove {
    Lanes hdiag;    // value of the diagonal source
    Lanes d, u;     // diagonal and up moves
    Lanes settled;  // their best and 0
};

template <class T>
inline Lanes load(const T* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
inline void store(T* p, const Lanes& v) {
    std::memcpy(p, &v, sizeof v);
}

// The up move's penalty comes from the trace byte above (its FLAG_UP).
inline FromAbove from_above(const TranslatedPathRow& r, int32_t k, const RowLanes& pen) {
    FromAbove a;
    a.hdiag = load(r.hp + k - 3);
    const Lanes code = V8::load_bytes(r.trace_up + k);
    a.d = load(r.scores + k) + a.hdiag;
    a.u = load(r.hp + k) - ((code & FLAG_UP) != 0 ? pen.ext : pen.open);
    const Lanes settled = a.d > a.u ? a.d : a.u;
    a.settled = settled > Lanes{} ? settled : Lanes{};
    return a;
}

// The values of the eight columns and the moves along the row into them.
struct AlongRow {
    Lanes h;           // values
    Lanes left_flags;  // all ones where the left move reaches the value
    Lanes left;        // left moves
    Lanes h1;          // values of the columns before (k-1)
};

// The values of eight columns follow from the eight before (`before`, with
// their left flags) through the recurrence of values<true>; taken as the map
// from the eight columns' values and left flags to the recurrence's
// right-hand sides, that map has just one fixed point, the row's values
// (each column's value is fixed by those left of it), and applying it i
// times makes the first i columns right whatever it starts from. So the
// eight start as settled with no flag and take the map until nothing
// changes: at most nine times. The first test comes after the second time:
// where no move along the row reaches them (most) the first would stop, but
// where one does (often enough) its branch goes astray, which costs more
// than the map once more.
inline AlongRow along_row(const Lanes& settled, const Lanes& before, const Lanes& before_flags,
                          const RowLanes& pen) {
    AlongRow a{settled, Lanes{}, Lanes{}, Lanes{}};
    for (bool first = true;; first = false) {
        a.h1 = __builtin_shuffle(before, a.h, Lanes{7, 8, 9, 10, 11, 12, 13, 14});
        const Lanes h3 = __builtin_shuffle(before, a.h, Lanes{5, 6, 7, 8, 9, 10, 11, 12});
        const Lanes l3 =
            __builtin_shuffle(before_flags, a.left_flags, Lanes{5, 6, 7, 8, 9, 10, 11, 12});
        a.left = h3 - (l3 != 0 ? pen.ext : pen.open);
        Lanes hn = settled > a.left ? settled : a.left;
        const Lanes s1 = a.h1 - pen.shift;
        hn = hn > s1 ? hn : s1;
        const Lanes ln = a.left == hn;
        const bool same = !first && V8::none((hn != a.h) | (ln != a.left_flags));
        if (same) break;
        a.h = hn;
        a.left_flags = ln;
    }
    return a;
}

// Columns k..k+7 (`columns`), cells `here`: the trace bytes, marks and
// owners as settle_row makes them.
inline void codes_and_owners(const TranslatedPathRow& r, int32_t k, const FromAbove& above,
                             const AlongRow& along, const Lanes& columns, const Lanes& here,
                             const RowLanes& pen) {
    const Lanes h = along.h;
    const Lanes by_left = along.left == h, by_shift = along.h1 - pen.shift == h;
    const Lanes from_up = above.u == h;
    const Lanes move_flags = ((above.d == h) & FLAG_DIAG) | (from_up & FLAG_UP) |
                             (by_left & FLAG_LEFT) | (by_shift & FLAG_QSHIFT1);
    const Lanes live = h > Lanes{};
    const Lanes along_marked = live & ~from_up & (by_left | by_shift);
    const Lanes dstart = load(r.pstart + k - 3), ustart = load(r.pstart + k);
    const Lanes dbest = load(r.pbest + k - 3), ubest = load(r.pbest + k), obest = load(r.cbest + k);
    const Lanes dsc = load(r.psc + k - 3), usc = load(r.psc + k), osc = load(r.csc + k);
    const Lanes fresh = above.hdiag == Lanes{};
    const Lanes start = from_up != 0 ? ustart : (fresh != 0 ? here : dstart);
    const Lanes best = from_up != 0 ? ubest : dbest;
    const Lanes sco = from_up != 0 ? usc : (fresh != 0 ? Lanes{} : dsc);
    const Lanes moves = live & (h >= sco);
    const Lanes dies = (columns <= pen.dies_end) & ~live & (dsc > Lanes{});
    const Lanes offered = dies & (dsc >= pen.dying_floor);
    const Lanes mark_bits = (along_marked & MARK_ALONG) | (offered & MARK_DYING);
    split_eight_codes(move_flags | (mark_bits << 8), r.trace + k, r.marks + k);
    const Lanes new_start = live != 0 ? start : obest;
    const Lanes new_sc = dies != 0 ? Lanes{} : (moves != 0 ? h : (live != 0 ? sco : osc));
    const Lanes new_best = moves != 0 ? here : (live != 0 ? best : obest);
    store(r.cstart + k, new_start);
    store(r.csc + k, new_sc);
    store(r.cbest + k, new_best);
}

// Columns first..last_col, fewer than eight: the values one at a time from
// the eight before, then the other passes. Returns their highest value.
inline int32_t last_columns(const TranslatedPathRow& r, int32_t first, const Lanes& before,
                            const Lanes& before_flags) {
    AffineChain chain{.h1 = before[7],
                      .h2 = before[6],
                      .h3 = before[5],
                      .l1 = before_flags[7] != 0,
                      .l2 = before_flags[6] != 0,
                      .l3 = before_flags[5] != 0};
    for (int32_t k = first; k <= r.last_col; ++k) {
        const int32_t d = r.scores[k] + r.hp[k - 3];
        const int32_t u = r.hp[k] - up_penalty<true>(r.codes_up[k], r.ext, r.open);
        r.hc[k] = chain.step(max32(max32(d, u), 0), r.ext, r.open, r.shift, r.left[k]);
    }
    const int32_t top =
        settle_row<true>(r.scores, r.hp, r.hc, r.left, r.codes_up, r.codes, r.ext, r.open, r.shift,
                         r.pstart, r.pbest, r.psc, r.cstart, r.cbest, r.csc, r.row_cell, r.last_col,
                         r.dies_end, r.dying_floor, first);
    split_codes(r.codes, r.trace, r.marks, r.last_col, first);
    return top;
}

inline int32_t lane_max(const Lanes& v) {
    int32_t m = v[0];
    for (int i = 1; i < kWidth; ++i) m = max32(m, v[i]);
    return m;
}

}  // namespace affine_eight

// The affine row: eight columns a step, each from the moves from above, the
// values along the row, and the codes and owners; then the last columns.
[[gnu::noinline]] inline void run_affine(TranslatedPathRow& row) {
    using namespace affine_eight;
    // A copy the stores through its arrays cannot reach, so its fields stay
    // in registers.
    const TranslatedPathRow r = row;
    const RowLanes pen(r);
    const Lanes column = {0, 1, 2, 3, 4, 5, 6, 7};
    Lanes columns = column + 1;              // columns k..k+7
    Lanes here = column + (r.row_cell + 1);  // and their cells' numbers
    // Values and left flags (all ones) of the eight columns before; lanes
    // 5..7 are the margins at first (0, no flag).
    Lanes before{}, before_flags{}, top = Lanes{} - 1;
    int32_t k = 1;
    for (; k + kWidth - 1 <= r.last_col; k += kWidth) {
        const FromAbove above = from_above(r, k, pen);
        const AlongRow along = along_row(above.settled, before, before_flags, pen);
        store(r.hc + k, along.h);
        before = along.h;
        before_flags = along.left_flags;
        top = top > along.h ? top : along.h;
        codes_and_owners(r, k, above, along, columns, here, pen);
        columns += kWidth;
        here += kWidth;
    }
    row.row_max = lane_max(top);
    if (k <= r.last_col) row.row_max = max32(row.row_max, last_columns(r, k, before, before_flags));
}

#endif

// Every pass of the row, in order.
template <bool Affine, class Cell>
void run(TranslatedPathRowOf<Cell>& r) {
#ifdef __AVX2__
    if constexpr (Affine && std::is_same_v<Cell, int32_t>) {
        run_affine(r);
        return;
    }
#endif
    settled<Affine>(r.scores, r.hp, r.codes_up, r.ext, r.open, r.settled, r.last_col);
    if (!Affine && r.stretch->usable)
        values_stretched(r.settled, *r.stretch, r.hc, r.last_col);
    else
        values<Affine>(r.settled, r.ext, r.open, r.shift, r.hc, r.left, r.last_col);
    r.row_max = settle_row<Affine>(r.scores, r.hp, r.hc, r.left, r.codes_up, r.codes, r.ext, r.open,
                                   r.shift, r.pstart, r.pbest, r.psc, r.cstart, r.cbest, r.csc,
                                   r.row_cell, r.last_col, r.dies_end, r.dying_floor);
    split_codes(r.codes, r.trace, r.marks, r.last_col);
}

}  // namespace translated_path_rows
}  // namespace

// The same passes compiled for AVX2 (translated_path_rows_avx2.cpp); call
// only where the processor has AVX2.
void translated_path_rows_avx2(bool affine, TranslatedPathRow& row);

}  // namespace korvex
