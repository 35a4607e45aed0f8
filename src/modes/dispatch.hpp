#pragma once
// A whole run: start-up, the driver MODE selects, the check that the report
// was written.
namespace korvex {
struct RunParams;

// Returns the exit status of a run that ends normally.
int run_main(int argc, char** argv);

// Runs the driver of p.MODE; an unknown MODE ends the run through
// mode_not_available.
void dispatch(RunParams& p);
}  // namespace korvex
