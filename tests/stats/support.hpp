#pragma once
// Test helper of the statistics tests: the fits and the log write their files
// in the current directory, so a test runs inside a fresh temporary one.
#include <filesystem>
#include <string>

#include "../data/support.hpp"

namespace korvex::test {

class InTempDir {
public:
    InTempDir() : old_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path); }
    ~InTempDir() { std::filesystem::current_path(old_); }
    InTempDir(const InTempDir&) = delete;
    InTempDir& operator=(const InTempDir&) = delete;
    static std::string read(const char* name) { return read_file(name); }

private:
    std::filesystem::path old_;
    TempDir dir_;
};

}  // namespace korvex::test
