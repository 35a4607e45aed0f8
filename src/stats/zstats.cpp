#include "stats/zstats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <utility>

#include "control/convert.hpp"
#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"

namespace korvex {

namespace {

constexpr int32_t kStatBuckets = 20;
constexpr int32_t kMinBucketMembers = 100;  // a bucket is used with more members than this
// Scores more than this many spreads above the line are left out of the fit,
// and the line fitted again, until none is (at most kMaxClipRounds times).
// A chance score gets there about once in 70 searches of 10,000 sequences;
// the homologs a search is run to find lie far above it and would otherwise
// widen the spread, and so weaken every z-score, their own first.
constexpr double kClipZ = 10.0;
constexpr int32_t kMaxClipRounds = 20;
// The spread and level of the line are then taken from the upper tail, where
// the E-values are read: the best kTailFraction of the scores (at least
// kTailMin), above which the extreme-value curve falls exponentially. How far
// the tail's scores lie above its lower end gives the spread (a tail thinner
// or heavier than the bulk's spread predicts, as the scores of long and short
// sequences, of biased and plain queries spread differently); the count of
// scores above that end gives the level. The spread stays within kTailLow to
// kTailHigh times the bulk's, so a family of homologs that crowds the tail
// cannot hide itself.
constexpr double kTailFraction = 0.03;
constexpr size_t kTailMin = 20;
constexpr double kTailLow = 0.7;
constexpr double kTailHigh = 1.3;
// The extreme-value curve of unit mean and variance: a chance score exceeds
// z with probability about exp(-kGumbelSlope z - kEulerGamma).
constexpr double kGumbelSlope = 1.282555;
constexpr double kEulerGamma = 0.577216;

// The statistics log; absent unless DUMP_STATS is 1.
struct StatsLog {
    FilePtr file;
    [[gnu::format(printf, 2, 3)]] void put(const char* fmt, ...) const {
        if (!file) return;
        va_list ap;
        va_start(ap, fmt);
        std::vfprintf(file.get(), fmt, ap);
        va_end(ap);
    }
};

[[noreturn]] void zero_length_sequence(int32_t d, const SeqRecord& s) {
    const char* seq = s.seq != nullptr ? s.seq : "";
    std::fprintf(std_err, "#ERROR:  Zero length sequence in database\n");
    std::fprintf(std_err, "#ID: %d: %s\n", d, s.id.c_str());
    std::fprintf(std_err, "#TI: %d: %s\n", d, s.title.c_str());
    std::fprintf(std_err, "#SQ: %d: %s\n", d, seq);
    fatal_exit(-1, "");
}

// Opens the statistics log when DUMP_STATS is 1 and lists every score with
// its length.
StatsLog open_stats_log(std::span<const SeqRecord> db, std::span<const int32_t> scores,
                        int32_t nseq, int32_t tcut, const RunParams& p) {
    StatsLog log;
    if (p.DUMP_STATS != 1) return log;
    if (p.VERBOSE > 10) std::fprintf(std_err, "About to create korvex_dump_stats.log\n");
    log.file.reset(VYfopen("korvex_dump_stats.log", "w", 1));
    log.put("#STATISTICS LOG FILE\n");
    if (p.VERBOSE > 10) std::fprintf(std_err, "Calling dump_info\n");
    log.put("#INFO In do_stats\n");
    log.put("#INFO nseq: %d\n", nseq);
    log.put("#INFO tcut: %d\n", tcut);
    if (p.VERBOSE > 10) std::fprintf(std_err, "Saving score list\n");
    for (int32_t i = 0; i < nseq; ++i)
        log.put("#SCORE_LEN %d %d\n", scores[static_cast<size_t>(i)] / p.PRECISION,
                db[static_cast<size_t>(i)].len - 2);
    return log;
}

// The scores (in score units) and ln(length) of the nfit sequences the fit
// uses, in result order.
struct FitSample {
    std::vector<float> score;
    std::vector<float> loglen;
};

FitSample gather_fit_sample(std::span<const SeqRecord> db, std::span<const int32_t> scores,
                            std::span<const int32_t> order, int32_t nfit, const RunParams& p) {
    const auto nf = static_cast<size_t>(nfit < 0 ? 0 : nfit);
    FitSample f{std::vector<float>(nf), std::vector<float>(nf)};
    for (size_t i = 0; i < nf; ++i) {
        const int32_t d = order[i];
        const SeqRecord& seq = db[static_cast<size_t>(d)];
        f.score[i] =
            static_cast<float>(scores[static_cast<size_t>(d)]) / static_cast<float>(p.PRECISION);
        if (seq.len - 2 < 1) zero_length_sequence(d, seq);
        f.loglen[i] = static_cast<float>(std::log(static_cast<double>(seq.len - 2)));
    }
    return f;
}

// kStatBuckets buckets of equal width over the range of ln(length), each with
// the mean and standard deviation of its scores.
std::vector<HistBucket> bucket_by_length(const FitSample& f, int32_t nfit, const StatsLog& log) {
    float lo = f.loglen.empty() ? 0.0f : f.loglen[0];
    float hi = lo;
    for (float v : f.loglen) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    log.put("#INFO GOT_LOG_LENGTH_RANGES\n");
    log.put("#INFO Min: %f, Max: %f\n", static_cast<double>(lo), static_cast<double>(hi));

    float width = 0.0f;
    std::vector<HistBucket> buckets = hisclc2c(f.loglen, nfit, lo, hi, width, kStatBuckets);
    log.put("#INFO SCORES IN EACH BUCKET OF (%d) BUCKETS\n", kStatBuckets);
    for (int32_t k = 0; k < kStatBuckets; ++k) {
        HistBucket& b = buckets[static_cast<size_t>(k)];
        std::vector<float> bs;
        bs.reserve(b.member.size());
        for (int32_t m : b.member) {
            bs.push_back(f.score[static_cast<size_t>(m)]);
            log.put("#SCORES_FOR_BUCKET %d %f\n", k, static_cast<double>(bs.back()));
        }
        const auto st = stats5(bs, b.count);
        b.mean = st[1];
        b.sd = st[2];
    }
    return buckets;
}

// The least-squares line of bucket mean over bucket middle, through the
// buckets of more than kMinBucketMembers, and the root of their mean variance.
LengthStats fit_bucket_line(const std::vector<HistBucket>& buckets, int32_t nfit,
                            const StatsLog& log) {
    std::vector<float> means, variances, middles;
    int32_t ncheck = 0;
    for (const HistBucket& b : buckets) {
        ncheck += b.count;
        if (b.count > kMinBucketMembers) {
            means.push_back(b.mean);
            variances.push_back(b.sd * b.sd);
            middles.push_back((b.lo + b.hi) * 0.5f);
        }
    }
    const auto nused = static_cast<int32_t>(means.size());
    const auto mstat = stats5(means, nused);
    const auto vstat = stats5(variances, nused);
    const auto line = lsq2(middles, means, nused);

    for (const HistBucket& b : buckets)
        log.put("#HIST %f\t%f\t%d : %f\t %f\n", static_cast<double>(b.lo),
                static_cast<double>(b.hi), b.count, static_cast<double>(b.mean),
                static_cast<double>(b.sd));
    log.put("#INFO ncheck value: %d\n", ncheck);
    log.put("#INFO number of buckets used for mmean and msd calc: %d\n", nused);
    log.put("#INFO mean of means and sd: %f %f\n", static_cast<double>(mstat[1]),
            static_cast<double>(mstat[2]));
    log.put("#INFO mean of variances and sd: %f %f\n", static_cast<double>(vstat[1]),
            static_cast<double>(vstat[2]));
    log.put("#INFO Least squares line to means:\n");
    log.put("#INFO m,c,sigm,sigc,corr: %f %f %f %f %f\n", static_cast<double>(line[0]),
            static_cast<double>(line[1]), static_cast<double>(line[2]),
            static_cast<double>(line[3]), static_cast<double>(line[4]));
    LengthStats result;
    result.m = line[0];
    result.c = line[1];
    result.sd = std::sqrt(vstat[1]);
    result.nval = nfit;
    log.put("#INFO square root of mean variance: %f\n", static_cast<double>(result.sd));
    return result;
}

// The line and spread of a sample, its buckets written to the log.
LengthStats fit_sample(const FitSample& f, const StatsLog& log) {
    const auto n = static_cast<int32_t>(f.score.size());
    return fit_bucket_line(bucket_by_length(f, n, log), n, log);
}

// The line moved and the spread rescaled so that the sample's upper tail
// follows the extreme-value curve (see kTailFraction). A sample too small for
// a tail, or a bulk fit that cannot make z-scores, keeps the bulk fit.
LengthStats fit_upper_tail(const FitSample& f, const LengthStats& bulk) {
    const size_t n = f.score.size();
    const size_t k =
        std::max(kTailMin, static_cast<size_t>(kTailFraction * static_cast<double>(n)));
    if (2 * k > n || !std::isfinite(bulk.m) || !std::isfinite(bulk.c) || !std::isfinite(bulk.sd) ||
        !(bulk.sd > 0.0f))
        return bulk;
    std::vector<double> u(n);  // distance above the line, in bulk spreads
    for (size_t i = 0; i < n; ++i)
        u[i] = (f.score[i] - (static_cast<double>(bulk.m) * f.loglen[i] + bulk.c)) / bulk.sd;
    std::nth_element(u.begin(), u.begin() + static_cast<std::ptrdiff_t>(k), u.end(),
                     std::greater<>());
    const double u0 = u[k];  // the tail's lower end: k scores lie above it
    double excess = 0.0;
    for (size_t i = 0; i < k; ++i) excess += u[i] - u0;
    // Above any point the curve's excess averages 1 / kGumbelSlope spreads.
    const double ratio =
        std::clamp(kGumbelSlope * excess / static_cast<double>(k), kTailLow, kTailHigh);
    // The z at which the curve expects k of the n scores.
    const double z0 =
        (std::log(static_cast<double>(n) / static_cast<double>(k)) - kEulerGamma) / kGumbelSlope;
    LengthStats tail = bulk;
    tail.c = static_cast<float>(bulk.c + bulk.sd * (u0 - z0 * ratio));
    tail.sd = static_cast<float>(bulk.sd * ratio);
    return tail;
}

// Leaves out of the sample the scores more than kClipZ spreads above the
// fitted line. Gives whether any was left out; a line that cannot make
// z-scores leaves the sample as it is.
bool clip_outliers(FitSample& f, const LengthStats& fit) {
    if (!std::isfinite(fit.m) || !std::isfinite(fit.c) || !std::isfinite(fit.sd) ||
        !(fit.sd > 0.0f))
        return false;
    FitSample kept;
    for (size_t i = 0; i < f.score.size(); ++i) {
        const double z = (f.score[i] - (static_cast<double>(fit.m) * f.loglen[i] + fit.c)) / fit.sd;
        if (z > kClipZ) continue;
        kept.score.push_back(f.score[i]);
        kept.loglen.push_back(f.loglen[i]);
    }
    if (kept.score.size() == f.score.size()) return false;
    f = std::move(kept);
    return true;
}

}  // namespace

std::shared_ptr<LengthStats> do_stats(const SeqRecord& /*query*/, std::span<const SeqRecord> db,
                                      std::span<const int32_t> scores,
                                      std::span<const int32_t> order, int32_t nseq, RunParams& p) {
    const int32_t tcut = to_int32(static_cast<float>(nseq) * p.TOP_CUTFRAC);
    const int32_t nfit = nseq - tcut;
    StatsLog log = open_stats_log(db, scores, nseq, tcut, p);
    FitSample sample = gather_fit_sample(db, scores, order, nfit, p);
    const StatsLog quiet;
    LengthStats fit = fit_upper_tail(sample, fit_sample(sample, quiet));
    for (int32_t round = 0; round < kMaxClipRounds && clip_outliers(sample, fit); ++round)
        fit = fit_upper_tail(sample, fit_sample(sample, quiet));
    auto result = std::make_shared<LengthStats>(fit_upper_tail(sample, fit_sample(sample, log)));
    if (log.file) VYfclose(log.file.release(), 1);
    p.LENGTH_STATS = result;
    return result;
}

bool check_fit(const LengthStats& stats) {
    if (std::isfinite(stats.m) && std::isfinite(stats.c) && std::isfinite(stats.sd) &&
        stats.sd != 0.0f)
        return true;
    std::fprintf(std_err,
                 "Warning: the z-score line is not usable (m %f c %f sd %f): too few length "
                 "buckets with more than %d sequences; z-scores are not meaningful\n",
                 static_cast<double>(stats.m), static_cast<double>(stats.c),
                 static_cast<double>(stats.sd), kMinBucketMembers);
    return false;
}

std::vector<int32_t> get_zscores(std::span<const SeqRecord> db, int32_t nseq,
                                 std::span<const int32_t> scores, const LengthStats& stats,
                                 const RunParams& p) {
    check_fit(stats);
    std::vector<int32_t> z(static_cast<size_t>(nseq < 0 ? 0 : nseq));
    for (size_t i = 0; i < z.size(); ++i) {
        const double expected = stats.m * std::log(static_cast<double>(db[i].len - 2)) + stats.c;
        const double diff = static_cast<double>(scores[i]) / p.PRECISION - expected;
        z[i] = to_int32(p.PRECISION * diff / stats.sd);
    }
    return z;
}

namespace {

// The expected number of chance scores above z (times PRECISION) per
// sequence, from the extreme-value curve of unit mean and variance.
double gumbel_tail(int32_t z, const RunParams& p) {
    const double x = static_cast<double>(z) / p.PRECISION;
    return std::exp(-kGumbelSlope * x - kEulerGamma);
}

}  // namespace

std::vector<double> get_e(std::span<const int32_t> zscores, int32_t n, int32_t nstat,
                          const RunParams& p) {
    std::vector<double> e(static_cast<size_t>(n < 0 ? 0 : n));
    for (size_t i = 0; i < e.size(); ++i) {
        double f = gumbel_tail(zscores[i], p);
        if (f > 0.01) f = 1.0 - std::exp(-f);
        e[i] = nstat * f;
    }
    return e;
}

std::vector<double> get_p(std::span<const int32_t> zscores, int32_t n, int32_t nstat,
                          const RunParams& p) {
    // A sequence scores above z by chance with probability 1 - exp(-f); at
    // least one of nstat does with 1 - exp(-nstat f), which is 1 - exp(-E)
    // wherever E is below a few units (f at most 0.01). Written so that a
    // small P keeps its digits, and with no switch, so it never rises with z.
    std::vector<double> pv(static_cast<size_t>(n < 0 ? 0 : n));
    for (size_t i = 0; i < pv.size(); ++i) pv[i] = -std::expm1(-nstat * gumbel_tail(zscores[i], p));
    return pv;
}

std::vector<HistBucket> hisclc2c(std::span<const float> values, int32_t n, float lo, float hi,
                                 float& width, int32_t nbuck) {
    if (nbuck <= 0) fatal_exit_stderr(1, "Zero nunber of buckets specified in hisclc2b\n");
    width = (hi - lo) / static_cast<float>(nbuck);
    std::vector<HistBucket> b(static_cast<size_t>(nbuck));
    float start = lo;
    for (HistBucket& bucket : b) {
        bucket.lo = start;
        bucket.hi = start + width;
        start = bucket.hi;
    }
    b.back().hi = hi;
    for (int32_t i = 0; i < n; ++i) {
        const float v = values[static_cast<size_t>(i)];
        int32_t k = -1;
        if (b[0].lo <= v && v <= b[0].hi) {
            k = 0;
        } else {
            for (int32_t j = 1; j < nbuck; ++j)
                if (b[static_cast<size_t>(j)].lo < v && v <= b[static_cast<size_t>(j)].hi) {
                    k = j;
                    break;
                }
        }
        if (k < 0) continue;
        b[static_cast<size_t>(k)].member.push_back(i);
        b[static_cast<size_t>(k)].count += 1;
    }
    return b;
}

std::array<float, 8> stats5(std::span<const float> values, int32_t n) {
    long double sum = 0.0L, sumsq = 0.0L;
    for (int32_t i = 0; i < n; ++i) {
        const long double v = values[static_cast<size_t>(i)];
        sum += v;
        sumsq += v * v;
    }
    std::array<float, 8> r{};
    r[1] = static_cast<float>(sum / n);
    r[2] = static_cast<float>(std::sqrt((sumsq - sum * sum / n) / (n - 1)));
    return r;
}

std::array<float, 5> lsq2(std::span<const float> x, std::span<const float> y, int32_t n) {
    double sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double xi = x[static_cast<size_t>(i)], yi = y[static_cast<size_t>(i)];
        sx += xi;
        sy += yi;
        sxx += xi * xi;
        syy += yi * yi;
        sxy += xi * yi;
    }
    const double d = n * sxx - sx * sx;
    const double m = (n * sxy - sx * sy) / d;
    const double c = (sy * sxx - sx * sxy) / d;
    double ssr = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double r = y[static_cast<size_t>(i)] - (m * x[static_cast<size_t>(i)] + c);
        ssr += r * r;
    }
    const double sigm = std::sqrt(ssr * n / (d * (n - 2)));
    const double sigc = std::sqrt(ssr * sxx / (d * (n - 2)));
    const double corr = sxy / std::sqrt(sxx * syy);
    return {static_cast<float>(m), static_cast<float>(c), static_cast<float>(sigm),
            static_cast<float>(sigc), static_cast<float>(corr)};
}

}  // namespace korvex
