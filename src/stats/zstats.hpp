#pragma once
// Z-score statistics: a least-squares line of bucket mean score over
// ln(length), z-scores against it, and E- or P-values from the z-scores.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "data/records.hpp"

namespace korvex {

struct RunParams;

// Result of one fit, kept in p.LENGTH_STATS.
struct LengthStats {
    float m = 0.0f;    // slope of bucket mean score over bucket middle ln(length)
    float c = 0.0f;    // intercept
    float sd = 0.0f;   // square root of the mean variance of the used buckets
    int32_t nval = 0;  // sequences used by the fit, nseq - tcut
};

// One histogram bucket of hisclc2c.
struct HistBucket {
    float lo = 0.0f;
    float hi = 0.0f;
    int32_t count = 0;
    std::vector<int32_t> member;  // positions in the value array, in array order
    float mean = 0.0f;
    float sd = 0.0f;
};

// Fits the line over scores (times PRECISION, by database position) taken in
// the result order `order` (best last; the top TOP_CUTFRAC are left out).
// The line's level and spread are then fitted to the best 3% of the scores,
// so that their tail follows the extreme-value curve the E-values read
// (the spread within 0.7 to 1.3 times the buckets'). Scores more than ten
// spreads above the line are left out and the line fitted again, until none
// is: a true homolog does not widen the spread. nval counts the scores of the
// final fit; the statistics log shows its buckets and their line.
// Stores the result in p.LENGTH_STATS and returns it. DUMP_STATS 1 writes
// "korvex_dump_stats.log".
std::shared_ptr<LengthStats> do_stats(const SeqRecord& query, std::span<const SeqRecord> db,
                                      std::span<const int32_t> scores,
                                      std::span<const int32_t> order, int32_t nseq, RunParams& p);
// Whether the fitted line and sd can make z-scores (all finite, sd not 0);
// when not, writes a warning to the error stream and gives false.
bool check_fit(const LengthStats& stats);
// z-scores times PRECISION (truncated), database order; warns as check_fit
// does when the line is not usable.
std::vector<int32_t> get_zscores(std::span<const SeqRecord> db, int32_t nseq,
                                 std::span<const int32_t> scores, const LengthStats& stats,
                                 const RunParams& p);
std::vector<double> get_e(std::span<const int32_t> zscores, int32_t n, int32_t nstat,
                          const RunParams& p);
// P-values: the chance of at least one chance hit at least as good among
// nstat sequences, 1 - exp(-E) with E as get_e gives it; between 0 and 1,
// never rising as z rises, the same at every PRECISION.
std::vector<double> get_p(std::span<const int32_t> zscores, int32_t n, int32_t nstat,
                          const RunParams& p);

// nbuck buckets of equal width from lo to hi (single-precision bounds).
std::vector<HistBucket> hisclc2c(std::span<const float> values, int32_t n, float lo, float hi,
                                 float& width, int32_t nbuck);
// [1] mean, [2] sample standard deviation; the rest 0.
std::array<float, 8> stats5(std::span<const float> values, int32_t n);
// {m, c, sigm, sigc, corr} of the least-squares line y = m·x + c.
std::array<float, 5> lsq2(std::span<const float> x, std::span<const float> y, int32_t n);

}  // namespace korvex
