#pragma once
// A whole run: start-up, the driver MODE selects, the check that the report
// was written.
#include <functional>

namespace korvex {
struct RunParams;

// Returns the exit status of a run that ends normally.
int run_main(int argc, char** argv);

// Runs `run` and turns whatever ends it early into an exit status: a fatal
// exit's own status; no memory: the error line "malloc error: ..." and
// status 1; any other exception: one line "Error: unexpected failure: ..."
// and status 1. Every stream is flushed. main's whole body.
int run_guarded(const std::function<int()>& run);

// Runs the driver of p.MODE; an unknown MODE ends the run through
// mode_not_available.
void dispatch(RunParams& p);
}  // namespace korvex
