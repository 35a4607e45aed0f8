#pragma once
// The fitting diagnostics files: opened (emptied) when their flag is 1; a file
// that cannot be opened gets a warning and is not written.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "control/vyutil.hpp"

namespace korvex {

class DiagFile {
public:
    DiagFile(const char* name, int flag) {
        if (flag != 1) return;
        file_.reset(std::fopen(name, "w"));
        if (!file_)
            std::fprintf(std_err, "Warning: cannot write diagnostics file %s: %s\n", name,
                         std::strerror(errno));
    }
    FILE* get() const { return file_.get(); }
    [[gnu::format(printf, 2, 3)]] void put(const char* fmt, ...) const {
        if (!file_) return;
        va_list ap;
        va_start(ap, fmt);
        std::vfprintf(file_.get(), fmt, ap);
        va_end(ap);
    }

private:
    FilePtr file_;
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
