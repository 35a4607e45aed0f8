#pragma once
// The only home of vector intrinsics: four signed 16-bit lanes, one database
// sequence per lane, held in the low half of an SSE2 register. SSE2 is part
// of every x86-64 processor, so no ISA flag is needed; and because no MMX
// register is touched, the x87 stack (long double arithmetic) is never
// aliased and no emms is needed on any exit path.
//
// Sixteen-lane twin (`Lanes16x16`): the same operations on a 256-bit AVX2
// register. It is defined only where the compiler targets AVX2, i.e. in the
// *_avx2.cpp files, which run only after a run-time check of the processor.
#include <emmintrin.h>
#ifdef __AVX2__
#include <immintrin.h>
#endif

#include <cstdint>

#include "scan/kernels/profiles.hpp"
#include "scan/kernels/recurrence.hpp"

namespace korvex::kernels {

// Cell type of the recurrence (see Scalar32): four sequences side by side;
// every operation saturates at -32768..32767 per lane.
struct Lanes4x16 {
    static constexpr int kLanes = 4;
    using Value = __m128i;
    using Flags = __m128i;
    using Mask = __m128i;
    using Stored = LaneWord<4>;
    using StoredFlags = LaneWord<4>;

    static Value load(const Stored* p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
    static void store(Stored* p, Value v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
    static Flags load_flags(const StoredFlags* p) { return load(p); }
    static void store_flags(StoredFlags* p, Flags f) { store(p, f); }

    static Value zero() { return _mm_setzero_si128(); }
    static Value splat(int16_t v) { return _mm_set1_epi16(v); }
    static Value adds(Value a, Value b) { return _mm_adds_epi16(a, b); }
    static Value subs(Value a, Value b) { return _mm_subs_epi16(a, b); }
    static Value max(Value a, Value b) { return _mm_max_epi16(a, b); }
    static Value eq(Value a, Value b) { return _mm_cmpeq_epi16(a, b); }
    static Value and_(Value a, Value b) { return _mm_and_si128(a, b); }
    static Value andnot(Value a, Value b) { return _mm_andnot_si128(a, b); }  // ~a & b
    static Value or_(Value a, Value b) { return _mm_or_si128(a, b); }

    // Per lane: `if_set` where (f AND bit) == bit, else `if_clear`; no branch.
    static Value pick(Flags f, int bit, Value if_set, Value if_clear) {
        const Value b = splat(static_cast<int16_t>(bit));
        const Value mask = eq(and_(f, b), b);
        return or_(and_(mask, if_set), andnot(mask, if_clear));
    }
    // Per lane: `bit` where h == t, else 0.
    static Flags flag_if_equal(Value h, Value t, int bit) {
        return and_(eq(h, t), splat(static_cast<int16_t>(bit)));
    }
    static Mask no_mask() { return _mm_setzero_si128(); }
    static Mask equal(Value a, Value b) { return eq(a, b); }
    static Value select(Mask m, Value if_set, Value if_clear) {
        return or_(and_(m, if_set), andnot(m, if_clear));
    }
    static Flags mask_flag(Mask m, int bit) { return and_(m, splat(static_cast<int16_t>(bit))); }
    static Mask greater(Value a, Value b) { return _mm_cmpgt_epi16(a, b); }
    static Mask all_set() { return _mm_cmpeq_epi16(zero(), zero()); }
    // max(a - b, 0) for a, b in 0..32767 (unsigned saturating subtraction).
    static Value subs_floor(Value a, Value b) { return _mm_subs_epu16(a, b); }
    // A mask kept in a flag row as it is (all ones where set).
    static Mask load_mask(const StoredFlags* p) { return load(p); }
    static void store_mask(StoredFlags* p, Mask m) { store(p, m); }

    static Stored lanes(Value v) {
        Stored s;
        store(&s, v);
        return s;
    }

    // Gathered profile entries j..j+7: lane k of out[c] is rows[k][j + c].
    // Four 8-wide loads, a 16-bit and a 32-bit unpack stage, four stores.
    static void gather8(const int16_t* const rows[4], int32_t j, Stored* out) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + j));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2] + j));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[3] + j));
        const __m128i ab_lo = _mm_unpacklo_epi16(a, b), ab_hi = _mm_unpackhi_epi16(a, b);
        const __m128i cd_lo = _mm_unpacklo_epi16(c, d), cd_hi = _mm_unpackhi_epi16(c, d);
        auto* o = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(o + 0, _mm_unpacklo_epi32(ab_lo, cd_lo));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(ab_lo, cd_lo));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi32(ab_hi, cd_hi));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi32(ab_hi, cd_hi));
    }
};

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
    using Stored = LaneWord<4>;

    // The extension and opening penalties of one step.
    struct Pens {
        __m128i ext, open;
    };
    // Penalties of the step at column j: low half column j, high half column
    // j-1 (at1: the step at column 1, whose high half is the boundary);
    // *_exchanged for a register with its halves exchanged (low half column
    // j-1, high half column j; at1_exchanged: column 1 in the high half).
    // The same penalties in every column.
    struct Fixed {
        __m128i ext, open;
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
            return {_mm_unpacklo_epi64(load(gap), load(gap)),
                    _mm_unpacklo_epi64(load(opening), load(opening))};
        }
        Pens at_exchanged(int32_t j) const {
            return {_mm_unpacklo_epi64(load(gap + j - 2), load(gap + j - 1)),
                    _mm_unpacklo_epi64(load(opening + j - 2), load(opening + j - 1))};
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
        __m128i first() const { return load(upper + column_class[1]); }
        // A step between: row i at a column of class c, row i+1 at the
        // column before, of class c_before.
        __m128i at(ptrdiff_t c, ptrdiff_t c_before) const {
            return load_high(load(upper + c), lower + c_before);
        }
        // Step m+1: row i+1 at column m in the high half.
        __m128i last(int32_t m) const {
            return load_high(_mm_setzero_si128(), lower + column_class[m]);
        }
        // The same three with the halves exchanged.
        __m128i first_exchanged() const {
            return load_high(_mm_setzero_si128(), upper + column_class[1]);
        }
        __m128i at_exchanged(ptrdiff_t c, ptrdiff_t c_before) const {
            return load_high(load(lower + c_before), upper + c);
        }
        __m128i last_exchanged(int32_t m) const { return load(lower + column_class[m]); }
    };

    // The cells above a step: values and, in the flag model, up bits.
    struct Above {
        __m128i value, bit;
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
        __m128i h = _mm_setzero_si128();
        __m128i diag = _mm_setzero_si128();
        __m128i bit() const { return _mm_setzero_si128(); }
        void cell(const Above& up, __m128i s, const Pens& p) {
            __m128i d = _mm_adds_epi16(diag, s);
            if constexpr (!kFloored) d = _mm_max_epi16(d, _mm_setzero_si128());
            h = _mm_max_epi16(d, sub(_mm_max_epi16(h, up.value), p.ext));
            diag = up.value;
        }
        // The half outside `keep` is a boundary cell.
        void boundary(__m128i keep) { h = _mm_and_si128(h, keep); }
        // The state before the first column of a sweep of SplitRows: in the
        // low half column 0 (value 0), in the high half the low half of
        // `last` as the cell to the left and of `diag_high` as the diagonal.
        void enter(const LinearChain& last, __m128i diag_high) {
            h = _mm_unpacklo_epi64(_mm_setzero_si128(), last.h);
            diag = _mm_unpacklo_epi64(_mm_setzero_si128(), diag_high);
        }
        static __m128i sub(__m128i a, __m128i p) {
            if constexpr (kFloored) return _mm_subs_epu16(a, p);
            return _mm_subs_epi16(a, p);
        }
    };

    // The flag model, arranged as in the sixteen-lane kernels: the up bit as
    // a mask; the left bit is "not z > w" (z the larger of 0, the diagonal
    // and the up term), known before h; a penalty choice is
    // e + (mask AND (o - e)) in wrapping arithmetic, exactly e or o.
    struct FlagChain {
        static constexpr bool kBits = true;
        __m128i h = _mm_setzero_si128();
        __m128i left_open = _mm_cmpeq_epi16(_mm_setzero_si128(), _mm_setzero_si128());
        __m128i up_bit = _mm_setzero_si128();
        __m128i diag = _mm_setzero_si128();
        __m128i bit() const { return up_bit; }
        void cell(const Above& up, __m128i s, const Pens& p) {
            const __m128i diff = _mm_sub_epi16(p.open, p.ext);
            const __m128i d = _mm_adds_epi16(diag, s);
            const __m128i u =
                _mm_subs_epi16(up.value, _mm_sub_epi16(p.open, _mm_and_si128(up.bit, diff)));
            const __m128i w =
                _mm_subs_epi16(h, _mm_add_epi16(p.ext, _mm_and_si128(left_open, diff)));
            const __m128i z = _mm_max_epi16(_mm_max_epi16(_mm_setzero_si128(), d), u);
            h = _mm_max_epi16(z, w);
            left_open = _mm_cmpgt_epi16(z, w);
            up_bit = _mm_cmpeq_epi16(h, u);
            diag = up.value;
        }
        // The half outside `keep` is a boundary cell: value 0, no flags, so
        // the next left step opens.
        void boundary(__m128i keep) {
            h = _mm_and_si128(h, keep);
            left_open = _mm_or_si128(left_open, _mm_andnot_si128(keep, _mm_cmpeq_epi16(h, h)));
            up_bit = _mm_and_si128(up_bit, keep);
        }
        // See LinearChain::enter; the first column's left step opens.
        void enter(const FlagChain& last, __m128i diag_high) {
            h = _mm_unpacklo_epi64(_mm_setzero_si128(), last.h);
            left_open = _mm_unpacklo_epi64(_mm_cmpeq_epi16(h, h), last.left_open);
            diag = _mm_unpacklo_epi64(_mm_setzero_si128(), diag_high);
        }
    };

    // Rows i and i+1. `bits` is the bit row (read only by the flag model).
    // (flatten: every step inlined; everything the loop reads is a local, as
    // the stores into the rows could otherwise alias it and force reloads.)
    template <class Chain, class Pen>
    [[gnu::flatten]] static void pair(const ClassScores sc, Stored* values, Stored* bits, int32_t m,
                                      const Pen pen, __m128i& best_out) {
        __m128i best = best_out;
        Chain a;
        const auto above = [&](int32_t j) {
            return Above{_mm_unpacklo_epi64(load(values + j), a.h),
                         _mm_unpacklo_epi64(load(bits + j), a.bit())};
        };
        const auto store = [&](int32_t j) {
            store_high(values + j, a.h);
            if constexpr (Chain::kBits) store_high(bits + j, a.bit());
        };
        a.cell(above(1), sc.first(), pen.at1());
        a.boundary(low_half());
        best = _mm_max_epi16(best, a.h);
        steps(sc, m, [&](int32_t j, __m128i s) {
            a.cell(above(j), s, pen.at(j));
            store(j - 1);
            best = _mm_max_epi16(best, a.h);
        });
        a.cell(Above{_mm_unpacklo_epi64(_mm_setzero_si128(), a.h),
                     _mm_unpacklo_epi64(_mm_setzero_si128(), a.bit())},
               sc.last(m), pen.at(m + 1));
        store(m);
        best_out = _mm_max_epi16(best, _mm_andnot_si128(low_half(), a.h));
    }

    // Rows i..i+3 (sa: rows i and i+1, sb: rows i+2 and i+3). At time t, A
    // is at column t (1..m+1) and B at column t-1.
    template <class Chain, class Pen>
    [[gnu::flatten]] static void quad(const ClassScores sa, const ClassScores sb, Stored* values,
                                      Stored* bits, int32_t m, const Pen pen, __m128i& best_out) {
        __m128i best = best_out;
        Chain a, b;
        const auto a_step = [&](int32_t t, __m128i s) {
            a.cell(Above{_mm_unpacklo_epi64(load(values + t), a.h),
                         _mm_unpacklo_epi64(load(bits + t), a.bit())},
                   s, pen.at(t));
        };
        const auto a_last = [&] {
            a.cell(Above{_mm_unpacklo_epi64(_mm_setzero_si128(), a.h),
                         _mm_unpacklo_epi64(_mm_setzero_si128(), a.bit())},
                   sa.last(m), pen.at(m + 1));
            best = _mm_max_epi16(best, _mm_andnot_si128(low_half(), a.h));
        };
        const auto b_step = [&](__m128i s, const Pens& p) {
            b.cell(Above{_mm_unpackhi_epi64(b.h, a.h), _mm_unpackhi_epi64(b.bit(), a.bit())}, s, p);
        };
        const auto b_store = [&](int32_t j) {
            store_low(values + j, b.h);
            if constexpr (Chain::kBits) store_low(bits + j, b.bit());
        };
        const auto class_of = [&](int32_t j) -> ptrdiff_t { return sa.column_class[j]; };
        // Time 1: A at column 1.
        a.cell(Above{_mm_unpacklo_epi64(load(values + 1), a.h),
                     _mm_unpacklo_epi64(load(bits + 1), a.bit())},
               sa.first(), pen.at1());
        a.boundary(low_half());
        best = _mm_max_epi16(best, a.h);
        // Time 2: A at column 2 (or its last step), B at column 1.
        if (m >= 2) {
            a_step(2, sa.at(class_of(2), class_of(1)));
            best = _mm_max_epi16(best, a.h);
        } else {
            a_last();
        }
        b_step(sb.first_exchanged(), pen.at1_exchanged());
        b.boundary(high_half());
        best = _mm_max_epi16(best, b.h);
        if (m >= 2) {
            // Times 3..m, two a round.
            const auto both = [&](int32_t t, ptrdiff_t c, ptrdiff_t c1, ptrdiff_t c2) {
                a_step(t, sa.at(c, c1));
                b_step(sb.at_exchanged(c1, c2), pen.at_exchanged(t - 1));
                b_store(t - 2);
                best = _mm_max_epi16(best, _mm_max_epi16(a.h, b.h));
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
            best = _mm_max_epi16(best, b.h);
        }
        // Time m+2: B's last step, row i+3 at column m.
        b_step(sb.last_exchanged(m), pen.at_exchanged(m + 1));
        b_store(m);
        best_out = _mm_max_epi16(best, _mm_and_si128(low_half(), b.h));
    }

    // The best of each lane over both halves, in the low half.
    static __m128i fold(__m128i best) {
        return _mm_max_epi16(best, _mm_unpackhi_epi64(best, best));
    }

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
    static __m128i load(const Stored* p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
    // `low` with its high half replaced by *p.
    static __m128i load_high(__m128i low, const Stored* p) {
        return _mm_castpd_si128(
            _mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(p)));
    }
    static void store_low(Stored* p, __m128i v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    }
    static void store_high(Stored* p, __m128i v) {
        _mm_storeh_pd(reinterpret_cast<double*>(p), _mm_castsi128_pd(v));
    }
    static __m128i low_half() { return _mm_set_epi64x(0, -1); }
    static __m128i high_half() { return _mm_set_epi64x(-1, 0); }
    // Entry j-1 of `row` in the low half, entry j-2 in the high half.
    static __m128i skewed(const Stored* row, int32_t j) {
        return _mm_unpacklo_epi64(load(row + j - 1), load(row + j - 2));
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
    using Stored = LaneWord<4>;
    using Entry = LaneWord<8>;
    using Above = RowPairs::Above;

    enum class Sweep { First, Middle, Last };

    // Profile values of a chain: class tables of its low row and high row
    // (see RowPairs::ClassScores), column t's class c in the low half,
    // column L + t's class c_high in the high half.
    struct Scores {
        const Stored* low;
        const Stored* high;
        __m128i at(ptrdiff_t c, ptrdiff_t c_high) const {
            return _mm_castpd_si128(_mm_loadh_pd(
                _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low + c))),
                reinterpret_cast<const double*>(high + c_high)));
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
                                       __m128i tail, __m128i& best_out) {
        __m128i best = best_out;
        const RowPairs::Pens p = pen.at(0);
        const int32_t* class_high = column_class + L;
        Chain x, y;
        x.enter(carry.x, carry.x.diag);
        y.enter(carry.y, carry.x.h);
        const auto settle = [](Chain& c) {
            if constexpr (kSweep == Sweep::First) c.boundary(_mm_set_epi64x(0, -1));
        };
        const auto counted = [](__m128i h) {
            if constexpr (kSweep == Sweep::Last) return _mm_and_si128(h, _mm_set_epi64x(-1, 0));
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
            best = _mm_max_epi16(best, counted(_mm_max_epi16(x.h, y.h)));
            x_step(t, c_next, ch_next);
            c = c_next;
            ch = ch_next;
        }
        y_step(L, c, ch);
        best_out = _mm_max_epi16(best, counted(_mm_and_si128(_mm_max_epi16(x.h, y.h), tail)));
        carry.x = x;
        carry.y = y;
    }

private:
    static __m128i load(const Entry* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void store(Entry* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};

// Byte transpose of a 16 x 16 block: byte k of output row r is byte r of
// input row k (16 readable bytes each). Four rounds of interleaving row k
// with row k + 8 bring every byte to its place.
inline void transpose_bytes_16x16(const uint8_t* const rows[16], uint8_t* out) {
    __m128i x[16];
    for (int k = 0; k < 16; ++k) x[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k]));
    for (int round = 0; round < 4; ++round) {
        __m128i y[16];
        for (int k = 0; k < 8; ++k) {
            y[2 * k] = _mm_unpacklo_epi8(x[k], x[k + 8]);
            y[2 * k + 1] = _mm_unpackhi_epi8(x[k], x[k + 8]);
        }
        for (int k = 0; k < 16; ++k) x[k] = y[k];
    }
    for (int r = 0; r < 16; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * r), x[r]);
}

#ifdef __AVX2__
// Cell type of the recurrence: sixteen sequences side by side, the same
// saturating 16-bit lane arithmetic as Lanes4x16.
struct Lanes16x16 {
    static constexpr int kLanes = 16;
    using Value = __m256i;
    using Flags = __m256i;
    using Mask = __m256i;
    using Stored = LaneWord<16>;
    using StoredFlags = LaneWord<16>;

    static Value load(const Stored* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void store(Stored* p, Value v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Flags load_flags(const StoredFlags* p) { return load(p); }
    static void store_flags(StoredFlags* p, Flags f) { store(p, f); }

    static Value zero() { return _mm256_setzero_si256(); }
    static Value splat(int16_t v) { return _mm256_set1_epi16(v); }
    static Value adds(Value a, Value b) { return _mm256_adds_epi16(a, b); }
    static Value subs(Value a, Value b) { return _mm256_subs_epi16(a, b); }
    static Value max(Value a, Value b) { return _mm256_max_epi16(a, b); }
    static Value eq(Value a, Value b) { return _mm256_cmpeq_epi16(a, b); }
    static Value and_(Value a, Value b) { return _mm256_and_si256(a, b); }
    static Value andnot(Value a, Value b) { return _mm256_andnot_si256(a, b); }  // ~a & b
    static Value or_(Value a, Value b) { return _mm256_or_si256(a, b); }

    static Value gt(Value a, Value b) { return _mm256_cmpgt_epi16(a, b); }
    // max(a - b, 0) for a, b in 0..32767 (unsigned saturating subtraction).
    static Value subs_floor(Value a, Value b) { return _mm256_subs_epu16(a, b); }
    // Wrapping (not saturating) 16-bit addition and subtraction.
    static Value add(Value a, Value b) { return _mm256_add_epi16(a, b); }
    static Value sub(Value a, Value b) { return _mm256_sub_epi16(a, b); }

    static Mask equal(Value a, Value b) { return eq(a, b); }
    static Mask greater(Value a, Value b) { return gt(a, b); }
    static Mask all_set() { return eq(zero(), zero()); }
    static Value select(Mask m, Value if_set, Value if_clear) {
        return _mm256_blendv_epi8(if_clear, if_set, m);
    }
    static Mask load_mask(const StoredFlags* p) { return load(p); }
    static void store_mask(StoredFlags* p, Mask m) { store(p, m); }
    // A mask from a flag row for select(): held in a register as it is read.
    // (The byte blend tests the top bit of each byte, and the compiler would
    // otherwise test a mask it cannot see come from a comparison with one
    // more comparison, folding the load into it.)
    static Mask load_select_mask(const StoredFlags* p) {
        Value m = load(p);
        asm("" : "+x"(m));
        return m;
    }

    static Stored lanes(Value v) {
        Stored s;
        store(&s, v);
        return s;
    }

    // Table look-up by residue code, sixteen lanes and two rows at once. A
    // table holds 32 entries (codes 0..31) as two byte planes, the low bytes
    // of the entries and then their high bytes, each in two sixteen-code
    // slices. The byte shuffle looks both planes up for both rows' codes:
    // each 128-bit half of the index holds eight lanes of the upper row and
    // the same eight of the lower row, so interleaving the two planes' bytes
    // gives the upper row's entries (low bytes of each half) and the lower
    // row's (high bytes). Index vector r selects entry (code - 16r) of slice
    // r for codes in 16r..16r+15; every other lane's index has the high bit
    // set, which the shuffle turns into 0. So a code of 32 or more looks up 0.
    struct CodeIndex {
        __m256i slice[2];
    };
    // Lanes 0..7 of `upper` and `lower` in the low half, lanes 8..15 in the
    // high half (one byte each).
    static CodeIndex code_index(__m128i upper, __m128i lower) {
        const __m256i c = _mm256_permute4x64_epi64(
            _mm256_inserti128_si256(_mm256_castsi128_si256(upper), lower, 1), 0xd8);
        const __m256i low = _mm256_and_si256(c, _mm256_set1_epi8(0x0f));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), _mm256_set1_epi8(0x0f));
        CodeIndex x;
        for (int r = 0; r < 2; ++r)
            x.slice[r] = or_(andnot(_mm256_cmpeq_epi8(high, _mm256_set1_epi8(static_cast<char>(r))),
                                    _mm256_set1_epi8(static_cast<char>(0x80))),
                             low);
        return x;
    }
    // Rows of sixteen codes at `upper` and `lower`.
    static CodeIndex code_index(const uint8_t* upper, const uint8_t* lower) {
        return code_index(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower)));
    }
    // Lane k of out_upper and out_lower: the entry of `table` for lane k's
    // code in the upper and the lower row. Only the first kSlices (1 or 2)
    // slices are read, so codes in use must be below 16 kSlices.
    template <int kSlices>
    static void look_up_two(const uint8_t* table, const CodeIndex& x, Value& out_upper,
                            Value& out_lower) {
        const auto plane = [&](const uint8_t* bytes) {
            __m256i out = _mm256_setzero_si256();
            for (int r = 0; r < kSlices; ++r) {
                const __m256i t = _mm256_broadcastsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * r)));
                out = r == 0 ? _mm256_shuffle_epi8(t, x.slice[r])
                             : or_(out, _mm256_shuffle_epi8(t, x.slice[r]));
            }
            return out;
        };
        const __m256i low = plane(table), high = plane(table + 32);
        out_upper = _mm256_unpacklo_epi8(low, high);
        out_lower = _mm256_unpackhi_epi8(low, high);
    }
};
#endif

}  // namespace korvex::kernels
