/*
 * Turns the KORVEX_KERNELS setting and the processor's AVX2 support into the kernel road a scan
 * takes. choose_kernel_road only decides, and it returns a refusal message instead of exiting;
 * kernel_road calls it once per process and caches the answer.
 */
#include "control/kernel_road.hpp"

#include <string_view>

#if KORVEX_VECTOR
#include <cstdlib>

#include "control/cpuid.hpp"
#include "control/fatal.hpp"
#endif

namespace korvex {

RoadChoice choose_kernel_road(const char* setting, bool avx2) {
    const std::string_view s = setting == nullptr ? std::string_view() : setting;
    // Unset picks the widest road available: Lanes16 with AVX2, otherwise Lanes4.
    if (s.empty()) return {avx2 ? KernelRoad::Lanes16 : KernelRoad::Lanes4, {}};
    if (s == "plain") return {KernelRoad::Plain, {}};
    if (s == "lanes4") return {KernelRoad::Lanes4, {}};
    if (s == "lanes16") {
        if (avx2) return {KernelRoad::Lanes16, {}};
        return {KernelRoad::Plain,
                "Error: KORVEX_KERNELS=lanes16 needs AVX2, which this processor lacks\n"};
    }
    return {KernelRoad::Plain, "Error: KORVEX_KERNELS=" + std::string(s) +
                                   " names no kernel road (plain, lanes4 or lanes16)\n"};
}

KernelRoad kernel_road() {
#if KORVEX_VECTOR
    // The static initialiser runs only on the first call, so a refused setting exits then and
    // never later.
    static const KernelRoad road = [] {
        const RoadChoice c = choose_kernel_road(std::getenv("KORVEX_KERNELS"), avx2_usable());
        if (!c.refusal.empty()) fatal_exit(1, c.refusal);
        return c.road;
    }();
    return road;
#else
    return KernelRoad::Plain;
#endif
}

}  // namespace korvex
