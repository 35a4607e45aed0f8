/*
 * Writes output files under a temporary name beside the final one and keeps a process-wide list of
 * finished temporaries that are renamed into place at the end of a run. stage_mode decides whether
 * a name is staged and which permission bits the new file gets. StagedFile::open makes the
 * temporary with mkstemp, and commit or commit_quietly close it while hand_over moves it onto the
 * list. commit_staged_outputs renames the list front to back, and discard_staged_outputs unlinks
 * whatever is still waiting. A name committed twice keeps only its latest temporary, in the
 * earlier one's place in the order.
 */
#include "control/staged_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace korvex {

namespace {

// "a/b/c" gives "a/b", "/x" gives "/", and a bare "x" gives ".".
std::string directory_of(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// System directories whose entries stand for devices and processes: never
// replaced, even where they look like links to plain files (/dev/stdout).
bool in_system_directory(const std::string& name) {
    char real[PATH_MAX];
    // A directory that cannot be resolved counts as outside the system directories, so the
    // caller's own checks decide.
    if (::realpath(directory_of(name).c_str(), real) == nullptr) return false;
    // The match is on whole path components: "/dev" and "/dev/pts" match, but "/devices" does not,
    // because the character after the prefix must be '/'.
    const std::string_view dir(real);
    for (std::string_view top : {"/dev", "/proc", "/sys"})
        if (dir == top || (dir.starts_with(top) && dir[top.size()] == '/')) return true;
    return false;
}

// Whether `name` is written through a temporary file, and the permission bits
// the new file gets: those of the plain file it replaces, else what a new
// file would get.
bool stage_mode(const std::string& name, mode_t& mode) {
    // umask can only be read by setting it, so it is set to 0 and restored at once; with the
    // common mask 022, mode becomes 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
    struct stat st {};
    // A name that does not exist yet is staged unless its directory is a system one; any other
    // lstat failure sends the name to a direct open, which reports the error itself.
    if (::lstat(name.c_str(), &st) != 0) return errno == ENOENT && !in_system_directory(name);
    // A link is replaced rather than followed: it is staged when its target is missing or a plain
    // file, and it keeps the umask-derived mode, not the target's.
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        const bool dangling = ::stat(name.c_str(), &target) != 0 && errno == ENOENT;
        return (dangling || S_ISREG(target.st_mode)) && !in_system_directory(name);
    }
    // Pipes, devices, directories and files the run may not write are opened directly.
    if (!S_ISREG(st.st_mode) || ::access(name.c_str(), W_OK) != 0) return false;
    // 07777 keeps the setuid, setgid and sticky bits along with the permissions.
    mode = st.st_mode & 07777;
    return !in_system_directory(name);
}

// A finished output waiting for the end of the run.
struct Finished {
    std::string temp, name;
};

// A function-local static exists before its first use and outlives every StagedFile.
std::vector<Finished>& finished_outputs() {
    static std::vector<Finished> list;
    return list;
}

}  // namespace

bool stages_as_plain_file(const std::string& name) {
    mode_t mode = 0;
    return stage_mode(name, mode);
}

// An existing name passes whatever its type; a new name needs write and search permission on its
// directory, and on refusal access leaves errno set.
bool staged_file_can_be_made(const std::string& name) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0) return true;
    return ::access(directory_of(name).c_str(), W_OK | X_OK) == 0;
}

// After hand_over temp_ is empty, so a committed file is left alone; otherwise the stream is
// closed through the record before the temporary is unlinked.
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
        // mkstemp rewrites the six X's in place, so it needs a writable copy; keeping the
        // temporary in the same directory keeps the later rename on one file system.
        std::string temp = rec.name + ".korvex-part-XXXXXX";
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

// VYfileclose with action 1 ends the run on a failed close, so hand_over runs only after a good
// one.
void StagedFile::commit() {
    if (rec_ == nullptr) return;
    VYfileclose(*rec_, 1);
    hand_over();
}

bool StagedFile::commit_quietly() noexcept {
    if (rec_ == nullptr) return true;
    // The stream is released before fclose so it is closed exactly once; on failure rec_ is
    // cleared and the temporary unlinked, which leaves the destructor nothing to do.
    FILE* f = rec_->handle.release();
    if (f != nullptr && std::fclose(f) != 0) {
        rec_ = nullptr;
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    hand_over();
    return true;
}

void StagedFile::hand_over() noexcept {
    if (!temp_.empty()) {
        std::vector<Finished>& list = finished_outputs();
        // A name already waiting has its older temporary unlinked and replaced, keeping that
        // entry's position in the list.
        auto same = std::find_if(list.begin(), list.end(),
                                 [&](const Finished& f) { return f.name == rec_->name; });
        try {
            if (same != list.end()) {
                ::unlink(same->temp.c_str());
                same->temp = std::move(temp_);
            } else {
                list.push_back({std::move(temp_), rec_->name});
            }
        } catch (...) {
            ::unlink(temp_.c_str());  // no memory to keep it: dropped, never left behind
        }
        temp_.clear();
    }
    rec_ = nullptr;
}

void commit_staged_outputs(const RenameFile& rename_file) {
    std::vector<Finished>& list = finished_outputs();
    while (!list.empty()) {
        const Finished& f = list.front();
        // An entry is erased only after its rename succeeds, so a failure leaves it and every
        // later entry for discard_staged_outputs.
        const int status = rename_file ? rename_file(f.temp.c_str(), f.name.c_str())
                                       : std::rename(f.temp.c_str(), f.name.c_str());
        if (status != 0) {
            // The name is copied before discarding because discard_staged_outputs clears the list
            // that f refers into, and errno is saved because unlink may change it before
            // fatal_file reports it.
            const FileRecord rec(f.name);
            const int err = errno;
            discard_staged_outputs();
            errno = err;
            fatal_file("Error closing File", rec);
        }
        list.erase(list.begin());
    }
}

void discard_staged_outputs() noexcept {
    std::vector<Finished>& list = finished_outputs();
    for (const Finished& f : list) ::unlink(f.temp.c_str());
    list.clear();
}

}  // namespace korvex
