#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "align/threshold.hpp"
#include "control/run_params.hpp"

using namespace korvex;

TEST(reportThreshold, PerRankTable) {
    // Hits best first: scores 3000, 2000, 1000 against targets of 50, 200 and
    // 100 residues; query 100 residues; MIN_ASCORE 1500; matrix maxval 1100.
    const std::vector<int32_t> scores = {3000, 2000, 1000};
    const std::vector<int32_t> residues = {50, 200, 100};
    struct Case {
        int top_only, do_stats, log_scores;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {0, 1, 0, {1500, 1500, 1500}}, {0, 2, 0, {1000, 1500, 1500}},  // lowered for rank 1 only
        {1, 1, 0, {1900, 900, -100}},  {1, 2, 0, {1900, 900, -100}},  // the lowering is overwritten
        {0, 1, 2, {1274, 1725, 1500}},                                // x ln(t)/ln(q)
        {0, 2, 2, {849, 1725, 1500}},  {1, 1, 2, {1614, 1035, -100}}, {1, 2, 2, {1614, 1035, -100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("TOP_ONLY " + std::to_string(c.top_only) + " DO_STATS " +
                     std::to_string(c.do_stats) + " LOG_SCORES " + std::to_string(c.log_scores));
        RunParams p;
        p.MIN_ASCORE = 1500;
        p.TOP_ONLY = c.top_only;
        p.DO_STATS = c.do_stats;
        p.LOG_SCORES = c.log_scores;
        const ThresholdRule protein{p.DO_STATS == 2, 1100, true};
        EXPECT_EQ(hit_thresholds(scores, residues, 100, protein, p), c.expected);
    }
}

TEST(reportThreshold, ProfileAndTranslatedRules) {
    const std::vector<int32_t> scores = {3000, 1000};
    const std::vector<int32_t> residues = {50, 200};
    RunParams p;
    p.MIN_ASCORE = 1500;
    p.LOG_SCORES = 1;
    p.TOP_ONLY = 0;
    // The profile builder always lowers and never divides.
    EXPECT_EQ(hit_thresholds(scores, residues, 100, {true, 1100, false}, p),
              (std::vector<int32_t>{1000, 1500}));
    // The translated reports keep the hit's own score under TOP_ONLY 1.
    p.TOP_ONLY = 1;
    p.LOG_SCORES = 0;
    EXPECT_EQ(hit_thresholds(scores, residues, 100, {false, 0, true}, p),
              (std::vector<int32_t>{3000, 1000}));
    // LOG_SCORES: the target longer than the query would lift the second
    // threshold to 1150, above the hit's own score; it stays at the score.
    p.LOG_SCORES = 1;
    EXPECT_EQ(hit_thresholds(scores, residues, 100, {false, 0, true}, p),
              (std::vector<int32_t>{2548, 1000}));
    // Same in the protein reports, where the margin leaves room below.
    EXPECT_EQ(hit_thresholds({{1000, 1000}}, {{200, 100000}}, 100, {false, 500, true}, p),
              (std::vector<int32_t>{575, 1000}));
}

TEST(reportThreshold, DegenerateLengthsSaturate) {
    RunParams p;
    p.TOP_ONLY = 1;
    p.LOG_SCORES = 1;
    const std::vector<int32_t> scores = {INT32_MIN + 5, 500, 0};
    const std::vector<int32_t> residues = {10, 10, 10};
    // A one-residue query: ln 1 = 0 in the divisor; a threshold lifted to
    // infinity stays at the hit's score.
    EXPECT_EQ(hit_thresholds(scores, residues, 1, {false, 100, true}, p),
              (std::vector<int32_t>{INT32_MIN, 500, INT32_MIN}));
    // A one-residue target divides by infinity.
    EXPECT_EQ(hit_thresholds({{700}}, {{1}}, 50, {false, 100, true}, p), (std::vector<int32_t>{0}));
}

TEST(reportThreshold, BestHitsFromTheEndOfTheOrder) {
    std::vector<SeqRecord> db(4);
    for (int i = 0; i < 4; ++i) {
        const std::string r(static_cast<size_t>(i + 1), 'A');
        db[i].set_residues(r.data(), i + 1);
    }
    const std::vector<int32_t> scores = {10, 40, 20, 30};
    const std::vector<int32_t> order = {0, 2, 3, 1};  // best last
    struct Case {
        int32_t count;
        std::vector<int32_t> index;
    };
    const Case cases[] = {{2, {1, 3}}, {0, {}}, {-3, {}}, {9, {1, 3, 2, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const RankedHits h = best_hits(db, scores, order, 4, c.count);
        EXPECT_EQ(h.index, c.index);
        if (!c.index.empty()) {
            EXPECT_EQ(h.scores[0], 40);
            EXPECT_EQ(h.residues[0], 2);
        }
    }
}

TEST(reportThreshold, GuardRestoresMinScore) {
    RunParams p;
    p.MIN_SCORE = 77;
    {
        MinScoreGuard g(p);
        p.MIN_SCORE = 5;
    }
    EXPECT_EQ(p.MIN_SCORE, 77);
}
