#pragma once
// Whole-line reading for the text readers: a line of any length, its line end
// (LF, or CR LF) removed.
#include <cstdio>
#include <string>

namespace korvex {

// Reads the next line into `line` without its line end. Returns false at end
// of file when nothing was read. `had_newline` tells whether the line ended
// with a newline (false for a last line cut by the end of the file).
inline bool read_line(FILE* f, std::string& line, bool* had_newline = nullptr) {
    line.clear();
    int c;
    bool nl = false;
    while ((c = getc_unlocked(f)) != EOF) {
        if (c == '\n') {
            nl = true;
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    if (had_newline != nullptr) *had_newline = nl;
    if (!nl && line.empty()) return false;
    if (nl && !line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace korvex
