#pragma once
// The files a run writes, against the files it reads: an output that is the
// same file as an input (same device and inode, whatever the names) is
// refused before anything is opened for writing, and the report file named
// by STDOUT is opened only then, under a temporary name (staged_file.hpp).
#include <string>
#include <vector>

namespace korvex {
struct RunParams;

// The set-up files read at start-up (defaults, aliases, gap defaults).
struct SetupFiles {
    std::vector<std::string> paths;
};

// Ends the run (status -1, nothing written) when an output of this MODE is
// the same file as one of its inputs.
void check_outputs_apart(const RunParams& p, const SetupFiles& setup);

// Opens the plain report file STDOUT named, if any, as p.STDOUT.
void open_report(RunParams& p);

// The end of a run that went well: the report is flushed and closed (a
// failure: "Error writing output", status -1), then every finished output is
// renamed into place, the report last.
void finish_outputs(RunParams& p);

}  // namespace korvex
