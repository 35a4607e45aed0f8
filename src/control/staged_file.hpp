#pragma once
// Output files written whole or not at all. A file the run writes over many
// steps (block file, fragment file, extracted sequences, binary database) is
// written under a temporary name in its own directory and renamed into place
// by commit() once it is complete; a run that fails first removes the
// temporary file, so an earlier file of that name is left untouched. A
// symbolic link of that name is replaced by the new file, never written
// through. Names that are not plain files (a device such as /dev/null, a
// pipe, anything under /dev or /proc) and directories where no temporary
// file can be made are opened and written directly, as before.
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
    // exit -1) and renames the temporary file to rec's name (a failure is
    // reported the same way).
    void commit();

private:
    FileRecord* rec_ = nullptr;
    std::string temp_;  // empty: written directly, nothing to rename
};

}  // namespace korvex
