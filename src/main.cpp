// Entry point: the run, and the one place its fatal exits are caught.
#include <cerrno>
#include <cstdio>
#include <new>

#include "control/fatal.hpp"
#include "control/vyutil.hpp"
#include "modes/dispatch.hpp"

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
