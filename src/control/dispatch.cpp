/*
 * Refuses a run whose MODE nothing serves: it writes the MODE into the refusal line and ends the
 * run through fatal_exit.
 */
#include <cstdio>
#include <string>

#include "control/drivers.hpp"
#include "control/fatal.hpp"
#include "control/run_params.hpp"

namespace korvex {

void mode_not_available(const RunParams& p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Sorry but MODE:%d is not available\n", p.MODE);
    fatal_exit(-1, buf);
}

}  // namespace korvex
