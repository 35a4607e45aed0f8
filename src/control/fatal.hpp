#pragma once
// Fatal exits: the one path by which a run ends early. Every fatal condition
// writes its message and unwinds to main through one of the helpers below,
// which throw ExitRequest; nothing else throws it (a check in ctest keeps it
// so), and only main (run_guarded) catches it and returns the status, so
// destructors close files on the way out. A message already written
// elsewhere is followed by fatal_exit(status, "").
#include <cstdio>
#include <string_view>

namespace korvex {

struct ExitRequest {
    int status;
};

// Writes text byte for byte to the current error stream (std_err), flushes it,
// then throws ExitRequest{status}. A status of 0 is turned into 1: a failure
// must never look like success to the calling shell.
[[noreturn]] void fatal_exit(int status, std::string_view text);

// Same, but writes to the given stream (for instance the run's STDERR before
// the process-wide streams have been switched to it).
[[noreturn]] void fatal_exit_on(FILE* stream, int status, std::string_view text);

// Same, but writes to the process's own standard error whatever STDERR says.
[[noreturn]] void fatal_exit_stderr(int status, std::string_view text);

// Writes the error line "text: <strerror(errno)>\n" (no ": " when text is empty)
// to std_err and throws ExitRequest{status} (0 becomes 1).
[[noreturn]] void fatal_errno(int status, std::string_view text);

// "Sorry but MODE:<mode> is not available" on std_err, status -1: the refusal
// of a MODE that nothing serves.
[[noreturn]] void mode_not_available(int mode);

// Exit status used for the fatal conditions given status 0 elsewhere
// (allocation failures, fatal `error`, guards): a failure is never status 0.
inline constexpr int kFatalStatus = 1;

}  // namespace korvex
