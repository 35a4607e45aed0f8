#pragma once
// The row passes of the protein path routines (path_dp.cpp): the values, the
// trace bytes, the marks and the owners of one row of cells. They are compiled twice:
// in path_dp.cpp for every processor, and for AVX2 in path_rows_avx2.cpp,
// entered through path_rows_avx2 only after the run-time processor check.
// Everything below has internal linkage (and uses no shared inline function
// but the AVX2 lane type's, which only AVX2 objects compile), so each object
// keeps its own copy, compiled with its own instruction set.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "align/row_marks.hpp"
#include "align/row_masks.hpp"
#include "lanes/avx2.hpp"

namespace korvex {

// One row j of a path routine: what the passes read, the row buffers they
// write (every array indexed by query column, 0..last_col + 1) and what they
// find. A cell (row t, column q) is named by its number t * qlen + q, of type
// Cell: 32 bits wide where every cell's number fits, else 64.
template <class Cell>
struct PathRowOf {
    // Read.
    const int32_t* scores = nullptr;          // lookup row of the target residue at j
    const int32_t* hp = nullptr;              // values of row j-1
    const int32_t* ext = nullptr;             // gap penalties of column k at k-1
    const int32_t* open = nullptr;            // (affine gaps only)
    const unsigned char* trace_up = nullptr;  // trace row j-1
    // Owners of row j-1: start cell, best cell, best value.
    const Cell *pstart = nullptr, *pbest = nullptr;
    const int32_t* psc = nullptr;
    // Written: values, trace bytes, marks and owners of row j (a cell a left
    // move owns is marked and gets only its 0-cell fields: the caller
    // settles those cells in order).
    int32_t* hc = nullptr;
    unsigned char *trace = nullptr, *marks = nullptr;
    Cell *cstart = nullptr, *cbest = nullptr;
    int32_t* csc = nullptr;
    // Work space: the diagonal, up and left moves, the best of the diagonal
    // and up moves and 0.
    int32_t *diag = nullptr, *up = nullptr, *left = nullptr, *settled = nullptr;
    int32_t* codes = nullptr;  // the trace bytes and marks, as 32-bit codes
    Cell row_cell = 0;         // number of cell (j, 0)
    int32_t last_col = 0;
    int32_t dies_end = 0;     // a path may die into columns 1..dies_end
    int32_t dying_floor = 0;  // ... and is offered when it reached this
    // Simple gaps whose penalties all lie within +-kPathGapBound: for each
    // column k, kPathGapBias plus the penalties ext[k0-1..k-1] of its block
    // of eight columns k0..k0+7 (blocks from column 1; see
    // path_gap_block_sums). Null otherwise.
    const int32_t* ext_sums = nullptr;
    // Found.
    int32_t row_max = -1;  // highest value of the row, -1 for no cell
};
using PathRow = PathRowOf<int32_t>;
inline constexpr int32_t kPathGapBound = 1 << 22, kPathGapBias = 1 << 26;

// The row ext_sums of PathRowOf from the penalties of columns 1..last_col
// (sums[k] for each such column); false, and nothing written, when a
// penalty lies outside +-kPathGapBound.
inline bool path_gap_block_sums(const int32_t* ext, int32_t last_col, int32_t* sums) {
    for (int32_t k = 1; k <= last_col; ++k)
        if (ext[k - 1] <= -kPathGapBound || ext[k - 1] >= kPathGapBound) return false;
    int32_t sum = 0;
    for (int32_t k = 1; k <= last_col; ++k) {
        if ((k - 1) % 8 == 0) sum = kPathGapBias;
        sum += ext[k - 1];
        sums[k] = sum;
    }
    return true;
}

namespace {
namespace path_rows {

using namespace row_masks;

constexpr int32_t kDiag = 0x01, kUp = 0x02, kLeft = 0x04;  // FLAG_DIAG, FLAG_UP, FLAG_LEFT
// The marks, above the trace flags in a cell's code.
constexpr int32_t kAlong = MARK_ALONG << 8, kDying = MARK_DYING << 8;

// Each cell's diagonal and up moves and the best of them and 0 (the value
// unless a left move beats it). With affine gaps the up move extends a gap
// when the cell above carries the up flag.
template <bool Affine>
[[gnu::noinline]] void moves(const int32_t* __restrict scores, const int32_t* __restrict hp,
                             const int32_t* __restrict ext, const int32_t* __restrict open,
                             const unsigned char* __restrict trace_up, int32_t* __restrict diag,
                             int32_t* __restrict up, int32_t* __restrict settled, int32_t last_col,
                             int32_t first_col = 1) {
    for (int32_t k = first_col; k <= last_col; ++k) {
        const int32_t d = scores[k] + hp[k - 1];
        int32_t pen = ext[k - 1];
        if constexpr (Affine) pen = pick(mask((trace_up[k] & kUp) != 0), pen, open[k - 1]);
        const int32_t u = hp[k] - pen;
        diag[k] = d;
        up[k] = u;
        settled[k] = max32(max32(d, u), 0);
    }
}

// The values, left to right: the only dependency from cell to cell, and
// only along gaps. Simple gaps: h = max(settled, h[k-1] - ext), which
// differs from settled only where a left move beats the rest. Affine gaps:
// the left move extends a gap when the left neighbour carries the left
// flag, that is when its own left move reached its value (beat or tied the
// rest); then the move is that left move less the extension, else the
// neighbour's other best less the opening. So every left move is first
// taken as an opening, in a loop without a dependency, and then the cells
// after one whose left move reaches its value are run through again. Column
// 0 (value 0, no flag) is the start. The affine values themselves, the best
// of settled and the left move, are taken in the trace pass.
template <bool Affine>
[[gnu::noinline]] void values(const int32_t* __restrict settled, const int32_t* __restrict ext,
                              const int32_t* __restrict open, int32_t* __restrict hc,
                              int32_t* __restrict left_moves, int32_t last_col) {
    if constexpr (Affine) {
        for (int32_t k = 1; k <= last_col; ++k) left_moves[k] = settled[k - 1] - open[k - 1];
        int32_t left = -1;
        for (int32_t k = 1; k <= last_col; ++k) {
            if (left >= settled[k - 1]) [[unlikely]] {
                left -= ext[k - 1];
                left_moves[k] = left;
            } else {
                left = left_moves[k];
            }
        }
    } else {
        // Every value first taken as settled, each cell marked where the
        // settled value to its left, less the gap, beats its own (a loop
        // without a dependency from cell to cell, into the work row
        // `left_moves`); then from each marked cell, a gap runs right as long
        // as it beats. A cell after one at its settled value is beaten only
        // where marked. Column 0 (value 0, settled 0) starts.
        int32_t* beaten = left_moves;
        for (int32_t k = 1; k <= last_col; ++k) {
            hc[k] = settled[k];
            beaten[k] = mask(settled[k - 1] - ext[k - 1] > settled[k]);
        }
        // Whether none of cells k..k+7 is marked, eight at a time.
        const auto none_of_eight = [beaten](int32_t k) {
            uint64_t any = 0;
            for (int32_t i = 0; i < 8; i += 2) {
                uint64_t two;
                std::memcpy(&two, beaten + k + i, sizeof two);
                any |= two;
            }
            return any == 0;
        };
        for (int32_t k = 1; k <= last_col; ++k) {
            if (k + 7 <= last_col && none_of_eight(k)) {
                k += 7;
                continue;
            }
            if (beaten[k] == 0) continue;
            for (int32_t h = hc[k - 1] - ext[k - 1]; h > hc[k]; h -= ext[k - 1]) {
                hc[k] = h;
                if (++k > last_col) break;
            }
        }
    }
}

// The trace codes: every move that reaches the cell's value (affine gaps:
// also the values), and above them MARK_ALONG on the cells a left move owns:
// of value above 0, reached by the left move and, in the routine's order, by
// no move before it (simple gaps: diagonal, up; affine: up). Finds the row's
// highest value (-1 for no cell). The codes are 32 bits wide; split_codes
// makes the trace bytes and marks from them in a loop of its own.
template <bool Affine>
[[gnu::noinline]] void flags(int32_t* __restrict hc, const int32_t* __restrict settled,
                             const int32_t* __restrict diag, const int32_t* __restrict up,
                             const int32_t* __restrict left_moves, const int32_t* __restrict ext,
                             int32_t* __restrict codes, int32_t last_col, int32_t& row_max,
                             int32_t first_col = 1) {
    int32_t top = -1;
    for (int32_t k = first_col; k <= last_col; ++k) {
        int32_t h;
        if constexpr (Affine) {
            h = max32(settled[k], left_moves[k]);
            hc[k] = h;
        } else {
            h = hc[k];
        }
        const int32_t l = Affine ? left_moves[k] : hc[k - 1] - ext[k - 1];
        const int32_t by_diag = mask(diag[k] == h), by_up = mask(up[k] == h),
                      by_left = mask(l == h);
        const int32_t owned = mask(h > 0) & by_left & ~by_up & (Affine ? -1 : ~by_diag);
        codes[k] = (by_diag & kDiag) | (by_up & kUp) | (by_left & kLeft) | (owned & kAlong);
        top = max32(top, h);
    }
    row_max = top;
}

// The owners, as if every cell of value above 0 were owned by its diagonal
// or up move (a left move's cell is settled by the caller). A diagonal move
// from a 0 cell starts a path here: the same as joining a source of score 0
// that starts here. A 0 cell keeps the owner its buffer held two rows
// earlier, start moved onto its best cell; one of columns 1..dies_end that a
// path dies into diagonally gets score 0. Every load is made whatever the
// moves and every choice is a mask, so the loop has no branches (the moves
// tie often and unpredictably) and vectorizes. Marks the cells a path that
// reached dying_floor dies into (MARK_DYING in their codes).
template <bool Affine, class Cell>
[[gnu::noinline]] void owners(const Cell* __restrict pstart, const Cell* __restrict pbest,
                              const int32_t* __restrict psc, Cell* __restrict cstart,
                              Cell* __restrict cbest, int32_t* __restrict csc,
                              const int32_t* __restrict hp, const int32_t* __restrict hc,
                              const int32_t* __restrict diag, const int32_t* __restrict up,
                              const int32_t* __restrict left_moves, int32_t* __restrict codes,
                              Cell row_cell, int32_t last_col, int32_t dies_end,
                              int32_t dying_floor, int32_t first_col = 1) {
    for (int32_t k = first_col; k <= last_col; ++k) {
        const int32_t h = hc[k], hdiag = hp[k - 1];
        const Cell here = row_cell + k;
        // Simple gaps: diagonal first; affine: the diagonal only when the up
        // and left moves fall short.
        const int32_t from_diag =
            Affine ? ~(mask(up[k] == h) | mask(left_moves[k] == h)) : mask(diag[k] == h);
        const Cell dstart = pstart[k - 1], ustart = pstart[k];
        const Cell dbest = pbest[k - 1], ubest = pbest[k], obest = cbest[k];
        const int32_t dsc = psc[k - 1], usc = psc[k], osc = csc[k];
        const int32_t fresh = mask(hdiag == 0);
        const Cell start = pick_cell(from_diag, pick_cell(fresh, here, dstart), ustart);
        const Cell best = pick_cell(from_diag, dbest, ubest);
        const int32_t sc = pick(from_diag, pick(fresh, 0, dsc), usc);
        const int32_t live = mask(h > 0);
        const int32_t moves = live & mask(h >= sc);
        const int32_t dies = mask(k <= dies_end) & ~live & mask(dsc > 0);
        const int32_t dying = dies & mask(dsc >= dying_floor);
        codes[k] |= dying & kDying;
        cstart[k] = pick_cell(live, start, obest);
        csc[k] = pick(dies, 0, pick(moves, h, pick(live, sc, osc)));
        cbest[k] = pick_cell(moves, here, pick_cell(live, best, obest));
    }
}

#ifdef __AVX2__
// Every pass of the row for cells named in 32 bits, eight columns at a time,
// the columns' arrays read once: each choice a select of lanes, the trace
// bytes and marks stored straight away, no work row written.
//
// Simple gaps (where the penalties are bounded, ext_sums): with g the
// running sum of the penalties within the eight (g[i] - g[i-1] = ext[k-1] at
// column k of lane i), h[k] + g[i] = max(s[k] + g[i], h[k-1] + g[i-1]), so
// the eight values are the running maximum of s + g, started at the value
// before them, less g: the same integers as one column at a time. The sums
// carry kPathGapBias, which keeps every s + g above 0, so the lanes shifted
// in as 0 are never the best; the last lane's value, max(y, carry) - g
// there, is taken so that only a subtraction and a maximum lie between one
// eight and the next.
//
// Affine gaps: the values follow from the eight before through the
// recurrence of values<true>: taken as the map from the eight columns'
// values and left flags to the recurrence's right-hand sides, that map has
// just one fixed point, the row's values (each column's value is fixed by
// those left of it), and applying it i times makes the first i columns right
// whatever it starts from. So the eight start as settled with no flag and take the map
// until nothing changes: at most nine times, mostly once (few cells of a
// row take a left move). The last columns (fewer than eight) go through the
// passes one column at a time.
using V8 = lanes::Lanes8x32;
using Lanes = V8::Value;

[[gnu::always_inline]] inline Lanes load_eight(const int32_t* p) { return V8::load(p); }
[[gnu::always_inline]] inline void store_eight(int32_t* p, const Lanes& v) { V8::store(p, v); }

// Lane i of column k + i: its diagonal cell, gap extension, diagonal and up
// moves, and the best of them and 0 (moves).
struct EightMoves {
    Lanes hdiag, e, d, u, settled;
};

// The values of the eight columns and their left moves.
struct EightValues {
    Lanes h, l;
};

template <bool Affine>
[[gnu::always_inline]] inline EightMoves eight_moves(
    const int32_t* __restrict scores, const int32_t* __restrict hp, const int32_t* __restrict ext,
    const int32_t* __restrict open, const unsigned char* __restrict trace_up, int32_t k) {
    const Lanes zero = {};
    const Lanes hdiag = load_eight(hp + k - 1), e = load_eight(ext + k - 1);
    const Lanes d = load_eight(scores + k) + hdiag;
    Lanes pen = e;
    if constexpr (Affine) {
        const Lanes above = V8::load_bytes(trace_up + k);
        pen = (above & kUp) != 0 ? e : load_eight(open + k - 1);
    } else {
        (void)open;
        (void)trace_up;
    }
    const Lanes u = load_eight(hp + k) - pen;
    Lanes settled = d > u ? d : u;
    settled = settled > zero ? settled : zero;
    return {hdiag, e, d, u, settled};
}

// Affine values: the map from the eight columns' values and left flags to
// the recurrence's right-hand sides, from settled with no flag until
// nothing changes.
[[gnu::always_inline]] inline EightValues affine_eight(const EightMoves& mv,
                                                       const int32_t* __restrict open, int32_t k,
                                                       const Lanes before, Lanes& before_flags) {
    const Lanes zero = {};
    const Lanes e = mv.e, settled = mv.settled;
    Lanes h, l;
    const Lanes o = load_eight(open + k - 1);
    Lanes flags = zero;
    h = settled;
    for (;;) {
        const Lanes h1 = V8::shift_in(before, h);
        const Lanes f1 = V8::shift_in(before_flags, flags);
        l = h1 - (f1 != 0 ? e : o);
        const Lanes hn = settled > l ? settled : l;
        const Lanes fn = l == hn;
        if (V8::none((hn != h) | (fn != flags))) break;
        h = hn;
        flags = fn;
    }
    before_flags = flags;
    return {h, l};
}

// Simple gaps: the running maximum of settled + g, started at the carry,
// less g (g the penalty sums of the eight).
[[gnu::always_inline]] inline EightValues simple_eight(const EightMoves& mv,
                                                       const int32_t* __restrict sums, int32_t k,
                                                       const Lanes before, Lanes& carry) {
    const Lanes zero = {};
    const Lanes bias = zero + kPathGapBias;
    const Lanes e = mv.e, settled = mv.settled;
    Lanes h, l;
    const Lanes g = load_eight(sums + k);
    const Lanes y = V8::running_max(settled + g);
    h = (y > carry ? y : carry) - g;
    const Lanes y_last = V8::last(y - g) + bias;
    const Lanes g_last = zero + (sums[k + 7] - kPathGapBias);
    carry -= g_last;
    carry = carry > y_last ? carry : y_last;
    l = V8::shift_in(before, h) - e;
    return {h, l};
}

// The codes (flags), then the owners (owners) of the eight columns, stored
// with the trace bytes and marks.
template <bool Affine>
[[gnu::always_inline]] inline void eight_owners(
    const EightMoves& mv, const EightValues& v, const int32_t* __restrict pstart,
    const int32_t* __restrict pbest, const int32_t* __restrict psc, int32_t* __restrict cstart,
    int32_t* __restrict cbest, int32_t* __restrict csc, unsigned char* __restrict trace,
    unsigned char* __restrict marks, int32_t k, int32_t row_cell, int32_t dies_end,
    int32_t dying_floor) {
    const Lanes zero = {}, column = {0, 1, 2, 3, 4, 5, 6, 7};
    const Lanes d = mv.d, u = mv.u, hdiag = mv.hdiag, h = v.h, l = v.l;
    const Lanes by_diag = d == h, by_up = u == h, by_left = l == h;
    const Lanes live = h > 0;
    const Lanes owned = live & by_left & ~by_up & (Affine ? zero - 1 : ~by_diag);
    const Lanes code = (by_diag & kDiag) | (by_up & kUp) | (by_left & kLeft) | (owned & kAlong);
    const Lanes from_diag = Affine ? ~(by_up | by_left) : by_diag;
    const Lanes columns = column + k;
    const Lanes here = columns + row_cell;
    const Lanes dstart = load_eight(pstart + k - 1), ustart = load_eight(pstart + k);
    const Lanes dbest = load_eight(pbest + k - 1), ubest = load_eight(pbest + k),
                obest = load_eight(cbest + k);
    const Lanes dsc = load_eight(psc + k - 1), usc = load_eight(psc + k), osc = load_eight(csc + k);
    const Lanes fresh = hdiag == 0;
    const Lanes start = from_diag ? (fresh ? here : dstart) : ustart;
    const Lanes best = from_diag ? dbest : ubest;
    const Lanes sc = from_diag ? (fresh ? zero : dsc) : usc;
    const Lanes moves = live & (h >= sc);
    const Lanes dies = (columns <= dies_end) & ~live & (dsc > 0);
    const Lanes dying = dies & (dsc >= dying_floor);
    store_eight(cstart + k, live ? start : obest);
    store_eight(csc + k, dies ? zero : (moves ? h : (live ? sc : osc)));
    store_eight(cbest + k, moves ? here : (live ? best : obest));
    split_eight_codes(code | (dying & kDying), trace + k, marks + k);
}

// The last columns first..last_col (fewer than eight), one at a time
// through the passes, from the value `h` and left flag `flag` of the column
// before. Returns their highest value (-1 for none).
template <bool Affine>
int32_t tail_columns(PathRow& r, int32_t first, int32_t h, bool flag) {
    const int32_t last_col = r.last_col;
    const int32_t* ext = r.ext;
    const int32_t* open = r.open;
    moves<Affine>(r.scores, r.hp, ext, open, r.trace_up, r.diag, r.up, r.settled, last_col, first);
    for (int32_t k = first; k <= last_col; ++k) {
        const int32_t s = r.settled[k];
        if constexpr (Affine) {
            const int32_t lv = h - (flag ? ext[k - 1] : open[k - 1]);
            r.left[k] = lv;
            flag = lv >= s;
            h = max32(s, lv);
        } else {
            h = max32(s, h - ext[k - 1]);
        }
        r.hc[k] = h;
    }
    int32_t tail_max = -1;
    flags<Affine>(r.hc, r.settled, r.diag, r.up, r.left, ext, r.codes, last_col, tail_max, first);
    owners<Affine>(r.pstart, r.pbest, r.psc, r.cstart, r.cbest, r.csc, r.hp, r.hc, r.diag, r.up,
                   r.left, r.codes, r.row_cell, last_col, r.dies_end, r.dying_floor, first);
    split_codes(r.codes, r.trace, r.marks, last_col, first);
    return tail_max;
}

// The driver: eight columns at a time (moves, values, codes and owners),
// then the last columns one at a time.
template <bool Affine>
[[gnu::noinline]] void run_eights(PathRow& r) {
    const int32_t last_col = r.last_col, row_cell = r.row_cell, dies_end = r.dies_end,
                  dying_floor = r.dying_floor;
    const int32_t* __restrict scores = r.scores;
    const int32_t* __restrict hp = r.hp;
    const int32_t* __restrict ext = r.ext;
    const int32_t* __restrict open = r.open;
    const int32_t* __restrict sums = r.ext_sums;
    const unsigned char* __restrict trace_up = r.trace_up;
    const int32_t* __restrict pstart = r.pstart;
    const int32_t* __restrict pbest = r.pbest;
    const int32_t* __restrict psc = r.psc;
    int32_t* __restrict hc = r.hc;
    int32_t* __restrict cstart = r.cstart;
    int32_t* __restrict cbest = r.cbest;
    int32_t* __restrict csc = r.csc;
    unsigned char* __restrict trace = r.trace;
    unsigned char* __restrict marks = r.marks;
    const Lanes zero = {};
    // The values and left flags (all ones) of the eight columns before (lane
    // 7: column 0 at first, 0 and no flag); simple gaps: the carry, the value
    // of the column before plus the bias in every lane.
    Lanes before = zero, before_flags = zero, carry = zero + kPathGapBias, top = zero - 1;
    int32_t k = 1;
    for (; k + 7 <= last_col; k += 8) {
        const EightMoves mv = eight_moves<Affine>(scores, hp, ext, open, trace_up, k);
        EightValues v;
        if constexpr (Affine)
            v = affine_eight(mv, open, k, before, before_flags);
        else
            v = simple_eight(mv, sums, k, before, carry);
        store_eight(hc + k, v.h);
        before = v.h;
        top = top > v.h ? top : v.h;
        eight_owners<Affine>(mv, v, pstart, pbest, psc, cstart, cbest, csc, trace, marks, k,
                             row_cell, dies_end, dying_floor);
    }
    int32_t row_max = -1;
    for (int i = 0; i < 8; ++i) row_max = max32(row_max, top[i]);
    if (k <= last_col)
        row_max = max32(row_max, tail_columns<Affine>(r, k, before[7], before_flags[7] != 0));
    r.row_max = row_max;
}
#endif

// Every pass of the row, in order.
template <bool Affine, class Cell>
void run(PathRowOf<Cell>& r) {
#ifdef __AVX2__
    if constexpr (std::is_same_v<Cell, int32_t>) {
        if (Affine || r.ext_sums != nullptr) {
            run_eights<Affine>(r);
            return;
        }
    }
#endif
    moves<Affine>(r.scores, r.hp, r.ext, r.open, r.trace_up, r.diag, r.up, r.settled, r.last_col);
    // Simple gaps use the code row (written later) as the work row.
    values<Affine>(r.settled, r.ext, r.open, r.hc, Affine ? r.left : r.codes, r.last_col);
    flags<Affine>(r.hc, r.settled, r.diag, r.up, r.left, r.ext, r.codes, r.last_col, r.row_max);
    owners<Affine>(r.pstart, r.pbest, r.psc, r.cstart, r.cbest, r.csc, r.hp, r.hc, r.diag, r.up,
                   r.left, r.codes, r.row_cell, r.last_col, r.dies_end, r.dying_floor);
    split_codes(r.codes, r.trace, r.marks, r.last_col);
}

}  // namespace path_rows
}  // namespace

// The same passes compiled for AVX2 (path_rows_avx2.cpp); call only where the
// processor has AVX2.
void path_rows_avx2(bool affine, PathRow& row);

}  // namespace korvex
