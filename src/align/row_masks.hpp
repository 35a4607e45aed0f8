#pragma once
// The branch-free choices of the path routines' row passes (path_rows.hpp,
// translated_path_rows.hpp). Internal linkage, like the passes: each object
// that includes them keeps its own copy, compiled with its own instruction
// set.
#include <cstdint>

namespace korvex {
namespace {
namespace row_masks {

inline int32_t max32(int32_t a, int32_t b) { return a < b ? b : a; }
inline int32_t min32(int32_t a, int32_t b) { return b < a ? b : a; }
// All ones when c holds, else 0.
inline int32_t mask(bool c) { return -static_cast<int32_t>(c); }
// a where the all-ones mask m is set, else b.
inline int32_t pick(int32_t m, int32_t a, int32_t b) { return b ^ ((a ^ b) & m); }
// The same for cell numbers of 32 or 64 bits.
template <class Cell>
inline Cell pick_cell(int32_t m, Cell a, Cell b) {
    return b ^ ((a ^ b) & static_cast<Cell>(m));
}

}  // namespace row_masks
}  // namespace
}  // namespace korvex
