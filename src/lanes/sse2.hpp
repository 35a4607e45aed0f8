#pragma once
// The lane types of SSE2, part of every x86-64 processor (no ISA flag). With
// avx2.hpp the only home of vector intrinsics: the kernels of scan/ and the
// row passes of align/ use these named operations and nothing below them.
// Only 128-bit registers are touched, never an MMX one, so the x87 stack
// (long double arithmetic) is never aliased and no emms is needed.
#include <emmintrin.h>

#include <cstdint>

#include "lanes/lane_word.hpp"

namespace korvex::lanes {

// Four signed 16-bit lanes, one sequence per lane, in the low half of a
// register: a cell type of the row recurrence (see the kernels' Scalar32).
// Every arithmetic operation saturates at -32768..32767 per lane.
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

// A whole SSE2 register as two groups of four signed 16-bit lanes, its low
// half and its high half, each a LaneWord<4> in memory: the four-lane
// kernels' arrangements that run two rows in one register. Arithmetic as
// Lanes4x16, over both halves; the half operations move groups of four.
struct Lanes8x16 {
    using Value = __m128i;
    using Half = LaneWord<4>;
    using Whole = LaneWord<8>;

    static Value zero() { return _mm_setzero_si128(); }
    static Value all_set() { return _mm_cmpeq_epi16(zero(), zero()); }
    static Value adds(Value a, Value b) { return _mm_adds_epi16(a, b); }
    static Value subs(Value a, Value b) { return _mm_subs_epi16(a, b); }
    // max(a - b, 0) for a, b in 0..32767 (unsigned saturating subtraction).
    static Value subs_floor(Value a, Value b) { return _mm_subs_epu16(a, b); }
    // Wrapping (not saturating) addition and subtraction.
    static Value add(Value a, Value b) { return _mm_add_epi16(a, b); }
    static Value sub(Value a, Value b) { return _mm_sub_epi16(a, b); }
    static Value max(Value a, Value b) { return _mm_max_epi16(a, b); }
    static Value eq(Value a, Value b) { return _mm_cmpeq_epi16(a, b); }
    static Value gt(Value a, Value b) { return _mm_cmpgt_epi16(a, b); }
    static Value and_(Value a, Value b) { return _mm_and_si128(a, b); }
    static Value andnot(Value a, Value b) { return _mm_andnot_si128(a, b); }  // ~a & b
    static Value or_(Value a, Value b) { return _mm_or_si128(a, b); }

    // All ones in the low half (the high half), zeros in the other.
    static Value low_half() { return _mm_set_epi64x(0, -1); }
    static Value high_half() { return _mm_set_epi64x(-1, 0); }

    static Value load(const Whole* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void store(Whole* p, Value v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // *p in the low half, zeros in the high half.
    static Value load_low(const Half* p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
    // `low` with its high half replaced by *p.
    static Value load_high(Value low, const Half* p) {
        return _mm_castpd_si128(
            _mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(p)));
    }
    static void store_low(Half* p, Value v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
    static void store_high(Half* p, Value v) {
        _mm_storeh_pd(reinterpret_cast<double*>(p), _mm_castsi128_pd(v));
    }
    // The low half of `a` in the low half, the low half of `b` in the high.
    static Value lows(Value a, Value b) { return _mm_unpacklo_epi64(a, b); }
    // The high half of `a` in the low half, the high half of `b` in the high.
    static Value highs(Value a, Value b) { return _mm_unpackhi_epi64(a, b); }
};

// Sixteen bytes, for reading a row of byte marks a block at a time.
struct Bytes16 {
    using Value = __m128i;

    static Value load(const unsigned char* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    // Bit i: bit kBit of byte i.
    template <int kBit>
    static uint32_t bit_of_each(Value v) {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 7 - kBit)));
    }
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

}  // namespace korvex::lanes
