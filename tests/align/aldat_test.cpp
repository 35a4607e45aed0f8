/*
 * These tests check the alignment collection. initialise_aldat starts an empty collection for a
 * query, and addseq_to_aldat adds one gap-filled row per hit. print_multiple_alignment writes the
 * blocked alignment to std_out and, when a handle is open, the column-per-position block file.
 * print_frag_file writes each hit's target fragment. Each test sends std_out to a temporary stream
 * and opens temporary files through the handles in RunParams, so the exact text written can be
 * compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "align/aldat.hpp"
#include "collection_fixture.hpp"
#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"

using namespace korvex;
using namespace korvex::testing;

namespace {

struct StdoutCapture : StreamCapture {
    StdoutCapture() : StreamCapture(std_out) {}
};

// Query ACDEA; hit t1 aligned at query 2..4 with a deletion opposite 3; hit
// averyverylongid aligned over the whole query.
struct Collection {
    // Members are initialised in the order they are declared, so the matrix exists before the
    // sequences are coded with it, and the query exists before the collection is started from it.
    // All scores stay zero; only minval and maxval matter here.
    PairscoreMatrix m = small_matrix("ACDE", -3000, 500);
    SeqRecord query = coded_seq(m, "q1", "query title", "ACDEA");
    SeqRecord t1 = coded_seq(m, "t1", "first hit", "CDEAC");
    SeqRecord t2 = coded_seq(m, "averyverylongid", "second", "CCACDEACC");
    RunParams p;
    Aldat aldat = initialise_aldat(query);

    Collection() {
        p.MATRIX = std::make_shared<PairscoreMatrix>(m);
        // The identifier column is 6 wide, which cuts "averyverylongid" to "averyv" in every
        // printed row.
        p.SHOW_IDENT_WIDTH = 6;
        // Four residues per line split the 5-residue query into blocks that start at positions 1
        // and 5.
        p.MULTIPLE_OUTPUT_LENGTH = 4;
        p.ITERATION = 3;
        const char gap = code_of(m, ' ');
        // The new row is all gap codes. Only positions 2 and 4 are set below, so position 3 stays
        // a gap, and that gap is the deletion opposite query D.
        AldatEntry& a = addseq_to_aldat(aldat, t1, gap);
        a.row[2] = code_of(m, 'C');
        a.row[4] = code_of(m, 'E');
        a.qstart = 2, a.qend = 4, a.tstart = 1, a.tend = 2, a.prob = 0.00012;
        AldatEntry& b = addseq_to_aldat(aldat, t2, gap);
        // Copying the query's codes into positions 1..5 makes this row read like the query itself,
        // while its target coordinates stay 3..7 of the 9-residue target.
        for (int j = 1; j <= 5; ++j) b.row[j] = query.seq[j];
        b.qstart = 1, b.qend = 5, b.tstart = 3, b.tend = 7, b.prob = 1.5e-10;
    }
};

const char* const kBlockHead = "#\n# ID   Evalue   Start   End   Len\n";

}  // namespace

// A new entry has a row one byte per query position plus an end byte, filled with the gap code. It
// points at its target and has all four coordinates zero. destroy_aldat empties the collection and
// returns 0.
TEST(aldat, AddedEntryIsAllGapWithEndByte) {
    PairscoreMatrix m = small_matrix("AC", -10, 10);
    SeqRecord q = coded_seq(m, "q", "", "ACA");
    SeqRecord t = coded_seq(m, "t", "", "C");
    Aldat aldat = initialise_aldat(q);
    EXPECT_EQ(aldat.count(), 0);
    AldatEntry& e = addseq_to_aldat(aldat, t, code_of(m, ' '));
    EXPECT_EQ(aldat.count(), 1);
    // The query "ACA" has len 5: the blank at position 0, three residues, and the 0 byte at len-1.
    ASSERT_EQ(e.row.size(), 5u);
    EXPECT_EQ(std::string(e.row.data(), 4), std::string(4, code_of(m, ' ')));
    EXPECT_EQ(e.row[4], '\0');
    EXPECT_EQ(e.target, &t);
    EXPECT_EQ(e.qstart + e.qend + e.tstart + e.tend, 0);
    EXPECT_EQ(destroy_aldat(aldat), 0);
    EXPECT_EQ(aldat.count(), 0);
}

// Stdout shows the 4-wide blocks with the identifier, probability, target start, end and target
// length. The block file lists the titles, then one line per query position, with the letters of
// the query and each row side by side ("A A" means query A, t1 gap, t2 A).
TEST(aldat, MultipleAlignmentAndBlockFile) {
    Collection c;
    c.p.BLOCK_FILE_OUT.handle.reset(std::tmpfile());
    StdoutCapture out;
    print_multiple_alignment(c.aldat, c.p);

    // The ruler line is "#" padded to the 6-column identifier, then 29 blanks, then the block's
    // first query position left-justified in 10 columns.
    const std::string bhead1 = std::string("#     ") + std::string(29, ' ') + "1         \n";
    const std::string bhead5 = std::string("#     ") + std::string(29, ' ') + "5         \n";
    EXPECT_EQ(out.text(),
              "# \n# Multiple alignment Start for iteration: 3\n"
              "# Format: Simple\n# Residues_per_line: 4\n" +
                  std::string(kBlockHead) + bhead1 +
                  "q1     0             1     5     5: ACDE\n"
                  "t1     0.00012       1     2     5:  C E\n"
                  "averyv 1.5e-10       3     7     9: ACDE\n" +
                  kBlockHead + bhead5 +
                  "q1     0             1     5     5: A\n"
                  "t1     0.00012       1     2     5:  \n"
                  "averyv 1.5e-10       3     7     9: A\n"
                  "#\n# Multiple alignment End for iteration: 3\n#\n");
    EXPECT_EQ(contents(c.p.BLOCK_FILE_OUT.get()),
              "# Alignment from ikorvex iteration:3\n"
              "# The first sequence is the query - all other sequences may be fragments\n#\n"
              ">q1     0             1     5     5: query title\n"
              ">t1     0.00012       1     2     5: first hit\n"
              ">averyv 1.5e-10       3     7     9: second\n"
              "*Iteration: 3\n"
              "A A\nCCC\nD D\nEEE\nA A\n*\n");
    // The rows now hold letters.
    EXPECT_EQ(std::string(c.aldat.entries[0].row.data(), 6), "  C E ");
}

// Format 1 puts the title on the header line and has no terminator. Format 0 puts it on its own
// line and ends the residues with '*'. For example, t1 covers target 1..2 of CDEAC and gives "CD".
TEST(aldat, FragmentFileFormats) {
    struct Case {
        int format;
        const char* expected;
    };
    const Case cases[] = {
        {1,
         ">q1(1-5:5) query title\nACDEA\n>t1(1-2:5) first hit\nCD\n"
         ">averyverylongid(3-7:9) second\nACDEA\n"},
        {0,
         ">q1(1-5:5)\nquery title\nACDEA*\n>t1(1-2:5)\nfirst hit\nCD*\n"
         ">averyverylongid(3-7:9)\nsecond\nACDEA*\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.format);
        Collection c;
        // The format is set before any output so that print_frag_file picks it up.
        c.p.FRAG_FILE_FORMAT = k.format;
        c.p.FRAG_FILE_OUT.handle.reset(std::tmpfile());
        // The fragment comes from the target, whatever the rows hold.
        StdoutCapture out;
        print_multiple_alignment(c.aldat, c.p);
        print_frag_file(c.aldat, c.p);
        EXPECT_EQ(contents(c.p.FRAG_FILE_OUT.get()), k.expected);
    }
}

// With no hits, only the query is written. PROB_TYPE 0 labels the probability column "Pvalue", and
// the defaults give 40 residues per line and iteration 0.
TEST(aldat, EmptyCollectionWritesQueryOnly) {
    PairscoreMatrix m = small_matrix("AC", -10, 10);
    SeqRecord q = coded_seq(m, "q", "t", "AC");
    RunParams p;
    p.MATRIX = std::make_shared<PairscoreMatrix>(m);
    p.SHOW_IDENT_WIDTH = 2;
    p.PROB_TYPE = 0;
    Aldat aldat = initialise_aldat(q);
    p.BLOCK_FILE_OUT.handle.reset(std::tmpfile());
    p.FRAG_FILE_OUT.handle.reset(std::tmpfile());
    StdoutCapture out;
    print_multiple_alignment(aldat, p);
    print_frag_file(aldat, p);
    EXPECT_EQ(out.text(),
              "# \n# Multiple alignment Start for iteration: 0\n"
              "# Format: Simple\n# Residues_per_line: 40\n"
              "#\n#  Pvalue   Start   End   Len\n"  // headings cut to width 2
              "# " +
                  std::string(29, ' ') +
                  "1         \n"
                  "q  0             1     2     2: AC\n"
                  "#\n# Multiple alignment End for iteration: 0\n#\n");
    EXPECT_EQ(contents(p.BLOCK_FILE_OUT.get()),
              "# Alignment from ikorvex iteration:0\n"
              "# The first sequence is the query - all other sequences may be fragments\n#\n"
              ">q  0             1     2     2: t\n*Iteration: 0\nA\nC\n*\n");
    EXPECT_EQ(contents(p.FRAG_FILE_OUT.get()), ">q(1-2:2) t\nAC\n");
}

// Blocks start every 40 query positions. With the default 16-column identifier, the ruler's number
// begins at column 45 (16 + 29), and query residues begin at column 46, after a 30-column prefix.
TEST(aldat, BlocksOfMultipleOutputLength) {
    struct Case {
        int residues;
        std::string starts;  // block start numbers, in order
    };
    // Each case pairs a query length with its block starts: 40 gives one block, 41 spills one
    // residue into a second, and 81 needs three.
    const Case cases[] = {{40, "1 "}, {41, "1 41 "}, {1, "1 "}, {81, "1 41 81 "}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.residues);
        PairscoreMatrix m = small_matrix("AC", -10, 10);
        SeqRecord q = coded_seq(m, "q", "", std::string(k.residues, 'A'));
        RunParams p;
        p.MATRIX = std::make_shared<PairscoreMatrix>(m);
        // The block file is turned off, so only stdout is read.
        p.PRINT_BLOCK_FILE = 0;
        Aldat aldat = initialise_aldat(q);
        StdoutCapture out;
        print_multiple_alignment(aldat, p);
        std::istringstream lines(out.text());
        std::string line, starts;
        size_t longest = 0;
        while (std::getline(lines, line)) {
            if (line.rfind("#    ", 0) == 0)
                starts += std::to_string(std::stoi(line.substr(45))) + " ";
            if (line.rfind("q ", 0) == 0) longest = std::max(longest, line.size() - 46);
        }
        EXPECT_EQ(starts, k.starts);
        EXPECT_EQ(longest, static_cast<size_t>(std::min(k.residues, 40)));
    }
}

// The title has 2002 characters. In the block file only the first 2000 are kept, and the remaining
// two become blanks, so the line keeps its full length.
TEST(aldat, LongTitleInBlockFileKeepsLengthAsBlanks) {
    PairscoreMatrix m = small_matrix("AC", -10, 10);
    const std::string title = std::string(1999, 'a') + "bcd";
    SeqRecord q = coded_seq(m, "q", title, "A");
    RunParams p;
    p.MATRIX = std::make_shared<PairscoreMatrix>(m);
    Aldat aldat = initialise_aldat(q);
    p.BLOCK_FILE_OUT.handle.reset(std::tmpfile());
    StdoutCapture out;
    print_multiple_alignment(aldat, p);
    const std::string text = contents(p.BLOCK_FILE_OUT.get());
    const std::string expected = std::string(1999, 'a') + "b  \n*Iteration";
    EXPECT_NE(text.find(expected), std::string::npos);
}

// Both files are enabled by default but no handle is opened. Printing still reaches the closing
// line of stdout.
TEST(aldat, UnopenedFilesAreNotWritten) {
    Collection c;
    StdoutCapture out;
    ASSERT_EQ(c.p.PRINT_BLOCK_FILE, 1);
    ASSERT_EQ(c.p.PRINT_FRAG_FILE, 1);
    print_multiple_alignment(c.aldat, c.p);
    print_frag_file(c.aldat, c.p);
    EXPECT_NE(out.text().find("End for iteration: 3"), std::string::npos);
}

// A block width of 0 ends the run with status -1 before anything reaches stdout, and the reason
// goes to std_err.
TEST(aldat, RefusesMultipleOutputLengthBelowOne) {
    Collection c;
    c.p.MULTIPLE_OUTPUT_LENGTH = 0;
    StreamCapture err(std_err);
    StdoutCapture out;
    int status = 0;
    try {
        print_multiple_alignment(c.aldat, c.p);
    } catch (const ExitRequest& e) {
        status = e.status;
    }
    EXPECT_EQ(status, -1);
    EXPECT_EQ(err.text(), "MULTIPLE_OUTPUT_LENGTH must be at least 1\n");
    EXPECT_EQ(out.text(), "");
}
