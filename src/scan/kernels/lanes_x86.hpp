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

    static Value load(const Stored* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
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
    static Flags flag_if_equal(Value h, Value t, int bit) { return and_(eq(h, t), splat(static_cast<int16_t>(bit))); }
    static Mask no_mask() { return _mm_setzero_si128(); }
    static Mask equal(Value a, Value b) { return eq(a, b); }
    static Value select(Mask m, Value if_set, Value if_clear) { return or_(and_(m, if_set), andnot(m, if_clear)); }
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

    static Value load(const Stored* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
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
    static Value select(Mask m, Value if_set, Value if_clear) { return _mm256_blendv_epi8(if_clear, if_set, m); }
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
        const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes)));
        const __m256i twice = _mm256_slli_epi16(_mm256_and_si256(c, splat(7)), 1);
        // Low byte 2e, high byte 2e + 1: the two bytes of entry e of a slice.
        const __m256i bytes = _mm256_add_epi16(_mm256_mullo_epi16(twice, splat(0x0101)), splat(0x0100));
        const __m256i slice = _mm256_srli_epi16(c, 3);
        CodeIndex x;
        for (int r = 0; r < 4; ++r)
            x.range[r] = or_(andnot(eq(slice, splat(static_cast<int16_t>(r))), splat(static_cast<int16_t>(0x8080))),
                             bytes);
        return x;
    }
    // Lane k: entry codes[k] of the 32-entry row `table` (0 for codes of 32
    // or more). Only the first `nslices` (1..4) eight-entry slices are read,
    // so codes in use must be below 8 * nslices.
    static Value look_up(const int16_t* table, const CodeIndex& x, int nslices) {
        const auto slice = [&](int r) {
            const __m256i t =
                _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 8 * r)));
            return _mm256_shuffle_epi8(t, x.range[r]);
        };
        __m256i out = slice(0);
        for (int r = 1; r < nslices; ++r) out = or_(out, slice(r));
        return out;
    }
};
#endif

}  // namespace korvex::kernels
