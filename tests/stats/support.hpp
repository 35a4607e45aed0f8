#pragma once
// Test helpers of the statistics tests: the fits and the log write their files
// in the current directory, so a test runs inside a fresh temporary one; the
// files are checked line by line.
#include <filesystem>
#include <sstream>
#include <string>

#include "../data/support.hpp"

namespace korvex::test {

class InTempDir {
public:
    InTempDir() : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.path);
    }
    ~InTempDir() { std::filesystem::current_path(old_); }
    InTempDir(const InTempDir&) = delete;
    InTempDir& operator=(const InTempDir&) = delete;
    static std::string read(const char* name) { return read_file(name); }

private:
    std::filesystem::path old_;
    TempDir dir_;
};

// Lines of text that begin with prefix.
inline int count_lines(const std::string& text, const std::string& prefix) {
    int n = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) ++n;
    return n;
}

}  // namespace korvex::test
