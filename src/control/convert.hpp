#pragma once
// The one conversion of doubles to 32-bit integers used everywhere: truncate
// toward zero, saturate to the int32 range, NaN gives 0. A plain cast of an
// out-of-range or non-finite double is undefined behaviour in C++.
#include <cmath>
#include <cstdint>
#include <limits>

namespace korvex {

inline int32_t to_int32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

inline int32_t to_int32(long double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Saturating narrowing of a 64-bit integer.
inline int32_t sat_int32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace korvex
