#include "control/fatal.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/vyutil.hpp"

namespace korvex {

namespace {
[[noreturn]] void leave(int status) {
    throw ExitRequest{status == 0 ? kFatalStatus : status};
}
}  // namespace

void fatal_exit(int status, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), std_err);
    std::fflush(std_err);
    leave(status);
}

void fatal_exit_stderr(int status, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    leave(status);
}

void fatal_errno(int status, std::string_view text) {
    VYerror(std::string(text).c_str());
    std::fflush(std_err);
    leave(status);
}

}  // namespace korvex
