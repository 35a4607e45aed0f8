// Z-score statistics: buckets, the line over ln(length), z-scores, E and P.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "data/records.hpp"
#include "data/seqio.hpp"
#include "stats/zstats.hpp"
#include "support.hpp"

using namespace korvex;
using korvex::test::count_lines;
using korvex::test::InTempDir;

namespace {

SeqRecord make_seq(int residues, const std::string& id = "s") {
    return make_seq_record(id, "title of " + id, std::string(static_cast<size_t>(residues), 'A'));
}

// A database of `groups` (length, count, score) with scores in the order
// given, and the identity result order.
struct Db {
    std::vector<SeqRecord> db;
    std::vector<int32_t> scores;
    std::vector<int32_t> order;
    void add(int residues, int count, int32_t score) {
        for (int i = 0; i < count; ++i) {
            db.push_back(make_seq(residues, "seq" + std::to_string(db.size())));
            // A small spread keeps every bucket's variance above 0.
            scores.push_back(score + 100 * (i % 5));
        }
    }
    int32_t n() const { return static_cast<int32_t>(db.size()); }
    void identity_order() {
        order.resize(db.size());
        std::iota(order.begin(), order.end(), 0);
    }
};

// do_stats over the whole of `d` with TOP_CUTFRAC 0 and the statistics log
// written (in a temporary directory): the fit and the log.
struct LoggedFit {
    std::shared_ptr<LengthStats> ls;
    std::string log;
};
LoggedFit fit_with_log(const Db& d, RunParams& p) {
    p.TOP_CUTFRAC = 0.0f;
    p.DUMP_STATS = 1;
    InTempDir tmp;
    auto ls = do_stats(d.db[0], d.db, d.scores, d.order, d.n(), p);
    return {ls, InTempDir::read("korvex_dump_stats.log")};
}

// The number that follows `key` in the statistics log.
float logged_value(const std::string& log, const std::string& key) {
    const size_t at = log.find(key);
    return at == std::string::npos ? NAN : std::stof(log.substr(at + key.size()));
}

}  // namespace

TEST(stats_zscore, hisclc2c_bucket_edges) {
    // lo 0, hi 2, four buckets of 0.5: [0, 0.5], (0.5, 1], (1, 1.5], (1.5, 2].
    const std::vector<float> v = {0.0f, 0.5f, 0.75f, 1.0f, 2.0f, 2.5f, -0.1f, 1.6f, 0.25f};
    float width = 0;
    const auto b = hisclc2c(v, static_cast<int32_t>(v.size()), 0.0f, 2.0f, width, 4);
    EXPECT_EQ(width, 0.5f);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].member, (std::vector<int32_t>{0, 1, 8}));  // lo, inner bound, inside
    EXPECT_EQ(b[1].member, (std::vector<int32_t>{2, 3}));     // 1.0 on the bound: lower bucket
    EXPECT_EQ(b[2].count, 0);                                 // empty buckets are kept
    EXPECT_EQ(b[3].member, (std::vector<int32_t>{4, 7}));     // hi falls in the last bucket
    EXPECT_EQ(b[0].count + b[1].count + b[2].count + b[3].count, 7);  // 2.5 and -0.1 in none
    EXPECT_EQ(b[3].hi, 2.0f);
    EXPECT_EQ(b[1].lo, b[0].hi);
}

TEST(stats_zscore, hisclc2c_zero_buckets_ends_the_run) {
    const std::vector<float> v = {1.0f};
    float width = 0;
    testing::internal::CaptureStderr();
    try {
        hisclc2c(v, 1, 0.0f, 1.0f, width, 0);
        ADD_FAILURE() << "no exit";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Zero nunber of buckets specified in hisclc2b\n");
}

TEST(stats_zscore, stats5_and_lsq2) {
    const std::vector<float> v = {1, 2, 3, 4};
    const auto s = stats5(v, 4);
    EXPECT_FLOAT_EQ(s[1], 2.5f);
    EXPECT_FLOAT_EQ(s[2], std::sqrt(5.0f / 3.0f));  // divisor n - 1
    EXPECT_EQ(s[3] + s[4] + s[5], 0.0f);
    EXPECT_TRUE(std::isnan(stats5(v, 1)[2]));
    EXPECT_TRUE(std::isnan(stats5(v, 0)[1]));

    const std::vector<float> x = {1, 2, 3}, y = {3, 5, 7};
    const auto l = lsq2(x, y, 3);
    EXPECT_FLOAT_EQ(l[0], 2.0f);
    EXPECT_FLOAT_EQ(l[1], 1.0f);
    EXPECT_NEAR(l[2], 0.0f, 1e-6);
    EXPECT_NEAR(l[3], 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(l[4], static_cast<float>(34.0 / std::sqrt(14.0 * 83.0)));  // about zero
}

TEST(stats_zscore, get_e_and_get_p_values) {
    RunParams p;
    p.PRECISION = 100;
    const std::vector<int32_t> z = {0, 500, -100, 300, -1};
    const auto e = get_e(z, 5, 1000, p);
    EXPECT_NEAR(e[0], 1000 * (1 - std::exp(-std::exp(-0.577216))), 1e-9);
    EXPECT_NEAR(e[0], 429.6, 0.1);
    EXPECT_NEAR(e[1], 1000 * std::exp(-1.282555 * 5 - 0.577216), 1e-9);  // f below 0.01: kept
    EXPECT_NEAR(e[2], 1000 * (1 - std::exp(-std::exp(1.282555 - 0.577216))), 1e-9);
    EXPECT_NEAR(e[4], 1000 * (1 - std::exp(-std::exp(0.01282555 - 0.577216))), 1e-9);
    // Either side of the switch at f = 0.01: z 2.5 gives f about 0.0227
    // (switched: 0.02248), z 3.2 gives f about 0.00927 (kept).
    const auto near_switch = get_e(std::vector<int32_t>{250, 320}, 2, 1000, p);
    const double f25 = std::exp(-1.282555 * 2.5 - 0.577216);
    const double f32 = std::exp(-1.282555 * 3.2 - 0.577216);
    ASSERT_GT(f25, 0.01);
    ASSERT_LT(f32, 0.01);
    EXPECT_NEAR(near_switch[0], 1000 * (1 - std::exp(-f25)), 1e-9);
    EXPECT_NEAR(near_switch[0], 22.48, 0.01);
    EXPECT_NEAR(near_switch[1], 1000 * f32, 1e-9);

    // P is the chance of at least one such hit among nstat: 1 - exp(-E).
    const auto pv = get_p(z, 5, 1000, p);
    EXPECT_NEAR(pv[1], 1 - std::exp(-e[1]), 1e-15);  // E 0.92: P 0.60
    EXPECT_NEAR(pv[1], 0.602, 0.001);
    EXPECT_EQ(pv[2], 1.0);  // E in the hundreds
    EXPECT_EQ(pv[0], 1.0);
}

// FIT_TYPE 1: over z from far below the line to far above it, at every
// PRECISION, P lies in [0, 1], never rises as z rises, does not depend on
// PRECISION, and is 1 - exp(-E) (E itself where E is small).
TEST(stats_zscore, get_p_is_a_probability) {
    // z in score units, all exact at PRECISION 10.
    const std::vector<double> zs = {-50, -3, -0.1, 0, 0.1, 1, 2.5, 3.2, 3.4, 5, 8, 12, 20, 40};
    for (int32_t nstat : {500, 3920, 200000}) {
        std::vector<double> first;
        for (int32_t precision : {10, 100, 1000}) {
            SCOPED_TRACE("nstat " + std::to_string(nstat) + " PRECISION " +
                         std::to_string(precision));
            RunParams p;
            p.PRECISION = precision;
            std::vector<int32_t> z;
            for (double v : zs) z.push_back(static_cast<int32_t>(std::lround(v * precision)));
            const auto n = static_cast<int32_t>(z.size());
            const auto pv = get_p(z, n, nstat, p);
            const auto ev = get_e(z, n, nstat, p);
            for (size_t i = 0; i < pv.size(); ++i) {
                SCOPED_TRACE("z " + std::to_string(zs[i]));
                EXPECT_GE(pv[i], 0.0);
                EXPECT_LE(pv[i], 1.0);
                if (i > 0) {
                    EXPECT_LE(pv[i], pv[i - 1]);
                }
                if (ev[i] < 1.0) {
                    EXPECT_NEAR(pv[i], 1 - std::exp(-ev[i]), 1e-12 + 1e-9 * ev[i]);
                }
                if (ev[i] < 1e-6) {
                    EXPECT_NEAR(pv[i] / ev[i], 1.0, 1e-6);  // no floor
                }
            }
            if (first.empty()) first = pv;
            for (size_t i = 0; i < pv.size(); ++i) EXPECT_NEAR(pv[i], first[i], 1e-12 * first[i]);
        }
    }
    // Finely through the E-values' switch at f = 0.01 (z about 3.14), where a
    // small database's P is still below 1.
    RunParams p;
    p.PRECISION = 1000;
    std::vector<int32_t> z;
    for (int32_t v = 2500; v <= 4000; ++v) z.push_back(v);
    const auto pv = get_p(z, static_cast<int32_t>(z.size()), 50, p);
    for (size_t i = 1; i < pv.size(); ++i) ASSERT_LE(pv[i], pv[i - 1]) << z[i];
    EXPECT_LT(pv.back(), 0.3);
    EXPECT_GT(pv.front(), 0.6);
}

TEST(stats_zscore, get_zscores_truncate_toward_zero) {
    RunParams p;
    p.PRECISION = 100;
    const std::vector<SeqRecord> db = [] {
        std::vector<SeqRecord> v;
        v.push_back(make_seq(10));
        v.push_back(make_seq(10));
        return v;
    }();
    const std::vector<int32_t> scores = {1500, 100};
    LengthStats ls{2.0f, 1.0f, 4.0f, 2};
    const auto z = get_zscores(db, 2, scores, ls, p);
    // 100·(15 − (2·ln 10 + 1))/4 = 234.87…, 100·(1 − 5.605…)/4 = −115.12…
    EXPECT_EQ(z, (std::vector<int32_t>{234, -115}));
}

TEST(stats_zscore, get_zscores_warn_when_the_line_is_unusable) {
    RunParams p;
    const std::vector<SeqRecord> db = [] {
        std::vector<SeqRecord> v;
        v.push_back(make_seq(10));
        v.push_back(make_seq(20));
        return v;
    }();
    const std::vector<int32_t> scores = {1500, 100};
    struct Case {
        const char* name;
        LengthStats ls;
        std::vector<int32_t> z;
    };
    const Case cases[] = {
        {"sd 0", {0.0f, 1.0f, 0.0f, 2}, {INT32_MAX, 0}},
        {"line not a number", {NAN, NAN, NAN, 2}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const auto z = get_zscores(db, 2, scores, c.ls, p);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("Warning: the z-score line is not usable", 0), 0u) << err;
        EXPECT_EQ(z, c.z);
    }
    // A usable line writes nothing.
    testing::internal::CaptureStderr();
    get_zscores(db, 2, scores, LengthStats{1.0f, 1.0f, 2.0f, 2}, p);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Buckets are used for the line only above 100 members.
TEST(stats_zscore, do_stats_uses_buckets_of_more_than_100) {
    struct Case {
        int short_members;
        int used;
    };
    for (const Case& c : {Case{100, 2}, Case{101, 3}}) {
        SCOPED_TRACE(c.short_members);
        Db d;
        d.add(10, c.short_members, 2000);
        d.add(100, 101, 3000);
        d.add(1000, 101, 4000);
        d.identity_order();
        RunParams p;
        const auto [ls, log] = fit_with_log(d, p);
        char want[100];
        std::snprintf(want, sizeof want,
                      "#INFO number of buckets used for mmean and msd calc: %d\n", c.used);
        EXPECT_NE(log.find(want), std::string::npos) << log.substr(log.find("#HIST"));
        EXPECT_EQ(p.LENGTH_STATS, ls);
        EXPECT_EQ(ls->nval, d.n());
        EXPECT_EQ(count_lines(log, "#HIST "), 20);
    }
}

// 500 sequences, TOP_CUTFRAC 0.1: the 50 best of the order are left out of
// the line, every sequence is listed.
TEST(stats_zscore, do_stats_leaves_out_the_top_fraction) {
    Db d;
    for (int len : {20, 40, 80, 160, 320}) d.add(len, 100, 1000 + 5 * len);
    // Order: lowest first; the last 50 get a score that would pull the line.
    d.identity_order();
    for (int i = 450; i < 500; ++i) d.scores[static_cast<size_t>(i)] = 900000;
    RunParams p;
    p.DUMP_STATS = 1;
    p.VERBOSE = 11;
    InTempDir tmp;
    testing::internal::CaptureStderr();
    const auto ls = do_stats(d.db[0], d.db, d.scores, d.order, 500, p);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "About to create korvex_dump_stats.log\nCalling dump_info\nSaving score list\n");
    EXPECT_EQ(ls->nval, 450);
    const std::string log = InTempDir::read("korvex_dump_stats.log");
    EXPECT_EQ(log.rfind("#STATISTICS LOG FILE\n#INFO In do_stats\n#INFO nseq: 500\n#INFO tcut: 50\n"
                        "#SCORE_LEN 11 20\n",
                        0),
              0u);
    EXPECT_EQ(count_lines(log, "#SCORE_LEN "), 500);
    EXPECT_EQ(count_lines(log, "#SCORES_FOR_BUCKET "), 450);
    EXPECT_NE(log.find("#INFO ncheck value: 450\n"), std::string::npos);
    EXPECT_NE(log.find("#SCORE_LEN 9000 320\n"), std::string::npos);
    EXPECT_EQ(log.find("#SCORES_FOR_BUCKET 19 9000.000000"), std::string::npos);
    // Four buckets of 100 members (not more): no line; the last group lost
    // its best 50. What is fitted has nothing above 100 members.
    EXPECT_NE(log.find("#INFO number of buckets used for mmean and msd calc: 0\n"),
              std::string::npos);
}

namespace {

// With one sequence of length 10 and one of 10000 fixing the buckets (ln
// 10 to ln 10000, twenty of them): the length at the middle of bucket j, and
// the line the groups of the tests below sit on, 20 + 4 ln(len).
int bucket_middle(int j) {
    const double lo = std::log(10.0), w = (std::log(10000.0) - lo) / 20;
    return static_cast<int>(std::lround(std::exp(lo + (j + 0.5) * w)));
}
double line_mean(int len) { return 20 + 4 * std::log(static_cast<double>(len)); }

}  // namespace

TEST(stats_zscore, do_stats_fits_the_line_through_bucket_means) {
    // One sequence at each end fixes the buckets (ln 10 to ln 10000); four
    // groups of 200 sit near the middles of buckets 4, 8, 12 and 16, with
    // mean score 20 + 4·ln(len) and a spread of 0..4 around it. The slope is
    // the buckets' line; its level and spread then follow the upper tail,
    // which here has no spread at all (the best 3% all score mean + 2): the
    // spread is the least allowed, 0.7 times the buckets', and the line rises
    // by 2 less the 2.286 such spreads at which 24 of 802 are expected.
    Db d;
    d.add(10, 1, 2000);
    d.add(10000, 1, 2000);
    for (int j : {4, 8, 12, 16}) {
        const int len = bucket_middle(j);
        const double mean = line_mean(len);
        d.add(len, 200, static_cast<int32_t>(std::lround(100 * mean)) - 200);
    }
    d.identity_order();
    RunParams p;
    p.TOP_CUTFRAC = 0.0f;
    const auto ls = do_stats(d.db[0], d.db, d.scores, d.order, d.n(), p);
    const double bucket_sd = std::sqrt(2.0 * 200.0 / 199.0);  // sample variance of 0..4
    EXPECT_NEAR(ls->m, 4.0f, 0.03);
    EXPECT_NEAR(ls->sd, 0.7 * bucket_sd, 1e-4);
    const double z24 = (std::log(802.0 / 24.0) - 0.577216) / 1.282555;
    EXPECT_NEAR(ls->c, 20.0 + 2.0 - z24 * 0.7 * bucket_sd, 0.2);
    EXPECT_EQ(ls->nval, 802);
    EXPECT_FALSE(std::filesystem::exists("korvex_dump_stats.log"));
}

// A score more than ten spreads above the line is left out of the fit and
// the line fitted again, so a true homolog does not widen the spread; one
// nearer the line stays in (and in the tail, whose spread it widens). The
// log shows the final fit's buckets and their line.
TEST(stats_zscore, do_stats_leaves_out_scores_far_above_the_line) {
    struct Case {
        double above;  // the extra score above its group's mean, score units
        int32_t nval;
    };
    for (const Case& c : {Case{40, 802}, Case{9, 803}}) {
        SCOPED_TRACE(c.above);
        Db d;
        d.add(10, 1, 2000);
        d.add(10000, 1, 2000);
        for (int j : {4, 8, 12, 16})
            d.add(bucket_middle(j), 200,
                  static_cast<int32_t>(std::lround(100 * line_mean(bucket_middle(j)))) - 200);
        const int len8 = bucket_middle(8);
        const double mean8 = line_mean(len8);
        d.db.push_back(make_seq(len8, "homolog"));
        d.scores.push_back(static_cast<int32_t>(std::lround(100 * (mean8 + c.above))));
        d.identity_order();
        RunParams p;
        const auto [ls, log] = fit_with_log(d, p);
        EXPECT_EQ(ls->nval, c.nval);
        EXPECT_NEAR(ls->m, 4.0f, 0.05);
        const float bucket_sd = std::sqrt(2.0f * 200.0f / 199.0f);
        const float logged_sd = logged_value(log, "#INFO square root of mean variance: ");
        if (c.nval == 802) {  // as if the homolog were not there
            EXPECT_NEAR(logged_sd, bucket_sd, 1e-4);
            EXPECT_NEAR(ls->sd, 0.7f * bucket_sd, 1e-4);
        } else {
            EXPECT_GT(logged_sd, bucket_sd + 0.01f);
            EXPECT_GT(ls->sd, 0.7f * bucket_sd + 0.01f);
        }
        EXPECT_EQ(count_lines(log, "#SCORE_LEN "), 803);
        EXPECT_EQ(count_lines(log, "#SCORES_FOR_BUCKET "), c.nval);
        EXPECT_NE(log.find("#INFO ncheck value: " + std::to_string(c.nval) + "\n"),
                  std::string::npos);
    }
}

// The level and spread of the line follow the upper tail: scores of the
// extreme-value shape keep the buckets' spread and mean; a tail thinner than
// that (normal scores) gets the smallest spread allowed, 0.7 times the
// buckets', one heavier (a tenth of the scores spread twice as wide) a larger
// one; a tail crowded by homologs (1% of the scores eight spreads up, below
// the cut at ten) gets at most 1.3 times the buckets' spread.
// 4 x 1500 scores about 20 + 4·ln(len), spread 5 in the buckets.
TEST(stats_zscore, do_stats_fits_the_spread_to_the_upper_tail) {
    enum class Shape { ExtremeValue, Normal, Heavy, Crowded };
    struct Case {
        const char* name;
        Shape shape;
        double lo, hi;  // bounds of the spread over the buckets'
    };
    const double spread = 5.0;
    for (const Case& c : {Case{"extreme value", Shape::ExtremeValue, 0.93, 1.07},
                          Case{"normal", Shape::Normal, 0.7 - 1e-4, 0.7 + 1e-4},
                          Case{"heavy", Shape::Heavy, 1.05, 1.3},
                          Case{"crowded", Shape::Crowded, 1.3 - 1e-4, 1.3 + 1e-4}}) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 rng(99);
        std::uniform_real_distribution<double> unit(1e-12, 1.0);
        std::normal_distribution<double> normal(0.0, 1.0);
        const double beta = spread * std::sqrt(6.0) / M_PI;  // extreme-value scale
        Db d;
        d.add(10, 1, 2000);
        d.add(10000, 1, 2000);
        for (int j : {4, 8, 12, 16}) {
            const int len = bucket_middle(j);
            const double mean = line_mean(len);
            for (int i = 0; i < 1500; ++i) {
                const double ev = -std::log(-std::log(unit(rng))) - 0.577216;  // mean 0
                double x = beta * ev;
                if (c.shape == Shape::Normal) x = spread * normal(rng);
                if (c.shape == Shape::Heavy && i % 10 == 0) x *= 2.0;
                if (c.shape == Shape::Crowded && i % 100 == 0) x = 8.0 * spread;
                d.db.push_back(make_seq(len, "s" + std::to_string(d.db.size())));
                d.scores.push_back(static_cast<int32_t>(std::lround(100 * (mean + x))));
            }
        }
        d.identity_order();
        RunParams p;
        const auto [ls, log] = fit_with_log(d, p);
        const float bucket_sd = logged_value(log, "#INFO square root of mean variance: ");
        EXPECT_NEAR(ls->m, 4.0f, 0.2);
        EXPECT_GE(ls->sd, c.lo * bucket_sd);
        EXPECT_LE(ls->sd, c.hi * bucket_sd);
        EXPECT_EQ(ls->nval, d.n());
        if (c.shape == Shape::ExtremeValue) {
            EXPECT_NEAR(ls->sd, spread, 0.35);
            EXPECT_NEAR(ls->c, 20.0f, 0.35 * spread);
        }
    }
}

TEST(stats_zscore, do_stats_zero_length_sequence_ends_the_run) {
    Db d;
    d.add(50, 3, 1000);
    d.db.push_back(make_seq(0, "empty"));
    d.scores.push_back(10);
    d.identity_order();
    RunParams p;
    p.TOP_CUTFRAC = 0.0f;
    testing::internal::CaptureStderr();
    try {
        do_stats(d.db[0], d.db, d.scores, d.order, d.n(), p);
        ADD_FAILURE() << "no exit";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.status, -1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "#ERROR:  Zero length sequence in database\n#ID: 3: empty\n#TI: 3: title of empty\n"
              "#SQ: 3:  \n");
}
