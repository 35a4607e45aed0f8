#pragma once
// Comparing the kept-path lists of two runs of a path routine.
#include <gtest/gtest.h>

#include <cstddef>
#include <tuple>

#include "align/paths.hpp"

namespace korvex::test {

// Success when both lists hold the same records (all six fields) in the
// same order.
inline testing::AssertionResult same_records(const PathList& a, const PathList& b) {
    if (a.count != b.count)
        return testing::AssertionFailure() << "counts " << a.count << " and " << b.count;
    auto fields = [](const PathRecord& r) {
        return std::tie(r.qstart, r.tstart, r.qend, r.tend, r.score, r.cellscore);
    };
    for (int32_t i = 0; i < a.count; ++i) {
        const PathRecord& x = a.paths[static_cast<size_t>(i)];
        const PathRecord& y = b.paths[static_cast<size_t>(i)];
        if (fields(x) != fields(y))
            return testing::AssertionFailure()
                   << "record " << i << ": {" << x.qstart << ", " << x.tstart << ", " << x.qend
                   << ", " << x.tend << ", " << x.score << ", " << x.cellscore << "} and {"
                   << y.qstart << ", " << y.tstart << ", " << y.qend << ", " << y.tend << ", "
                   << y.score << ", " << y.cellscore << "}";
    }
    return testing::AssertionSuccess();
}

}  // namespace korvex::test
