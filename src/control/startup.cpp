// Start-up road: set-up files, command line, the run's streams and checks.
#include "control/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/cpuid.hpp"
#include "control/fatal.hpp"
#include "control/gapdefs.hpp"
#include "control/kernel_road.hpp"
#include "control/params.hpp"
#include "control/run_checks.hpp"
#include "control/run_outputs.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"
#include "korvex_version.hpp"

namespace korvex {

// The output helpers write through these globals, not through p.
void KORVEX_initfile(const RunParams& p) {
    std_err = p.STDERR;
    std_in = p.STDIN;
    std_out = p.STDOUT;
}

void KORVEX_PrintWarning(FILE* f) {
    std::fputs(
        "WARNING: No KORVEXDIR environment variable set\n"
        "         I will assume you want to use korvex_defaults.dat\n"
        "                                       korvex_alias.dat\n"
        "                                   and korvex_gapdefs.dat\n"
        "         from the current directory\n",
        f);
}

RunParams start_run(int argc, char** argv) {
    // The globals go back to the process streams first, so warnings during set-up reach the real
    // stderr.
    VYinitfile();
    // An empty KORVEXDIR is taken as unset.
    const char* env = std::getenv("KORVEXDIR");
    std::string dir;
    if (env == nullptr || env[0] == '\0') {
        KORVEX_PrintWarning(std_err);
        dir = "./";
    } else {
        dir = env;
    }
    // With KORVEXDIR unset the path becomes ".//korvex_defaults.dat", which the system reads as
    // "./korvex_defaults.dat".
    const std::string parameter_file = dir + "/korvex_defaults.dat";
    const std::string alias_file = dir + "/korvex_alias.dat";
    const std::string gapdefs_file = dir + "/korvex_gapdefs.dat";

    RunParams p = GetPars(parameter_file, alias_file);
#if KORVEX_VECTOR
    p.CPU_FEATURES = cpu_features();
    // Missing SIMD support ends with status 1, unlike the -1 of the other start-up failures, and
    // it is reported before any parameter-file error.
    if (p.CPU_FEATURES == kCpuNone)
        fatal_exit(1,
                   "Error: No MMX or SSE support on this chip.\n"
                   "       Please recompile using a different makefile\n");
    kernel_road();  // a KORVEX_KERNELS setting this processor cannot follow ends the run here
#endif
    // Each set-up stage reports its failure through p.SUCCESS == -1 rather than by ending the run
    // itself.
    if (p.SUCCESS == -1) fatal_exit(-1, "Error decoding parameter file\n");
    p.VERSION = KORVEX_VERSION_TEXT;

    if (p.VERBOSE != 0) std::fputs("Getting Default Gaps\n", std_err);
    p.GAPDEFS = GetGaps(gapdefs_file, p);
    if (p.SUCCESS == -1) fatal_exit(-1, "Error decoding gap defaults file\n");

    if (p.VERBOSE != 0) std::fputs("Decoding Command line\n", std_err);
    GetCmd(p, argc, argv);
    if (p.SUCCESS == -1) fatal_exit(-1, "");  // GetCmd has said why

    // The streams are switched only after the command line, so the streams the settings name are
    // the ones used.
    KORVEX_initfile(p);
    check_run_settings(p);
    // Nothing is opened for writing before this point.
    check_outputs_apart(p, SetupFiles{{parameter_file, alias_file, gapdefs_file}});
    open_report(p);
    // std_out is set again because open_report may have replaced p.STDOUT with the report file's
    // stream.
    std_out = p.STDOUT;
    return p;
}

}  // namespace korvex
