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
// row i+1 on return; so does the flag row of the flag model, as the up bit
// alone in lane-mask form (all ones where set: the only bit a cell below
// reads, kFlagUp included in its low byte). `upper` and `lower` are the
// profile rows of rows i and i+1 (entries 1..m). `best` is raised in both
// halves: fold() gives each lane's best. The first step (column 1) holds the
// boundary cell of row i+1 in its high half, 0 without flags; the last step
// (column m+1) holds only the high half's cell.
struct RowPairs {
    using Stored = LaneWord<4>;

    // Penalties of the step at column j: low half column j, high half column
    // j-1 (at1: the step at column 1, whose high half is the boundary).
    // The same penalties in every column.
    struct Fixed {
        __m128i ext, open;
        __m128i ext1() const { return ext; }
        __m128i open1() const { return open; }
        __m128i ext_at(int32_t) const { return ext; }
        __m128i open_at(int32_t) const { return open; }
    };
    // Column j is charged entry j-1 of the profile rows `gap` and `opening`.
    struct Columns {
        const Stored* gap;
        const Stored* opening;
        __m128i ext1() const { return load(gap); }
        __m128i open1() const { return load(opening); }
        __m128i ext_at(int32_t j) const { return skewed(gap, j); }
        __m128i open_at(int32_t j) const { return skewed(opening, j); }
    };

    // Linear gaps (ext); kFloored: every penalty is >= 0, so
    // max(0, d, up - p, left - p) = max(d, up -u p, left -u p) with the
    // unsigned saturating subtraction (every cell is >= 0), one operation less.
    template <bool kFloored, class Pen>
    static void linear(const Stored* upper, const Stored* lower, Stored* values, int32_t m,
                       const Pen& pen, __m128i& best) {
        const auto cell = [](__m128i diag, __m128i up, __m128i left, __m128i s, __m128i p) {
            const __m128i d = _mm_adds_epi16(diag, s);
            if constexpr (kFloored)
                return _mm_max_epi16(_mm_max_epi16(d, _mm_subs_epu16(up, p)),
                                     _mm_subs_epu16(left, p));
            return _mm_max_epi16(
                _mm_max_epi16(_mm_max_epi16(d, _mm_setzero_si128()), _mm_subs_epi16(up, p)),
                _mm_subs_epi16(left, p));
        };
        __m128i up = _mm_unpacklo_epi64(load(values + 1), _mm_setzero_si128());
        __m128i h = _mm_and_si128(
            cell(_mm_setzero_si128(), up, _mm_setzero_si128(), load(upper + 1), pen.ext1()),
            low_half());
        best = _mm_max_epi16(best, h);
        __m128i diag = up;
        for (int32_t j = 2; j <= m; ++j) {
            up = _mm_unpacklo_epi64(load(values + j), h);
            h = cell(diag, up, h, _mm_unpacklo_epi64(load(upper + j), load(lower + j - 1)),
                     pen.ext_at(j));
            store_high(values + j - 1, h);
            best = _mm_max_epi16(best, h);
            diag = up;
        }
        up = _mm_unpacklo_epi64(_mm_setzero_si128(), h);
        h = cell(diag, up, h, _mm_unpacklo_epi64(_mm_setzero_si128(), load(lower + m)),
                 pen.ext_at(m + 1));
        store_high(values + m, h);
        best = _mm_max_epi16(best, _mm_andnot_si128(low_half(), h));
    }

    // The flag model, arranged as in the sixteen-lane kernels: the up bit as
    // a mask; the left bit is "not z > w" (z the larger of 0, the diagonal
    // and the up term), known before h; a penalty choice is
    // e + (mask AND (o - e)) in wrapping arithmetic, exactly e or o.
    template <class Pen>
    static void flags(const Stored* upper, const Stored* lower, Stored* values, Stored* up_bits,
                      int32_t m, const Pen& pen, __m128i& best) {
        struct State {
            __m128i h, left_open, up_bit, diag;
        };
        const auto step = [](State& st, __m128i up, __m128i up_ext, __m128i s, __m128i e,
                             __m128i o) {
            const __m128i diff = _mm_sub_epi16(o, e);
            const __m128i d = _mm_adds_epi16(st.diag, s);
            const __m128i u = _mm_subs_epi16(up, _mm_sub_epi16(o, _mm_and_si128(up_ext, diff)));
            const __m128i w =
                _mm_subs_epi16(st.h, _mm_add_epi16(e, _mm_and_si128(st.left_open, diff)));
            const __m128i z = _mm_max_epi16(_mm_max_epi16(_mm_setzero_si128(), d), u);
            st.h = _mm_max_epi16(z, w);
            st.left_open = _mm_cmpgt_epi16(z, w);
            st.up_bit = _mm_cmpeq_epi16(st.h, u);
            st.diag = up;
        };
        const __m128i ones = _mm_cmpeq_epi16(_mm_setzero_si128(), _mm_setzero_si128());
        State st{_mm_setzero_si128(), ones, _mm_setzero_si128(), _mm_setzero_si128()};
        step(st, _mm_unpacklo_epi64(load(values + 1), st.h),
             _mm_unpacklo_epi64(load(up_bits + 1), st.up_bit), load(upper + 1), pen.ext1(),
             pen.open1());
        // The high half becomes row i+1's boundary: value 0, no flags, so the
        // next left step opens.
        st.h = _mm_and_si128(st.h, low_half());
        st.left_open = _mm_or_si128(st.left_open, _mm_andnot_si128(low_half(), ones));
        best = _mm_max_epi16(best, st.h);
        for (int32_t j = 2; j <= m; ++j) {
            step(st, _mm_unpacklo_epi64(load(values + j), st.h),
                 _mm_unpacklo_epi64(load(up_bits + j), st.up_bit),
                 _mm_unpacklo_epi64(load(upper + j), load(lower + j - 1)), pen.ext_at(j),
                 pen.open_at(j));
            store_high(values + j - 1, st.h);
            store_high(up_bits + j - 1, st.up_bit);
            best = _mm_max_epi16(best, st.h);
        }
        step(st, _mm_unpacklo_epi64(_mm_setzero_si128(), st.h),
             _mm_unpacklo_epi64(_mm_setzero_si128(), st.up_bit),
             _mm_unpacklo_epi64(_mm_setzero_si128(), load(lower + m)), pen.ext_at(m + 1),
             pen.open_at(m + 1));
        store_high(values + m, st.h);
        store_high(up_bits + m, st.up_bit);
        best = _mm_max_epi16(best, _mm_andnot_si128(low_half(), st.h));
    }

    // The best of each lane over both halves, in the low half.
    static __m128i fold(__m128i best) {
        return _mm_max_epi16(best, _mm_unpackhi_epi64(best, best));
    }

private:
    static __m128i load(const Stored* p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
    static void store_high(Stored* p, __m128i v) {
        _mm_storeh_pd(reinterpret_cast<double*>(p), _mm_castsi128_pd(v));
    }
    static __m128i low_half() { return _mm_set_epi64x(0, -1); }
    // Entry j-1 of `row` in the low half, entry j-2 in the high half.
    static __m128i skewed(const Stored* row, int32_t j) {
        return _mm_unpacklo_epi64(load(row + j - 1), load(row + j - 2));
    }
};

// Byte transpose of a 16 x 16 block: byte k of output row r is byte r of
// input row k (16 readable bytes each). Four rounds of interleaving row k
// with row k + 8 bring every byte to its place.
inline void transpose_bytes_16x16(const uint8_t* const rows[16], uint8_t* out) {
    __m128i x[16];
    for (int k = 0; k < 16; ++k)
        x[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k]));
    for (int round = 0; round < 4; ++round) {
        __m128i y[16];
        for (int k = 0; k < 8; ++k) {
            y[2 * k] = _mm_unpacklo_epi8(x[k], x[k + 8]);
            y[2 * k + 1] = _mm_unpackhi_epi8(x[k], x[k + 8]);
        }
        for (int k = 0; k < 16; ++k) x[k] = y[k];
    }
    for (int r = 0; r < 16; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * r), x[r]);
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

    static Stored lanes(Value v) {
        Stored s;
        store(&s, v);
        return s;
    }

    // Table look-up by residue code, sixteen lanes at once. `codes` holds one
    // byte per lane. For codes in the range 8r..8r+7, index vector r selects
    // the bytes of entry (code - 8r) of an eight-entry slice; every other lane
    // gets indexes with the high bit set, which the byte shuffle turns into 0.
    // So a code of 32 or more looks up 0.
    struct CodeIndex {
        __m256i range[4];
    };
    static CodeIndex code_index(const uint8_t* codes) {
        const __m256i c =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes)));
        const __m256i twice = _mm256_slli_epi16(_mm256_and_si256(c, splat(7)), 1);
        // Low byte 2e, high byte 2e + 1: the two bytes of entry e of a slice.
        const __m256i bytes =
            _mm256_add_epi16(_mm256_mullo_epi16(twice, splat(0x0101)), splat(0x0100));
        const __m256i slice = _mm256_srli_epi16(c, 3);
        CodeIndex x;
        for (int r = 0; r < 4; ++r)
            x.range[r] = or_(andnot(eq(slice, splat(static_cast<int16_t>(r))),
                                    splat(static_cast<int16_t>(0x8080))),
                             bytes);
        return x;
    }
    // Lane k: entry codes[k] of the 32-entry row `table` (0 for codes of 32
    // or more). Only the first `nslices` (1..4) eight-entry slices are read,
    // so codes in use must be below 8 * nslices.
    static Value look_up(const int16_t* table, const CodeIndex& x, int nslices) {
        const auto slice = [&](int r) {
            const __m256i t = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 8 * r)));
            return _mm256_shuffle_epi8(t, x.range[r]);
        };
        __m256i out = slice(0);
        for (int r = 1; r < nslices; ++r) out = or_(out, slice(r));
        return out;
    }
    // look_up for two rows' codes at once, with kSlices (1..4) slices: each
    // slice of `table` is read once for both.
    template <int kSlices>
    static void look_up_two(const int16_t* table, const CodeIndex& x, const CodeIndex& y,
                            Value& out_x, Value& out_y) {
        for (int r = 0; r < kSlices; ++r) {
            const __m256i t = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 8 * r)));
            const __m256i a = _mm256_shuffle_epi8(t, x.range[r]);
            const __m256i b = _mm256_shuffle_epi8(t, y.range[r]);
            out_x = r == 0 ? a : or_(out_x, a);
            out_y = r == 0 ? b : or_(out_y, b);
        }
    }
};
#endif

}  // namespace korvex::kernels
