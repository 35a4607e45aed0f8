/*
 * Checks the gap-defaults table. GetGaps reads colon-separated lines of mode, matrix file and four
 * penalties, scales each penalty by the PRECISION in force, and stores the count in NGAPDEFS. Both
 * set-up readers report a failure as one error line plus SUCCESS -1. setgapdefs copies the first
 * entry matching the run's mode and exact matrix name into the penalties. Files are written into a
 * TempDir, and Capture collects the error stream.
 */
#include <gtest/gtest.h>

#include <string>

#include "../data/support.hpp"
#include "control/aliases.hpp"
#include "control/gapdefs.hpp"

using namespace korvex;
using korvex::test::Capture;
using korvex::test::read_file;
using korvex::test::TempDir;

TEST(GetGaps, ReadsEntriesScaledByPrecision) {
    TempDir dir;
    RunParams p;
    auto t = GetGaps(dir.file("g.dat",
                              "# header\n"
                              "0:md.mat:9:12.5:8:8\n"
                              "2::blosum62::1:2:3:4\n"    // runs of ':' are one split
                              " #12:x:1:1:1:1\n"          // '#' past column 1: an entry
                              "12:pam 250:0.03:-1:0:0\n"  // blanks kept in the name
                              "\n"
                              "0:after:1:1:1:1\n"),
                     p);
    ASSERT_TRUE(t);
    // With the default PRECISION of 100 each penalty is multiplied and truncated: 9 gives 900,
    // 12.5 gives 1250, and 0.03 gives 2, not 3.
    EXPECT_EQ(p.SUCCESS, 1);
    // The header with '#' in column 1 is skipped, and the empty line ends the file, so the entry
    // after it is neither stored nor counted.
    EXPECT_EQ(p.NGAPDEFS, 4);
    ASSERT_EQ(t->entries.size(), 4u);
    const GapDefault& a = t->entries[0];
    EXPECT_EQ(a.mode, 0);
    EXPECT_EQ(a.matrix_file, "md.mat");
    EXPECT_EQ(a.ld_pen, 900);
    EXPECT_EQ(a.li_pen, 1250);
    EXPECT_EQ(t->entries[1].matrix_file, "blosum62");
    EXPECT_EQ(t->entries[1].fse_pen, 400);
    // The mode field ' #12' reads as 0.
    EXPECT_EQ(t->entries[2].mode, 0);
    EXPECT_EQ(t->entries[2].matrix_file, "x");
    EXPECT_EQ(t->entries[3].matrix_file, "pam 250");
    EXPECT_EQ(t->entries[3].ld_pen, 2);
    // -1 at scale 100 gives -100.
    EXPECT_EQ(t->entries[3].li_pen, -100);
}

TEST(GetGaps, UsesThePrecisionInForce) {
    TempDir dir;
    RunParams p;
    p.PRECISION = 10;
    auto t = GetGaps(dir.file("g.dat", "0:md.mat:9:12.5:8:8\n"), p);
    ASSERT_TRUE(t);
    // PRECISION 10 turns 9 into 90 and 12.5 into 125.
    EXPECT_EQ(t->entries[0].ld_pen, 90);
    EXPECT_EQ(t->entries[0].li_pen, 125);
}

TEST(GetGaps, TableGrowsPastItsFirstSize) {
    TempDir dir;
    std::string text;
    // 6000 one-line entries, with mode i on line i.
    for (int i = 0; i < 6000; ++i) text += std::to_string(i) + ":m:1:1:1:1\n";
    RunParams p;
    auto t = GetGaps(dir.file("g.dat", text), p);
    ASSERT_TRUE(t);
    EXPECT_EQ(p.NGAPDEFS, 6000);
    EXPECT_EQ(t->entries.back().mode, 5999);
}

// The alias and gap-defaults readers hand failures back: an error line and
// SUCCESS -1.
TEST(SetupReaders, FailuresReportAndSetStatus) {
    using Reader = bool (*)(const std::string&, RunParams&);
    // Captureless lambdas convert to the Reader function pointer; '!!' turns the returned table
    // pointer into success or failure.
    const Reader aliases = [](const std::string& f, RunParams& p) { return !!read_aliases(f, p); };
    const Reader gaps = [](const std::string& f, RunParams& p) { return !!GetGaps(f, p); };
    struct Case {
        const char* name;
        Reader read;
        const char* text;  // nullptr: no file
        std::string err;
        bool directory = false;  // a directory of that name instead of a file
    };
    TempDir dir;
    // Each message ends in the system error text. A missing file or a directory gives the open
    // failure, while format errors that follow no failed call read Success. Line numbers count
    // from 1, and the short gap line is reported as 3 of its 6 fields.
    const Case cases[] = {
        {"alias missing", aliases, nullptr,
         "Error opening ALIAS file: No such file or directory\n"},
        {"alias comment only", aliases, "MODE mode # m\n# remark\n",
         "Should have text or newline after # symbol in alias file: Success\n"},
        {"alias no keyword", aliases, "MODE mode # m\n   # remark\n",
         "No keyword before '#' in line 2 of alias file " + dir.name("alias no keyword") + "\n"},
        {"gaps missing", gaps, nullptr, "Error opening gapdefs file: No such file or directory\n"},
        {"gaps colons only", gaps, "0:m:1:1:1:1\n:::\n", "Error decoding gap penalties: Success\n"},
        {"gaps short line", gaps, "0:m:1:1:1:1\n0:md.mat:9\n",
         "Gap defaults line 2 has 3 of the 6 fields: " + dir.name("gaps short line") + "\n"},
        {"gaps directory", gaps, nullptr, "Error opening gapdefs file: Is a directory\n", true},
        {"alias directory", aliases, nullptr, "Error opening ALIAS file: Is a directory\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases with no text use a path that is never written, so the open fails; the directory
        // cases then create a directory at that path.
        std::string path = c.text ? dir.file(c.name, c.text) : dir.name(c.name);
        if (c.directory) std::filesystem::create_directory(path);
        Capture err;
        RunParams p;
        EXPECT_FALSE(c.read(path, p));
        // Every failure, whichever reader it comes from, leaves SUCCESS at -1.
        EXPECT_EQ(p.SUCCESS, -1);
        EXPECT_EQ(err.err_text(), c.err);
    }
}

TEST(SetGapDefs, FirstEntryForModeKeyAndExactName) {
    auto table = std::make_shared<GapDefsTable>();
    // Each entry is mode, matrix file name, then LD, LI, FS and FSE penalties, already scaled.
    table->entries = {
        {0, "md.mat", 1100, 1200, 1300, 1400},
        {0, "md.mat", 9900, 9900, 9900, 9900},  // never used: the first one wins
        {2, "md.mat", 2100, 2200, 2300, 2400},
        {12, "md.mat", 3100, 3200, 3300, 3400},
        {0, "PAM100", 4100, 4200, 4300, 4400},
    };
    struct Case {
        const char* name;
        int mode;
        const char* matrix;
        int use;
        int ld;  // LD_PEN afterwards (800: unchanged)
        int li;
    };
    // Modes 200 and 210 use the mode 0 entry, and 202 and 212 use mode 2, while 12 and 20 look up
    // themselves and 20 has no entry. Only USE_GAPDEFS 1 applies an entry, and the matrix name
    // must match exactly, with no path or case folding. 800 is the unchanged default at PRECISION
    // 100.
    const Case cases[] = {
        {"mode 200", 200, "md.mat", 1, 1100, 1200},
        {"mode 210 as 0", 210, "md.mat", 1, 1100, 1200},
        {"mode 202 as 2", 202, "md.mat", 1, 2100, 2200},
        {"mode 212 as 2", 212, "md.mat", 1, 2100, 2200},
        {"mode 12 itself", 12, "md.mat", 1, 3100, 3200},
        {"other matrix", 200, "PAM100", 1, 4100, 4200},
        {"use_gapdefs 0", 200, "md.mat", 0, 800, 800},
        {"use_gapdefs 2", 200, "md.mat", 2, 800, 800},
        {"name with directory", 200, "./md.mat", 1, 800, 800},
        {"case counts", 200, "MD.MAT", 1, 800, 800},
        {"no entry for mode", 20, "md.mat", 1, 800, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunParams p;
        p.GAPDEFS = table;
        // NGAPDEFS is set alongside GAPDEFS to the entry count.
        p.NGAPDEFS = static_cast<int>(table->entries.size());
        p.MODE = c.mode;
        p.USE_GAPDEFS = c.use;
        VYfilerename(p.MATRIX_FILE, c.matrix);
        setgapdefs(p);
        EXPECT_EQ(p.LD_PEN, c.ld);
        EXPECT_EQ(p.LI_PEN, c.li);
        // FSE_PEN is checked only in the unchanged cases, where it must also keep its default.
        if (c.ld == 800) {
            EXPECT_EQ(p.FSE_PEN, 800);
        }
    }
}
