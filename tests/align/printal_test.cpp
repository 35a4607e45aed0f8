/*
 * Tests the alignment printers: the line writers printbit and printbid, the identity-mark
 * builders, the DNA-query printer npprintal2, the protein printer printal2 and ln_score. Expected
 * outputs are spelled out in full, so they fix block widths from OUTPUT_LENGTH and residue
 * counters across blocks. They also fix the header tails chosen by LOG_SCORES, DO_STATS and
 * PROB_TYPE, the probability cut, skipping by MIN_LEN and the fatal exit on OUTPUT_LENGTH 0.
 * ProteinFixture supplies a hand-made trace and a flat statistics record whose Pvalue is exp(-2).
 * Capture collects std_out and std_err text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../data/support.hpp"
#include "align/path_dp.hpp"
#include "align/printal.hpp"
#include "align_fixture.hpp"
#include "data/lookup.hpp"
#include "stats/tarno.hpp"

using namespace korvex;
using namespace korvex::test;

TEST(align_printal, LineWritersCountResiduesAndWidths) {
    Capture cap;
    int32_t end = 0;
    // The range 1 to 6 prints the five characters after the 'x'. end becomes start plus counted
    // residues minus one: 41 + 3 - 1 = 43. The start is printed right-aligned in seven columns and
    // the end after one more space.
    printbit(std_out, 41, end, "xA ^B-", 1, 6);
    EXPECT_EQ(end, 43);  // A, B and '-' count; ' ' and '^' do not
    printbit(std_out, 12345678, end, "  ", 0, 2);
    EXPECT_EQ(end, 12345677);  // an all-gap line ends one below its start
    // printbid indents by eight spaces, the width of a counter and its space on the residue lines,
    // so marks line up with residues.
    printbid(std_out, "*. *", 0, 4);
    EXPECT_EQ(cap.out_text(),
              "     41 A ^B-      43\n"
              "12345678    12345677\n"
              "        *. *\n");
}

TEST(align_printal, IdentityMarks) {
    RunParams p;
    const auto m = make_matrix(
        "ACD",
        [](char a, char b) {
            if (a == b) return 5;
            return (a == 'A' && b == 'C') || (a == 'C' && b == 'A') ? 1 : 0;
        },
        p);
    const std::string q = {0, 0, 0, 2, 4};  // A A A D ^
    const std::string t = {0, 1, 2, 2, 4};  // A C D D ^
    // Column by column: A/A gives '*', A/C (score 1) gives '.', A/D (score 0) a blank, D/D gives
    // '*', and the two '^' codes give '*' because the codes are equal.
    EXPECT_EQ(sdentq(q.data(), t.data(), 5, m.scores, '*', '.'), "*. **");
    // A frameshift pair is never identical; its pair score (0) leaves a blank.
    EXPECT_EQ(nsdentq(q.data(), t.data(), 5, m, '*', '.', p), "*. * ");
}

TEST(align_printal, DnaQueryBlocksAndCounters) {
    struct Case {
        const char* name;
        int output_length;
        const char* text;
    };
    // With blocks of two the five columns split 2, 2, 1. Each block's DNA counter starts one past
    // the previous end (1, 5, 8) and ends at 4, 7 and 10, while the protein counters carry on the
    // same way.
    const Case cases[] = {
        {"one block", 50,
         "# N: 1 Raw_Score: 15 Query_Length: 12 Target_Length: 4 ln()_Score: 26\n"
         "      1 aCa t\n"
         "        t a g\n"
         "        g a g      10\n"
         "      1 M^K W       3\n"
         "        * * *\n"
         "      1 M^KLW       4\n"
         "\n"
         "# End_N: 1\n"},
        {"blocks of two", 2,
         "# N: 1 Raw_Score: 15 Query_Length: 12 Target_Length: 4 ln()_Score: 26\n"
         "      1 aC\n"
         "        t \n"
         "        g        4\n"
         "      1 M^       1\n"
         "        * \n"
         "      1 M^       1\n"
         "\n"
         "      5 a \n"
         "        a \n"
         "        a        7\n"
         "      2 K        2\n"
         "        * \n"
         "      2 KL       3\n"
         "\n"
         "      8 t\n"
         "        g\n"
         "        g      10\n"
         "      3 W       3\n"
         "        *\n"
         "      4 W       4\n"
         "\n"
         "# End_N: 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DnaFixture f;
        f.p.OUTPUT_LENGTH = c.output_length;
        f.p.LOG_SCORES = 0;  // the DNA header carries ln()_Score whatever LOG_SCORES is
        f.p.DO_STATS = 2;    // and never filters by probability
        const std::string coded_query(f.query.seq, static_cast<size_t>(f.query.len));
        Capture cap;
        npprintal2(f.query, f.target, f.dna.data(), f.m, f.trace, {f.path}, 13, 1, f.p);
        EXPECT_EQ(cap.out_text(), c.text);
        // Checks that printing leaves the query's coded bytes as they were, since printing reads
        // and writes through the same record.
        EXPECT_EQ(std::string(f.query.seq, static_cast<size_t>(f.query.len)), coded_query);
    }
}

TEST(align_printal, DnaQueryMinLenAndOutputLength) {
    DnaFixture f;
    {
        Capture cap;
        f.p.MIN_LEN = 6;  // the path has 5 columns
        npprintal2(f.query, f.target, f.dna.data(), f.m, f.trace, {f.path}, 13, 1, f.p);
        EXPECT_EQ(cap.out_text(), "");
    }
    Capture cap;
    // OUTPUT_LENGTH 0 is refused before anything reaches std_out: the header is absent and the
    // exit status is -1.
    f.p.OUTPUT_LENGTH = 0;
    EXPECT_EQ(exit_status_of([&] {
                  npprintal2(f.query, f.target, f.dna.data(), f.m, f.trace, {f.path}, 13, 1, f.p);
              }),
              -1);
    EXPECT_EQ(cap.err_text(), "OUTPUT_LENGTH must be at least 1\n");
    EXPECT_EQ(cap.out_text(), "");
}

namespace {

// Query AE against target ACDE: A/A, two target residues against query gaps,
// E/E. The trace is made by hand; the path's score is 1299 (Raw_Score 12).
struct ProteinFixture {
    RunParams p;
    PairscoreMatrix m = make_matrix(
        "ACDE", [](char a, char b) { return identity_score(a, b, 5, -1); }, p);
    SeqRecord query = coded("AE", m);
    SeqRecord target = coded("ACDE", m);
    TraceMatrix trace = uchararr(target.len, query.len);
    // The score 1299 prints as Raw_Score 12, so the division by 100 drops the fraction.
    PathRecord path{1, 1, 2, 4, 1299, 0};
    TarnoRecord tarno;

    // Cells are indexed [target][query]. Read back from the end cell (4, 2), a diagonal leads to
    // (3, 1), two up steps to (1, 1) and a last diagonal ends the path, giving A/A, C and D
    // against query gaps, then E/E.
    ProteinFixture() {
        trace[1][1] = FLAG_DIAG;
        trace[2][1] = FLAG_UP;
        trace[3][1] = FLAG_UP;
        trace[4][2] = FLAG_DIAG;
        p.MODE = 200;
        // A flat location curve at 10 and scale 1: a path of whole score 12
        // has ln P = -2, so P = exp(-2).
        tarno.exporlin = 1;
        tarno.paramA = {10.0, 0.0, 0.0, 0.0};
        tarno.paramB = {1.0, 0.0, 0.0, 0.0};
        tarno.minparamB = 0.0;
        tarno.maxparamB = 100.0;
        p.BINFO = std::make_shared<DatabaseInfo>();
        p.BINFO->totres = 400;  // PROB_TYPE 2: P * 400 / 4
        p.BINFO->nseq = 7;
    }
    // Each call captures std_out for a single printal2 run with the given paths and their count.
    std::string print(std::vector<PathRecord> paths) {
        Capture cap;
        printal2(query, target, m, trace, paths, 6, static_cast<int32_t>(paths.size()), &tarno, p);
        return cap.out_text();
    }
};

const char* kBody =
    "        *  *\n"
    "      1 A  E       2\n"
    "      1 ACDE       4\n"
    "\n"
    "# End_N: 1\n";

}  // namespace

TEST(align_printal, ProteinHeaderTails) {
    char pvalue[64], evalue[64];
    // %g reproduces the printer's number format; the Evalue is the Pvalue times 400 / 4, that is
    // 100 × exp(-2).
    std::snprintf(pvalue, sizeof pvalue, "Pvalue: %g\n", std::exp(-2.0));
    std::snprintf(evalue, sizeof evalue, "Evalue: %g\n", std::exp(-2.0) * 100.0);
    const std::string head = "# N: 1 Raw_Score: 12 Query_Length: 2 Target_Length: 4 ";
    // Expected tails: LOG_SCORES 1 always adds ln()_Score whatever DO_STATS is; otherwise DO_STATS
    // 2 adds a Pvalue under PROB_TYPE 0 or an Evalue under PROB_TYPE 2; all other cases end the
    // header with a bare newline, so LOG_SCORES 2 acts like 0.
    for (int log_scores : {0, 1, 2})
        for (int do_stats : {1, 2})
            for (int prob_type : {0, 2}) {
                SCOPED_TRACE(testing::Message() << "LOG_SCORES " << log_scores << " DO_STATS "
                                                << do_stats << " PROB_TYPE " << prob_type);
                ProteinFixture f;
                f.p.LOG_SCORES = log_scores;
                f.p.DO_STATS = do_stats;
                f.p.PROB_TYPE = prob_type;
                // A cut of 1000 is far above any probability here, so no combination is hidden and
                // only the header tail varies.
                f.p.PROBCUT = 1000.0f;
                std::string tail = "\n";
                if (log_scores == 1)
                    tail = "ln()_Score: 6\n";  // trunc(1299 * ln 2 / ln 4 / 100)
                else if (do_stats == 2)
                    tail = prob_type == 0 ? pvalue : evalue;
                EXPECT_EQ(f.print({f.path}), head + tail + kBody);
            }
}

TEST(align_printal, ProbabilityCutIncludesEqualityAndAppliesUnderLogScores) {
    struct Case {
        const char* name;
        double location;  // P = exp(location - 12)
        float probcut;
        int log_scores;
        bool shown;
    };
    const Case cases[] = {
        {"P = 1 = PROBCUT", 12.0, 1.0f, 0, true},
        {"P = 1 above PROBCUT", 12.0, 0.999f, 0, false},
        {"P below PROBCUT", 10.0, 0.2f, 0, true},
        {"P above PROBCUT under LOG_SCORES 1", 10.0, 0.1f, 1, false},
        {"not a number", std::nan(""), 1e30f, 0, false},
    };
    // The cut keeps a path when P is at most PROBCUT. It still applies when LOG_SCORES 1 prints
    // ln()_Score, and a NaN P is never shown, even under a cut of 1e30.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProteinFixture f;
        f.p.DO_STATS = 2;
        f.p.PROB_TYPE = 0;
        f.p.PROBCUT = c.probcut;
        f.p.LOG_SCORES = c.log_scores;
        f.tarno.paramA[0] = c.location;
        EXPECT_EQ(f.print({f.path}).empty(), !c.shown);
    }
}

TEST(align_printal, ProteinNumbersAcrossBlocksAndSkippedPaths) {
    ProteinFixture f;
    f.p.OUTPUT_LENGTH = 1;  // the middle blocks hold only query gaps
    // The blocks holding C and D have a blank mark line and no query residue, so the query counter
    // prints start 2 and end 1, one below its start.
    EXPECT_EQ(f.print({f.path}),
              "# N: 1 Raw_Score: 12 Query_Length: 2 Target_Length: 4 \n"
              "        *\n"
              "      1 A       1\n"
              "      1 A       1\n"
              "\n"
              "         \n"
              "      2         1\n"
              "      2 C       2\n"
              "\n"
              "         \n"
              "      2         1\n"
              "      3 D       3\n"
              "\n"
              "        *\n"
              "      2 E       2\n"
              "      4 E       4\n"
              "\n"
              "# End_N: 1\n");

    // A path shorter than MIN_LEN writes nothing and keeps its number.
    f.p.OUTPUT_LENGTH = 50;
    f.p.MIN_LEN = 2;
    const PathRecord one_pair{1, 1, 1, 1, 500, 0};
    // The one-column path is skipped under MIN_LEN 2, yet the numbering counts it, so the third
    // path follows End_N: 1 directly as N: 3.
    const std::string out = f.print({f.path, one_pair, f.path});
    EXPECT_NE(out.find("# End_N: 1\n# N: 3 Raw_Score: 12 "), std::string::npos) << out;
    EXPECT_EQ(out.find("# N: 2"), std::string::npos);
    f.p.MIN_LEN = 5;
    // Under MIN_LEN 5 the four-column path is skipped too, and with nothing printed no header or
    // trailer appears at all.
    EXPECT_EQ(f.print({f.path, one_pair}), "");

    f.p.OUTPUT_LENGTH = 0;
    Capture cap;
    EXPECT_EQ(exit_status_of([&] {
                  printal2(f.query, f.target, f.m, f.trace, {f.path}, 6, 1, &f.tarno, f.p);
              }),
              -1);
    EXPECT_EQ(cap.out_text(), "");
    EXPECT_EQ(cap.err_text(), "OUTPUT_LENGTH must be at least 1\n");
}

// 120 identical residues give one diagonal path that prints in blocks of 50, 50 and 20, each
// block's counters starting one past the previous block.
TEST(align_printal, ProteinBlocksOfFifty) {
    RunParams p;
    p.MODE = 200;
    const std::string ten = "ACDEFGHIKL";
    const auto m = make_matrix(
        ten, [](char a, char b) { return identity_score(a, b, 5, -1); }, p);
    std::string residues;
    for (int i = 0; i < 12; ++i) residues += ten;
    const auto q = coded(residues, m);
    const auto t = coded(residues, m);
    const auto L = lookup_with_gaps(q, m, 800, 800, p);
    p.MIN_SCORE = 60000;  // only the whole diagonal
    std::vector<PathList> lists(static_cast<size_t>(q.len));
    TraceMatrix trace = uchararr(t.len, q.len);
    int32_t n = 0;
    swpathl(q.seq, q.len, t.seq, t.len, L, 800, lists, n, trace, m, p);
    // dosort gathers the q.len lists that swpathl filled and must find exactly the n records
    // swpathl counted.
    const auto paths = dosort(std::move(lists), q.len, n);
    ASSERT_EQ(paths.size(), 1u);
    Capture cap;
    printal2(q, t, m, trace, paths, q.len, n, nullptr, p);
    // Builds one expected block: a line of '*' indented eight spaces, then identical query and
    // target lines with counters from+1 and from+len, then an empty line.
    auto block = [&](int from, int len) {
        const std::string marks(static_cast<size_t>(len), '*');
        const std::string text =
            residues.substr(static_cast<size_t>(from), static_cast<size_t>(len));
        char line[200];
        std::snprintf(line, sizeof line, "%7d %s %7d\n", from + 1, text.c_str(), from + len);
        return "        " + marks + "\n" + line + line + "\n";
    };
    EXPECT_EQ(cap.out_text(), "# N: 1 Raw_Score: 600 Query_Length: 120 Target_Length: 120 \n" +
                                  block(0, 50) + block(50, 50) + block(100, 20) + "# End_N: 1\n");
}

TEST(align_printal, NegativeGapEntryPrintsFromTheRealStart) {
    RunParams p;
    p.MODE = 210;
    const auto m = make_matrix(
        "ACW", [](char a, char b) { return identity_score(a, b, 10, -10); }, p);
    const auto q = coded("CA", m);
    const auto t = coded("WA", m);
    auto L = lookup_with_gaps(q, m, 800, 800, p);
    // Setting the gap code's entry at column 0 to -300 changes where the trace ends, and the
    // printed path begins with target W against a query gap.
    L.rows[static_cast<size_t>(xlat_code(m, p.GAP_CHARACTER))][0] = -300;
    std::vector<PathList> lists(static_cast<size_t>(q.len));
    TraceMatrix trace = uchararr(t.len, q.len);
    int32_t n = 0;
    swpathl(q.seq, q.len, t.seq, t.len, L, 800, lists, n, trace, m, p);
    const auto paths = dosort(std::move(lists), q.len, n);
    Capture cap;
    printal2(q, t, m, trace, paths, q.len, n, nullptr, p);
    EXPECT_EQ(cap.out_text(),
              "# N: 1 Raw_Score: 13 Query_Length: 2 Target_Length: 2 \n"
              "         *\n"
              "      2  A       2\n"
              "      1 WA       2\n"
              "\n"
              "# End_N: 1\n");
    // The stopped trace is reported as a warning on std_err, while the alignment still prints with
    // the query counter starting at 2.
    EXPECT_NE(cap.err_text().find("Warning: alignment trace stopped"), std::string::npos);
}

// The cases fix the edges of the conversion: an infinite quotient from ln 1 = 0 in the divisor
// clamps to the int32 limits by sign, and 0 / 0 gives 0.
TEST(align_printal, LnScoreIsDefinedForOneResidueTargets) {
    RunParams p;
    struct Case {
        int32_t score, qres, tres, expected;
    };
    const Case cases[] = {
        {1299, 2, 4, 6},           // 12.99 * 0.5, truncated
        {-1299, 2, 4, -6},         // toward zero
        {1000, 5, 1, 2147483647},  // ln 1 = 0 in the divisor: saturated
        {-1000, 5, 1, -2147483647 - 1},
        {1000, 1, 1, 0},  // 0 / 0: not a number gives 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.score << " " << c.qres << " " << c.tres);
        EXPECT_EQ(ln_score(c.score, c.qres, c.tres, p), c.expected);
    }
}
