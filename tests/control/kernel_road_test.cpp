// The kernel road: the widest the processor has unless KORVEX_KERNELS forces
// one; unknown names and roads the processor lacks are refused.
#include "control/kernel_road.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvex {
namespace {

TEST(KernelRoad, SettingAndProcessorChooseTheRoad) {
    struct Case {
        const char* setting;
        bool avx2;
        KernelRoad road;
        std::string refusal;
    };
    // The refusal text when lanes16 is forced on a processor without AVX2.
    const std::string lacks =
        "Error: KORVEX_KERNELS=lanes16 needs AVX2, which this processor lacks\n";
    // When unset, the choice is Lanes16 with AVX2 and Lanes4 without. A forced name must match
    // exactly, so upper case or a trailing blank is refused, and lanes16 without AVX2 is refused
    // too.
    const Case cases[] = {
        {nullptr, true, KernelRoad::Lanes16, ""},
        {nullptr, false, KernelRoad::Lanes4, ""},
        {"", true, KernelRoad::Lanes16, ""},  // empty is taken as unset
        {"plain", true, KernelRoad::Plain, ""},
        {"plain", false, KernelRoad::Plain, ""},
        {"lanes4", true, KernelRoad::Lanes4, ""},
        {"lanes4", false, KernelRoad::Lanes4, ""},
        {"lanes16", true, KernelRoad::Lanes16, ""},
        {"lanes16", false, KernelRoad::Plain, lacks},
        {"LANES4", true, KernelRoad::Plain,
         "Error: KORVEX_KERNELS=LANES4 names no kernel road (plain, lanes4 or lanes16)\n"},
        {"lanes4 ", false, KernelRoad::Plain,
         "Error: KORVEX_KERNELS=lanes4  names no kernel road (plain, lanes4 or lanes16)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "(unset)") +
                     (c.avx2 ? ", AVX2" : ", no AVX2"));
        const RoadChoice got = choose_kernel_road(c.setting, c.avx2);
        EXPECT_EQ(got.refusal, c.refusal);
        // The road is compared only when nothing was refused; a refused case's road is not
        // asserted.
        if (c.refusal.empty()) {
            EXPECT_EQ(got.road, c.road);
        }
    }
}

}  // namespace
}  // namespace korvex
