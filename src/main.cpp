// Entry point: start-up and mode dispatch.
#include <cerrno>
#include <cstdio>
#include <new>

#include "control/fatal.hpp"
#include "control/startup.hpp"
#include "control/vyutil.hpp"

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
