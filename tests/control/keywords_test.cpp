/*
 * Checks how keyword values reach a RunParams. Both keyword orders must hold the same 111
 * keywords, and apply_keyword converts text by the field's type with PRECISION scaling,
 * truncation, saturation and warnings. PRECISION itself is range-checked and ends with an exit
 * status, BDB_ROOT builds the binary database file names, and the stream keywords open files at
 * once. The helpers look a keyword up by name, apply one value, and print any stored field as
 * text, so every case compares strings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../data/support.hpp"
#include "control/fatal.hpp"
#include "control/keywords.hpp"

using namespace korvex;
using korvex::test::Capture;
using korvex::test::read_file;
using korvex::test::TempDir;

namespace {

// The stored value of a keyword as text, whatever its type.
std::string stored(const RunParams& p, const Keyword& k) {
    // One overload per member-pointer type of the keyword's field variant; std::visit calls the
    // one matching the stored alternative.
    struct Show {
        const RunParams& p;
        std::string operator()(int RunParams::*f) const { return std::to_string(p.*f); }
        std::string operator()(float RunParams::*f) const {
            char b[64];
            // Nine significant digits for float and seventeen for double show the stored value
            // exactly, so 0.1 as a float prints as 0.100000001.
            std::snprintf(b, sizeof b, "%.9g", static_cast<double>(p.*f));
            return b;
        }
        std::string operator()(double RunParams::*f) const {
            char b[64];
            std::snprintf(b, sizeof b, "%.17g", p.*f);
            return b;
        }
        std::string operator()(char RunParams::*f) const { return std::string(1, p.*f); }
        std::string operator()(std::string RunParams::*f) const { return p.*f; }
        std::string operator()(FileRecord RunParams::*f) const { return (p.*f).name; }
        // Stream fields print as a fixed text, since their contents are not compared here.
        std::string operator()(FILE* RunParams::*) const { return "<stream>"; }
    };
    return std::visit(Show{p}, k.field);
}

void apply(RunParams& p, const char* name, const std::string& value,
           Source src = Source::ParameterFile) {
    const Keyword* k = find_keyword(name);
    // An ASSERT inside this void helper ends only the helper on an unknown name; the calling test
    // carries on.
    ASSERT_NE(k, nullptr) << name;
    apply_keyword(p, *k, value, src);
}

}  // namespace

TEST(Keywords, BothOrdersHoldEveryKeywordOnce) {
    auto file = file_keyword_order();
    auto cmd = command_keyword_order();
    // Both orders have 111 entries and their names form one set of 111, so neither order misses or
    // repeats a keyword.
    ASSERT_EQ(file.size(), 111u);
    ASSERT_EQ(cmd.size(), 111u);
    std::set<std::string> a, b;
    for (const Keyword* k : file) a.insert(k->name);
    for (const Keyword* k : cmd) {
        ASSERT_NE(k, nullptr);
        b.insert(k->name);
    }
    EXPECT_EQ(a.size(), 111u);
    EXPECT_EQ(a, b);
    // Where the two orders differ.
    EXPECT_STREQ(file[39]->name, "PROBCUT");
    EXPECT_STREQ(file[40]->name, "PROBCUT2");
    EXPECT_STREQ(cmd[40]->name, "APROBCUT");
    EXPECT_STREQ(cmd.back()->name, "STDOUT");
}

TEST(Keywords, ConversionRules) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> pairs;  // applied in order
        const char* keyword;                                     // inspected afterwards
        const char* expected;
    };
    // PRECISION scales only values applied after it, and defaults such as LD_PEN 800 or
    // STOP_WEIGHT -3000 stay put when it changes. Real values are multiplied and truncated toward
    // zero: 8.999 becomes 899.9 and so 899, and 1.15 gives 114 because it is held just below.
    // Results past int32 saturate, as 30000000 times 100 does, and nan or unreadable text gives 0.
    // Integer fields stop reading at the point and then scale, so 2.7 gives 200.
    const Case cases[] = {
        {"precision before scales", {{"PRECISION", "10"}, {"LD_PEN", "9"}}, "LD_PEN", "90"},
        {"precision after does not", {{"LD_PEN", "9"}, {"PRECISION", "10"}}, "LD_PEN", "900"},
        {"computed default kept", {{"PRECISION", "10"}}, "LD_PEN", "800"},
        {"mm default kept", {{"PRECISION", "1000"}}, "MM_LD_PEN", "600"},
        {"stop weight default kept", {{"PRECISION", "10"}}, "STOP_WEIGHT", "-3000"},
        {"real truncates 8.999", {{"LD_PEN", "8.999"}}, "LD_PEN", "899"},
        {"real truncates 1.15", {{"LI_PEN", "1.15"}}, "LI_PEN", "114"},
        // 0.03 is held just below 3/100: the product in double would round to
        // 3, the extended-precision product stays below it.
        {"real extended precision", {{"LD_PEN", "0.03"}}, "LD_PEN", "2"},
        {"real 8.5", {{"FS_PEN", "8.5"}}, "FS_PEN", "850"},
        {"real negative toward zero", {{"FSE_PEN", "-1.239"}}, "FSE_PEN", "-123"},
        {"real exponent", {{"LD_PEN", "1.2e1"}}, "LD_PEN", "1200"},
        {"real unreadable", {{"LD_PEN", "abc"}}, "LD_PEN", "0"},
        {"real saturates", {{"LD_PEN", "1e30"}}, "LD_PEN", "2147483647"},
        {"real saturates low", {{"LD_PEN", "-1e30"}}, "LD_PEN", "-2147483648"},
        {"real saturates after scaling", {{"LD_PEN", "30000000"}}, "LD_PEN", "2147483647"},
        {"real nan", {{"LD_PEN", "nan"}}, "LD_PEN", "0"},
        {"int stops at point", {{"MIN_SCORE", "2.7"}}, "MIN_SCORE", "200"},
        {"int scaled negative", {{"MIN_ASCORE", "-5"}}, "MIN_ASCORE", "-500"},
        {"int scaled saturates", {{"MIN_SCORE", "30000000"}}, "MIN_SCORE", "2147483647"},
        {"int scaled by precision in force",
         {{"PRECISION", "10"}, {"STOP_WEIGHT", "3"}},
         "STOP_WEIGHT",
         "30"},
        {"int leading blanks and junk", {{"MODE", "  42abc"}}, "MODE", "42"},
        {"int plus sign", {{"NITER", "+7"}}, "NITER", "7"},
        {"int no digits", {{"MODE", "x1"}}, "MODE", "0"},
        {"int saturates", {{"MAX_NSEQ", "99999999999"}}, "MAX_NSEQ", "2147483647"},
        {"int saturates low", {{"MAX_NSEQ", "-99999999999"}}, "MAX_NSEQ", "-2147483648"},
        {"int keeps int32 min", {{"VERBOSE", "-2147483648"}}, "VERBOSE", "-2147483648"},
        {"end penalties unscaled", {{"PRECISION", "10"}, {"EPL_PEN", "5"}}, "EPL_PEN", "5"},
        {"run_sw_min unscaled", {{"RUN_SW_MIN", "7"}}, "RUN_SW_MIN", "7"},
        {"cut constant truncates", {{"CUT_CONSTANT", "-12.9"}}, "CUT_CONSTANT", "-12"},
        {"float rounded to single", {{"PROBCUT", "0.1"}}, "PROBCUT", "0.100000001"},
        {"double kept", {{"PIDTHRESH", "0.3"}}, "PIDTHRESH", "0.29999999999999999"},
        {"char takes first", {{"GAP_CHARACTER", "xyz"}}, "GAP_CHARACTER", "x"},
        {"text copied", {{"MATRIX_DIR", "/m/x"}}, "MATRIX_DIR", "/m/x"},
        {"file renamed", {{"MATRIX_FILE", "PAM100"}}, "MATRIX_FILE", "PAM100"},
        {"precision accepted 1", {{"PRECISION", "1"}}, "PRECISION", "1"},
        {"precision accepted 1000", {{"PRECISION", "1000"}}, "PRECISION", "1000"},
        {"bdb after dir",
         {{"DB_DIR", "/data"}, {"BDB_ROOT", "prot"}},
         "BDB_INDEX_FILE",
         "/data/prot.bix"},
        {"bdb after dir seq",
         {{"DB_DIR", "/data"}, {"BDB_ROOT", "prot"}},
         "BDB_SEQ_FILE",
         "/data/prot.bsq"},
        {"dir after bdb",
         {{"BDB_ROOT", "prot"}, {"DB_DIR", "/data"}},
         "BDB_INDEX_FILE",
         ".//prot.bix"},
        {"dir after bdb seq",
         {{"BDB_ROOT", "prot"}, {"DB_DIR", "/data"}},
         "BDB_SEQ_FILE",
         ".//prot.bsq"},
        {"bdb again",
         {{"BDB_ROOT", "a"}, {"DB_DIR", "/d"}, {"BDB_ROOT", "b"}},
         "BDB_SEQ_FILE",
         "/d/b.bsq"},
        {"bdb root text", {{"BDB_ROOT", "prot"}}, "BDB_ROOT", "prot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunParams p;
        // Pairs are applied in order, so BDB_ROOT builds its index and sequence names from the
        // DB_DIR in force at that moment. A later DB_DIR leaves them as built, and another
        // BDB_ROOT rebuilds them.
        for (const auto& [k, v] : c.pairs) apply(p, k, v);
        // Keywords of the record proper and the two binary database file records.
        if (std::string(c.keyword) == "BDB_INDEX_FILE")
            EXPECT_EQ(p.BDB_INDEX_FILE.name, c.expected);
        else if (std::string(c.keyword) == "BDB_SEQ_FILE")
            EXPECT_EQ(p.BDB_SEQ_FILE.name, c.expected);
        else
            EXPECT_EQ(stored(p, *find_keyword(c.keyword)), c.expected);
    }
}

TEST(Keywords, BdbRootSwitchesToBinaryDatabase) {
    RunParams p;
    // The record starts with the binary database off.
    EXPECT_EQ(p.USE_BDB, 0);
    apply(p, "BDB_ROOT", "prot");
    EXPECT_EQ(p.USE_BDB, 1);
}

TEST(Keywords, InvalidPrecisionEndsWithStatusOne) {
    struct Case {
        const char* value;
        Source src;
        const char* message;
    };
    // 25, 0 and negative values are refused; the message names getpars for the parameter file and
    // getcmd for the command line.
    const Case cases[] = {
        {"25", Source::ParameterFile, "Invalid Precision multiplier in getpars: Success\n"},
        {"0", Source::CommandLine, "Invalid Precision multiplier in getcmd: Success\n"},
        {"-1", Source::CommandLine, "Invalid Precision multiplier in getcmd: Success\n"},
        {"-10", Source::ParameterFile, "Invalid Precision multiplier in getpars: Success\n"},
        {"-2147483648", Source::CommandLine, "Invalid Precision multiplier in getcmd: Success\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Capture err;
        RunParams p;
        // apply must end by throwing ExitRequest; returning normally counts as a failure.
        try {
            apply(p, "PRECISION", c.value, c.src);
            ADD_FAILURE() << "accepted";
        } catch (const ExitRequest& e) {
            EXPECT_EQ(e.status, 1);
        }
        EXPECT_EQ(err.err_text(), c.message);
    }
}

// A value that is not wholly a number keeps what the reading gives, with one
// warning line naming the keyword, the text and the value used; whole
// numbers (blanks, signs, exponents, saturating integers) pass silently.
TEST(Keywords, NotWhollyNumbersAreReadWithAWarning) {
    struct Case {
        const char* keyword;
        const char* value;
        std::string stored;
        std::string warning;
    };
    // 8,5 reads as 8 and scales to 800, but the warning reports 8, the value before scaling. NITER
    // stops at the e of 1e12, giving 1. Saturating integers pass silently, CUT_CONSTANT 12.9
    // truncates without a warning, and a text field takes anything.
    const Case cases[] = {
        {"LD_PEN", "8,5", "800", "Warning: LD_PEN \"8,5\" is not a number; 8 is used\n"},
        {"MAX_NOUT", "abc", "0", "Warning: MAX_NOUT \"abc\" is not a whole number; 0 is used\n"},
        {"NITER", "1e12", "1", "Warning: NITER \"1e12\" is not a whole number; 1 is used\n"},
        {"MIN_SCORE", "2.7", "200",
         "Warning: MIN_SCORE \"2.7\" is not a whole number; 2 is used\n"},
        {"PROBCUT", "0.01x", "0.00999999978",
         "Warning: PROBCUT \"0.01x\" is not a number; 0.01 is used\n"},
        {"PIDTHRESH", "", "0", "Warning: PIDTHRESH \"\" is not a number; 0 is used\n"},
        {"PRECISION", "10.5", "10",
         "Warning: PRECISION \"10.5\" is not a whole number; 10 is used\n"},
        {"NITER", " -3 ", "-3", ""},
        {"MAX_NOUT", "+99999999999", "2147483647", ""},
        {"LD_PEN", "1e1", "1000", ""},
        {"PROBCUT", "-.5E-3", "-0.000500000024", ""},
        {"CUT_CONSTANT", "12.9", "12", ""},
        {"GAP_CHARACTER", "xyz", "x", ""},
        {"DB_FILE", "8,5", "8,5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " " + c.value);
        RunParams p;
        // Warnings go to the record's STDERR, here a temporary file that text_of reads back.
        FILE* err = std::tmpfile();
        p.STDERR = err;
        apply(p, c.keyword, c.value, Source::CommandLine);
        EXPECT_EQ(stored(p, *find_keyword(c.keyword)), c.stored);
        EXPECT_EQ(Capture::text_of(err), c.warning);
        std::fclose(err);
    }
}

TEST(Keywords, EmptyCharacterValueRefused) {
    Capture err;
    RunParams p;
    try {
        apply(p, "GAP_CHARACTER", "", Source::CommandLine);
        ADD_FAILURE() << "accepted";
    } catch (const ExitRequest& e) {
        // An empty character ends with status -1, unlike the 1 of a bad PRECISION.
        EXPECT_EQ(e.status, -1);
    }
    EXPECT_EQ(err.err_text(), "Empty value for GAP_CHARACTER: a character is needed\n");
    EXPECT_EQ(p.GAP_CHARACTER, ' ');
}

TEST(Keywords, StreamsOpenAtOnce) {
    TempDir dir;
    RunParams p;
    apply(p, "STDERR", dir.name("err.txt"));
    // STDERR opens its file as soon as it is applied.
    ASSERT_NE(p.STDERR, stderr);
    std::fputs("message\n", p.STDERR);
    std::fclose(p.STDERR);
    EXPECT_EQ(read_file(dir.name("err.txt")), "message\n");
    // A device named by STDOUT too; a plain report file is only named here
    // (opened once the run's checks pass), so an earlier one keeps its bytes.
    apply(p, "STDOUT", "/dev/null");
    ASSERT_NE(p.STDOUT, stdout);
    std::fclose(p.STDOUT);
    // stdout is put back so the next check can tell that a plain report file was only named, not
    // opened.
    p.STDOUT = stdout;
    const std::string report = dir.file("out.txt", "earlier report\n");
    apply(p, "STDOUT", report);
    EXPECT_EQ(p.STDOUT, stdout);
    EXPECT_EQ(p.STDOUT_FILE.name, report);
    EXPECT_EQ(read_file(report), "earlier report\n");

    dir.file("in.txt", "x");
    apply(p, "STDIN", dir.name("in.txt"));
    ASSERT_NE(p.STDIN, stdin);
    // STDIN is opened for reading at once, so its first byte can be read.
    EXPECT_EQ(std::fgetc(p.STDIN), 'x');
    std::fclose(p.STDIN);
}

TEST(Keywords, StreamInMissingDirectoryEndsWithStatusOne) {
    TempDir dir;
    Capture err;
    RunParams p;
    const std::string path = dir.name("nosuch/out.txt");
    try {
        apply(p, "STDERR", path);
        ADD_FAILURE() << "opened";
    } catch (const ExitRequest& e) {
        // Failing to open the stream ends with status 1, and STDERR stays on stderr, so the
        // message reaches Capture.
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(err.err_text(), "Cannot Open File: " + path + ": No such file or directory\n");
    EXPECT_EQ(p.STDERR, stderr);
}
