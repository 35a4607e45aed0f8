#pragma once
// Rescaling of a computed profile to the range of the pair-score matrix,
// shared by the profile methods.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "control/convert.hpp"
#include "data/lookup.hpp"
#include "data/records.hpp"

namespace korvex {

// Over positions 0..len-2 of every row of `values`: negative entries are
// scaled so the smallest becomes the matrix's minval, positive ones so the
// largest becomes its maxval, each truncated toward zero; 0 stays 0. The
// results go to the same positions of `lookup`.
template <class T>
void rescale_to_matrix(const std::vector<std::vector<T>>& values, int32_t len,
                       const PairscoreMatrix& matrix, LookupTable& lookup) {
    if (len < 2 || values.empty()) return;
    T mn = values[0][0];
    T mx = values[0][0];
    for (const auto& row : values)
        for (int32_t j = 0; j + 1 < len; ++j) {
            mn = std::min(mn, row[static_cast<size_t>(j)]);
            mx = std::max(mx, row[static_cast<size_t>(j)]);
        }
    for (size_t k = 0; k < values.size(); ++k)
        for (int32_t j = 0; j + 1 < len; ++j) {
            const double v = static_cast<double>(values[k][static_cast<size_t>(j)]);
            int32_t out = 0;
            if (v < 0)
                out = to_int32(v / static_cast<double>(mn) * matrix.minval);
            else if (v > 0)
                out = to_int32(v / static_cast<double>(mx) * matrix.maxval);
            lookup[k][static_cast<size_t>(j)] = out;
        }
}

}  // namespace korvex
