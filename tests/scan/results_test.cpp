/*
 * Checks the result-ordering functions. do_zs_sort and do_pv_sort return a permutation of indices
 * into the key vector: ascending by key, descending for probabilities when PROB_TYPE is 2, and
 * plain or reversed database order when DO_SORT is 0. do_result_sort also rewrites RunParams: it
 * clamps MAX_NOUT to the count and copies MIN_SCORE into MIN_ASCORE. It records a sort time,
 * unless SPECIAL is set, in which case it keeps database order and changes nothing.
 */
#include "scan/results.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../support/scan_results.hpp"

using namespace korvex;
using korvex::test::Fixture;

TEST(ResultOrder, HeapSortTiesAndShortInputs) {
    RunParams p;
    std::vector<SeqRecord> none;
    // Ascending by key; the tied 3s at indices 1 and 3 come out as 1, then 3.
    EXPECT_EQ(do_zs_sort(none, std::vector<int32_t>{5, 3, 9, 3}, 4, p),
              (std::vector<int32_t>{1, 3, 0, 2}));
    // All-equal keys give 1, 2, 0 rather than the input order. The heap sort is not stable, and
    // the test pins this order.
    EXPECT_EQ(do_zs_sort(none, std::vector<int32_t>{7, 7, 7}, 3, p),
              (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(do_zs_sort(none, std::vector<int32_t>{42}, 1, p), (std::vector<int32_t>{0}));
    EXPECT_EQ(do_pv_sort(none, std::vector<double>{0.5}, 1, p), (std::vector<int32_t>{0}));
    EXPECT_TRUE(do_pv_sort(none, std::vector<double>{}, 0, p).empty());

    p.PROB_TYPE = 0;
    EXPECT_EQ(do_pv_sort(none, std::vector<double>{5, 3, 9, 3}, 4, p),
              (std::vector<int32_t>{1, 3, 0, 2}));
    p.PROB_TYPE = 2;  // probabilities: smallest last
    // Descending: 9, 5, then the tied 3s as 3, 1.
    EXPECT_EQ(do_pv_sort(none, std::vector<double>{5, 3, 9, 3}, 4, p),
              (std::vector<int32_t>{2, 0, 3, 1}));

    p.DO_SORT = 0;  // database order, reversed for probabilities
    EXPECT_EQ(do_zs_sort(none, std::vector<int32_t>{5, 3, 9}, 3, p),
              (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(do_pv_sort(none, std::vector<double>{5, 3, 9}, 3, p),
              (std::vector<int32_t>{2, 1, 0}));
}

// Only checks that NaN keys still yield each index exactly once, whatever their order.
TEST(ResultOrder, NanKeysStillGiveAPermutation) {
    RunParams p;
    p.PROB_TYPE = 0;
    std::vector<SeqRecord> none;
    auto order =
        do_pv_sort(none, std::vector<double>{2.0, std::nan(""), 1.0, 3.0, std::nan("")}, 5, p);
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
    // MAX_NOUT of 20 exceeds n = 5 and is clamped to 5. MIN_ASCORE is raised to MIN_SCORE.
    EXPECT_EQ(f.p.MAX_NOUT, 5);
    EXPECT_EQ(f.p.MIN_ASCORE, 300);
    EXPECT_FALSE(f.times.sort_time.empty());

    f.p.MAX_NOUT = 3;  // below n: kept
    do_result_sort(f.query, f.db, f.scores, 5, f.times, f.p);
    EXPECT_EQ(f.p.MAX_NOUT, 3);
    f.p.NPRINT_TO_THRESHOLD = 1;
    do_result_sort(f.query, f.db, f.scores, 5, f.times, f.p);
    // With NPRINT_TO_THRESHOLD set, MAX_NOUT goes back to n even though 3 was below it.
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
