#pragma once
// The start-up road of every run and its two small companions.
#include <cstdio>

#include "control/run_params.hpp"

namespace korvex {

// Set-up files, command line, stream switch and the settings checks; returns
// the run record the mode drivers take (modes/dispatch.hpp runs them).
RunParams start_run(int argc, char** argv);

// Switches std_in, std_out and std_err to the run's STDIN, STDOUT, STDERR.
void KORVEX_initfile(const RunParams& p);

// The five lines about a missing KORVEXDIR.
void KORVEX_PrintWarning(FILE* f);
}  // namespace korvex
