#pragma once
// The lane types of AVX2: sixteen 16-bit lanes (the sixteen-lane kernels)
// and eight 32-bit lanes (the path routines' row passes, the 32-bit
// continuation of the sixteen-lane kernels). Defined only where the compiler
// targets AVX2, that is in the *_avx2.cpp files, which run only after a
// run-time check of the processor; elsewhere this header is empty. With
// sse2.hpp the only home of vector intrinsics.
#ifdef __AVX2__
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "lanes/lane_word.hpp"

namespace korvex::lanes {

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

// Eight signed 32-bit lanes, in the compiler's vector type: the lanes take
// the arithmetic, comparison (all ones where true) and bitwise operators and
// `?:` per lane, so a pass reads as its formulas; the operations below are
// the ones the operators do not give. Memory is read and written unaligned.
struct Lanes8x32 {
    using Value = int32_t __attribute__((vector_size(32)));

    static Value zero() { return Value{}; }
    static Value splat(int32_t v) { return Value{} + v; }
    static Value load(const int32_t* p) {
        Value v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(int32_t* p, Value v) { std::memcpy(p, &v, sizeof v); }
    static Value max(Value a, Value b) {
        return reinterpret_cast<Value>(
            _mm256_max_epi32(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
    }
    // Eight bytes, each widened to its lane (0..255).
    static Value load_bytes(const unsigned char* p) {
        return reinterpret_cast<Value>(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    // Lanes 0..7 (8..15) of sixteen 16-bit lanes, each widened to its lane.
    static Value widen_low(__m256i v) {
        return reinterpret_cast<Value>(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(v)));
    }
    static Value widen_high(__m256i v) {
        return reinterpret_cast<Value>(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(v, 1)));
    }
    // Whether every lane of `m` is 0 (whether any is not).
    static bool none(Value m) {
        const __m256i v = reinterpret_cast<__m256i>(m);
        return _mm256_testz_si256(v, v) != 0;
    }
    static bool any(Value m) { return !none(m); }
    // Lane 0: lane 7 of `before`; lane i: lane i-1 of `v` (v moved up one
    // lane, the lane before it shifted in).
    static Value shift_in(Value before, Value v) {
        return __builtin_shuffle(before, v, Value{7, 8, 9, 10, 11, 12, 13, 14});
    }
    // Lane 7 in every lane.
    static Value last(Value v) { return __builtin_shuffle(v, Value{7, 7, 7, 7, 7, 7, 7, 7}); }
    // Lane i: the largest of lanes 0..i, for lanes >= 0 (the steps shift in
    // zeros): within each half by shifts of one and two lanes, then the low
    // half's last lane across.
    static Value running_max(Value v) {
        __m256i m = reinterpret_cast<__m256i>(v);
        m = _mm256_max_epi32(m, _mm256_slli_si256(m, 4));
        m = _mm256_max_epi32(m, _mm256_slli_si256(m, 8));
        m = _mm256_max_epi32(m, _mm256_shuffle_epi32(_mm256_permute2x128_si256(m, m, 0x08), 0xFF));
        return reinterpret_cast<Value>(m);
    }
    // Byte 0 of each lane to low[0..7], byte 1 to high[0..7]: each half
    // gathers four of each, then the halves interleave.
    static void store_low_bytes(Value v, unsigned char* low, unsigned char* high) {
        const __m256i packed = _mm256_shuffle_epi8(
            reinterpret_cast<__m256i>(v),
            _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                             1, 5, 9, 13, -1, -1, -1, -1, -1, -1, -1, -1));
        const __m128i both =
            _mm_unpacklo_epi32(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(low), both);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(high), _mm_srli_si128(both, 8));
    }
};

// Sixteen signed 32-bit lanes in two registers (lanes 0..7 and 8..15): a
// cell type of the row recurrence for the 32-bit continuation of the
// sixteen-lane kernels. Its caller keeps every cell inside the 32-bit range,
// so the arithmetic is plain, as Scalar32's.
struct Lanes16x32 {
    struct Value {
        Lanes8x32::Value lo, hi;
    };
    struct Stored {
        int32_t v[16];
    };
    using StoredFlags = Stored;

    static Value load(const Stored* p) {
        return {Lanes8x32::load(p->v), Lanes8x32::load(p->v + 8)};
    }
    static void store(Stored* p, Value x) {
        Lanes8x32::store(p->v, x.lo);
        Lanes8x32::store(p->v + 8, x.hi);
    }
    static Value zero() { return {Lanes8x32::zero(), Lanes8x32::zero()}; }
    static Value splat(int32_t v) { return {Lanes8x32::splat(v), Lanes8x32::splat(v)}; }
    static Value adds(Value a, Value b) { return {a.lo + b.lo, a.hi + b.hi}; }
    static Value subs(Value a, Value b) { return {a.lo - b.lo, a.hi - b.hi}; }
    static Value max(Value a, Value b) {
        return {Lanes8x32::max(a.lo, b.lo), Lanes8x32::max(a.hi, b.hi)};
    }
    // Sixteen 16-bit lanes (Lanes16x16), each widened to its lane.
    static Value widen(__m256i v) { return {Lanes8x32::widen_low(v), Lanes8x32::widen_high(v)}; }
};

}  // namespace korvex::lanes

#endif
