/*
 * Gives tests a private temporary directory and a way to capture what the program writes to
 * std_err. ScratchDir creates a fresh directory, turns bare names into paths inside it, and writes
 * and reads whole files in binary mode. The directory and everything in it are removed when the
 * object is destroyed. ErrCapture points std_err at an anonymous temporary file for its lifetime
 * and can read back all that was written. On destruction it puts back the stream that was in place
 * before.
 */
#pragma once
// Helpers for tests of the set-up readers: a scratch directory with files,
// and capture of what is written to a stream.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "control/vyutil.hpp"

namespace korvex::testing {

class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvex_XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the buffer it is given, so the edited tmpl
        // becomes the directory name; on failure it throws instead of leaving dir_ empty.
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
    }
    // remove_all deletes the directory with every file written into it; copying is deleted so two
    // objects never remove the same directory.
    ~ScratchDir() { std::filesystem::remove_all(dir_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        // The unnamed stream is flushed and closed at the end of this statement, so the returned
        // path names a complete file.
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path dir_;
};

// Points std_err at a temporary file for the lifetime of the object.
class ErrCapture {
public:
    ErrCapture() : file_(std::tmpfile()), saved_(std_err) { std_err = file_; }
    // std_err is restored before the file is closed, so later writes never go to a closed stream.
    ~ErrCapture() {
        std_err = saved_;
        std::fclose(file_);
    }
    ErrCapture(const ErrCapture&) = delete;
    ErrCapture& operator=(const ErrCapture&) = delete;

    FILE* stream() const { return file_; }
    std::string text() const { return contents(file_); }

    // Flushes, then reads from offset 0 up to the current position, which is the end after writes;
    // the string is cut to the number of bytes fread actually returns.
    static std::string contents(FILE* f) {
        std::fflush(f);
        long end = std::ftell(f);
        std::string s(static_cast<size_t>(end), '\0');
        std::rewind(f);
        size_t got = std::fread(s.data(), 1, s.size(), f);
        s.resize(got);
        return s;
    }

private:
    FILE* file_;
    FILE* saved_;
};

}  // namespace korvex::testing
