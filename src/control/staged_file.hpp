#pragma once
// Output files written whole or not at all. A file the run writes (the report
// named by STDOUT, block file, fragment file, extracted sequences, binary
// database, fitting diagnostics) is written under a temporary name in its own
// directory, NAME.korvex-part-XXXXXX, and renamed into place only when the
// whole run has ended well: commit() closes the file and hands it to the
// run's list of finished outputs, and commit_staged_outputs() renames them
// all, one after the other, once the report has been written and closed. A
// run that fails first removes every temporary file (StagedFile's destructor,
// StagedOutputs' destructor), so an earlier file of each name is left
// untouched. A symbolic link of that name is replaced by the new file, never
// written through. Names that are not plain files (a device such as
// /dev/null, a pipe, anything under /dev or /proc) and directories where no
// temporary file can be made are opened and written directly, as before.
#include <functional>
#include <string>

#include "control/vyutil.hpp"

namespace korvex {

class StagedFile {
public:
    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    // Without commit(): the temporary file is closed and removed.
    ~StagedFile();

    // Opens rec for writing; its name stays the final name (for messages),
    // its stream is the temporary file's. A failure with action 1 is the
    // failed open of VYfileopen ("Error opening File", the name, exit -1).
    FileRecord& open(FileRecord& rec, int action);
    // Closes rec if still open (a failure: "Error closing File", the name,
    // exit -1) and hands the finished file to the run's list of outputs,
    // which commit_staged_outputs() renames into place.
    void commit();
    // The same for an output whose failure is only a warning (diagnostics
    // files): false, and the file dropped, when the close fails. Never throws.
    bool commit_quietly() noexcept;
    // Whether the file is written under a temporary name.
    bool staged() const { return !temp_.empty(); }

private:
    void hand_over() noexcept;

    FileRecord* rec_ = nullptr;
    std::string temp_;  // empty: written directly, nothing to rename
};

// Renames every finished output into place, in the order they were
// committed; a later output of a name already waiting replaces it. A failed
// rename ends the run ("Error closing File", the name, exit -1); the outputs
// not yet renamed are then removed. `rename_file` is the rename (std::rename;
// tests inject failures).
using RenameFile = std::function<int(const char* from, const char* to)>;
void commit_staged_outputs(const RenameFile& rename_file = {});

// Removes the temporary files of every finished output not yet renamed.
void discard_staged_outputs() noexcept;

// Held for a whole run: whatever is still waiting when it ends (a failed run)
// is removed.
class StagedOutputs {
public:
    StagedOutputs() = default;
    StagedOutputs(const StagedOutputs&) = delete;
    StagedOutputs& operator=(const StagedOutputs&) = delete;
    ~StagedOutputs() { discard_staged_outputs(); }
};

// Whether `name` would be written through a temporary file: a plain file the
// run may write, a link to one, or a new name outside /dev, /proc and /sys.
bool stages_as_plain_file(const std::string& name);
// Whether such a file could be written, checked without making or changing
// anything: an existing one, or a new name in a directory the run may write
// (errno says why not).
bool staged_file_can_be_made(const std::string& name);

}  // namespace korvex
