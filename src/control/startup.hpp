#pragma once
// The start-up road of every run and its two small companions.
#include <cstdio>

namespace korvex {
struct RunParams;

// Set-up files, command line, stream switch, then the driver MODE selects.
// Returns the exit status of a run that ends normally.
int run_main(int argc, char** argv);

// Switches std_in, std_out and std_err to the run's STDIN, STDOUT, STDERR.
void KORVEX_initfile(const RunParams& p);

// The five lines about a missing KORVEXDIR.
void KORVEX_PrintWarning(FILE* f);
}  // namespace korvex
