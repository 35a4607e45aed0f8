// Drivers not yet built: each refuses its MODE like an unknown one.
#include "control/drivers.hpp"
#include "control/run_params.hpp"

namespace korvex {
void swaipd2(RunParams& p) { mode_not_available(p); }
void swadp(RunParams& p) { mode_not_available(p); }
void swaidp2(RunParams& p) { mode_not_available(p); }
}  // namespace korvex
