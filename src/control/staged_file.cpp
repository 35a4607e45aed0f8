#include "control/staged_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace korvex {

namespace {

std::string directory_of(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// System directories whose entries stand for devices and processes: never
// replaced, even where they look like links to plain files (/dev/stdout).
bool in_system_directory(const std::string& name) {
    char real[PATH_MAX];
    if (::realpath(directory_of(name).c_str(), real) == nullptr) return false;
    const std::string_view dir(real);
    for (std::string_view top : {"/dev", "/proc", "/sys"})
        if (dir == top || (dir.starts_with(top) && dir[top.size()] == '/')) return true;
    return false;
}

// Whether `name` is written through a temporary file, and the permission bits
// the new file gets: those of the plain file it replaces, else what a new
// file would get.
bool stage_mode(const std::string& name, mode_t& mode) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) return errno == ENOENT && !in_system_directory(name);
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        const bool dangling = ::stat(name.c_str(), &target) != 0 && errno == ENOENT;
        return (dangling || S_ISREG(target.st_mode)) && !in_system_directory(name);
    }
    if (!S_ISREG(st.st_mode) || ::access(name.c_str(), W_OK) != 0) return false;
    mode = st.st_mode & 07777;
    return !in_system_directory(name);
}

}  // namespace

StagedFile::~StagedFile() {
    if (temp_.empty()) return;
    if (rec_ != nullptr) rec_->handle.reset();
    ::unlink(temp_.c_str());
}

FileRecord& StagedFile::open(FileRecord& rec, int action) {
    rec_ = &rec;
    temp_.clear();
    mode_t mode = 0;
    if (stage_mode(rec.name, mode)) {
        std::string temp = rec.name + ".XXXXXX";
        const int fd = ::mkstemp(temp.data());
        if (fd >= 0) {
            ::fchmod(fd, mode);
            if (FILE* f = ::fdopen(fd, "w")) {
                rec.handle.reset(f);
                temp_ = std::move(temp);
                return rec;
            }
            ::close(fd);
            ::unlink(temp.c_str());
        }
    }
    // Written directly: the open reports its own failure.
    return VYfileopen(rec, "w", action);
}

void StagedFile::commit() {
    if (rec_ == nullptr) return;
    FileRecord& rec = *rec_;
    VYfileclose(rec, 1);
    if (!temp_.empty()) {
        if (std::rename(temp_.c_str(), rec.name.c_str()) != 0)
            fatal_file("Error closing File", rec);
        temp_.clear();
    }
    rec_ = nullptr;
}

}  // namespace korvex
