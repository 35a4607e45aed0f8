/*
 * Tests the run header written by dump_info, the timing trailer from print_times2 and
 * FullParameterDump, each written into a temporary file and read back. The first header and
 * trailer line holds the current time, so only its label and length are checked and the rest is
 * compared whole. The header cases vary mode, DO_STATS, mixed mode, binary database, verbosity and
 * which statistics records are set. Each expected header is assembled from shared pieces, showing
 * which lines each mode family adds and in what order.
 */
#include "modes/dump_info.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "control/run_params.hpp"
#include "data/records.hpp"
#include "stats/tarno.hpp"
#include "stats/zstats.hpp"

using namespace korvex;

namespace {

// Hands f a fresh tmpfile, then rewinds it and reads back every byte f wrote.
template <class F>
std::string capture(F f) {
    FILE* tmp = std::tmpfile();
    f(tmp);
    std::string text;
    std::rewind(tmp);
    for (int c; (c = std::fgetc(tmp)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(tmp);
    return text;
}

// Drops the first line (the current date) after checking its label.
std::string without_date_line(const std::string& text, const std::string& label) {
    // rfind(label, 0) == 0 means the text starts with label.
    EXPECT_EQ(text.rfind(label, 0), 0u) << text;
    size_t nl = text.find('\n');
    // asctime text is 24 characters before its own newline, so the first newline must sit right
    // after them. If no newline is found, the text is returned unchanged so that the comparison
    // fails visibly.
    EXPECT_EQ(nl, label.size() + 24);  // asctime text: 24 characters
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

// The capability block is printed only in vector builds; the cases set CPU_FEATURES to 9, which
// prints the MMX and SSE line.
std::string capability_block() {
#if KORVEX_VECTOR
    return "#\n# Intel MMX and SSE instructions supported by chip.\n#\n";
#else
    return "";
#endif
}

struct HeaderCase {
    const char* name;
    int mode;
    int do_stats = 2;
    int mixed_mode = 0;
    int use_bdb = 0;
    int verbose = 0;
    int prob_type = 2;
    bool tarno = true;
    bool length_stats = false;
    std::string expected;  // after the date line
};

// 70 characters, but the header prints only the first 61 (60 't' and "0"). A shorter title is
// padded to the same width.
const std::string kQueryTitle70 = std::string(60, 't') + "0123456789";
const std::string kStart = "# Start_Scores: " + std::string(52, '-') + "\n";

// Query Length shows 25 for query.len 27, since len also counts the leading blank and the trailing
// NUL.
std::string common(int mode) {
    return "# KORVEX Version: 1.0.0 (2026-01-01)\n"
           "# Query file:     query.fa\n"
           "# Query ID:       QRY1\n"
           "# Query Title:    " +
           std::string(60, 't') + "0\n" +
           "# Query Length:   25\n"
           "# KORVEX MODE:    " +
           std::to_string(mode) + "\n";
}
const std::string kMatrix = "# Matrix file:    blosum62.mat\n# Matrix title:   BLOSUM62 test\n";
const std::string kResidues = "# Number of residues/bases in database: 123456\n";
// FIT_A prints the first three numbers of paramA (1.5, -0.25, 3).
const std::string kFit =
    "# Eval Cutoff:                     0.001\n# FIT_A: 1.5 -0.25 3\n# FIT_B: 0 0.125 \n";
// Only the variable-gap modes 210 and 212 add the Penalty Factor line.
std::string profile(bool variable) {
    return std::string(
               "# Eval Cutoff for profile:       5e-05\n"
               "# Number of iterations:            3\n"
               "# Profile Weight Method:           1\n"
               "# Pos Weight Factor:               1.000000\n"
               "# Pid Threshold:                   1.000000\n") +
           (variable ? "# Penalty Factor:                  1.000000\n" : "");
}
// A negative iteration leaves out the Iteration line, as in the single-pass modes 12, 20 and 22.
std::string tail(int iteration) {
    return capability_block() +
           (iteration >= 0 ? "# Iteration: " + std::to_string(iteration) + "\n" : "") + kStart;
}

}  // namespace

TEST(RunHeader, PerModeFamily) {
    // LI_PEN 1250 and FS_PEN 700 print as 12.50 and 7.00. In the mixed case PROB_TYPE 0 turns
    // "Eval" into "Pval", and substr(39) drops the 39-character Eval line of the profile block.
    // With VERBOSE 1 the full parameter dump comes before the Iteration line.
    const HeaderCase cases[] = {
        {"200", 200, 2, 0, 0, 0, 2, true, false,
         common(200) + kMatrix + "# LD penalty:   8.00\n" + kResidues + kFit + profile(false) +
             tail(2)},
        // DO_STATS 1 in the iterative modes: the fit in use is still printed.
        {"200 under DO_STATS 1", 200, 1, 0, 0, 0, 2, true, false,
         common(200) + kMatrix + "# LD penalty:   8.00\n" + kResidues + kFit + profile(false) +
             tail(2)},
        {"202 mixed", 202, 2, 1, 0, 0, 0, true, false,
         common(202) +
             "# KORVEX MIXED MODE ENABLED: MODE 202 on iteration 0, mode 200 afterwards\n"
             "# MM_LD_PEN:   6.00\n" +
             kMatrix + "# LD penalty:   8.00\n# LI penalty:  12.50\n" + kResidues +
             "# Pval Cutoff:                     0.001\n# FIT_A: 1.5 -0.25 3\n# FIT_B: 0 0.125 \n" +
             "# Pval Cutoff for profile:       5e-05\n" + profile(false).substr(39) + tail(2)},
        {"210", 210, 2, 0, 0, 0, 2, true, false,
         common(210) + kMatrix + "# VARIABLE simple gap penalties\n" + kResidues + kFit +
             profile(true) + tail(2)},
        {"212", 212, 2, 0, 0, 0, 2, true, false,
         common(212) + kMatrix + "# VARIABLE affine gap penalties\n" + kResidues + kFit +
             profile(true) + tail(2)},
        {"12 with z-scores", 12, 1, 0, 0, 0, 2, false, true,
         common(12) + kMatrix + kResidues +
             "# FIT: m: 2.500000 c: -1.250000 var: 4.000000 nval: 450\n"
             "# PROBCUT:                         0.001000\n" +
             tail(-1)},
        // DO_STATS 2 in a single-pass mode: no fit record, no fit lines.
        {"12 under DO_STATS 2", 12, 2, 0, 0, 0, 2, false, false,
         common(12) + kMatrix + kResidues + tail(-1)},
        {"20", 20, 0, 0, 0, 0, 2, false, false,
         common(20) + kMatrix + "# LD penalty:   8.00\n# FS  penalty:   7.00\n" + kResidues +
             tail(-1)},
        {"22", 22, 0, 0, 0, 0, 2, false, false,
         common(22) + kMatrix +
             "# LD penalty:   8.00\n# LI penalty:  12.50\n# FS  penalty:   7.00\n" + kResidues +
             tail(-1)},
        {"binary database", 200, 2, 0, 1, 0, 2, true, false,
         common(200) + kMatrix + "# LD penalty:   8.00\n" +
             "# Database name:                   swiss\n"
             "# Created on:                      Thu Jan  1 00:00:00 2026\n"
             "# Number of sequences:             4321\n" +
             kResidues + kFit + profile(false) + tail(2)},
        {"verbose 1", 200, 2, 0, 0, 1, 2, true, false,
         common(200) + kMatrix + "# LD penalty:   8.00\n" + kResidues + kFit + profile(false) +
             capability_block() +
             "# FULL parameter dump\nMODE : 200\nSUCCESS : 1\nVERBOSE : 1\nTIME : 1\n" +
             "# Iteration: 2\n" + kStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunParams p;
        p.MODE = c.mode;
        p.DO_STATS = c.do_stats;
        p.MIXED_MODE = c.mixed_mode;
        p.USE_BDB = c.use_bdb;
        p.VERBOSE = c.verbose;
        p.PROB_TYPE = c.prob_type;
        p.SUCCESS = 1;
        // VERSION carries its own newline, which ends the Version line.
        p.VERSION = "1.0.0 (2026-01-01)\n";
        p.QSEQ_FILE.name = "query.fa";
        p.MATRIX_FILE.name = "blosum62.mat";
        p.LI_PEN = 1250;
        p.FS_PEN = 700;
        p.ITERATION = 2;
#if KORVEX_VECTOR
        p.CPU_FEATURES = 9;
#endif
        // BINFO gives the residue count in every case; the name, date and sequence count appear
        // only with USE_BDB.
        auto binfo = std::make_shared<DatabaseInfo>();
        binfo->totres = 123456;
        binfo->nseq = 4321;
        binfo->dbname = "swiss";
        binfo->date = "Thu Jan  1 00:00:00 2026\n";
        p.BINFO = binfo;
        TarnoRecord tarno;
        tarno.paramA = {1.5, -0.25, 3.0, -1.0};
        tarno.paramB = {0.0, 0.125, 1.0, -1.0};
        // p.TARNO points at a local, so it is valid only within this pass of the loop.
        if (c.tarno) p.TARNO = &tarno;
        if (c.length_stats) {
            auto ls = std::make_shared<LengthStats>();
            ls->m = 2.5f;
            ls->c = -1.25f;
            ls->sd = 4.0f;
            ls->nval = 450;
            p.LENGTH_STATS = ls;
        }
        SeqRecord query;
        query.id = "QRY1";
        query.title = kQueryTitle70;
        query.len = 27;
        PairscoreMatrix matrix;
        matrix.title = "BLOSUM62 test";
        std::string out = capture([&](FILE* f) { dump_info(f, query, matrix, p); });
        EXPECT_EQ(without_date_line(out, "# KORVEX Scan:    "), c.expected);
    }
}

// "short" is padded with 56 blanks to the 61-character title width, and len 2 prints as length 0.
// In vector builds, codes 1, 3 and 5 each print their own chip line between "#" lines.
TEST(RunHeader, ShortTitlePaddedAndCapabilityCodes) {
    RunParams p;
    p.MODE = 12;
    p.VERSION = "v\n";
    SeqRecord query;
    query.title = "short";
    query.len = 2;
    PairscoreMatrix matrix;
    std::string out = capture([&](FILE* f) { dump_info(f, query, matrix, p); });
    EXPECT_NE(
        out.find("# Query Title:    short" + std::string(56, ' ') + "\n# Query Length:   0\n"),
        std::string::npos);
#if KORVEX_VECTOR
    const std::pair<int, const char*> codes[] = {
        {1, "# Intel MMX instructions supported by chip.\n"},
        {3, "# Cyrix MMX instructions supported by chip.\n"},
        {5, "# AMD MMX instructions supported by chip.\n"},
    };
    for (const auto& [code, line] : codes) {
        p.CPU_FEATURES = code;
        out = capture([&](FILE* f) { dump_info(f, query, matrix, p); });
        EXPECT_NE(out.find(std::string("#\n") + line + "#\n"), std::string::npos) << code;
    }
#endif
}

// Rate = qres*dbres cells / seconds / 1e6, using the first scan field as CPU time and the third as
// elapsed time. Example: 100*1000000 cells over 2.0 s gives 50.00, and over 4.0 s gives 25.00.
// 100000*1000000000 = 1e14 cells must not overflow and gives 1e8. Zero CPU seconds print inf.
TEST(TimesTrailer, RatesFromTheScanTime) {
    struct Case {
        const char* name;
        std::string scan;
        int qres, dbres;
        const char* rate_line;
    };
    const Case cases[] = {
        {"finite", "    2.0     3.5     4.0     5.0", 100, 1000000,
         "# Millions of cell updates/sec in scan (CPU):  50.00 (Elapsed):  25.00\n"},
        {"no overflow in the cell count", "    1.0     1.0     1.0     1.0", 100000, 1000000000,
         "# Millions of cell updates/sec in scan (CPU): 100000000.00 (Elapsed): 100000000.00\n"},
        {"zero CPU seconds", "    0.0     0.1     0.0     0.1", 100, 1000,
         "# Millions of cell updates/sec in scan (CPU):    inf (Elapsed):    inf\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTimes t;
        t.setup_time = "    0.1     0.1     0.2     0.2";
        t.database_time = "    0.3     0.4     0.3     0.5";
        t.scan_time = c.scan;
        t.scores_time = "    0.0     3.5     0.0     5.0";
        t.align_time = "    1.0     4.5     1.0     6.0";
        std::string out = capture([&](FILE* f) { print_times2(f, t, c.qres, c.dbres); });
        const std::string rule = "# " + std::string(54, '-') + "\n";
        // The trailer opens with a 54-dash rule, followed by the completion line with its date.
        ASSERT_EQ(out.rfind(rule, 0), 0u);
        EXPECT_EQ(without_date_line(out.substr(rule.size()), "# Scan Completed at: "),
                  "# \n"
                  "# Times:                              (Seconds)\n"
                  "# Load matrix, query and index:        0.1     0.1     0.2     0.2\n"
                  "# Load database:                       0.3     0.4     0.3     0.5\n"
                  "# Scan database:                   " +
                      c.scan +
                      "\n"
                      "# Output scores:                       0.0     3.5     0.0     5.0\n"
                      "# Generate and write alignments:       1.0     4.5     1.0     6.0\n" +
                      c.rate_line);
    }
}

// The dump prints exactly these four fields, each as "NAME : value" on its own line.
TEST(RunHeader, FullParameterDump) {
    RunParams p;
    p.MODE = 202;
    p.SUCCESS = 1;
    p.VERBOSE = 3;
    p.TIME = 7;
    std::string out = capture([&](FILE* f) { FullParameterDump(f, p); });
    EXPECT_EQ(out, "MODE : 202\nSUCCESS : 1\nVERBOSE : 3\nTIME : 7\n");
}
