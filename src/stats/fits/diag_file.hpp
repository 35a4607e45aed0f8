#pragma once
// The fitting diagnostics files: written when their flag is 1, like every
// other output (under a temporary name, renamed into place at the end of a
// run that went well; a link of the name is replaced, never written
// through); a file that cannot be opened or closed gets a warning and is not
// written.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "control/staged_file.hpp"
#include "control/vyutil.hpp"

namespace korvex {

class DiagFile {
public:
    DiagFile(const char* name, int flag) : rec_(name) {
        if (flag != 1) return;
        staged_.open(rec_, 0);
        if (rec_.get() == nullptr)
            std::fprintf(std_err, "Warning: cannot write diagnostics file %s: %s\n", name,
                         std::strerror(errno));
    }
    DiagFile(const DiagFile&) = delete;
    DiagFile& operator=(const DiagFile&) = delete;
    ~DiagFile() {
        if (rec_.get() != nullptr && !staged_.commit_quietly())
            std::fprintf(std_err, "Warning: cannot write diagnostics file %s: %s\n",
                         rec_.name.c_str(), std::strerror(errno));
    }
    FILE* get() const { return rec_.get(); }
    [[gnu::format(printf, 2, 3)]] void put(const char* fmt, ...) const {
        if (rec_.get() == nullptr) return;
        va_list ap;
        va_start(ap, fmt);
        std::vfprintf(rec_.get(), fmt, ap);
        va_end(ap);
    }

private:
    FileRecord rec_;
    StagedFile staged_;  // after rec_: gone before it
};

// Writes to an optional stream (the curve fits get the PROCESSING stream).
[[gnu::format(printf, 2, 3)]] inline void put_if(FILE* f, const char* fmt, ...) {
    if (f == nullptr) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f, fmt, ap);
    va_end(ap);
}

}  // namespace korvex
