#include "modes/dispatch.hpp"

#include "control/mode_table.hpp"
#include "control/run_params.hpp"
#include "control/startup.hpp"
#include "modes/drivers.hpp"

namespace korvex {

void dispatch(RunParams& p) {
    const ModeTraits& traits = mode_traits(p.MODE);  // an unknown MODE ends the run here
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
    RunParams p = start_run(argc, argv);
    dispatch(p);
    check_report_written();
    return 0;
}

}  // namespace korvex
