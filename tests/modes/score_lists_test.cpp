/*
 * Checks the score-list printers on a five-entry Fixture by capturing std_out and comparing the
 * whole text. VYpTITLEstring pads or cuts a field to a width, print_score_list writes scores-only
 * rows, print_score_list2 writes z-score rows cut by PROBCUT, and print_score_list3 writes
 * probability rows and also sets NPROFILE_HITS. The last test checks the framed blurb.
 */
#include "modes/score_lists.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../support/scan_results.hpp"
#include "modes/dump_info.hpp"
#include "scan/results.hpp"

using namespace korvex;
using namespace korvex::test;

// The first argument after the text is the field width and the second is the text's known length.
// Only the known length is written, then spaces pad it to the width: width 5 with length 3 gives
// "abc  ". A zero or negative width writes nothing, so the last two calls add nothing before the
// final bar.
TEST(ScoreLists, VYpTITLEstringWidths) {
    std::string out = capture_std_out([] {
        VYpTITLEstring(std_out, "abcdefg", 4, 7);
        std::fputc('|', std_out);
        VYpTITLEstring(std_out, "abcdefg", 10, 7);
        std::fputc('|', std_out);
        VYpTITLEstring(std_out, "abcdefg", 5, 3);  // known length shorter than the text
        std::fputc('|', std_out);
        VYpTITLEstring(std_out, "abc", 0, 3);
        VYpTITLEstring(std_out, "abc", -4, 3);
        std::fputc('|', std_out);
    });
    EXPECT_EQ(out, "abcd|abcdefg   |abc  ||");
}

TEST(ScoreLists, ScoresOnly) {
    struct Case {
        const char* name;
        int show_titles, show_len, min_score, max_nout;
        std::string expected;
    };
    // Identifiers are cut to 16 characters in the list, so seqB shows as this prefix followed by
    // one space.
    const std::string id16 = "seqB_with_a_very";
    const Case cases[] = {
        {"default filter drops the negative score", 0, 0, 0, 20,
         "45 C                \n20 seqE             \n12 seqA             \n8 seqD             \n"},
        {"negative score truncates toward zero", 0, 0, -200, 20,
         "45 C                \n20 seqE             \n12 seqA             \n8 seqD             "
         "\n-1 " +
             id16 + " \n"},
        {"titles and lengths", 1, 1, 0, 2,
         "   1 45 C                a title that is longer than th  5\n"
         "   2 20 seqE             fifth                           30\n"},
        {"length without titles", 0, 1, 0, 1, "45 C" + std::string(15 + 1 + 2, ' ') + "5\n"},
        {"no window", 1, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.p.SHOW_TITLES = c.show_titles;
        f.p.SHOW_LEN = c.show_len;
        f.p.MIN_SCORE = c.min_score;
        f.p.MAX_NOUT = c.max_nout;
        // Without SPECIAL, rows are taken from the end of `order` backwards: 2, 4, 0, 3, 1 gives
        // C, seqE, seqA, seqD, seqB. MIN_SCORE 0 drops seqB's -1, and MAX_NOUT caps the row count,
        // so 0 prints nothing.
        std::vector<int32_t> order = {1, 3, 0, 4, 2};
        std::string out = capture_std_out(
            [&] { print_score_list(f.query, f.db, f.scores, order, 5, f.matrix, f.times, f.p); });
        EXPECT_EQ(out, c.expected);
        // Every non-special case, even the empty one, records a scores time.
        EXPECT_FALSE(f.times.scores_time.empty());
    }
}

TEST(ScoreLists, ScoresOnlySpecialListsEverythingInOrder) {
    Fixture f;
    f.p.SPECIAL = 1;
    f.p.SHOW_TITLES = 1;
    f.p.SHOW_TITLES_WIDTH = 6;
    f.p.SHOW_IDENT_WIDTH = 4;
    // SPECIAL ignores both limits set here (one row, score at least 100000) and lists all five
    // entries in `order` as given. Titles are cut to 6 characters and identifiers to 4.
    f.p.MAX_NOUT = 1;
    f.p.MIN_SCORE = 100000;
    std::vector<int32_t> order = {0, 1, 2, 3, 4};
    std::string out = capture_std_out(
        [&] { print_score_list(f.query, f.db, f.scores, order, 5, f.matrix, f.times, f.p); });
    EXPECT_EQ(out,
              "   1 12 seqA first \n"
              "   2 -1 seqB second\n"
              "   3 45 C    a titl\n"
              "   4 8 seqD       \n"
              "   5 20 seqE fifth \n");
    // The special path records no scores time.
    EXPECT_TRUE(f.times.scores_time.empty());
}

TEST(ScoreLists, ZScores) {
    Fixture f;
    f.p.SHOW_TITLES = 1;
    f.p.SHOW_TITLES_WIDTH = 8;
    f.p.SHOW_LEN = 1;  // only the scores-only list shows lengths
    f.p.PROBCUT = 1.0f;
    // The entries are seqA to seqE in order. seqB's 2.0 is above PROBCUT and seqE's NaN never
    // passes, so three rows remain. seqD's 1.0 equals the cut and is kept, so the comparison
    // includes the cut value.
    std::vector<double> ev = {0.5, 2.0, 1e-12, 1.0, std::nan("")};
    int rows = 0;
    std::string out = capture_std_out([&] {
        rows = print_score_list2(f.query, f.db, f.scores, ev, f.zscores, f.sortidx, 5, f.matrix,
                                 f.times, f.p);
    });
    EXPECT_EQ(out,
              "   1   45  12.34 1e-12    C                a title \n"
              "   2    8   4.01 1        seqD                     \n"
              "   3   12   2.50 0.5      seqA             first ti\n");
    // The return value is the number of rows written.
    EXPECT_EQ(rows, 3);
}

TEST(ScoreLists, ProbabilitiesWindowFilterAndProfileCount) {
    struct Case {
        const char* name;
        float probcut, probcut2;
        int max_nout;
        std::string expected;
        int rows, profile_hits;
    };
    const std::string rowC = "  45 12.25  1.5e-05  C                \n";
    const std::string rowD = "   8 7.00   0.0009   seqD             \n";
    const Case cases[] = {
        {"defaults", 0.001f, 0.00005f, 20, rowC + rowD, 2, 1},
        {"filtered entry uses its place", 0.001f, 0.00005f, 3, rowC + rowD, 2, 1},
        {"window of one", 0.001f, 0.00005f, 1, rowC, 1, 1},
        {"profile cut above list cut", 0.0001f, 0.05f, 20, rowC, 1, 3},
        {"negative window", 0.001f, 0.00005f, -3, "", 0, 1},
        {"everything passes but NaN", 1.0f, 1.0f, 20,
         rowC + rowD + "  12 3.50   0.03     seqA             \n" +
             "  -1 0.10   0.9      seqB_with_a_very \n",
         4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.p.PROBCUT = c.probcut;
        f.p.PROBCUT2 = c.probcut2;
        f.p.MAX_NOUT = c.max_nout;
        // The -7 shows that the printer overwrites NPROFILE_HITS. The count is the number of
        // entries at or under PROBCUT2 and does not depend on MAX_NOUT: a window of one, or a
        // negative one, still yields 1.
        f.p.NPROFILE_HITS = -7;
        int rows = 0;
        std::string out = capture_std_out([&] {
            rows = print_score_list3(f.query, f.db, f.scores, f.lnp, f.prob, f.sortidx, 5, f.matrix,
                                     f.times, f.p);
        });
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(f.p.NPROFILE_HITS, c.profile_hits);
    }
}

TEST(ScoreLists, BlurbFramesTheRows) {
    Fixture f;
    f.p.SHOW_BLURB = 1;
    f.p.MODE = 200;
    f.p.MATRIX = std::make_shared<PairscoreMatrix>();
    f.p.BINFO = std::make_shared<DatabaseInfo>();
    std::string out = capture_std_out([&] {
        print_score_list3(f.query, f.db, f.scores, f.lnp, f.prob, f.sortidx, 5, f.matrix, f.times,
                          f.p);
    });
    EXPECT_EQ(out.rfind("# KORVEX Scan:    ", 0), 0u);
    const std::string start = "# Start_Scores: " + std::string(52, '-') + "\n";
    size_t at = out.find(start);
    ASSERT_NE(at, std::string::npos);
    // Under the blurb, the rows are the same as in the defaults case, between the Start_Scores
    // rule of 52 dashes and kEnd.
    EXPECT_EQ(
        out.substr(at + start.size()),
        "  45 12.25  1.5e-05  C                \n   8 7.00   0.0009   seqD             \n" + kEnd);
}
