#include "modes/dispatch.hpp"

#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/startup.hpp"
#include "modes/drivers.hpp"

namespace korvex {

void dispatch(RunParams& p) {
    switch (p.MODE) {
        case 0: p.MODE = 200; swpp2_iter(p); break;
        case 2: p.MODE = 202; swpp2_iter(p); break;
        case 200: case 202: case 210: case 212: swpp2_iter(p); break;
        case 10: swipd(p); break;
        case 12: swaipd2(p); break;
        case 20: swadp(p); break;
        case 22: swaidp2(p); break;
        case 99: makedb(p); break;
        case 100: ex1(p); break;
        case 667: subset_db(p); break;
        case 11: case 29: case 9999: break;
        default: mode_not_available(p.MODE);
    }
}

int run_main(int argc, char** argv) {
    RunParams p = start_run(argc, argv);
    dispatch(p);
    check_report_written();
    return 0;
}

}  // namespace korvex
