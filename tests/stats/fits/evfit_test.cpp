// The length-binned extreme-value fit: Gumbel recovery, the range width
// chosen from the fine bins, the failure codes and the diagnostics files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support.hpp"
#include "control/convert.hpp"
#include "control/staged_file.hpp"
#include "stats/fits/evfit.hpp"
#include "stats/numkit.hpp"
#include "stats/tarno.hpp"

using namespace korvex;
using korvex::test::count_lines;
using korvex::test::InTempDir;

namespace {

// Gumbel (maximum) draw by the inverse of its distribution function.
double gumbel(std::mt19937_64& rng, double location, double scale) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    double v = 0.0;
    while (v <= 0.0) v = u(rng);
    return location - scale * std::log(-std::log(v));
}

struct Points {
    std::vector<float> score;
    std::vector<int32_t> lenA, lenB;
    void add(float s, int32_t a, int32_t b) {
        score.push_back(s);
        lenA.push_back(a);
        lenB.push_back(b);
    }
    int32_t n() const { return static_cast<int32_t>(score.size()); }
};

// count points in fine bin k (lpl 4.0 + k/10 upward), near the bin's middle,
// with Gumbel(30, 5) scores.
void fill_bin(Points& pts, int k, int count, std::mt19937_64& rng) {
    const double lpl = 4.0 + (k + 0.5) / 10.0;
    const auto lenB = static_cast<int32_t>(std::llround(std::exp(lpl)));
    for (int i = 0; i < count; ++i) pts.add(static_cast<float>(gumbel(rng, 30.0, 5.0)), 1, lenB);
}

struct FitResult {
    int32_t code = -1;
    int32_t error = 0;
    int32_t exporlin = 0;
    std::array<double, 4> paramA{0, -2.0, 1.0, -1.0};
    std::array<double, 4> paramB{0, -2.0, 1.0, -1.0};
    double minB = 0.0, maxB = 0.0;
};

FitResult run_fit(const Points& pts, int32_t minbuck = 300, int32_t minrange = 7,
                  int32_t print = 0) {
    FitResult r;
    r.code = probxtry_func(r.paramA.data(), r.paramB.data(), pts.score.data(), pts.lenA.data(),
                           pts.lenB.data(), pts.n(), &r.error, &r.exporlin, minbuck, minrange,
                           print, print, print, print, 0.3f, &r.minB, &r.maxB);
    korvex::commit_staged_outputs();  // the diagnostics files, as at the end of a run
    return r;
}

}  // namespace

// 100,000 truncated Gumbel(35, 4.5) scores in one histogram, fitted by the
// range loop from the start vector {30, 7}.
TEST(stats_evfit, fextrem_val2pt_range_fit_recovers_a_gumbel) {
    std::mt19937_64 rng(20261214);
    const int n = 100000;
    std::vector<int32_t> scores(n);
    int32_t low = 10000, high = 0;
    for (auto& s : scores) {
        s = to_int32(gumbel(rng, 35.0, 4.5));
        low = std::min(low, s);
        high = std::max(high, s);
    }
    const int nsb = high - low + 1;
    std::vector<double> x(static_cast<size_t>(nsb)), y(static_cast<size_t>(nsb), 0.0),
        sig(static_cast<size_t>(nsb), 1.0);
    for (int s = 0; s < nsb; ++s) x[static_cast<size_t>(s)] = low + s + 0.5;
    for (int32_t s : scores) y[static_cast<size_t>(s - low)] += 1.0 / n;
    IVector ia;
    DMatrix covar, alpha;
    ivector(ia, 1, 2);
    dmatrix(covar, 1, 2, 1, 2);
    dmatrix(alpha, 1, 2, 1, 2);
    ia[1] = ia[2] = 1;
    double a[3] = {0.0, 30.0, 7.0};
    double chisq = 0.0;
    int32_t error = 0;
    ASSERT_EQ(fit_gumbel_range(x, y, sig, nsb - 1, a, ia, covar, alpha, &chisq, &error), 0);
    EXPECT_NEAR(a[1], 35.0, 0.1);
    EXPECT_NEAR(a[2], 4.5, 0.05);
    EXPECT_LT(chisq, 0.01);
}

// Where gumbel_vanishes holds, the density and both derivatives are exactly 0
// at every point up to the last one, and exp is 0 past its threshold; scales
// from tiny to huge and locations on both sides.
TEST(stats_evfit, gumbel_vanishes_only_where_the_model_is_exactly_zero) {
    for (double t = kGumbelZeroFrom; t < 1100.0; t += 0.001) ASSERT_EQ(std::exp(-t), 0.0) << t;
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int vanishing = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const double a[3] = {0.0, -2000.0 + 4000.0 * u(rng),
                             std::pow(10.0, -310.0 + 320.0 * u(rng))};
        const double last = 1e6;
        for (double x = 0.5; x < last; x *= 1.37) {
            if (!gumbel_vanishes(x, last, a)) continue;
            ++vanishing;
            for (double at : {x, std::nextafter(x, last), 0.5 * (x + last), last}) {
                double y = 1.0, dyda[3] = {1.0, 1.0, 1.0};
                fextrem_val2pt(at, a, &y, dyda, 2);
                ASSERT_EQ(y, 0.0) << a[1] << " " << a[2] << " " << at;
                ASSERT_EQ(dyda[1], 0.0) << a[1] << " " << a[2] << " " << at;
                ASSERT_EQ(dyda[2], 0.0) << a[1] << " " << a[2] << " " << at;
            }
        }
    }
    EXPECT_GT(vanishing, 1000);
    const double negative[3] = {0.0, 0.0, -5.0};
    EXPECT_FALSE(gumbel_vanishes(1e6, 1e7, negative));
}

// A wide, mostly empty table: every step of mrqmin, from a start far off and
// on to the closing call, is the same bit for bit with the empty buckets where
// the density is 0 left out.
TEST(stats_evfit, zero_tail_gives_the_same_fit_as_the_whole_table) {
    std::mt19937_64 rng(11);
    const int nsb = 60000;
    std::vector<double> x(static_cast<size_t>(nsb)), y(static_cast<size_t>(nsb), 0.0),
        sig(static_cast<size_t>(nsb), 1.0);
    for (int s = 0; s < nsb; ++s) x[static_cast<size_t>(s)] = s + 0.5;
    for (int i = 0; i < 3000; ++i) {
        const auto s = static_cast<size_t>(std::clamp(gumbel(rng, 60.0, 6.0), 0.0, 400.0));
        y[s] += 1.0 / 3000;
    }
    y[20000] = 1.0 / 3000;  // one far score where the density is 0: it still counts
    ZeroTail tail{{}, gumbel_vanishes};
    for (int i = 1; i < nsb; ++i)
        if (y[static_cast<size_t>(i)] != 0.0) tail.occupied.push_back(i);
    struct Fit {
        double a[3] = {0.0, 30.0, 7.0};
        double chisq = 0.0, alamda = -1.0;
        int32_t error = 0;
        DMatrix covar, alpha;
        MrqminState state;
    } whole, skipping;
    for (Fit* f : {&whole, &skipping}) {
        dmatrix(f->covar, 1, 2, 1, 2);
        dmatrix(f->alpha, 1, 2, 1, 2);
    }
    const int32_t ia[3] = {0, 1, 1};
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        if (step == 59) whole.alamda = skipping.alamda = 0.0;
        const int cw = mrqmin(whole.state, x.data(), y.data(), sig.data(), nsb - 1, whole.a, ia, 2,
                              whole.covar, whole.alpha, &whole.chisq, fextrem_val2pt, &whole.alamda,
                              &whole.error);
        const int cs = mrqmin(skipping.state, x.data(), y.data(), sig.data(), nsb - 1, skipping.a,
                              ia, 2, skipping.covar, skipping.alpha, &skipping.chisq,
                              fextrem_val2pt, &skipping.alamda, &skipping.error, &tail);
        ASSERT_EQ(cw, cs);
        ASSERT_EQ(whole.chisq, skipping.chisq);
        ASSERT_EQ(whole.alamda, skipping.alamda);
        for (int j = 1; j <= 2; ++j) {
            ASSERT_EQ(whole.a[j], skipping.a[j]);
            for (int k = 1; k <= 2; ++k) {
                ASSERT_EQ(whole.alpha[j][k], skipping.alpha[j][k]);
                ASSERT_EQ(whole.covar[j][k], skipping.covar[j][k]);
            }
        }
    }
    EXPECT_NEAR(skipping.a[2], 6.0, 1.0);
}

// Scores drawn with location A(lpl) = 10·exp(lpl/10) and scale B = 0.4·lpl
// over lpl 9 to 14: every range and both curves come back near the truth.
TEST(stats_evfit, probxtry_func_recovers_length_dependent_parameters) {
    std::mt19937_64 rng(77);
    Points pts;
    const int32_t lenA = 300;
    for (int i = 0; i < 60000; ++i) {
        const double lpl = 9.0 + 5.0 * (i + 0.5) / 60000.0;
        const auto lenB = static_cast<int32_t>(std::llround(std::exp(lpl) / lenA));
        const double l = std::log(static_cast<double>(lenA) * lenB);
        pts.add(static_cast<float>(gumbel(rng, 10.0 * std::exp(l / 10.0), 0.4 * l)), lenA, lenB);
    }
    InTempDir tmp;
    const FitResult r = run_fit(pts, 300, 7, 1);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.exporlin, 0);
    // Coefficients at positions 1..3 (A) and 1..2 (B) before the layer shifts them.
    EXPECT_EQ(r.paramB[1], 0.0);
    EXPECT_NEAR(r.paramB[2], 0.4, 0.02);
    for (double lpl : {9.5, 11.5, 13.5}) {
        SCOPED_TRACE(lpl);
        const double A = r.paramA[1] + r.paramA[2] * std::exp(-lpl / r.paramA[3]);
        EXPECT_NEAR(A, 10.0 * std::exp(lpl / 10.0), 0.4);
    }
    EXPECT_NEAR(r.minB, 0.4 * 9.1, 0.3);
    EXPECT_NEAR(r.maxB, 0.4 * 13.9, 0.3);
    // Per-range results in PROCESSING: "p = .., i = .., lpl range = .., paramA = .., paramB = .."
    std::istringstream proc(InTempDir::read("PROCESSING"));
    std::string line;
    int ranges = 0;
    while (std::getline(proc, line)) {
        int p = 0, i = 0;
        double mid = 0, loc = 0, scale = 0, chisq = 0;
        if (std::sscanf(line.c_str(),
                        "p = %d, i = %d, lpl range = %lf, paramA = %lf, paramB = %lf, chisq = %lf",
                        &p, &i, &mid, &loc, &scale, &chisq) == 6) {
            ++ranges;
            const double lpl = mid / 10.0;
            EXPECT_NEAR(loc, 10.0 * std::exp(lpl / 10.0), 0.6) << line;
            EXPECT_NEAR(scale, 0.4 * lpl, 0.5) << line;
        }
    }
    EXPECT_GT(ranges, 7);
    for (const char* f : {"STAT_DATA", "FREQTAB_OUT", "FREQTAB_HISTS"})
        EXPECT_FALSE(InTempDir::read(f).empty()) << f;
}

// Which width the fine bins lead to, or which code ends the call.
TEST(stats_evfit, probxtry_func_width_table) {
    struct Bin {
        int k, count;
    };
    struct Case {
        const char* name;
        std::vector<Bin> bins;
        int32_t code;
        int w, low, high;  // chosen width and span in tenths (when code is 0)
    };
    auto run = [](int from, int to, int count) {
        std::vector<Bin> b;
        for (int k = from; k <= to; ++k) b.push_back({k, count});
        return b;
    };
    std::vector<Bin> gap = run(60, 63, 320);
    for (const Bin& b : run(65, 69, 320)) gap.push_back(b);
    const Case cases[] = {
        {"eight full bins: width 1", run(60, 67, 320), 0, 1, 100, 108},
        {"seven full bins: refused at every width", run(60, 66, 320), 53, 0, 0, 0},
        {"half-full bins merge at width 2", run(60, 79, 170), 0, 2, 100, 120},
        {"one crowded bin", run(60, 60, 2000), 53, 0, 0, 0},
        {"too few points anywhere", run(60, 61, 20), 52, 0, 0, 0},
        {"no points", {}, 52, 0, 0, 0},
        {"empty group inside the span", gap, 43, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 rng(5);
        Points pts;
        for (const Bin& b : c.bins) fill_bin(pts, b.k, b.count, rng);
        InTempDir tmp;
        const FitResult r = run_fit(pts, 300, 7, 1);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.error, c.code);
        const std::string proc = InTempDir::read("PROCESSING");
        if (c.w != 0) {
            char want[160];
            std::snprintf(want, sizeof want,
                          "lplrangewidth = %d, lpllowrange = %d, lplhighrange = %d\n", c.w, c.low,
                          c.high);
            EXPECT_NE(proc.find(want), std::string::npos) << proc.substr(0, 2000);
        } else {
            // The end of PROCESSING shows where the call stopped.
            const std::string tail =
                c.code == 52   ? "lpllowrange = 0, j = 0, lplrangewidth = 21\n"
                : c.code == 53 ? "lplrangewidth = 21\nlplrangewidth = 21\n"
                               : "lpllowrange = 100, j = 0, lplrangewidth = 1\nlplrangewidth = 1\n"
                                 "lplrangewidth = 2\nfinalj = 1\nJust about to do freq table\n";
            ASSERT_GE(proc.size(), tail.size());
            EXPECT_EQ(proc.substr(proc.size() - tail.size()), tail);
        }
    }
}

// An empty group inside the span when lowscore is 1: its table has no entries
// (no allocation failure) and the range has no data points.
TEST(stats_evfit, probxtry_func_empty_range_is_a_solver_code) {
    std::mt19937_64 rng(5);
    Points pts;
    for (int k : {60, 61, 62, 63, 65, 66, 67, 68, 69}) fill_bin(pts, k, 301, rng);
    pts.add(1.0f, 1, pts.lenB.front());
    const FitResult r = run_fit(pts);
    EXPECT_EQ(r.code, 34);
}

// Scores scaled a millionfold (a matrix of huge entries) would make one table
// entry per score: gigabytes. Refused with the code of a score range too wide
// for the tables instead.
TEST(stats_evfit, probxtry_func_score_spread_beyond_the_table_bound) {
    std::mt19937_64 rng(5);
    Points pts;
    for (int k = 60; k <= 67; ++k) fill_bin(pts, k, 320, rng);
    for (float& s : pts.score) s *= 1e6f;
    const FitResult r = run_fit(pts);
    EXPECT_EQ(r.code, kFitScoreRangeTooWide);
    EXPECT_EQ(r.error, kFitScoreRangeTooWide);
}

TEST(stats_evfit, probxtry_func_minrange_below_two) {
    Points pts;
    testing::internal::CaptureStderr();
    const FitResult r = run_fit(pts, 300, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TARNO_MINRANGE must be at least 2\n");
    EXPECT_EQ(r.code, 49);
    EXPECT_EQ(r.error, 49);
}

// A point on a fine-bin boundary whose normalising group (computed with the
// single-precision width) is the empty group below: its histogram entry is
// 1/0 and the range's chi-square is not finite. The fit stops with 46.
TEST(stats_evfit, probxtry_func_non_finite_chisq_stops) {
    const auto boundary = static_cast<int32_t>(std::ceil(std::exp(18.0)));
    const double lpl = std::log(static_cast<double>(boundary));
    ASSERT_EQ(to_int32(10.0 * lpl) - 40, 140);
    ASSERT_EQ(to_int32((lpl - 4.0) / 0.1f), 139);
    std::mt19937_64 rng(9);
    Points pts;
    for (int k = 140; k <= 148; ++k) fill_bin(pts, k, 301, rng);
    pts.add(30.0f, 1, boundary);
    InTempDir tmp;
    const FitResult r = run_fit(pts, 300, 7, 1);
    EXPECT_EQ(r.code, 46);
    EXPECT_EQ(r.error, 46);
    // The infinite frequency is listed without stars.
    EXPECT_NE(InTempDir::read("FREQTAB_HISTS").find("30:  inf\n"), std::string::npos);
}

// A location that is not finite: the exponential fit stops at once with 47;
// the line through the origin fits finite points exactly.
TEST(stats_evfit, expfitPARAMA_non_finite_chisq_gives_47) {
    const double lpl[3] = {100.0, 120.0, 140.0};
    const double loc[3] = {10.0, INFINITY, 14.0};
    double param[4] = {0, -2.0, 1.0, -1.0};
    int32_t error = 0;
    EXPECT_EQ(expfitPARAMA(lpl, loc, 3, param, &error, 0, nullptr), 47);
    EXPECT_EQ(error, 47);
    const double finite[3] = {10.0, 12.0, 14.0};
    double lin[4] = {0, 5.0, 0.0, 0.0};
    EXPECT_EQ(linfitPARAMB2(lpl, finite, 3, lin, &error, 0, nullptr), 0);
    EXPECT_EQ(lin[1], 0.0);
    EXPECT_NEAR(lin[2], 1.0, 1e-12);
}

// The whole pass through the layer on the synthetic set used above.
TEST(stats_evfit, do_tarno_runs_the_fit_on_the_record) {
    std::mt19937_64 rng(77);
    TarnoRecord t;
    for (int i = 0; i < 40000; ++i) {
        const double lpl = 9.0 + 5.0 * (i + 0.5) / 40000.0;
        const auto lenB = static_cast<int32_t>(std::llround(std::exp(lpl) / 300));
        const double l = std::log(300.0 * lenB);
        t.score.push_back(static_cast<float>(gumbel(rng, 10.0 * std::exp(l / 10.0), 0.4 * l)));
        t.lenA.push_back(300);
        t.lenB.push_back(lenB);
    }
    t.n = static_cast<int32_t>(t.score.size());
    t.minbuck = 300;
    t.minrange = 7;
    ASSERT_EQ(do_tarno(t), 0);
    commit_staged_outputs();
    EXPECT_EQ(t.error, 0);
    EXPECT_GT(t.maxparamB, t.minparamB);
    const auto lnp = apply_tarno(t);
    // A score far above the location has a large -ln P; one at it about 0.
    EXPECT_NEAR(-prob_returnLINB_LIMITED(
                    t.paramA.data(), t.paramB.data(), to_int32(10.0 * std::exp(1.2)), 300,
                    to_int32(std::exp(12.0) / 300), t.exporlin, t.minparamB, t.maxparamB),
                0.0, 0.5);
    EXPECT_EQ(lnp.size(), t.score.size());
}

// The four diagnostics files of a call accepted at width 1 with eight ranges.
TEST(stats_evfit, probxtry_func_diagnostics_files) {
    std::mt19937_64 rng(5);
    Points pts;
    for (int k = 60; k <= 67; ++k) fill_bin(pts, k, 320, rng);
    InTempDir tmp;
    ASSERT_EQ(run_fit(pts, 300, 7, 1).code, 0);

    const std::string proc = InTempDir::read("PROCESSING");
    EXPECT_EQ(proc.rfind("count = 2559, num_scores = 2560, numpts = 2560 i = 2560\nmaxscore = ", 0),
              0u);
    EXPECT_NE(
        proc.find(
            ", count = 2559\nlplbucketwidth = 0.100000\n"
            "lpllowrange = 100, j = 0, lplrangewidth = 1\nlplrangewidth = 1\nlplrangewidth = 2\n"
            "finalj = 1\nJust about to do freq table\n"),
        std::string::npos);
    EXPECT_EQ(count_lines(proc, "m = "), 8);
    EXPECT_EQ(count_lines(proc, "p = 8, i = "), 8);
    EXPECT_EQ(count_lines(proc, "ParameterA - "), 1);
    EXPECT_EQ(count_lines(proc, "Parameter B fitting:"), 1);
    EXPECT_EQ(count_lines(proc, "FINAL A   "), 1);
    EXPECT_EQ(count_lines(proc, "ParameterB - 0.000000 + "), 1);

    const std::string stat = InTempDir::read("STAT_DATA");
    EXPECT_EQ(count_lines(stat, ""), 160);  // one width tried
    EXPECT_EQ(stat.rfind("0  0  0  0.000000  0.000000  0.000000  0\n", 0), 0u);

    const std::string out = InTempDir::read("FREQTAB_OUT");
    const std::string hists = InTempDir::read("FREQTAB_HISTS");
    for (int r = 0; r < 8; ++r) {
        const std::string head = "LPL RANGE: " + std::to_string(101 + r) + "\n";
        EXPECT_NE(out.find(head), std::string::npos) << head;
        EXPECT_NE(hists.find(head), std::string::npos) << head;
    }
    // Every histogram line has trunc(frequency / 0.001) stars.
    std::istringstream in(hists);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        int score = 0;
        if (line.rfind("LPL", 0) == 0 || line.empty() ||
            std::sscanf(line.c_str(), "%d:", &score) != 1)
            continue;
        const size_t colon = line.find(':');
        const size_t stars = line.find_first_not_of('*', colon + 1) - colon - 1;
        const double f = std::stod(line.substr(line.rfind(' ') + 1));
        EXPECT_NEAR(static_cast<double>(stars), f / 0.001, 1.0) << line;
        ++lines;
    }
    EXPECT_GT(lines, 8 * 20);
}

TEST(stats_evfit, probxtry_func_without_print_flags_writes_nothing) {
    std::mt19937_64 rng(5);
    Points pts;
    for (int k = 60; k <= 67; ++k) fill_bin(pts, k, 320, rng);
    InTempDir tmp;
    ASSERT_EQ(run_fit(pts, 300, 7, 2).code, 0);
    for (const char* f : {"PROCESSING", "STAT_DATA", "FREQTAB_OUT", "FREQTAB_HISTS"})
        EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

// A link of a diagnostics file's name is replaced by the file, never written
// through: its target keeps its bytes.
TEST(stats_evfit, probxtry_func_diagnostics_file_link_is_replaced) {
    std::mt19937_64 rng(5);
    Points pts;
    for (int k = 60; k <= 67; ++k) fill_bin(pts, k, 320, rng);
    InTempDir tmp;
    { std::ofstream("precious") << "keep me\n"; }
    std::filesystem::create_symlink("precious", "PROCESSING");
    ASSERT_EQ(run_fit(pts, 300, 7, 1).code, 0);
    EXPECT_EQ(InTempDir::read("precious"), "keep me\n");
    EXPECT_FALSE(std::filesystem::is_symlink("PROCESSING"));
    EXPECT_NE(InTempDir::read("PROCESSING").find("count = 2559"), std::string::npos);
}

// A diagnostics file that cannot be opened (here a directory of that name) is
// reported and skipped; the fit goes on and the other files are written.
TEST(stats_evfit, probxtry_func_unwritable_diagnostics_file) {
    std::mt19937_64 rng(5);
    Points pts;
    for (int k = 60; k <= 67; ++k) fill_bin(pts, k, 320, rng);
    InTempDir tmp;
    std::filesystem::create_directory("STAT_DATA");
    korvex::test::Capture cap;
    EXPECT_EQ(run_fit(pts, 300, 7, 1).code, 0);
    EXPECT_EQ(cap.err_text().rfind("Warning: cannot write diagnostics file STAT_DATA: ", 0), 0u)
        << cap.err_text();
    EXPECT_FALSE(InTempDir::read("PROCESSING").empty());
}

// A group that is empty at the current width keeps the SD and mean written
// for its index at an earlier width.
TEST(stats_evfit, probxtry_func_stat_data_keeps_stale_group_values) {
    std::mt19937_64 rng(5);
    Points pts;
    for (int k = 60; k <= 79; ++k) fill_bin(pts, k, 170, rng);
    InTempDir tmp;
    ASSERT_EQ(run_fit(pts, 300, 7, 1).code, 0);
    std::istringstream in(InTempDir::read("STAT_DATA"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 320u);  // widths 1 and 2
    int g1 = 0, n1 = 0, g2 = 0, n2 = 0, sum = 0, top = 0;
    double sq = 0, sd1 = 0, mean1 = 0, sd2 = 0, mean2 = 0;
    ASSERT_EQ(std::sscanf(lines[60].c_str(), "%d %d %d %lf %lf %lf %d", &g1, &n1, &sum, &sq, &sd1,
                          &mean1, &top),
              7);
    ASSERT_EQ(std::sscanf(lines[160 + 60].c_str(), "%d %d %d %lf %lf %lf %d", &g2, &n2, &sum, &sq,
                          &sd2, &mean2, &top),
              7);
    EXPECT_EQ(g1, 60);
    EXPECT_EQ(g2, 60);
    EXPECT_GT(n1, 150);
    EXPECT_EQ(n2, 0);
    EXPECT_EQ(top, 0);
    EXPECT_GT(sd1, 0.0);
    EXPECT_EQ(sd2, sd1);
    EXPECT_EQ(mean2, mean1);
    EXPECT_EQ(mean1, std::trunc(mean1));  // the mean is truncated
}
