/*
 * Runs one whole run. run_guarded wraps everything and turns any early end into an exit status.
 * run_main stages the outputs, starts the run, dispatches and finishes the outputs. dispatch uses
 * the mode table to send iterative modes to swpp2_iter and every other mode through a switch to
 * its driver.
 */
#include "modes/dispatch.hpp"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>

#include "control/fatal.hpp"
#include "control/mode_table.hpp"
#include "control/run_outputs.hpp"
#include "control/run_params.hpp"
#include "control/staged_file.hpp"
#include "control/startup.hpp"
#include "control/vyutil.hpp"
#include "modes/drivers.hpp"

namespace korvex {

void dispatch(RunParams& p) {
    const ModeTraits& traits = mode_traits(p.MODE);  // an unknown MODE ends the run here
    // MODE is rewritten before the switch, so the switch and every later reader see the mode that
    // actually runs.
    p.MODE = traits.runs_as;
    if (traits.iterative) {
        swpp2_iter(p);
        return;
    }
    switch (p.MODE) {
        case 10: swipd(p); break;
        case 12: swaipd2(p); break;
        case 20: swadp(p); break;
        case 22: swaidp2(p); break;
        case 99: makedb(p); break;
        case 100: ex1(p); break;
        case 667: subset_db(p); break;
        default: break;  // 11, 29, 9999: nothing to run
    }
}

int run_main(int argc, char** argv) {
    // A run that fails leaves every earlier output as it was.
    const StagedOutputs outputs;
    RunParams p = start_run(argc, argv);
    dispatch(p);
    finish_outputs(p);
    return 0;
}

int run_guarded(const std::function<int()>& run) {
    try {
        return run();
    } catch (const ExitRequest& e) {
        std::fflush(nullptr);
        return e.status;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        VYerror("malloc error");
    } catch (const std::exception& e) {
        std::fprintf(std_err, "Error: unexpected failure: %s\n", e.what());
    } catch (...) {
        std::fputs("Error: unexpected failure\n", std_err);
    }
    // Only the three error branches reach here, each after writing its message line.
    std::fflush(nullptr);
    return kFatalStatus;
}

}  // namespace korvex
