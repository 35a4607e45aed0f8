#pragma once
// The marks the row passes of the path routines leave for the cells their
// drivers settle one at a time (path_dp.cpp, translated_path_dp.cpp): one
// byte per column, read a block of columns at a time; and the drivers' search
// for the first cell of a row at the row's highest value.
#include <emmintrin.h>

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

}  // namespace korvex
