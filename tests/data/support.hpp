#pragma once
// Test helpers for the data readers: temporary files, a captured error
// stream, and fatal exits caught with their status and message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "control/fatal.hpp"
#include "control/staged_file.hpp"
#include "control/vyutil.hpp"

namespace korvex::test {

inline std::string source_dir() { return KORVEX_SOURCE_DIR; }

// A fresh directory removed at the end of the test.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvex-test-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
    std::string name(const std::string& n) const { return (path / n).string(); }
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Sends std_err (and std_out with capture_out) to temporary files while alive.
struct Capture {
    FILE* err = std::tmpfile();
    FILE* out = std::tmpfile();
    FILE* old_err = std_err;
    FILE* old_out = std_out;
    Capture() {
        std_err = err;
        std_out = out;
    }
    ~Capture() {
        std_err = old_err;
        std_out = old_out;
        std::fclose(err);
        std::fclose(out);
    }
    static std::string text_of(FILE* f) {
        std::fflush(f);
        long n = std::ftell(f);
        std::string s(static_cast<size_t>(n), '\0');
        std::rewind(f);
        size_t got = std::fread(s.data(), 1, s.size(), f);
        s.resize(got);
        std::fseek(f, 0, SEEK_END);
        return s;
    }
    std::string err_text() const { return text_of(err); }
    std::string out_text() const { return text_of(out); }
};

// Runs fn, which must end with a fatal exit; returns the status.
inline int exit_status_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ExitRequest& e) {
        discard_staged_outputs();  // as a failed run does
        return e.status;
    }
    ADD_FAILURE() << "no fatal exit";
    return 0;
}

}  // namespace korvex::test
