// Lane loop of the sixteen-lane kernels (compiled with AVX2). Everything
// here has internal linkage or is instantiated on the sixteen-lane type, so
// no AVX2 copy of a shared inline function can reach the other kernels
// (ctest's check.avx2_exports reads the library's symbols to keep it so).
#include "scan/kernels/wide_lanes.hpp"

#if KORVEX_VECTOR

#include <type_traits>

#include "scan/kernels/lanes_x86.hpp"
#include "scan/kernels/recurrence.hpp"
#include "scan/kernels/translated_recurrence.hpp"

namespace korvex::kernels {
namespace {

using V16 = Lanes16x16;

// The FixedPen of the lanes: the same penalties in every column, so a gap
// term computed for one column serves the next as well.
template <class Pen>
inline constexpr bool kFixedPen = std::is_same_v<Pen, FixedPen<V16>>;

// Where a sweep reads its scores: at(j) gives column j's (for a row pair,
// both rows' at once).
// - Gathered: one vector per column class and row, looked up before the
//   sweep into class_rows; a column reads its class's. Cheap where classes
//   are few (a matrix: one per query letter).
// - LookedUp: each column's scores looked up from its class's table during
//   the sweep itself. Where (nearly) every column is a class of its own (a
//   profile), gathering costs as much as looking up in place, and the sweep
//   has the issue slots its cell-to-cell chains leave idle; no class row is
//   stored and read back.
// The kernels take them by value, so that everything they read in the loop
// is a local the stores into the rows cannot alias.
struct TwoScores {
    V16::Value upper, lower;
};

struct GatheredRow {
    const int32_t* column_class;
    const Word16* row;
    V16::Value at(int32_t j) const { return V16::load(row + column_class[j]); }
};

struct ThreeScores {
    V16::Value a, b, c;
};

struct GatheredTriple {
    const int32_t* column_class;
    const Word16* a;
    const Word16* b;
    const Word16* c;
    ThreeScores at(int32_t j) const {
        const int32_t k = column_class[j];
        return {V16::load(a + k), V16::load(b + k), V16::load(c + k)};
    }
};

struct GatheredPair {
    const int32_t* column_class;
    const Word16* upper;
    const Word16* lower;
    TwoScores at(int32_t j) const {
        const int32_t c = column_class[j];
        return {V16::load(upper + c), V16::load(lower + c)};
    }
};

// (A row alone is looked up as a pair of itself.)
template <int kSlices>
struct LookedUpPair {
    const int32_t* column_table;
    const uint8_t* classes;
    V16::CodeIndex x;
    TwoScores at(int32_t j) const {
        TwoScores s;
        V16::look_up_two<kSlices>(classes + column_table[j], x, s.upper, s.lower);
        return s;
    }
};

template <int kSlices>
struct LookedUpRow {
    LookedUpPair<kSlices> pair;
    V16::Value at(int32_t j) const { return pair.at(j).upper; }
};

// A cell is a dozen vector operations or fewer, and their count and kind set
// its speed: on current x86 cores saturating additions and subtractions,
// maxima and comparisons issue on fewer ports than wrapping additions,
// subtractions and bitwise operations. So where every penalty is >= 0 (the
// floored kernels) a term that cannot leave the 16-bit range is taken with
// the wrapping operation:
// - the diagonal term diag + s: the caller scores again every lane whose best
//   passes 32767 - (largest profile entry) (wide_kernels.cpp,
//   translated_lanes.cpp), and below that
//   no addition can carry, since diag is a cell the best covers;
// - a gap term h - p of a cell h >= 0 and a penalty p in 0..32767, where the
//   same maximum already holds a term floored at 0 (the unsigned saturating
//   subtraction), which stands for the 0 of the cell.

// Columns 1..m two at a time: `step(j, in, out)` computes column j from the
// state `in` left by column j - 1 into `out`; the two states take turns, so
// that no register is copied from column to column.
template <class State, class Step>
[[gnu::always_inline]] inline void by_twos(int32_t m, const State& start, const Step& step) {
    State even = start, odd = start;
    int32_t j = 1;
    for (; j + 1 <= m; j += 2) {
        step(j, even, odd);
        step(j + 1, odd, even);
    }
    if (j <= m) step(j, even, odd);
}

// The linear model in the lanes. kFloored (every penalty >= 0): every cell is
// >= 0, and max(0, d, up - p, left - p) = max(d, up - p, max(left - p, 0)).
template <bool kFloored>
struct LinearLanes {
    static V16::Value diagonal(V16::Value diag, V16::Value s) {
        if constexpr (kFloored) return V16::add(diag, s);
        return V16::max(V16::adds(diag, s), V16::zero());
    }
    // A gap term that a floored one accompanies (kFloored), or the plain
    // saturating one.
    static V16::Value gap(V16::Value h, V16::Value p) {
        if constexpr (kFloored) return V16::sub(h, p);
        return V16::subs(h, p);
    }
    // A gap term floored at 0 (kFloored), or the plain saturating one.
    static V16::Value floored_gap(V16::Value h, V16::Value p) {
        if constexpr (kFloored) return V16::subs_floor(h, p);
        return V16::subs(h, p);
    }

    // One row (sw_row_by's cell, unrolled: the loop's own instructions are a
    // good part of so short a cell).
    template <class Pen, class Scores>
    static void row(const Scores scores, Word16* values, Word16*, int32_t m, const Pen& pen,
                    V16::Value& best) {
        V16::Value diag = V16::zero();
        V16::Value left = V16::zero();
#pragma GCC unroll 4
        for (int32_t j = 1; j <= m; ++j) {
            const V16::Value p = pen.ext_at(j);
            const V16::Value up = V16::load(values + j);
            const V16::Value h =
                V16::max(V16::max(diagonal(diag, scores.at(j)), gap(up, p)), floored_gap(left, p));
            V16::store(values + j, h);
            best = V16::max(best, h);
            diag = up;
            left = h;
        }
    }

    // Two rows in one sweep (see run_rows). The upper row's cell less the
    // penalty, floored, is the lower row's up term and, with fixed penalties,
    // the upper row's next left term; each cell of the pair has it or the
    // upper row's left term floored. The columns go two at a time, the second
    // reading the first's state and writing the state the next pair reads, so
    // that no register is copied from column to column; the penalties are a
    // local copy, which no store into the rows can alias.
    template <class Pen, class Scores>
    static void pair(const Scores scores, Word16* values, Word16*, int32_t m, const Pen& pen_in,
                     V16::Value& best_io) {
        struct State {
            V16::Value diag, left_a, left_b, left_a_gap;
        };
        const Pen pen = pen_in;
        V16::Value best = best_io;
        const auto step = [&](int32_t j, const State& in, State& out)
            __attribute__((always_inline)) {
            const V16::Value p = pen.ext_at(j);
            V16::Value left_a_gap = in.left_a_gap;
            if constexpr (!kFixedPen<Pen>) left_a_gap = floored_gap(in.left_a, p);
            const TwoScores s = scores.at(j);
            const V16::Value up = V16::load(values + j);
            const V16::Value ha =
                V16::max(V16::max(diagonal(in.diag, s.upper), gap(up, p)), left_a_gap);
            const V16::Value ha_gap = floored_gap(ha, p);
            const V16::Value hb =
                V16::max(V16::max(diagonal(in.left_a, s.lower), ha_gap), gap(in.left_b, p));
            V16::store(values + j, hb);
            best = V16::max(best, V16::max(ha, hb));
            out = {up, ha, hb, ha_gap};
        };
        const V16::Value zero = V16::zero();
        by_twos(m, State{zero, zero, zero, floored_gap(zero, pen.ext_at(1))}, step);
        best_io = best;
    }

    // Three rows in one sweep, floored with fixed penalties: the pair's
    // arrangement with a third row below, whose up term is the middle row's
    // floored gap term. Each row's cells wait on the cell to their left
    // through two operations; a third chain beside the two fills the issue
    // slots the chains leave idle.
    template <class Scores>
    static void triple(const Scores scores, Word16* values, int32_t m, const V16::Value p,
                       V16::Value& best_io) {
        static_assert(kFloored);
        struct State {
            V16::Value diag, left_a, left_a_gap, left_b, left_b_gap, left_c;
        };
        V16::Value best = best_io;
        const auto step = [&](int32_t j, const State& in, State& out)
            __attribute__((always_inline)) {
            const ThreeScores s = scores.at(j);
            const V16::Value up = V16::load(values + j);
            const V16::Value ha =
                V16::max(V16::max(V16::add(in.diag, s.a), V16::sub(up, p)), in.left_a_gap);
            const V16::Value ha_gap = V16::subs_floor(ha, p);
            const V16::Value hb =
                V16::max(V16::max(V16::add(in.left_a, s.b), ha_gap), in.left_b_gap);
            const V16::Value hb_gap = V16::subs_floor(hb, p);
            const V16::Value hc =
                V16::max(V16::max(V16::add(in.left_b, s.c), hb_gap), V16::sub(in.left_c, p));
            V16::store(values + j, hc);
            best = V16::max(best, V16::max(V16::max(ha, hb), hc));
            out = {up, ha, ha_gap, hb, hb_gap, hc};
        };
        const V16::Value zero = V16::zero();
        by_twos(m, State{zero, zero, zero, zero, zero, zero}, step);
        best_io = best;
    }
};

// The flag model in the lanes: the recurrence of FlagAffine, cell for cell,
// arranged for the wider unit.
// - Of the flags of a cell, only the up bit is ever read again (by the cell
//   below, here or in the 32-bit continuation); the diagonal bit is never
//   read and the left bit only by the next cell of the row. So the flag row
//   keeps the up bit alone, as a lane mask (all ones where h equals the up
//   term), and the continuation turns it back into kFlagUp.
// - The left bit is "h equals the left term w", and h = max(z, w) with z the
//   larger of 0, the diagonal and the up term, so it is "not z > w"; the
//   comparison no longer waits for h.
// - The penalty choice is e + (mask AND (o - e)) in wrapping 16-bit
//   arithmetic, which is exactly o or e, with two cheap operations.
// - kFloored (every penalty >= 0): the up term is taken floored at 0, which
//   stands for the 0 of z, and the left term and the diagonal term wrapping.
//   Every cell value stays the same (a term differs only where the true one
//   is below 0, which cannot change a maximum that includes 0). The up bits
//   can differ only in cells of value 0, and a term from a cell of value 0 is
//   at most 0 whichever penalty its bit picks. (With a penalty >= 0 no lane
//   is continued in 32 bits, so such bits are never read outside.)
template <bool kFloored>
struct FlagLanes {
    struct Cell {
        V16::Value h, up_bit;
    };
    // One cell: `left_open` is the left cell's "not its left bit", replaced by
    // this cell's.
    static Cell cell(V16::Value diag, V16::Value up, V16::Value up_ext, V16::Value left,
                     V16::Value& left_open, V16::Value s, V16::Value e, V16::Value o,
                     V16::Value diff) {
        const V16::Value up_pen = V16::sub(o, V16::and_(up_ext, diff));
        const V16::Value left_pen = V16::add(e, V16::and_(left_open, diff));
        V16::Value u, w, z;
        if constexpr (kFloored) {
            u = V16::subs_floor(up, up_pen);
            w = V16::sub(left, left_pen);
            z = V16::max(V16::add(diag, s), u);
        } else {
            u = V16::subs(up, up_pen);
            w = V16::subs(left, left_pen);
            z = V16::max(V16::max(V16::zero(), V16::adds(diag, s)), u);
        }
        const V16::Value h = V16::max(z, w);
        left_open = V16::gt(z, w);
        return {h, V16::eq(h, u)};
    }

    template <class Pen, class Scores>
    static void row(const Scores scores, Word16* values, Word16* up_bits, int32_t m, const Pen& pen,
                    V16::Value& best) {
        V16::Value diag = V16::zero();
        V16::Value left = V16::zero();
        V16::Value left_open = V16::all_set();  // column 0 carries no flags: opening
#pragma GCC unroll 2
        for (int32_t j = 1; j <= m; ++j) {
            const V16::Value e = pen.ext_at(j);
            const V16::Value o = pen.open_at(j);
            const V16::Value up = V16::load(values + j);
            const Cell c = cell(diag, up, V16::load(up_bits + j), left, left_open, scores.at(j), e,
                                o, V16::sub(o, e));
            V16::store(values + j, c.h);
            V16::store(up_bits + j, c.up_bit);
            best = V16::max(best, c.h);
            diag = up;
            left = c.h;
        }
    }

    // Two rows in one sweep (see run_rows); the upper row's up bit goes
    // straight to the lower row's cell.
    template <class Pen, class Scores>
    static void pair(const Scores scores, Word16* values, Word16* up_bits, int32_t m,
                     const Pen& pen, V16::Value& best) {
        if constexpr (kFixedPen<Pen>) {
            skewed_pair(scores, values, up_bits, m, pen, best);
            return;
        }
        V16::Value diag = V16::zero();
        V16::Value left_a = V16::zero(), left_b = V16::zero();
        V16::Value open_a = V16::all_set(), open_b = V16::all_set();
        for (int32_t j = 1; j <= m; ++j) {
            const V16::Value e = pen.ext_at(j);
            const V16::Value o = pen.open_at(j);
            const V16::Value diff = V16::sub(o, e);
            const TwoScores s = scores.at(j);
            const V16::Value up = V16::load(values + j);
            const Cell a =
                cell(diag, up, V16::load(up_bits + j), left_a, open_a, s.upper, e, o, diff);
            const Cell b = cell(left_a, a.h, a.up_bit, left_b, open_b, s.lower, e, o, diff);
            V16::store(values + j, b.h);
            V16::store(up_bits + j, b.up_bit);
            best = V16::max(best, V16::max(a.h, b.h));
            diag = up;
            left_a = a.h;
            left_b = b.h;
        }
    }

    // The same with fixed penalties and the lower row one column behind: its
    // cell of column j-1 is computed with the upper row's of column j, from
    // registers, which shortens the chain that ties the two rows in a step.
    // (With penalties per column, keeping the previous column's too costs
    // more than it gains.)
    template <class Scores>
    static void skewed_pair(const Scores scores, Word16* values, Word16* up_bits, int32_t m,
                            const FixedPen<V16>& pen, V16::Value& best) {
        const V16::Value e = pen.ext, o = pen.open, diff = V16::sub(o, e);
        V16::Value open_a = V16::all_set(), open_b = V16::all_set();
        V16::Value diag = V16::load(values + 1);
        TwoScores s = scores.at(1);  // s.lower: the lower row's column
        Cell a = cell(V16::zero(), diag, V16::load(up_bits + 1), V16::zero(), open_a, s.upper, e, o,
                      diff);
        V16::Value a_left = V16::zero();  // the upper row's cell left of `a`
        V16::Value b_left = V16::zero();
        for (int32_t j = 2; j <= m; ++j) {
            const TwoScores next = scores.at(j);
            const V16::Value up = V16::load(values + j);
            const Cell a_next =
                cell(diag, up, V16::load(up_bits + j), a.h, open_a, next.upper, e, o, diff);
            const Cell b = cell(a_left, a.h, a.up_bit, b_left, open_b, s.lower, e, o, diff);
            V16::store(values + j - 1, b.h);
            V16::store(up_bits + j - 1, b.up_bit);
            best = V16::max(best, V16::max(a.h, b.h));
            diag = up;
            a_left = a.h;
            b_left = b.h;
            a = a_next;
            s = next;
        }
        const Cell b = cell(a_left, a.h, a.up_bit, b_left, open_b, s.lower, e, o, diff);
        V16::store(values + m, b.h);
        V16::store(up_bits + m, b.up_bit);
        best = V16::max(best, V16::max(a.h, b.h));
    }
};

// The profiles of rows i and i+1 (0-based) into `upper` and `lower`, one
// vector per column class; of row i alone where `lower` is null.
template <int kSlices>
void gather(const WideRows& r, int32_t i, Word16* upper, Word16* lower) {
    const uint8_t* codes = r.codes + 16 * static_cast<ptrdiff_t>(i);
    const V16::CodeIndex x = V16::code_index(codes, lower ? codes + 16 : codes);
    for (int32_t c = 0; c < r.nclasses; ++c) {
        V16::Value a, b;
        V16::look_up_two<kSlices>(r.classes + 64 * static_cast<ptrdiff_t>(c), x, a, b);
        V16::store(upper + c, a);
        if (lower) V16::store(lower + c, b);
    }
}

void gather(const WideRows& r, int32_t i, Word16* upper, Word16* lower) {
    if (r.nslices == 1) return gather<1>(r, i, upper, lower);
    gather<2>(r, i, upper, lower);
}

void gather_classes(const WideRows& r, int32_t i, Word16* out) { gather(r, i, out, nullptr); }

// Rows in pairs: one sweep over the columns computes row i and row i+1, the
// lower row taking its up term from the upper row's cell just computed and
// its diagonal from the one before. The two rows' chains from cell to cell
// are independent, so they overlap; the working rows, the scores and the
// penalties of a column are read once for both. An odd last row runs alone.
// `pair_scores(i)` and `row_scores(i)` give the scores of rows i and i+1
// and of row i alone (0-based).
template <class Kernel, class Pen, class PairScores, class RowScores>
Word16 rows_by(const WideRows& r, const Pen& pen, const PairScores& pair_scores,
               const RowScores& row_scores) {
    V16::Value best = V16::splat(-1);
    int32_t i = 0;
    for (; i + 1 < r.rows; i += 2) Kernel::pair(pair_scores(i), r.values, r.flags, r.m, pen, best);
    if (i < r.rows) Kernel::row(row_scores(i), r.values, r.flags, r.m, pen, best);
    return V16::lanes(best);
}

template <class Kernel, int kSlices, class Pen>
Word16 looked_up_rows(const WideRows& r, const Pen& pen) {
    const auto pair = [&r](int32_t upper, int32_t lower) {
        return LookedUpPair<kSlices>{r.column_table, r.classes,
                                     V16::code_index(r.codes + 16 * static_cast<ptrdiff_t>(upper),
                                                     r.codes + 16 * static_cast<ptrdiff_t>(lower))};
    };
    return rows_by<Kernel>(
        r, pen, [&](int32_t i) { return pair(i, i + 1); },
        [&](int32_t i) { return LookedUpRow<kSlices>{pair(i, i)}; });
}

// Whether the sweep looks its scores up itself rather than reading gathered
// class rows: where the classes are not much fewer than the columns.
bool looks_up_in_sweep(const WideRows& r) { return 2 * r.nclasses > r.m; }

template <class Kernel, class Pen>
Word16 run_rows(const WideRows& r, const Pen& pen) {
    if (looks_up_in_sweep(r)) {
        if (r.nslices == 1) return looked_up_rows<Kernel, 1>(r, pen);
        return looked_up_rows<Kernel, 2>(r, pen);
    }
    Word16* upper = r.class_rows;
    Word16* lower = r.class_rows + r.nclasses;
    return rows_by<Kernel>(
        r, pen,
        [&](int32_t i) {
            gather(r, i, upper, lower);
            return GatheredPair{r.column_class, upper, lower};
        },
        [&](int32_t i) {
            gather_classes(r, i, upper);
            return GatheredRow{r.column_class, upper};
        });
}

// The linear model floored with fixed penalties: rows in threes where the
// scores are gathered (then two or one at the end). Where they are looked up
// in the sweep, the look-up already fills the idle slots, and rows stay in
// pairs, which one look-up serves.
Word16 linear_rows(const WideRows& r, const FixedPen<V16>& pen) {
    if (looks_up_in_sweep(r)) return run_rows<LinearLanes<true>>(r, pen);
    Word16* a = r.class_rows;
    Word16* b = a + r.nclasses;
    Word16* c = b + r.nclasses;
    V16::Value best = V16::splat(-1);
    int32_t i = 0;
    for (; i + 2 < r.rows; i += 3) {
        gather(r, i, a, b);
        gather_classes(r, i + 2, c);
        LinearLanes<true>::triple(GatheredTriple{r.column_class, a, b, c}, r.values, r.m, pen.ext,
                                  best);
    }
    if (i + 1 < r.rows) {
        gather(r, i, a, b);
        LinearLanes<true>::pair(GatheredPair{r.column_class, a, b}, r.values, r.flags, r.m, pen,
                                best);
    } else if (i < r.rows) {
        gather_classes(r, i, a);
        LinearLanes<true>::row(GatheredRow{r.column_class, a}, r.values, r.flags, r.m, pen, best);
    }
    return V16::lanes(best);
}

// Columns 1..m of a translated row (or row pair), whose cells read the cells
// one and three columns back: `step(j, cur, prev)` computes column j into
// `cur`, the slot that held column j - 3, from `prev`, the slot of column
// j - 1. The three slots start as `start`, the zero cells of columns -2..0.
// Unrolled by three so that no register is copied from slot to slot (a
// rotation the compiler leaves in, and with it spills of the best).
template <class Slot, class Step>
[[gnu::always_inline]] inline void by_threes(int32_t m, const Slot& start, const Step& step) {
    Slot s0 = start, s1 = start, s2 = start;
    int32_t j = 1;
    for (; j + 2 <= m; j += 3) {
        step(j, s0, s2);
        step(j + 1, s1, s0);
        step(j + 2, s2, s1);
    }
    if (j <= m) step(j, s0, s2);
    if (j + 1 <= m) step(j + 1, s1, s0);
}

// npswl in the lanes with every penalty >= 0 (the same arrangement as
// LinearLanes<true>): every cell is >= 0, so of max(0, d, up - p, h3 - p,
// h1 - f) the left term h3 - p is taken floored at 0, standing for the 0, and
// the diagonal, up and frameshift terms wrapping. The floored gap term of a
// cell is kept for the cell three columns on and, in a pair, is the lower
// row's up term.
struct QueryFrameLanes {
    // A column of a row: the cell above (the diagonal of the cell three
    // columns on), the cell and its floored gap term.
    struct Slot {
        V16::Value up, h, g;
    };
    // A column of a row pair: the same for both rows (the lower row's cell
    // above is the upper row's cell).
    struct PairSlot {
        V16::Value up, ha, ga, hb, gb;
    };
    static V16::Value cell(V16::Value d, V16::Value u, V16::Value g3, V16::Value h1,
                           const ShiftPen<V16>& pen) {
        return V16::max(V16::max(V16::max(d, u), g3), V16::sub(h1, pen.shift));
    }

    template <class Scores>
    static void row(const Scores scores, Word16* values, Word16*, int32_t m,
                    const ShiftPen<V16>& pen, V16::Value& best) {
        const V16::Value zero = V16::zero();
        by_threes(
            m, Slot{zero, zero, zero},
            [&](int32_t j, Slot & cur, const Slot& prev) __attribute__((always_inline)) {
                const V16::Value up = V16::load(values + j);
                const V16::Value h =
                    cell(V16::add(cur.up, scores.at(j)), V16::sub(up, pen.ext), cur.g, prev.h, pen);
                V16::store(values + j, h);
                best = V16::max(best, h);
                cur = {up, h, V16::subs_floor(h, pen.ext)};
            });
    }

    // Two rows in one sweep (see run_rows): the lower row's diagonal is the
    // upper row's cell three columns back, its up term the upper row's
    // floored gap term.
    template <class Scores>
    static void pair(const Scores scores, Word16* values, Word16*, int32_t m,
                     const ShiftPen<V16>& pen, V16::Value& best) {
        const V16::Value zero = V16::zero();
        by_threes(
            m, PairSlot{zero, zero, zero, zero, zero},
            [&](int32_t j, PairSlot & cur, const PairSlot& prev) __attribute__((always_inline)) {
                const TwoScores s = scores.at(j);
                const V16::Value up = V16::load(values + j);
                const V16::Value ha =
                    cell(V16::add(cur.up, s.upper), V16::sub(up, pen.ext), cur.ga, prev.ha, pen);
                const V16::Value ga = V16::subs_floor(ha, pen.ext);
                const V16::Value hb = cell(V16::add(cur.ha, s.lower), ga, cur.gb, prev.hb, pen);
                V16::store(values + j, hb);
                best = V16::max(best, V16::max(ha, hb));
                cur = {up, ha, ga, hb, V16::subs_floor(hb, pen.ext)};
            });
    }
};

// npswli2 in the lanes with every penalty >= 0: the recurrence of
// query_frames_row<true, ...> arranged as FlagLanes<true> arranges the flag
// model (up bits as lane masks, the up term floored standing for the 0 of z,
// the other terms wrapping; the same cell values and, in cells of value 0
// only, possibly other up bits, which no term can tell apart). A cell's left
// term for the cell three columns on is taken as soon as the cell is known.
// The penalty a mask picks is a byte blend of e and o, one operation where
// e + (mask AND (o - e)) takes two: the cell's dozen operations are what
// bound these kernels.
struct QueryFrameFlagLanes {
    struct Pens {
        V16::Value ext, open, shift;
    };
    // A column of a row: the cell above (the diagonal of the cell three
    // columns on), the cell and the left term it gives.
    struct Slot {
        V16::Value up, h, w;
    };
    struct Cell {
        V16::Value h, up_bit, w;
    };
    static Pens pens(const ShiftPen<V16>& pen) { return {pen.ext, pen.open, pen.shift}; }
    // The left term of the zero cells of columns -2..0, which carry no flags
    // (opening).
    static V16::Value start_w(const Pens& pen) { return V16::sub(V16::zero(), pen.open); }
    // One cell from its diagonal term, the cell above and its up bit, its left
    // term `w` and its frameshift term `f` (also the cell of nswli's lanes,
    // whose terms come from other rows and columns).
    static Cell cell(V16::Value d, V16::Value up, V16::Value up_bit, V16::Value w, V16::Value f,
                     const Pens& pen) {
        return cell_of_terms(d, V16::subs_floor(up, V16::select(up_bit, pen.ext, pen.open)), w, f,
                             pen);
    }
    // The same from its up term `u`. The left and frameshift terms come last,
    // so that the chains from cell to cell along the row are two operations
    // long; the left bit is "h equals w" (the other terms are not above it).
    static Cell cell_of_terms(V16::Value d, V16::Value u, V16::Value w, V16::Value f,
                              const Pens& pen) {
        const V16::Value h = V16::max(V16::max(V16::max(d, u), w), f);
        return {h, V16::eq(h, u), V16::sub(h, V16::select(V16::eq(h, w), pen.ext, pen.open))};
    }

    template <class Scores>
    static void row(const Scores scores, Word16* values, Word16* up_bits, int32_t m,
                    const ShiftPen<V16>& shift_pen, V16::Value& best) {
        const Pens pen = pens(shift_pen);
        const V16::Value zero = V16::zero();
        by_threes(
            m, Slot{zero, zero, start_w(pen)},
            [&](int32_t j, Slot & cur, const Slot& prev) __attribute__((always_inline)) {
                const V16::Value up = V16::load(values + j);
                const Cell c =
                    cell(V16::add(cur.up, scores.at(j)), up, V16::load_select_mask(up_bits + j),
                         cur.w, V16::sub(prev.h, pen.shift), pen);
                V16::store(values + j, c.h);
                V16::store(up_bits + j, c.up_bit);
                best = V16::max(best, c.h);
                cur = {up, c.h, c.w};
            });
    }

    // Two rows in one sweep (see run_rows), the lower row three columns
    // behind the upper: its cells wait on the upper row's cells in the same
    // column (its up term) and three columns back (its diagonal), whose
    // chains of operations are then long done, so the two rows' chains
    // overlap fully. The lower row writes column j - 3 of the working rows
    // after the upper row has read it as its diagonal. The lower row's up and
    // diagonal terms, computed with the upper row's cells, wait in small rings
    // in memory, so that the registers hold the left and frameshift terms the
    // chains wait on (the working rows stay as they were: no other buffer).
    template <class Scores>
    static void pair(const Scores scores, Word16* values, Word16* up_bits, int32_t m,
                     const ShiftPen<V16>& shift_pen, V16::Value& best_io) {
        // A row's terms carried to later columns: the left term of the cell
        // three columns on and the frameshift term of the next.
        struct Carry {
            V16::Value w, f;
        };
        constexpr int32_t kRing = 8;  // columns j - 6 .. j + 1 of the upper row
        const Pens pen = pens(shift_pen);
        const V16::Value zero = V16::zero();
        alignas(32) Word16 upper_h[kRing] = {};  // the zero cells of columns -2..0
        alignas(32) Word16 lower_u[kRing], lower_d[kRing];
        V16::Value best = best_io;
        const auto ring = [](Word16* r, int32_t j) { return r + (j & (kRing - 1)); };
        const auto upper = [&](int32_t j, V16::Value diag, Carry & cur, const Carry& prev)
            __attribute__((always_inline)) {
            const TwoScores s = scores.at(j);
            const Cell a = cell(V16::add(diag, s.upper), V16::load(values + j),
                                V16::load_select_mask(up_bits + j), cur.w, prev.f, pen);
            V16::store(ring(lower_u, j),
                       V16::subs_floor(a.h, V16::select(a.up_bit, pen.ext, pen.open)));
            V16::store(ring(lower_d, j), V16::add(V16::load(ring(upper_h, j - 3)), s.lower));
            V16::store(ring(upper_h, j), a.h);
            cur = {a.w, V16::sub(a.h, pen.shift)};
            return a.h;
        };
        const auto lower = [&](int32_t j, Carry & cur, const Carry& prev)
            __attribute__((always_inline)) {
            const Cell b = cell_of_terms(V16::load(ring(lower_d, j)), V16::load(ring(lower_u, j)),
                                         cur.w, prev.f, pen);
            V16::store(values + j, b.h);
            V16::store(up_bits + j, b.up_bit);
            cur = {b.w, V16::sub(b.h, pen.shift)};
            return b.h;
        };
        const Carry start{start_w(pen), V16::sub(zero, pen.shift)};
        Carry a0 = start, a1 = start, a2 = start, b0 = start, b1 = start, b2 = start;
        // Columns 1..3 of the upper row, whose diagonals are the zero cells.
        if (m >= 1) best = V16::max(best, upper(1, zero, a0, a2));
        if (m >= 2) best = V16::max(best, upper(2, zero, a1, a0));
        if (m >= 3) best = V16::max(best, upper(3, zero, a2, a1));
        int32_t j = 4;
        // (The upper row reads column j - 3 before the lower row writes it.)
        const auto both = [&](int32_t col, Carry & a, const Carry& a_prev, Carry& b,
                              const Carry& b_prev) __attribute__((always_inline)) {
            const V16::Value ha = upper(col, V16::load(values + col - 3), a, a_prev);
            const V16::Value hb = lower(col - 3, b, b_prev);
            best = V16::max(best, V16::max(ha, hb));
        };
        for (; j + 2 <= m; j += 3) {
            both(j, a0, a2, b0, b2);
            both(j + 1, a1, a0, b1, b0);
            both(j + 2, a2, a1, b2, b1);
        }
        // The upper row's last columns, then the lower row's.
        if (j <= m) best = V16::max(best, upper(j, V16::load(values + j - 3), a0, a2));
        if (j + 1 <= m) best = V16::max(best, upper(j + 1, V16::load(values + j - 2), a1, a0));
        for (int32_t c = j - 3; c <= m; c += 3) {
            best = V16::max(best, lower(c, b0, b2));
            if (c + 1 <= m) best = V16::max(best, lower(c + 1, b1, b0));
            if (c + 2 <= m) best = V16::max(best, lower(c + 2, b2, b1));
        }
        best_io = best;
    }
};

// nswli in the lanes with every penalty >= 0: the cell of QueryFrameFlagLanes
// with the terms of db_frames_row (diagonal and up from three rows back,
// frameshift from one row back, left from the column before). Rows go in
// pairs: row i+1 reads row i's cell as its frameshift term from a register,
// and writes its slot (that of row i-3) only after row i has read it.
struct DbFrameLanes {
    using Pens = QueryFrameFlagLanes::Pens;

    // One row: `back1` and `back3` the rows one and three back (`bits3` the up
    // bits of the latter), written to `cur` and `bits`.
    static void row(const int32_t* column_class, const Word16* class_row, const Word16* back1,
                    const Word16* back3, const Word16* bits3, Word16* cur, Word16* bits, int32_t m,
                    const Pens& pen, V16::Value& best) {
        V16::Value diag = V16::zero();
        V16::Value w = QueryFrameFlagLanes::start_w(pen);
        for (int32_t j = 1; j <= m; ++j) {
            const V16::Value up = V16::load(back3 + j);
            const auto c =
                QueryFrameFlagLanes::cell(V16::add(diag, V16::load(class_row + column_class[j])),
                                          up, V16::load_select_mask(bits3 + j), w,
                                          V16::sub(V16::load(back1 + j), pen.shift), pen);
            V16::store(cur + j, c.h);
            V16::store(bits + j, c.up_bit);
            best = V16::max(best, c.h);
            diag = up;
            w = c.w;
        }
    }

    // Rows i (upper) and i+1 in one sweep: `back1` row i-1, `back2` and
    // `back3` rows i-2 and i-3 with their up bits; row i goes to `cur_a`, row
    // i+1 to `back3`'s slot.
    static void pair(const int32_t* column_class, const Word16* upper, const Word16* lower,
                     const Word16* back1, const Word16* back2, const Word16* bits2, Word16* back3,
                     Word16* bits3, Word16* cur_a, Word16* bits_a, int32_t m, const Pens& pen,
                     V16::Value& best) {
        V16::Value diag_a = V16::zero(), diag_b = V16::zero();
        V16::Value wa = QueryFrameFlagLanes::start_w(pen), wb = wa;
        for (int32_t j = 1; j <= m; ++j) {
            const int32_t k = column_class[j];
            const V16::Value up_a = V16::load(back3 + j), up_b = V16::load(back2 + j);
            const auto a = QueryFrameFlagLanes::cell(
                V16::add(diag_a, V16::load(upper + k)), up_a, V16::load_select_mask(bits3 + j), wa,
                V16::sub(V16::load(back1 + j), pen.shift), pen);
            const auto b = QueryFrameFlagLanes::cell(V16::add(diag_b, V16::load(lower + k)), up_b,
                                                     V16::load_select_mask(bits2 + j), wb,
                                                     V16::sub(a.h, pen.shift), pen);
            V16::store(cur_a + j, a.h);
            V16::store(bits_a + j, a.up_bit);
            V16::store(back3 + j, b.h);
            V16::store(bits3 + j, b.up_bit);
            best = V16::max(best, V16::max(a.h, b.h));
            diag_a = up_a;
            diag_b = up_b;
            wa = a.w;
            wb = b.w;
        }
    }

    // Rows 1..rows in the four slots of r.values and r.flags (row i in slot
    // i mod 4), as db_frames_rows.
    static Word16 run(const WideRows& r, const ShiftPen<V16>& shift_pen) {
        const Pens pen = QueryFrameFlagLanes::pens(shift_pen);
        const auto width = static_cast<ptrdiff_t>(r.m) + 1;
        const auto slot = [&r, width](Word16* base, int32_t i) { return base + (i & 3) * width; };
        V16::Value best = V16::splat(-1);
        Word16* upper = r.class_rows;
        Word16* lower = r.class_rows + r.nclasses;
        int32_t i = 1;
        for (; i + 1 <= r.rows; i += 2) {
            gather(r, i - 1, upper, lower);
            pair(r.column_class, upper, lower, slot(r.values, i - 1), slot(r.values, i - 2),
                 slot(r.flags, i - 2), slot(r.values, i - 3), slot(r.flags, i - 3),
                 slot(r.values, i), slot(r.flags, i), r.m, pen, best);
        }
        if (i <= r.rows) {
            gather_classes(r, i - 1, upper);
            row(r.column_class, upper, slot(r.values, i - 1), slot(r.values, i - 3),
                slot(r.flags, i - 3), slot(r.values, i), slot(r.flags, i), r.m, pen, best);
        }
        return V16::lanes(best);
    }
};

FixedPen<V16> fixed(int16_t ext, int16_t open) { return {V16::splat(ext), V16::splat(open)}; }

// The translated models: rows 1..rows (1-based) over the recurrences of
// translated_recurrence.hpp, each row's score read through its class vectors.
Word16 translated_rows(WideModel model, const WideRows& r) {
    const ShiftPen<V16> pen{V16::splat(r.ext), V16::splat(r.open), V16::splat(r.shift)};
    const auto row_score = [&r](int32_t i) {
        gather_classes(r, i - 1, r.class_rows);
        return [column_class = r.column_class, class_rows = r.class_rows](int32_t j) {
            return V16::load(class_rows + column_class[j]);
        };
    };
    const V16::Value start = V16::splat(-1);
    switch (model) {
        case WideModel::DbFrames:
            if (r.nonnegative_penalties) return DbFrameLanes::run(r, pen);
            return V16::lanes(
                db_frames_rows<V16>(row_score, 1, r.rows, r.m, pen, r.values, r.flags, start));
        case WideModel::QueryFrames:
            if (r.nonnegative_penalties) return run_rows<QueryFrameLanes>(r, pen);
            return V16::lanes(query_frames_rows<false, false, V16>(row_score, 1, r.rows, r.m, pen,
                                                                   r.values, r.flags, start));
        default: break;
    }
    if (r.nonnegative_penalties) return run_rows<QueryFrameFlagLanes>(r, pen);
    return V16::lanes(query_frames_rows<true, false, V16>(row_score, 1, r.rows, r.m, pen, r.values,
                                                          r.flags, start));
}

}  // namespace

namespace {

// WideModel::Linear32, its scores read through `row_scores(i)` (0-based).
template <class RowScores>
void linear_rows32(const WideRows& r, int32_t pen, Word16* values, int32_t* best_out,
                   const RowScores& row_scores) {
    // Column j of the working row: lanes 0..7 at values[2 j], 8..15 at values[2 j + 1].
    using C = Lanes16x32;
    auto* row = reinterpret_cast<C::Stored*>(values);
    const FixedPen<C> fixed_pen{C::splat(pen), C::splat(pen)};
    C::Value best = C::zero();
    for (int32_t i = 0; i < r.rows; ++i) {
        const auto scores = row_scores(i);
        sw_row_by<Linear, C>([&scores](int32_t j) { return C::widen(scores.at(j)); }, row, nullptr,
                             r.m, fixed_pen, best);
    }
    C::store(reinterpret_cast<C::Stored*>(best_out), best);
}

template <int kSlices>
void looked_up_rows32(const WideRows& r, int32_t pen, Word16* values, int32_t* best) {
    linear_rows32(r, pen, values, best, [&r](int32_t i) {
        const uint8_t* codes = r.codes + 16 * static_cast<ptrdiff_t>(i);
        return LookedUpRow<kSlices>{{r.column_table, r.classes, V16::code_index(codes, codes)}};
    });
}

void linear_rows32(const WideRows& r) {
    if (looks_up_in_sweep(r)) {
        if (r.nslices == 1) return looked_up_rows32<1>(r, r.ext, r.values, r.best32);
        return looked_up_rows32<2>(r, r.ext, r.values, r.best32);
    }
    linear_rows32(r, r.ext, r.values, r.best32, [&r](int32_t i) {
        gather_classes(r, i, r.class_rows);
        return GatheredRow{r.column_class, r.class_rows};
    });
}

}  // namespace

Word16 wide_rows_avx2(WideModel model, const WideRows& r) {
    switch (model) {
        case WideModel::Linear:
            if (r.nonnegative_penalties) return linear_rows(r, fixed(r.ext, r.ext));
            return run_rows<LinearLanes<false>>(r, fixed(r.ext, r.ext));
        case WideModel::Linear32: linear_rows32(r); return Word16{};
        case WideModel::LinearColumns:
            if (r.nonnegative_penalties)
                return run_rows<LinearLanes<true>>(r, ColumnPen<V16>{r.gap_row, r.gap_row});
            return run_rows<LinearLanes<false>>(r, ColumnPen<V16>{r.gap_row, r.gap_row});
        case WideModel::Flags:
            if (r.nonnegative_penalties) return run_rows<FlagLanes<true>>(r, fixed(r.ext, r.open));
            return run_rows<FlagLanes<false>>(r, fixed(r.ext, r.open));
        case WideModel::FlagsColumns: break;
        case WideModel::DbFrames:
        case WideModel::QueryFrames:
        case WideModel::QueryFramesFlags: return translated_rows(model, r);
    }
    const ColumnPen<V16> columns{r.gap_row, r.open_row};
    if (r.nonnegative_penalties) return run_rows<FlagLanes<true>>(r, columns);
    return run_rows<FlagLanes<false>>(r, columns);
}

}  // namespace korvex::kernels

#endif
