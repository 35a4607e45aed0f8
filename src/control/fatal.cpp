/*
 * Implements the fatal-exit helpers. Each one writes its message to a stream and flushes it, then
 * throws ExitRequest through leave, which turns status 0 into kFatalStatus.
 */
#include "control/fatal.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/vyutil.hpp"

namespace korvex {

namespace {
[[noreturn]] void leave(int status) { throw ExitRequest{status == 0 ? kFatalStatus : status}; }
}  // namespace

void fatal_exit_on(FILE* stream, int status, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    leave(status);
}

void fatal_exit(int status, std::string_view text) { fatal_exit_on(std_err, status, text); }

void fatal_exit_stderr(int status, std::string_view text) { fatal_exit_on(stderr, status, text); }

void mode_not_available(int mode) {
    char text[64];
    // 64 bytes are enough for any int MODE: 15 + 11 + 18 characters is 44 at most.
    std::snprintf(text, sizeof text, "Sorry but MODE:%d is not available\n", mode);
    fatal_exit(-1, text);
}

void fatal_errno(int status, std::string_view text) {
    VYerror(std::string(text).c_str());
    std::fflush(std_err);
    leave(status);
}

}  // namespace korvex
