#pragma once
// How the lane types keep a vector in memory: W signed 16-bit lanes, one
// entry of a working row or a profile row. No instructions here, so the
// plain build may name it too.
#include <cstdint>

namespace korvex::lanes {

template <int W>
struct LaneWord {
    int16_t v[W];
};

}  // namespace korvex::lanes
