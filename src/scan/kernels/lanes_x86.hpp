#pragma once
// The lane types of the kernels (from lanes/, the one home of intrinsics)
// and the four-lane kernels' arrangements of two database rows in one SSE2
// register, written in the lanes' named operations.
//
// Lanes4x16: four signed 16-bit lanes, one database sequence per lane, a
// cell type of the recurrence. Lanes16x16, its sixteen-lane twin, exists
// only where the compiler targets AVX2, i.e. in the *_avx2.cpp files, which
// run only after a run-time check of the processor.
#include <cstddef>
#include <cstdint>

#include "lanes/avx2.hpp"
#include "lanes/sse2.hpp"
#include "scan/kernels/profiles.hpp"
#include "scan/kernels/recurrence.hpp"

namespace korvex::kernels {

using lanes::Lanes4x16;
using lanes::Lanes8x16;
using lanes::transpose_bytes_16x16;
#ifdef __AVX2__
using lanes::Lanes16x16;
using lanes::Lanes16x32;
using lanes::Lanes8x32;
#endif

// Two database rows of one group of four at once: the whole SSE2 register
// holds row i at column j in its low half and row i+1 at column j-1 in its
// high half, so each step computes eight cells. The high half's up neighbour
// is the low half of the step before, and its diagonal the low half of the
// step before that. The values row (entries 0..m) holds row i-1 on entry and
// the last row run on return; so does the bit row of the flag model, as the
// up bit alone in lane-mask form (all ones where set: the only bit a cell
// below reads, kFlagUp included in its low byte). The profile values come
// from ClassScores. `best` is raised in both halves: fold() gives each
// lane's best. The first step (column 1) holds the boundary cell of row i+1
// in its high half (0, no flags, so the next left step opens); the last step
// (column m+1) holds only the high half's cell.
//
// quad() runs four rows i..i+3 as two such chains that do not wait for each
// other: pair A (rows i, i+1) as in pair(), and pair B one column behind
// with its halves exchanged (low half row i+3 at column j-2, high half row
// i+2 at column j-1). B's cells above are then the high halves of its own
// step before and of A's step, one unpack and no load; row i+1 is never
// stored, and B's low half is the row stored for the rows below.
struct RowPairs {
    using V = Lanes8x16;
    using Stored = V::Half;

    // The extension and opening penalties of one step.
    struct Pens {
        V::Value ext, open;
    };
    // Penalties of the step at column j: low half column j, high half column
    // j-1 (at1: the step at column 1, whose high half is the boundary);
    // *_exchanged for a register with its halves exchanged (low half column
    // j-1, high half column j; at1_exchanged: column 1 in the high half).
    // The same penalties in every column.
    struct Fixed {
        V::Value ext, open;
        Pens at1() const { return {ext, open}; }
        Pens at(int32_t) const { return {ext, open}; }
        Pens at1_exchanged() const { return {ext, open}; }
        Pens at_exchanged(int32_t) const { return {ext, open}; }
    };
    // Column j is charged entry j-1 of the profile rows `gap` and `opening`.
    struct Columns {
        const Stored* gap;
        const Stored* opening;
        Pens at1() const { return {load(gap), load(opening)}; }
        Pens at(int32_t j) const { return {skewed(gap, j), skewed(opening, j)}; }
        Pens at1_exchanged() const {
            return {V::lows(load(gap), load(gap)), V::lows(load(opening), load(opening))};
        }
        Pens at_exchanged(int32_t j) const {
            return {V::lows(load(gap + j - 2), load(gap + j - 1)),
                    V::lows(load(opening + j - 2), load(opening + j - 1))};
        }
    };

    // Profile values of rows i and i+1 gathered per column class: entry c of
    // `upper` and `lower` is class c's value, `column_class` maps column j
    // (1..m) to its class.
    struct ClassScores {
        const Stored* upper;
        const Stored* lower;
        const int32_t* column_class;
        // Step 1: row i at column 1 (the high half is the boundary).
        V::Value first() const { return load(upper + column_class[1]); }
        // A step between: row i at a column of class c, row i+1 at the
        // column before, of class c_before.
        V::Value at(ptrdiff_t c, ptrdiff_t c_before) const {
            return load_high(load(upper + c), lower + c_before);
        }
        // Step m+1: row i+1 at column m in the high half.
        V::Value last(int32_t m) const { return load_high(V::zero(), lower + column_class[m]); }
        // The same three with the halves exchanged.
        V::Value first_exchanged() const { return load_high(V::zero(), upper + column_class[1]); }
        V::Value at_exchanged(ptrdiff_t c, ptrdiff_t c_before) const {
            return load_high(load(lower + c_before), upper + c);
        }
        V::Value last_exchanged(int32_t m) const { return load(lower + column_class[m]); }
    };

    // The cells above a step: values and, in the flag model, up bits.
    struct Above {
        V::Value value, bit;
    };

    // Linear gaps (ext); kFloored: every penalty is >= 0, so
    // max(0, d, up - p, left - p) = max(d, up -u p, left -u p) with the
    // unsigned saturating subtraction (every cell is >= 0), one operation less.
    // Up and left share the penalty of the cell's column, and a saturating
    // subtraction keeps order, so max(up - p, left - p) = max(up, left) - p:
    // one subtraction less. (The cell-to-cell chain is then a move, a max, a
    // subtraction and a max; the four-row loop runs two chains side by side,
    // so operations, not that chain, bound it.)
    template <bool kFloored>
    struct LinearChain {
        static constexpr bool kBits = false;
        V::Value h = V::zero();
        V::Value diag = V::zero();
        V::Value bit() const { return V::zero(); }
        void cell(const Above& up, V::Value s, const Pens& p) {
            V::Value d = V::adds(diag, s);
            if constexpr (!kFloored) d = V::max(d, V::zero());
            h = V::max(d, sub(V::max(h, up.value), p.ext));
            diag = up.value;
        }
        // The half outside `keep` is a boundary cell.
        void boundary(V::Value keep) { h = V::and_(h, keep); }
        // The state before the first column of a sweep of SplitRows: in the
        // low half column 0 (value 0), in the high half the low half of
        // `last` as the cell to the left and of `diag_high` as the diagonal.
        void enter(const LinearChain& last, V::Value diag_high) {
            h = V::lows(V::zero(), last.h);
            diag = V::lows(V::zero(), diag_high);
        }
        static V::Value sub(V::Value a, V::Value p) {
            if constexpr (kFloored) return V::subs_floor(a, p);
            return V::subs(a, p);
        }
    };

    // The flag model, arranged as in the sixteen-lane kernels: the up bit as
    // a mask; the left bit is "not z > w" (z the larger of 0, the diagonal
    // and the up term), known before h; a penalty choice is
    // e + (mask AND (o - e)) in wrapping arithmetic, exactly e or o.
    struct FlagChain {
        static constexpr bool kBits = true;
        V::Value h = V::zero();
        V::Value left_open = V::all_set();
        V::Value up_bit = V::zero();
        V::Value diag = V::zero();
        V::Value bit() const { return up_bit; }
        void cell(const Above& up, V::Value s, const Pens& p) {
            const V::Value diff = V::sub(p.open, p.ext);
            const V::Value d = V::adds(diag, s);
            const V::Value u = V::subs(up.value, V::sub(p.open, V::and_(up.bit, diff)));
            const V::Value w = V::subs(h, V::add(p.ext, V::and_(left_open, diff)));
            const V::Value z = V::max(V::max(V::zero(), d), u);
            h = V::max(z, w);
            left_open = V::gt(z, w);
            up_bit = V::eq(h, u);
            diag = up.value;
        }
        // The half outside `keep` is a boundary cell: value 0, no flags, so
        // the next left step opens.
        void boundary(V::Value keep) {
            h = V::and_(h, keep);
            left_open = V::or_(left_open, V::andnot(keep, V::all_set()));
            up_bit = V::and_(up_bit, keep);
        }
        // See LinearChain::enter; the first column's left step opens.
        void enter(const FlagChain& last, V::Value diag_high) {
            h = V::lows(V::zero(), last.h);
            left_open = V::lows(V::all_set(), last.left_open);
            diag = V::lows(V::zero(), diag_high);
        }
    };

    // Rows i and i+1. `bits` is the bit row (read only by the flag model).
    // (flatten: every step inlined; everything the loop reads is a local, as
    // the stores into the rows could otherwise alias it and force reloads.)
    template <class Chain, class Pen>
    [[gnu::flatten]] static void pair(const ClassScores sc, Stored* values, Stored* bits, int32_t m,
                                      const Pen pen, V::Value& best_out) {
        V::Value best = best_out;
        Chain a;
        const auto above = [&](int32_t j) {
            return Above{V::lows(load(values + j), a.h), V::lows(load(bits + j), a.bit())};
        };
        const auto store = [&](int32_t j) {
            V::store_high(values + j, a.h);
            if constexpr (Chain::kBits) V::store_high(bits + j, a.bit());
        };
        a.cell(above(1), sc.first(), pen.at1());
        a.boundary(V::low_half());
        best = V::max(best, a.h);
        steps(sc, m, [&](int32_t j, V::Value s) {
            a.cell(above(j), s, pen.at(j));
            store(j - 1);
            best = V::max(best, a.h);
        });
        a.cell(Above{V::lows(V::zero(), a.h), V::lows(V::zero(), a.bit())}, sc.last(m),
               pen.at(m + 1));
        store(m);
        best_out = V::max(best, V::andnot(V::low_half(), a.h));
    }

    // Rows i..i+3 (sa: rows i and i+1, sb: rows i+2 and i+3). At time t, A
    // is at column t (1..m+1) and B at column t-1.
    template <class Chain, class Pen>
    [[gnu::flatten]] static void quad(const ClassScores sa, const ClassScores sb, Stored* values,
                                      Stored* bits, int32_t m, const Pen pen, V::Value& best_out) {
        V::Value best = best_out;
        Chain a, b;
        const auto a_step = [&](int32_t t, V::Value s) {
            a.cell(Above{V::lows(load(values + t), a.h), V::lows(load(bits + t), a.bit())}, s,
                   pen.at(t));
        };
        const auto a_last = [&] {
            a.cell(Above{V::lows(V::zero(), a.h), V::lows(V::zero(), a.bit())}, sa.last(m),
                   pen.at(m + 1));
            best = V::max(best, V::andnot(V::low_half(), a.h));
        };
        const auto b_step = [&](V::Value s, const Pens& p) {
            b.cell(Above{V::highs(b.h, a.h), V::highs(b.bit(), a.bit())}, s, p);
        };
        const auto b_store = [&](int32_t j) {
            V::store_low(values + j, b.h);
            if constexpr (Chain::kBits) V::store_low(bits + j, b.bit());
        };
        const auto class_of = [&](int32_t j) -> ptrdiff_t { return sa.column_class[j]; };
        // Time 1: A at column 1.
        a.cell(Above{V::lows(load(values + 1), a.h), V::lows(load(bits + 1), a.bit())}, sa.first(),
               pen.at1());
        a.boundary(V::low_half());
        best = V::max(best, a.h);
        // Time 2: A at column 2 (or its last step), B at column 1.
        if (m >= 2) {
            a_step(2, sa.at(class_of(2), class_of(1)));
            best = V::max(best, a.h);
        } else {
            a_last();
        }
        b_step(sb.first_exchanged(), pen.at1_exchanged());
        b.boundary(V::high_half());
        best = V::max(best, b.h);
        if (m >= 2) {
            // Times 3..m, two a round.
            const auto both = [&](int32_t t, ptrdiff_t c, ptrdiff_t c1, ptrdiff_t c2) {
                a_step(t, sa.at(c, c1));
                b_step(sb.at_exchanged(c1, c2), pen.at_exchanged(t - 1));
                b_store(t - 2);
                best = V::max(best, V::max(a.h, b.h));
            };
            ptrdiff_t before2 = class_of(1), before = class_of(2);
            int32_t t = 3;
            for (; t < m; t += 2) {
                const ptrdiff_t c0 = class_of(t), c1 = class_of(t + 1);
                both(t, c0, before, before2);
                both(t + 1, c1, c0, before);
                before2 = c0;
                before = c1;
            }
            if (t == m) {
                both(t, class_of(t), before, before2);
                before2 = before;
                before = class_of(t);
            }
            // Time m+1: A's last step, B at column m.
            a_last();
            b_step(sb.at_exchanged(before, before2), pen.at_exchanged(m));
            b_store(m - 1);
            best = V::max(best, b.h);
        }
        // Time m+2: B's last step, row i+3 at column m.
        b_step(sb.last_exchanged(m), pen.at_exchanged(m + 1));
        b_store(m);
        best_out = V::max(best, V::and_(V::low_half(), b.h));
    }

    // The best of each lane over both halves, in the low half.
    static V::Value fold(V::Value best) { return V::max(best, V::highs(best, best)); }

private:
    // step(j, s) for the columns j = 2..m with their profile values s, two a
    // round: each class is read once and the round's registers rotate once.
    template <class Step>
    static void steps(const ClassScores& scores, int32_t m, const Step& step) {
        const auto class_of = [&](int32_t j) -> ptrdiff_t { return scores.column_class[j]; };
        ptrdiff_t before = class_of(1);
        int32_t j = 2;
        for (; j < m; j += 2) {
            const ptrdiff_t c0 = class_of(j), c1 = class_of(j + 1);
            step(j, scores.at(c0, before));
            step(j + 1, scores.at(c1, c0));
            before = c1;
        }
        if (j == m) step(j, scores.at(class_of(j), before));
    }
    static V::Value load(const Stored* p) { return V::load_low(p); }
    // `low` with its high half replaced by *p.
    static V::Value load_high(V::Value low, const Stored* p) { return V::load_high(low, p); }
    // Entry j-1 of `row` in the low half, entry j-2 in the high half.
    static V::Value skewed(const Stored* row, int32_t j) {
        return V::lows(load(row + j - 1), load(row + j - 2));
    }
};

// Two database rows of one group of four at a time over the query cut in two
// halves of L columns (L = (m + 1) / 2; column 2L, past m when m is odd, is
// padding that only padding cells read). A register holds in its low half a
// row over the first half (column t) and in its high half the row two rows
// above over the second half (column L + t): the high half's cells to the
// left of its first column are the low half's last column two rows earlier,
// done in the sweep before. A sweep runs two such chains: X (rows a, a-2)
// and Y (rows a+1, a-1) one column behind, whose cells above and diagonal
// are X's, in registers. A row entry holds column t in its low half and
// column L + t in its high half, so the cells above X are one load and Y's
// cells one store, with no shuffle. The flag model's bit row is kept the
// same way (up bits as lane masks, as in RowPairs).
//
// The first sweep's high halves are rows -1 and 0: each cell there is made
// a boundary cell (value 0, no flags). In the last sweep the low halves are
// past the rows run in lanes: their cells count for nothing (the caller
// keeps the low halves of the rows before it runs).
struct SplitRows {
    using V = Lanes8x16;
    using Stored = V::Half;
    using Entry = V::Whole;
    using Above = RowPairs::Above;

    enum class Sweep { First, Middle, Last };

    // Profile values of a chain: class tables of its low row and high row
    // (see RowPairs::ClassScores), column t's class c in the low half,
    // column L + t's class c_high in the high half.
    struct Scores {
        const Stored* low;
        const Stored* high;
        V::Value at(ptrdiff_t c, ptrdiff_t c_high) const {
            return V::load_high(V::load_low(low + c), high + c_high);
        }
    };

    // X and Y after their last column: what the next sweep enters with.
    template <class Chain>
    struct Carry {
        Chain x, y;
    };

    // One sweep over columns 1..L. `column_class` maps columns 1..2L to
    // classes; `tail` is all ones, or the low half alone when column 2L is
    // padding (its cells count for nothing).
    template <Sweep kSweep, class Chain>
    [[gnu::flatten]] static void sweep(const Scores sx, const Scores sy,
                                       const int32_t* column_class, int32_t L, Entry* values,
                                       Entry* bits, const RowPairs::Fixed pen, Carry<Chain>& carry,
                                       V::Value tail, V::Value& best_out) {
        V::Value best = best_out;
        const RowPairs::Pens p = pen.at(0);
        const int32_t* class_high = column_class + L;
        Chain x, y;
        x.enter(carry.x, carry.x.diag);
        y.enter(carry.y, carry.x.h);
        const auto settle = [](Chain& c) {
            if constexpr (kSweep == Sweep::First) c.boundary(V::low_half());
        };
        const auto counted = [](V::Value h) {
            if constexpr (kSweep == Sweep::Last) return V::and_(h, V::high_half());
            return h;
        };
        // X at column t of classes (c, ch).
        const auto x_step = [&](int32_t t, ptrdiff_t c, ptrdiff_t ch) {
            x.cell(Above{load(values + t), load(bits + t)}, sx.at(c, ch), p);
            settle(x);
        };
        // Y at column u of classes (c, ch): the cells above are X's at u.
        const auto y_step = [&](int32_t u, ptrdiff_t c, ptrdiff_t ch) {
            y.cell(Above{x.h, x.bit()}, sy.at(c, ch), p);
            settle(y);
            store(values + u, y.h);
            if constexpr (Chain::kBits) store(bits + u, y.bit());
        };
        ptrdiff_t c = column_class[1], ch = class_high[1];
        x_step(1, c, ch);
        for (int32_t t = 2; t <= L; ++t) {
            const ptrdiff_t c_next = column_class[t], ch_next = class_high[t];
            y_step(t - 1, c, ch);
            best = V::max(best, counted(V::max(x.h, y.h)));
            x_step(t, c_next, ch_next);
            c = c_next;
            ch = ch_next;
        }
        y_step(L, c, ch);
        best_out = V::max(best, counted(V::and_(V::max(x.h, y.h), tail)));
        carry.x = x;
        carry.y = y;
    }

private:
    static V::Value load(const Entry* p) { return V::load(p); }
    static void store(Entry* p, V::Value v) { V::store(p, v); }
};

}  // namespace korvex::kernels
