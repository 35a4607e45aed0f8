#pragma once
// Whole-line and whole-block reading for the text readers: stdio's own
// buffered search (getdelim) instead of one call per character.
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace korvex {

// Reads through the next `delim` (kept) or to the end of the file. The text
// lives in a buffer reused by the next call on this thread; empty at the end
// of the file.
inline std::string_view read_through(FILE* f, int delim) {
    // getdelim grows its buffer with realloc, so it is released with free.
    struct Buffer {
        char* data = nullptr;
        size_t size = 0;
        Buffer() = default;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer() { std::free(data); }
    };
    thread_local Buffer buf;
    ssize_t n = ::getdelim(&buf.data, &buf.size, delim, f);
    return n > 0 ? std::string_view(buf.data, static_cast<size_t>(n)) : std::string_view();
}

// Reads the next line into `line` without its line end (LF, or CR LF).
// Returns false at end of file when nothing was read. `had_newline` tells
// whether the line ended with a newline (false for a last line cut by the end
// of the file).
inline bool read_line(FILE* f, std::string& line, bool* had_newline = nullptr) {
    std::string_view text = read_through(f, '\n');
    const bool nl = !text.empty() && text.back() == '\n';
    if (nl) text.remove_suffix(1);
    if (nl && !text.empty() && text.back() == '\r') text.remove_suffix(1);
    line.assign(text);
    if (had_newline != nullptr) *had_newline = nl;
    return nl || !line.empty();
}

}  // namespace korvex
