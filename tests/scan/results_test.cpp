#include "scan/results.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/dump_info.hpp"
#include "control/run_params.hpp"
#include "control/vytimes.hpp"
#include "control/vyutil.hpp"
#include "data/records.hpp"
#include "data/seqio.hpp"

using namespace korvex;

namespace {

// Runs f with std_out sent to a scratch file and returns what it wrote.
template <class F>
std::string capture_std_out(F f) {
    FILE* tmp = std::tmpfile();
    FILE* saved = std_out;
    std_out = tmp;
    f();
    std_out = saved;
    std::string text;
    std::rewind(tmp);
    for (int c; (c = std::fgetc(tmp)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(tmp);
    return text;
}

SeqRecord make_seq(const std::string& id, const std::string& title, int residues) {
    return make_seq_record(id, title, std::string(static_cast<size_t>(residues), 'A'));
}

// Five database sequences with their results; the order below puts the best
// entry (position 2) last.
struct Fixture {
    std::vector<SeqRecord> db;
    std::vector<int32_t> scores = {1234, -150, 4599, 800, 2000};
    std::vector<double> lnp = {3.5, 0.1, 12.25, 7.0, std::nan("")};
    std::vector<double> prob = {0.03, 0.9, 1.5e-5, 0.0009, std::nan("")};
    std::vector<int32_t> zscores = {250, -75, 1234, 401, 0};
    std::vector<int32_t> sortidx = {1, 0, 4, 3, 2};
    SeqRecord query = make_seq("query", "the query", 20);
    PairscoreMatrix matrix;
    ScanTimes times;
    RunParams p;

    Fixture() {
        db.push_back(make_seq("seqA", "first title", 10));
        db.push_back(make_seq("seqB_with_a_very_long_id", "second", 50));
        db.push_back(make_seq("C", "a title that is longer than the width of thirty", 5));
        db.push_back(make_seq("seqD", "", 100));
        db.push_back(make_seq("seqE", "fifth", 30));
        p.SHOW_BLURB = 0;
        VY_init_times();
    }
    ~Fixture() { VY_reset_times(); }
};

const std::string kEnd = "# End_Scores: " + std::string(54, '-') + "\n";

}  // namespace

TEST(ResultOrder, HeapSortTiesAndShortInputs) {
    RunParams p;
    std::vector<SeqRecord> none;
    EXPECT_EQ(do_zs_sort(none, std::vector<int32_t>{5, 3, 9, 3}, 4, p),
              (std::vector<int32_t>{1, 3, 0, 2}));
    EXPECT_EQ(do_zs_sort(none, std::vector<int32_t>{7, 7, 7}, 3, p), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(do_zs_sort(none, std::vector<int32_t>{42}, 1, p), (std::vector<int32_t>{0}));
    EXPECT_EQ(do_pv_sort(none, std::vector<double>{0.5}, 1, p), (std::vector<int32_t>{0}));
    EXPECT_TRUE(do_pv_sort(none, std::vector<double>{}, 0, p).empty());

    p.PROB_TYPE = 0;
    EXPECT_EQ(do_pv_sort(none, std::vector<double>{5, 3, 9, 3}, 4, p),
              (std::vector<int32_t>{1, 3, 0, 2}));
    p.PROB_TYPE = 2;  // probabilities: smallest last
    EXPECT_EQ(do_pv_sort(none, std::vector<double>{5, 3, 9, 3}, 4, p),
              (std::vector<int32_t>{2, 0, 3, 1}));

    p.DO_SORT = 0;  // database order, reversed for probabilities
    EXPECT_EQ(do_zs_sort(none, std::vector<int32_t>{5, 3, 9}, 3, p), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(do_pv_sort(none, std::vector<double>{5, 3, 9}, 3, p), (std::vector<int32_t>{2, 1, 0}));
}

TEST(ResultOrder, NanKeysStillGiveAPermutation) {
    RunParams p;
    p.PROB_TYPE = 0;
    std::vector<SeqRecord> none;
    auto order = do_pv_sort(none, std::vector<double>{2.0, std::nan(""), 1.0, 3.0, std::nan("")}, 5, p);
    std::vector<int32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(ResultOrder, ResultSortSetsListLimits) {
    Fixture f;
    f.p.MIN_SCORE = 300;
    f.p.MIN_ASCORE = 7;
    f.p.NPRINT_TO_THRESHOLD = 0;
    f.p.MAX_NOUT = 20;
    auto order = do_result_sort(f.query, f.db, f.scores, 5, f.times, f.p);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 0, 4, 2}));
    EXPECT_EQ(f.p.MAX_NOUT, 5);
    EXPECT_EQ(f.p.MIN_ASCORE, 300);
    EXPECT_FALSE(f.times.sort_time.empty());

    f.p.MAX_NOUT = 3;  // below n: kept
    do_result_sort(f.query, f.db, f.scores, 5, f.times, f.p);
    EXPECT_EQ(f.p.MAX_NOUT, 3);
    f.p.NPRINT_TO_THRESHOLD = 1;
    do_result_sort(f.query, f.db, f.scores, 5, f.times, f.p);
    EXPECT_EQ(f.p.MAX_NOUT, 5);

    // SPECIAL: database order and nothing else.
    Fixture g;
    g.p.SPECIAL = 1;
    g.p.MAX_NOUT = 50;
    g.p.MIN_SCORE = 300;
    EXPECT_EQ(do_result_sort(g.query, g.db, g.scores, 5, g.times, g.p),
              (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(g.p.MAX_NOUT, 50);
    EXPECT_EQ(g.p.MIN_ASCORE, 0);
    EXPECT_TRUE(g.times.sort_time.empty());
}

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
    const std::string id16 = "seqB_with_a_very";
    const Case cases[] = {
        {"default filter drops the negative score", 0, 0, 0, 20,
         "45 C                \n20 seqE             \n12 seqA             \n8 seqD             \n"},
        {"negative score truncates toward zero", 0, 0, -200, 20,
         "45 C                \n20 seqE             \n12 seqA             \n8 seqD             \n-1 " +
             id16 + " \n"},
        {"titles and lengths", 1, 1, 0, 2,
         "   1 45 C                a title that is longer than th  5\n"
         "   2 20 seqE             fifth                           30\n" },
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
        std::vector<int32_t> order = {1, 3, 0, 4, 2};
        std::string out = capture_std_out(
            [&] { print_score_list(f.query, f.db, f.scores, order, 5, f.matrix, f.times, f.p); });
        EXPECT_EQ(out, c.expected);
        EXPECT_FALSE(f.times.scores_time.empty());
    }
}

TEST(ScoreLists, ScoresOnlySpecialListsEverythingInOrder) {
    Fixture f;
    f.p.SPECIAL = 1;
    f.p.SHOW_TITLES = 1;
    f.p.SHOW_TITLES_WIDTH = 6;
    f.p.SHOW_IDENT_WIDTH = 4;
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
    EXPECT_TRUE(f.times.scores_time.empty());
}

TEST(ScoreLists, ZScores) {
    Fixture f;
    f.p.SHOW_TITLES = 1;
    f.p.SHOW_TITLES_WIDTH = 8;
    f.p.SHOW_LEN = 1;  // only the scores-only list shows lengths
    f.p.PROBCUT = 1.0f;
    std::vector<double> ev = {0.5, 2.0, 1e-12, 1.0, std::nan("")};
    int rows = 0;
    std::string out = capture_std_out([&] {
        rows = print_score_list2(f.query, f.db, f.scores, ev, f.zscores, f.sortidx, 5, f.matrix, f.times, f.p);
    });
    EXPECT_EQ(out,
              "   1   45  12.34 1e-12    C                a title \n"
              "   2    8   4.01 1        seqD                     \n"
              "   3   12   2.50 0.5      seqA             first ti\n");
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
        print_score_list3(f.query, f.db, f.scores, f.lnp, f.prob, f.sortidx, 5, f.matrix, f.times, f.p);
    });
    EXPECT_EQ(out.rfind("# KORVEX Scan:    ", 0), 0u);
    const std::string start = "# Start_Scores: " + std::string(52, '-') + "\n";
    size_t at = out.find(start);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(out.substr(at + start.size()),
              "  45 12.25  1.5e-05  C                \n   8 7.00   0.0009   seqD             \n" + kEnd);
}
