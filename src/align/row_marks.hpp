#pragma once
// The marks the row passes of the path routines leave for the cells their
// drivers settle one at a time (path_dp.cpp, translated_path_dp.cpp): one
// byte per column, read a block of columns at a time; and the drivers' search
// for the first cell of a row at the row's highest value; and the splitting
// of the row passes' 32-bit cell codes into trace bytes and marks.
#include <emmintrin.h>
#ifdef __AVX2__
#include <immintrin.h>
#endif

#include <bit>
#include <cstdint>

namespace korvex {

// Marks of the cells a row's passes leave to the row's last steps.
inline constexpr unsigned char MARK_ALONG = 0x01;  // a move along the row owns it
inline constexpr unsigned char MARK_DYING = 0x02;  // a path reaching the floor dies into it

// Columns are looked at in blocks of this many, each block's marks read as
// one bit per column; the row of marks holds this many zeros past the last
// column.
inline constexpr int kMarkBlock = 64;

// For each block of columns 1..last_col, left to right: along(k) for each
// column k whose mark holds MARK_ALONG, then dying(k) for each whose mark
// holds MARK_DYING, each in column order. Unmarked columns cost a few
// operations per sixteen, and a block's marked ones one loop step each.
template <class Along, class Dying>
inline void for_each_marked(const unsigned char* marks, int32_t last_col, Along&& along,
                            Dying&& dying) {
    for (int32_t k = 1; k <= last_col; k += kMarkBlock) {
        uint64_t along_bits = 0, dying_bits = 0;
        // Sixteen columns a step: each mark bit moved to the top of its byte.
        constexpr int kAlongUp = 7 - std::countr_zero(MARK_ALONG);
        constexpr int kDyingUp = 7 - std::countr_zero(MARK_DYING);
        for (int b = 0; b < kMarkBlock; b += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + k + b));
            along_bits |= static_cast<uint64_t>(static_cast<uint32_t>(
                              _mm_movemask_epi8(_mm_slli_epi16(bytes, kAlongUp))))
                          << b;
            dying_bits |= static_cast<uint64_t>(static_cast<uint32_t>(
                              _mm_movemask_epi8(_mm_slli_epi16(bytes, kDyingUp))))
                          << b;
        }
        for (; along_bits != 0; along_bits &= along_bits - 1)
            along(k + std::countr_zero(along_bits));
        for (; dying_bits != 0; dying_bits &= dying_bits - 1)
            dying(k + std::countr_zero(dying_bits));
    }
}

// The first of columns 1..last_col whose value is `value` (one is), eight
// columns a step.
inline int32_t first_at(const int32_t* row, int32_t last_col, int32_t value) {
    int32_t k = 1;
    for (; k + 7 <= last_col; k += 8) {
        bool found = false;
        for (int i = 0; i < 8; ++i) found |= row[k + i] == value;
        if (found) break;
    }
    while (row[k] != value) ++k;
    return k;
}

// The row passes' own copies (internal linkage: the AVX2 objects keep
// theirs, compiled for AVX2).
namespace {

// The trace bytes (byte 0 of each code) and the marks (byte 1) of columns
// first_col..last_col. Kept apart from the passes that make the codes, whose
// loops then work on 32-bit lanes only (a loop over 32-bit elements that
// stores bytes works on 32 cells at a time and runs out of registers).
[[gnu::noinline]] inline void split_codes(const int32_t* __restrict codes,
                                          unsigned char* __restrict trace,
                                          unsigned char* __restrict marks, int32_t last_col,
                                          int32_t first_col = 1) {
    for (int32_t k = first_col; k <= last_col; ++k) {
        trace[k] = static_cast<unsigned char>(codes[k]);
        marks[k] = static_cast<unsigned char>(codes[k] >> 8);
    }
}

#ifdef __AVX2__
// The same for eight codes in 32-bit lanes, into trace[0..7] and
// marks[0..7]: each half gives four of each, then the halves interleave.
inline void split_eight_codes(__m256i codes, unsigned char* trace, unsigned char* marks) {
    const __m256i packed = _mm256_shuffle_epi8(
        codes, _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8,
                                12, 1, 5, 9, 13, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m128i both =
        _mm_unpacklo_epi32(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(trace), both);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(marks), _mm_srli_si128(both, 8));
}
#endif

}  // namespace

}  // namespace korvex
