// Entry point: start-up and mode dispatch.
#include <cstdio>
#include <new>
#include <cerrno>

#include "control/drivers.hpp"
#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"

namespace korvex {
int run_main(int argc, char** argv);
}

int main(int argc, char** argv) {
    try {
        return korvex::run_main(argc, argv);
    } catch (const korvex::ExitRequest& e) {
        std::fflush(nullptr);
        return e.status;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        korvex::VYerror("malloc error");
        std::fflush(nullptr);
        return korvex::kFatalStatus;
    }
}
