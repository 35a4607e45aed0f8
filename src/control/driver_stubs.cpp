// Drivers not yet built: each refuses its MODE like an unknown one.
#include "control/drivers.hpp"
#include "control/run_params.hpp"

namespace korvex {}  // namespace korvex
