// The guard around a whole run: what ends it early becomes one message and
// an exit status.
#include "modes/dispatch.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "../data/support.hpp"
#include "control/fatal.hpp"

namespace korvex {
namespace {

// run_guarded maps each way a run can end to one status and one message. fatal_exit keeps its own
// status and text. std::bad_alloc gives 1 with the malloc message. Any other std::exception gives
// 1 plus its what() text, and a throw of a non-exception gives 1 with a generic message. A normal
// return passes its value through silently.
TEST(RunGuarded, EveryEarlyEndHasAMessageAndAStatus) {
    struct Case {
        const char* name;
        std::function<int()> run;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"normal end", [] { return 0; }, 0, ""},
        {"fatal exit", []() -> int { fatal_exit(-1, "stopped\n"); }, -1, "stopped\n"},
        {"no memory", []() -> int { throw std::bad_alloc(); }, 1,
         "malloc error: Cannot allocate memory\n"},
        {"other exception", []() -> int { throw std::out_of_range("vector::at"); }, 1,
         "Error: unexpected failure: vector::at\n"},
        {"not an exception", []() -> int { throw 42; }, 1, "Error: unexpected failure\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Capture cap;
        EXPECT_EQ(run_guarded(c.run), c.status);
        EXPECT_EQ(cap.err_text(), c.err);
    }
}

}  // namespace
}  // namespace korvex
