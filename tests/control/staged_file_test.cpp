// Output files written whole or not at all: what a failed run leaves behind,
// links of the file's name, devices, and unwritable places.
#include "control/staged_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../data/support.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;

size_t entries(const fs::path& dir) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Writes `text` through a staged file of `name`, committed or not (a run that
// fails before the end unwinds without commit).
void write_staged(const std::string& name, const std::string& text, bool commit) {
    FileRecord rec(name);
    StagedFile out;
    out.open(rec, 1);
    ASSERT_NE(rec.get(), nullptr);
    std::fputs(text.c_str(), rec.get());
    if (commit) {
        out.commit();
        commit_staged_outputs();
    }
}

TEST(StagedFile, FailedRunLeavesTheEarlierFileAndNoTemporaryFile) {
    test::TempDir d;
    const std::string name = d.file("block_file_out.blc", "earlier\n");
    write_staged(name, "half a file", false);
    EXPECT_EQ(test::read_file(name), "earlier\n");
    EXPECT_EQ(entries(d.path), 1u);

    write_staged(name, "new\n", true);
    EXPECT_EQ(test::read_file(name), "new\n");
    EXPECT_EQ(entries(d.path), 1u);

    const std::string fresh = d.name("fresh.seq");
    write_staged(fresh, "x", false);
    EXPECT_FALSE(fs::exists(fresh));
}

TEST(StagedFile, ALinkOfTheNameIsReplacedNotWrittenThrough) {
    test::TempDir d;
    const std::string target = d.file("precious.txt", "keep me\n");
    const std::string name = d.name("frag_file_out.seq");
    fs::create_symlink(target, name);
    write_staged(name, "fragments\n", true);
    EXPECT_EQ(test::read_file(target), "keep me\n");
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(test::read_file(name), "fragments\n");
}

TEST(StagedFile, ReplacedFileKeepsItsPermissions) {
    test::TempDir d;
    const std::string name = d.file("out.blc", "earlier\n");
    fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write_staged(name, "new\n", true);
    EXPECT_EQ(fs::status(name).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A device is written directly: /dev/null stays the device (as root, a
// rename over it would replace it).
TEST(StagedFile, DevicesAreWrittenDirectly) {
    write_staged("/dev/null", "discarded\n", true);
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(StagedFile, MissingDirectoryIsTheFailedOpen) {
    test::TempDir d;
    FileRecord rec(d.name("missing/out.blc"));
    StagedFile out;
    test::Capture cap;
    EXPECT_EQ(test::exit_status_of([&] { out.open(rec, 1); }), -1);
    EXPECT_EQ(cap.err_text(), "Error opening File: No such file or directory\n" + rec.name + "\n");
    StagedFile quiet;
    quiet.open(rec, 0);
    EXPECT_EQ(rec.get(), nullptr);
}

// The temporary file sits beside the final name, named as the program's own.
TEST(StagedFile, TemporaryFileIsNamedAsTheProgramsOwn) {
    test::TempDir d;
    FileRecord rec(d.name("out.blc"));
    StagedFile out;
    out.open(rec, 1);
    ASSERT_TRUE(out.staged());
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(d.path))
        names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("out.blc.korvex-part-", 0), 0u) << names[0];
}

// Committed files wait for the end of the run: none is in place before
// commit_staged_outputs, and a run that fails then (discard) leaves every
// earlier file and no temporary file.
TEST(StagedFile, CommittedFilesWaitForTheEndOfTheRun) {
    test::TempDir d;
    const std::string a = d.file("a.blc", "earlier a\n");
    const std::string b = d.file("b.seq", "earlier b\n");
    for (const bool ends_well : {false, true}) {
        SCOPED_TRACE(ends_well);
        FileRecord ra(a), rb(b);
        StagedFile sa, sb;
        sa.open(ra, 1);
        sb.open(rb, 1);
        std::fputs("new a\n", ra.get());
        std::fputs("new b\n", rb.get());
        sa.commit();
        sb.commit();
        EXPECT_EQ(test::read_file(a), "earlier a\n");
        EXPECT_EQ(entries(d.path), 4u);
        if (ends_well)
            commit_staged_outputs();
        else
            discard_staged_outputs();
        EXPECT_EQ(test::read_file(a), ends_well ? "new a\n" : "earlier a\n");
        EXPECT_EQ(test::read_file(b), ends_well ? "new b\n" : "earlier b\n");
        EXPECT_EQ(entries(d.path), 2u);
    }
}

// A rename that fails part way ends the run: the outputs renamed before it
// stay, the rest keep their earlier files, and no temporary file is left.
TEST(StagedFile, FailedRenameEndsTheRunAndDropsTheRest) {
    test::TempDir d;
    const std::string a = d.file("a.bsq", "earlier a\n");
    const std::string b = d.file("a.bix", "earlier b\n");
    FileRecord ra(a), rb(b);
    StagedFile sa, sb;
    sa.open(ra, 1);
    sb.open(rb, 1);
    std::fputs("new a\n", ra.get());
    std::fputs("new b\n", rb.get());
    sa.commit();
    sb.commit();
    int calls = 0;
    const RenameFile second_fails = [&](const char* from, const char* to) {
        if (++calls == 2) {
            errno = EXDEV;
            return -1;
        }
        return std::rename(from, to);
    };
    test::Capture cap;
    EXPECT_EQ(test::exit_status_of([&] { commit_staged_outputs(second_fails); }), -1);
    EXPECT_EQ(cap.err_text(), "Error closing File: Invalid cross-device link\n" + b + "\n");
    EXPECT_EQ(test::read_file(a), "new a\n");
    EXPECT_EQ(test::read_file(b), "earlier b\n");
    EXPECT_EQ(entries(d.path), 2u);
}

}  // namespace
}  // namespace korvex
