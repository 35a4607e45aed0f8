#pragma once
// Which score kernels a scan runs: the plain ones, the four-lane (SSE2) ones
// or the sixteen-lane (AVX2) ones. The build with vector kernels takes the
// widest road the processor has, unless the environment variable
// KORVEX_KERNELS forces one ("plain", "lanes4" or "lanes16") for tests and
// benchmarks. Every scan asks kernel_road(); the build without vector kernels
// always answers Plain and ignores the variable.
#include <string>

namespace korvex {

enum class KernelRoad { Plain, Lanes4, Lanes16 };

// The road for a KORVEX_KERNELS `setting` (null or empty: not set) on a
// processor with or without AVX2. `refusal` is the message of a setting that
// names no road or a road the processor lacks (then `road` is meaningless).
struct RoadChoice {
    KernelRoad road = KernelRoad::Plain;
    std::string refusal;
};
RoadChoice choose_kernel_road(const char* setting, bool avx2);

// The road of this process, decided at its first call (start-up calls it
// right after the processor check) from KORVEX_KERNELS and the processor. A
// refused setting ends the run with its message and exit status 1.
KernelRoad kernel_road();

}  // namespace korvex
