#pragma once
// Making the run-parameter record: built-in defaults, the alias file and the
// parameter file (GetPars), then the command line (GetCmd) and its help text.
#include <cstdio>
#include <string>

#include "control/run_params.hpp"

namespace korvex {

// Makes the record with its defaults, opens the parameter file, reads the
// alias file and applies the parameter file. SUCCESS is 1 or -1 on return.
RunParams GetPars(const std::string& parameter_file, const std::string& alias_file);

// Applies the command-line pairs. No arguments: the help text and exit -1.
// An unrecognised word: its two message lines, SUCCESS -1, return.
RunParams& GetCmd(RunParams& p, int argc, const char* const* argv);

// The help text (rules, version, brief help), then exit status -1.
[[noreturn]] void VY_KORVEX_PrintOptions(FILE* f, const std::string& version);
void VY_KORVEX_BriefHelp(FILE* f);

}  // namespace korvex
