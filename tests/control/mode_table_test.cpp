#include "control/mode_table.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../data/support.hpp"
#include "control/fatal.hpp"

namespace korvex {
namespace {

TEST(ModeTable, UnknownModeEndsTheRun) {
    for (const int mode : {1, 3, 201, 211, 213, -200, 98}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(find_mode(mode), nullptr);
        test::Capture cap;
        EXPECT_EQ(test::exit_status_of([mode] { mode_traits(mode); }), -1);
        EXPECT_EQ(cap.err_text(), "Sorry but MODE:" + std::to_string(mode) + " is not available\n");
    }
}

// MODE 0 and 2 run as 200 and 202 and must choose every kernel, path and
// header line as those do; every other MODE runs as itself.
TEST(ModeTable, FirstNamesShareTheTraitsTheyRunAs) {
    for (const int mode : {0, 2, 200, 202, 210, 212, 10, 12, 20, 22, 99, 100, 667, 11, 29, 9999}) {
        SCOPED_TRACE(mode);
        const ModeTraits& t = mode_traits(mode);
        EXPECT_EQ(t.mode, mode);
        const ModeTraits& run = mode_traits(t.runs_as);
        EXPECT_EQ(run.runs_as, run.mode);
        EXPECT_EQ(t.runs_as == mode, mode != 0 && mode != 2);
        EXPECT_EQ(run.gaps, t.gaps);
        EXPECT_EQ(run.column_gaps, t.column_gaps);
        EXPECT_EQ(run.iterative, t.iterative);
        EXPECT_EQ(run.translated, t.translated);
    }
}

}  // namespace
}  // namespace korvex
