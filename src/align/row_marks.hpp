#pragma once
// The marks the row passes of the path routines leave for the cells their
// drivers settle one at a time (path_dp.cpp, translated_path_dp.cpp): one
// byte per column, read a block of columns at a time; and the drivers' search
// for the first cell of a row at the row's highest value; and the splitting
// of the row passes' 32-bit cell codes into trace bytes and marks.
#include <bit>
#include <cstdint>

#include "lanes/avx2.hpp"
#include "lanes/sse2.hpp"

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
        // Sixteen columns a step, one bit of each mark.
        using B = lanes::Bytes16;
        constexpr int kAlong = std::countr_zero(MARK_ALONG);
        constexpr int kDying = std::countr_zero(MARK_DYING);
        for (int b = 0; b < kMarkBlock; b += 16) {
            const B::Value bytes = B::load(marks + k + b);
            along_bits |= uint64_t{B::bit_of_each<kAlong>(bytes)} << b;
            dying_bits |= uint64_t{B::bit_of_each<kDying>(bytes)} << b;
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
// marks[0..7]. (Any 32-byte vector type of the codes is taken as the lanes.)
template <class Codes>
inline void split_eight_codes(Codes codes, unsigned char* trace, unsigned char* marks) {
    using V8 = lanes::Lanes8x32;
    V8::store_low_bytes(reinterpret_cast<V8::Value>(codes), trace, marks);
}
#endif

}  // namespace

}  // namespace korvex
