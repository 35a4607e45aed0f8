#pragma once
// The only home of vector intrinsics: four signed 16-bit lanes, one database
// sequence per lane, held in the low half of an SSE2 register. SSE2 is part
// of every x86-64 processor, so no ISA flag is needed; and because no MMX
// register is touched, the x87 stack (long double arithmetic) is never
// aliased and no emms is needed on any exit path.
#include <emmintrin.h>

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

}  // namespace korvex::kernels
