/*
 * Checks how run parameters are read. GetPars reads a parameter file using an alias file, and
 * GetCmd then applies keyword and value pairs from the command line on top. The fixture writes a
 * small alias table into a TempDir, writes each parameter text to par.dat, and turns an
 * ExitRequest into its exit status. Cases cover separators, comments, dashes, long lines, words
 * shared by two keywords, refusals and their messages, the order of PRECISION and its warning, CR
 * LF line ends, and the help text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../data/support.hpp"
#include "control/aliases.hpp"
#include "control/fatal.hpp"
#include "control/gapdefs.hpp"
#include "control/params.hpp"

using namespace korvex;
using korvex::test::Capture;
using korvex::test::read_file;
using korvex::test::TempDir;

namespace {

// Each line gives a keyword, the words that name it, and a comment. The word pa names both
// PRECISION and APPLY_INDEX, so a test can show which keyword each reader tries first.
const char* kAliases =
    "MODE mode # run mode\n"
    "PRECISION precision pa # shares a word with APPLY_INDEX\n"
    "APPLY_INDEX pa # shares a word with PRECISION\n"
    "MIN_SCORE min_score # minimum score\n"
    "PROBCUT probcut # cut-off\n"
    "PROBCUT2 probcut2 # profile cut-off\n"
    "STDERR stderr # message stream\n"
    "LD_PEN ld_pen # gap\n"
    "LI_PEN li_pen # gap opening\n"
    "FS_PEN fs_pen # frameshift\n"
    "FSE_PEN fse_pen # frameshift extension\n"
    "MM_LD_PEN mm_ld_pen # mixed-mode gap\n"
    "USE_GAPDEFS ugd # gap defaults\n"
    "MATRIX_DIR matrix_dir # matrices\n";

class Params : public ::testing::Test {
protected:
    TempDir dir;
    // Initialised after dir, which is declared first, so the scratch directory exists when the
    // alias file is written.
    std::string aliases = dir.file("alias.dat", kAliases);

    // Each call rewrites par.dat, so nothing from an earlier text remains.
    RunParams pars(const std::string& text) { return GetPars(dir.file("par.dat", text), aliases); }

    // Runs GetCmd on the words; returns the exit status, or 0 when it returned.
    int cmd(RunParams& p, std::vector<const char*> words) {
        // GetCmd expects the program name first, as in argv; words is a copy, so the caller's list
        // is unchanged.
        words.insert(words.begin(), "korvex");
        try {
            GetCmd(p, static_cast<int>(words.size()), words.data());
        } catch (const ExitRequest& e) {
            return e.status;
        }
        return 0;
    }
    // Sends the record's STDERR to a file of the scratch directory.
    FILE* record_err(RunParams& p) {
        // Opened with w+ so Capture::text_of can read back what was written; each call truncates
        // the file.
        p.STDERR = std::fopen(dir.name("err.txt").c_str(), "w+");
        return p.STDERR;
    }
};

}  // namespace

TEST_F(Params, ParameterFileLines) {
    struct Case {
        const char* name;
        const char* text;
        int mode;
    };
    // A comma separates keyword and value, extra words are ignored, and a line of blanks then '#'
    // is a comment. One leading dash is dropped, the last setting wins, and a last line without a
    // newline is still read.
    const Case cases[] = {
        {"comma separates", "MODE,202\n", 202},
        {"third word ignored", "MODE 202 and more\n", 202},
        {"comment with leading blanks", "   # MODE 5\nMODE 7\n", 7},
        {"one dash dropped", "-MODE 5\n", 5},
        {"lower case alias", "mode\t12\n", 12},
        {"last wins", "MODE 1\nMODE 2\n", 2},
        {"blank lines skipped", "\n \t\nMODE 3", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunParams p = pars(c.text);
        EXPECT_EQ(p.SUCCESS, 1);
        EXPECT_EQ(p.MODE, c.mode);
    }
}

TEST_F(Params, LongLinesAreReadWhole) {
    // The 150000-digit value saturates MODE at INT_MAX, and LD_PEN on the next line is still read,
    // so the long line was taken as one line.
    RunParams p = pars("MODE " + std::string(150000, '1') + "\nLD_PEN 9\n");
    EXPECT_EQ(p.SUCCESS, 1);
    EXPECT_EQ(p.MODE, 2147483647);
    EXPECT_EQ(p.LD_PEN, 900);
}

TEST_F(Params, WordUnderTwoKeywordsFollowsEachReadersOrder) {
    RunParams p = pars("pa 1\n");
    EXPECT_EQ(p.APPLY_INDEX, 1);  // the file tests APPLY_INDEX first
    EXPECT_EQ(p.PRECISION, 100);
    EXPECT_EQ(cmd(p, {"pa", "10"}), 0);
    EXPECT_EQ(p.PRECISION, 10);  // the command line tests PRECISION first
    EXPECT_EQ(p.APPLY_INDEX, 1);
}

TEST_F(Params, UnrecognisedParameterLineStopsReading) {
    struct Case {
        const char* name;
        const char* line;
        const char* echoed;
    };
    // The line is echoed up to its first word plus a blank, with leading separators kept. Reading
    // stops there, so the MODE 9 after it is not applied and MODE stays 0.
    const Case cases[] = {
        {"two dashes", "--MODE 5\n", "--MODE \n"},
        {"leading separators kept", " ,\tNITER 5\n", " ,\tNITER \n"},  // not in the alias file
        {"no value either", "bogus\n", "bogus \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err_path = dir.name("err.txt");
        // STDERR comes first in the file, so the message goes to err.txt.
        RunParams p = pars("STDERR " + err_path + "\n" + c.line + "MODE 9\n");
        // Flushed so the file holds the message before it is read back.
        std::fflush(p.STDERR);
        EXPECT_EQ(p.SUCCESS, -1);
        EXPECT_EQ(p.MODE, 0);
        EXPECT_EQ(read_file(dir.name("err.txt")), std::string("Unrecognised Parameter Command\n") +
                                                      c.echoed + "File: " + dir.name("par.dat") +
                                                      "\n");
    }
}

TEST_F(Params, KeywordWithoutValueIsRefused) {
    std::string err_path = dir.name("err.txt");
    RunParams p = pars("STDERR " + err_path + "\nMODE 2\nLD_PEN   \n");
    std::fflush(p.STDERR);
    EXPECT_EQ(p.SUCCESS, -1);
    EXPECT_EQ(read_file(dir.name("err.txt")),
              "Keyword LD_PEN has no value in line 3\nFile: " + dir.name("par.dat") + "\n");
}

TEST_F(Params, MissingParameterFileLeavesAliasesUnread) {
    Capture err;
    RunParams p = GetPars(dir.name("none.dat"), aliases);
    EXPECT_EQ(p.SUCCESS, -1);
    // The parameter file fails to open, and the alias table stays unset.
    EXPECT_FALSE(p.ALIASES);
    EXPECT_EQ(err.err_text(), "Error opening Parameter file: No such file or directory\nFile: " +
                                  dir.name("none.dat") + "\n");
}

TEST_F(Params, BadAliasFileIsReportedTwice) {
    Capture err;
    RunParams p = GetPars(dir.file("par.dat", "MODE 1\n"), dir.name("none.dat"));
    EXPECT_EQ(p.SUCCESS, -1);
    // The alias reader reports its open failure, then GetPars adds its own line.
    EXPECT_EQ(err.err_text(),
              "Error opening ALIAS file: No such file or directory\n"
              "Error processing alias file: No such file or directory\n");
}

TEST_F(Params, CommandLinePairs) {
    RunParams p = pars("");
    // Pairs alternate keyword and value, so -5 is taken as a value because it sits in a value
    // slot.
    EXPECT_EQ(cmd(p, {"-mode", "202", "MIN_SCORE", "-5", "ld_pen", "9"}), 0);
    EXPECT_EQ(p.SUCCESS, 1);
    EXPECT_EQ(p.MODE, 202);
    EXPECT_EQ(p.MIN_SCORE, -500);  // a value starting with '-' is a value
    EXPECT_EQ(p.LD_PEN, 900);
}

TEST_F(Params, CommandLinePrecisionScalesOnlyWhatFollows) {
    // The file's PRECISION 10 turns LD_PEN 9 into 90.
    RunParams p = pars("PRECISION 10\nLD_PEN 9\n");
    EXPECT_EQ(p.LD_PEN, 90);
    EXPECT_EQ(cmd(p, {"MIN_SCORE", "2", "PRECISION", "1000", "LD_PEN", "2"}), 0);
    // MIN_SCORE 2 is applied under the file's 10, giving 20; LD_PEN 2 follows PRECISION 1000,
    // giving 2000.
    EXPECT_EQ(p.MIN_SCORE, 20);
    EXPECT_EQ(p.LD_PEN, 2000);
}

// A command-line PRECISION keeps its old meaning (only what follows it is
// scaled), but says so unless every gap penalty was given after it and no
// gap default replaces them.
TEST_F(Params, CommandLinePrecisionWarnsWhenPenaltiesKeepTheirScale) {
    struct Case {
        const char* name;
        const char* file;
        std::vector<const char*> words;
        const char* err;
    };
    const char* warn_1000_100 =
        "Warning: PRECISION 1000 on the command line leaves the gap penalties scaled with "
        "PRECISION 100; "
        "set it in the defaults file, or give the penalties after it with USE_GAPDEFS 0\n";
    // The warning appears unless the final PRECISION equals the file's (100 when the file sets
    // none), or USE_GAPDEFS 0 and all five penalties come after it. So 1000 then 10 ends at the
    // file's 10 and stays silent.
    const Case cases[] = {
        {"precision alone", "", {"PRECISION", "1000"}, warn_1000_100},
        {"penalties before it",
         "",
         {"ugd", "0", "ld_pen", "8", "li_pen", "8", "fs_pen", "8", "fse_pen", "8", "mm_ld_pen", "6",
          "PRECISION", "1000"},
         warn_1000_100},
        {"one penalty missing",
         "",
         {"ugd", "0", "PRECISION", "1000", "ld_pen", "8", "li_pen", "8", "fs_pen", "8", "fse_pen",
          "8"},
         warn_1000_100},
        {"gap defaults still apply",
         "",
         {"PRECISION", "1000", "ld_pen", "8", "li_pen", "8", "fs_pen", "8", "fse_pen", "8",
          "mm_ld_pen", "6"},
         warn_1000_100},
        {"every penalty after it",
         "",
         {"ugd", "0", "PRECISION", "1000", "ld_pen", "8", "li_pen", "8", "fs_pen", "8", "fse_pen",
          "8", "mm_ld_pen", "6"},
         ""},
        {"same as the defaults file", "PRECISION 1000\n", {"PRECISION", "1000"}, ""},
        {"back to the file's", "PRECISION 10\n", {"PRECISION", "1000", "PRECISION", "10"}, ""},
        {"differs from the file's",
         "PRECISION 10\n",
         {"PRECISION", "100"},
         "Warning: PRECISION 100 on the command line leaves the gap penalties scaled with "
         "PRECISION 10; "
         "set it in the defaults file, or give the penalties after it with USE_GAPDEFS 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunParams p = pars(c.file);
        FILE* err = record_err(p);
        EXPECT_EQ(cmd(p, c.words), 0);
        EXPECT_EQ(p.SUCCESS, 1);
        EXPECT_EQ(Capture::text_of(err), c.err);
        std::fclose(err);
    }
}

// CR LF line ends, as written on Windows, are line ends in every set-up file:
// an empty line still ends the alias and gap-defaults files, and no value
// keeps the CR.
TEST_F(Params, WindowsLineEndsInSetupFiles) {
    const std::string crlf_aliases =
        "MODE mode # run mode\r\nMATRIX_DIR matrix_dir # matrices\r\n\r\nLD_PEN ld_pen # "
        "unread\r\n";
    RunParams p = GetPars(dir.file("par.dat", "# comment\r\n\r\nMATRIX_DIR /m\r\nmode 9\r\n"),
                          dir.file("alias.dat", crlf_aliases));
    EXPECT_EQ(p.SUCCESS, 1);
    EXPECT_EQ(p.MATRIX_DIR, "/m");
    EXPECT_EQ(p.MODE, 9);
    ASSERT_TRUE(p.ALIASES);
    // The empty CR LF line ends the alias file, so the LD_PEN entry after it is not read.
    EXPECT_EQ(p.ALIASES->entries.size(), 2u);

    auto gaps = GetGaps(
        dir.file("gaps.dat",
                 "# mode:matrix:LD:LI:FS:FSE\r\n0:BLOSUM62:9:13:8:8\r\n\r\n0:after:1:1:1:1\r\n"),
        p);
    ASSERT_TRUE(gaps);
    EXPECT_EQ(p.SUCCESS, 1);
    ASSERT_EQ(gaps->entries.size(), 1u);
    EXPECT_EQ(gaps->entries[0].matrix_file, "BLOSUM62");
    // 8 at the default PRECISION 100 gives 800, and the entry after the empty line is not read.
    EXPECT_EQ(gaps->entries[0].fse_pen, 800);
}

TEST_F(Params, UnknownWordStopsAfterEarlierPairs) {
    RunParams p = pars("");
    FILE* err = record_err(p);
    // GetCmd returns rather than exiting. SUCCESS becomes -1, MODE keeps the 5 given before, and
    // the later MODE 7 is not applied. Argument:3 counts the program name as 0.
    EXPECT_EQ(cmd(p, {"MODE", "5", "bogus", "1", "MODE", "7"}), 0);
    EXPECT_EQ(p.SUCCESS, -1);
    EXPECT_EQ(p.MODE, 5);
    EXPECT_EQ(Capture::text_of(err), "Unrecognised Parameter Command\nArgument:3 Type: bogus \n");
    std::fclose(err);
}

TEST_F(Params, OddArgumentCount) {
    RunParams p = pars("");
    FILE* err = record_err(p);
    // Three words after the program name cannot pair up, so GetCmd exits with -1.
    EXPECT_EQ(cmd(p, {"MODE", "5", "TIME"}), -1);
    EXPECT_EQ(Capture::text_of(err),
              "You have supplied 3 commands and arguments\n"
              "I am expecting equal numbers of commands and arguments\n"
              "Every command should have a value: e.g. TIME 1 not TIME\n"
              "Type korvex for brief help\n");
    std::fclose(err);
}

TEST_F(Params, Probcut2ComparedWithProbcutInForce) {
    struct Case {
        const char* name;
        std::vector<const char*> words;
        int status;
        const char* err;
    };
    // The check runs when PROBCUT2 is applied, against the PROBCUT in force. The default 0.001
    // refuses 0.01 even when PROBCUT 0.1 comes later, and equal values pass.
    const Case cases[] = {
        {"above default",
         {"-probcut2", "0.01"},
         -1,
         "Error:  PROBCUT (0.001) must be >= PROBCUT2 (0.01)\n"},
        {"probcut first", {"-probcut", "0.1", "-probcut2", "0.01"}, 0, ""},
        {"probcut later",
         {"-probcut2", "0.01", "-probcut", "0.1"},
         -1,
         "Error:  PROBCUT (0.001) must be >= PROBCUT2 (0.01)\n"},
        {"equal", {"-probcut2", "0.001"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunParams p = pars("");
        Capture err;
        EXPECT_EQ(cmd(p, c.words), c.status);
        EXPECT_EQ(err.err_text(), c.err);
    }
}

TEST_F(Params, NoArgumentsPrintsHelp) {
    RunParams p = pars("");
    p.VERSION = "9.9 (today)\n";
    FILE* err = record_err(p);
    // With nothing after the program name, the help is printed and the exit status is -1.
    EXPECT_EQ(cmd(p, {}), -1);
    const std::string text = Capture::text_of(err);
    const std::string rule = std::string(69, '-') + "\n";
    const std::string version = "KORVEX Version: 9.9 (today)\n";
    // The help opens with a rule of 69 dashes, the version line and another rule. It ends with the
    // gap-penalty hint, a blank line and the same banner again.
    EXPECT_EQ(text.substr(0, rule.size() * 2 + version.size()), rule + version + rule);
    const std::string tail = "Add:  -ugd 0 -ld_pen 9 -li_pen 13\n\n" + rule + version + rule;
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    std::fclose(err);
}
