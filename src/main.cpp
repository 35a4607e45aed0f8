// Entry point: the run, and the one place its early ends are caught.
#include "modes/dispatch.hpp"

int main(int argc, char** argv) {
    return korvex::run_guarded([&] { return korvex::run_main(argc, argv); });
}
