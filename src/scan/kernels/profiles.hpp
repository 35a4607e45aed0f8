#pragma once
// The 16-bit copies of the lookup table read by the vector kernels, rebuilt
// from the table at the start of every pass, and the check that a pass may
// use them at all. Vector build only.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "data/lookup.hpp"
#include "lanes/lane_word.hpp"

namespace korvex {

namespace kernels {
using lanes::LaneWord;  // one entry of a lane vector: W signed 16-bit lanes
}  // namespace kernels

// Row k, position j: the low 16 bits (truncated, not saturated) of lookup
// entry (k, j). Sized to the table and the query; rows are padded so that a
// gather may read eight positions past the last one.
struct WordProfile {
    int32_t nrows = 0;
    int32_t stride = 0;
    std::vector<int16_t> data;

    const int16_t* row(int32_t k) const {
        return data.data() + static_cast<size_t>(k) * static_cast<size_t>(stride);
    }
};

// The same values, each repeated in all W lanes, so that a row is a ready
// sequence of lane vectors.
template <int W>
struct SplatProfile {
    int32_t nrows = 0;
    int32_t stride = 0;
    std::vector<kernels::LaneWord<W>> data;

    const kernels::LaneWord<W>* row(int32_t k) const {
        return data.data() + static_cast<size_t>(k) * static_cast<size_t>(stride);
    }
};
using LaneProfile = SplatProfile<4>;

// Rebuilds both profiles from every row of the table, positions 0..qlen-2.
void build_profiles(const LookupTable& lookup, int32_t qlen, WordProfile& word, LaneProfile& lane);

// True when every table entry of positions 0..qlen-2 and every penalty fits in
// a signed 16-bit lane. Otherwise truncation would change scores silently (a
// penalty of 40000 becomes a bonus of 25536), so the pass is scored by the
// plain kernels instead.
bool fits_lanes(const LookupTable& lookup, int32_t qlen, std::initializer_list<int32_t> penalties);

}  // namespace korvex
