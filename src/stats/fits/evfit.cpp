// The length-binned extreme-value fit: fine bins of 0.1 lpl, the widening
// loop that picks the range width, one normalised score histogram and one
// Gumbel fit per range, the scale limits and the two parameter curves.
#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "control/convert.hpp"
#include "control/vyutil.hpp"
#include "stats/fits/diag_file.hpp"
#include "stats/fits/evfit.hpp"
#include "stats/numkit.hpp"

namespace korvex {

namespace {

constexpr int kBins = 160;

struct DataPoint {
    int32_t lenA = 0;
    int32_t lenB = 0;
    int32_t score = 0;
    double logprodlen = 0.0;
};

// ln(lenA x lenB), the product taken in 64 bits so it cannot overflow.
double log_product(int32_t lenA, int32_t lenB) {
    return std::log(static_cast<double>(static_cast<int64_t>(lenA) * static_cast<int64_t>(lenB)));
}

struct Bins {
    std::array<int32_t, kBins> count{};
    std::array<int64_t, kBins> sum{};
    std::array<double, kBins> sumsq{};
    std::array<int32_t, kBins> top{};
};

// Groups of the width under trial; SD and mean keep the value last written
// for their index, as the STAT_DATA file shows.
struct Groups {
    Bins b;
    std::array<double, kBins> sd{};
    std::array<double, kBins> mean{};
};

void form_groups(const Bins& fine, int w, Groups& g, const DiagFile& stat_data) {
    g.b = Bins{};
    for (int gi = 0; gi < kBins; ++gi) {
        if ((gi + 1) * w > kBins - 1) continue;  // fine bin 159 never joins a group
        for (int k = gi * w; k < (gi + 1) * w; ++k) {
            g.b.count[gi] += fine.count[k];
            g.b.sum[gi] += fine.sum[k];
            g.b.sumsq[gi] += fine.sumsq[k];
            g.b.top[gi] = std::max(g.b.top[gi], fine.top[k]);
        }
    }
    for (int gi = 0; gi < kBins; ++gi) {
        const int32_t cnt = g.b.count[gi];
        if (cnt > 0) {
            const double s = static_cast<double>(g.b.sum[gi]);
            g.sd[gi] = std::sqrt((g.b.sumsq[gi] - s * s / cnt) / cnt);
            g.mean[gi] = static_cast<double>(g.b.sum[gi] / cnt);
            g.b.top[gi] = sat_int32(g.b.top[gi] + 4 * static_cast<int64_t>(to_int32(g.sd[gi])));
        }
        stat_data.put("%d  %d  %d  %f  %f  %f  %d\n", gi, cnt, sat_int32(g.b.sum[gi]),
                      g.b.sumsq[gi], g.sd[gi], g.mean[gi], g.b.top[gi]);
    }
}

// The four diagnostics files of one fit.
struct FitDiagnostics {
    DiagFile processing;
    DiagFile freqtab_hists;
    DiagFile freqtab_out;
    DiagFile stat_data;
};

// The points, their whole-set score statistics and their fine bins of 0.1 lpl
// from lpl 4.0 (points above maxscore left out).
struct PointSet {
    std::vector<DataPoint> data;
    int32_t lowscore = 10000;
    int32_t maxscore = 0;
    Bins fine;
};

int32_t gather_points(const float* scorein, const int32_t* lenAin, const int32_t* lenBin,
                      int32_t numpts, const FitDiagnostics& diag, PointSet& pts) {
    const int32_t n = std::max<int32_t>(numpts, 0);
    try {
        pts.data.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return 39;
    }
    double scoresum = 0.0;
    double scoresumsq = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        DataPoint d{lenAin[i], lenBin[i], to_int32(scorein[i]), log_product(lenAin[i], lenBin[i])};
        pts.data.push_back(d);
        pts.lowscore = std::min(pts.lowscore, d.score);
        scoresum += d.score;
        scoresumsq += static_cast<double>(d.score) * d.score;
    }
    const double scoremean = scoresum / numpts;
    const double scoreSD = std::sqrt((scoresumsq - scoresum * scoresum / numpts) / numpts);
    pts.maxscore = to_int32(scoremean + 5.0 * scoreSD);
    diag.processing.put("count = %d, num_scores = %d, numpts = %d i = %d\n", numpts - 1, numpts,
                        numpts, numpts);
    diag.processing.put(
        "maxscore = %d, lowscore = %d, scoremean = %f, scoreSD = %f, scoresum = %f, scoresumsq = "
        "%f, "
        "count = %d\n",
        pts.maxscore, pts.lowscore, scoremean, scoreSD, scoresum, scoresumsq, numpts - 1);
    diag.processing.put("lplbucketwidth = %f\n", static_cast<double>(0.1f));

    for (const DataPoint& d : pts.data) {
        if (d.score > pts.maxscore || !(d.logprodlen >= 4.0 && d.logprodlen <= 20.0)) continue;
        const int k = to_int32(10.0 * d.logprodlen) - 40;
        if (k > kBins - 1) continue;
        pts.fine.count[k] += 1;
        pts.fine.sum[k] += d.score;
        pts.fine.sumsq[k] += static_cast<double>(d.score) * d.score;
        pts.fine.top[k] = std::max(pts.fine.top[k], d.score);
    }
    return 0;
}

// The accepted range width w (in fine bins) and the span of lpl it covers.
struct RangeWidth {
    Groups groups;  // the groups of width w
    int w = 1;
    float bucketwidth = 0.1f;  // w / 10, summed in single precision
    int lpllowrange = 0;
    int lplhighrange = 0;
    int lowindex = 0;  // the group of the lowest range
    int nranges() const { return (lplhighrange - lpllowrange) / w; }
};

// The widening loop: the first width giving more than minnumranges ranges.
int32_t choose_range_width(const PointSet& pts, int32_t minbucketsize, int32_t minnumranges,
                           const FitDiagnostics& diag, RangeWidth& rw) {
    const DiagFile& processing = diag.processing;
    int& w = rw.w;
    int j = 0;
    for (;;) {
        form_groups(pts.fine, w, rw.groups, diag.stat_data);
        rw.lpllowrange = rw.lplhighrange = rw.lowindex = 0;
        for (int g = 0; g < kBins; ++g)
            if (rw.groups.b.count[g] > minbucketsize) {
                rw.lpllowrange = g * w + 40;
                rw.lowindex = g;
                break;
            }
        for (int g = kBins - 1; g >= 0; --g)
            if (rw.groups.b.count[g] > minbucketsize) {
                rw.lplhighrange = (g + 1) * w + 40;
                break;
            }
        processing.put("lpllowrange = %d, j = %d, lplrangewidth = %d\n", rw.lpllowrange, j, w);
        if (rw.lpllowrange == 0 && w > 20) return 52;
        processing.put("lplrangewidth = %d\n", w);
        const int nranges = (rw.lplhighrange - rw.lpllowrange) / w;
        if (nranges > minnumranges && rw.lpllowrange != 0) j = 1;
        if (w > 20) return 53;
        ++w;
        processing.put("lplrangewidth = %d\n", w);
        rw.bucketwidth = static_cast<float>(rw.bucketwidth + 0.1);
        if (j == 1) break;
    }
    --w;
    rw.bucketwidth = static_cast<float>(rw.bucketwidth - 0.1);
    processing.put("finalj = %d\n", j);
    processing.put("Just about to do freq table\n");
    return 0;
}

// One normalised score histogram per range, bucket s for the score lowscore + s,
// running to the range's top score. Most buckets of a wide table are empty, so
// a range keeps only its points' shares (bucket, 1 / group count) in the order
// they are added; the fit lays them out in one table at a time.
struct Share {
    size_t bucket = 0;
    double value = 0.0;
};
struct RangeHistograms {
    std::vector<std::vector<Share>> shares;  // of each range
    std::vector<int> buckets;                // each range's table length
    int maxbuckscorerange = 0;               // the longest table
    int templpl = 0;                         // lpl x 10 of the last point placed (the log shows it)
};

int32_t build_histograms(const PointSet& pts, const RangeWidth& rw, RangeHistograms& h) {
    const int p = rw.nranges();
    const Groups& groups = rw.groups;
    // One normalised histogram per range, one entry per score from lowscore
    // to the range's top: together at most 2^24 entries (128 MB), far above
    // any real score spread; scores scaled beyond that are refused with a
    // code of their own, which the caller explains.
    constexpr int64_t kMaxTableEntries = int64_t{1} << 24;
    int64_t all_entries = 0;
    for (int r = 0; r < p; ++r)
        all_entries += std::max<int64_t>(
            static_cast<int64_t>(groups.b.top[rw.lowindex + r]) - pts.lowscore + 1, 0);
    if (all_entries > kMaxTableEntries) return kFitScoreRangeTooWide;
    try {
        h.shares.resize(static_cast<size_t>(p));
        h.buckets.resize(static_cast<size_t>(p));
    } catch (const std::bad_alloc&) {
        return 42;
    }
    for (int r = 0; r < p; ++r) {
        const int64_t entries =
            static_cast<int64_t>(groups.b.top[rw.lowindex + r]) - pts.lowscore + 1;
        if (entries < 0 || entries > INT32_MAX) return 43;
        h.buckets[static_cast<size_t>(r)] = static_cast<int>(entries);
        h.maxbuckscorerange = std::max(h.maxbuckscorerange, static_cast<int>(entries));
    }
    // The range and bucket of a point, or false when it is not placed.
    auto place = [&](const DataPoint& d, int& r, size_t& s) {
        if (d.score > pts.maxscore) return false;
        h.templpl = to_int32(10.0 * d.logprodlen);
        if (h.templpl < rw.lpllowrange || h.templpl >= rw.lplhighrange) return false;
        r = (h.templpl - rw.lpllowrange) / rw.w;
        const int64_t b = static_cast<int64_t>(d.score) - pts.lowscore;
        if (b < 0 || b >= h.buckets[static_cast<size_t>(r)]) return false;
        s = static_cast<size_t>(b);
        return true;
    };
    for (const DataPoint& d : pts.data) {
        int r = 0;
        size_t s = 0;
        if (!place(d, r, s)) continue;
        const int gi = to_int32((d.logprodlen - 4.0) / rw.bucketwidth);
        // A normalising group outside the table counts as empty.
        const int32_t cnt = (gi >= 0 && gi < kBins) ? groups.b.count[gi] : 0;
        try {
            h.shares[static_cast<size_t>(r)].push_back({s, 1.0 / cnt});
        } catch (const std::bad_alloc&) {
            return 43;
        }
    }
    return 0;
}

// Per range, lowest lpl first: middle, location, scale and chi-square.
using RangeParams = std::array<std::vector<double>, 4>;

void put_histogram(const FitDiagnostics& diag, int first, int32_t lowscore,
                   const std::vector<double>& x, const std::vector<double>& y, int nsb) {
    diag.freqtab_out.put("LPL RANGE: %d\n", first + 1);
    for (int s = 0; s < nsb; ++s)
        diag.freqtab_out.put("%lf %lf  ", x[static_cast<size_t>(s)], y[static_cast<size_t>(s)]);
    diag.freqtab_out.put("\n\n");
    diag.freqtab_hists.put("LPL RANGE: %d\n", first + 1);
    for (int s = 0; s < nsb; ++s) {
        const double f = y[static_cast<size_t>(s)];
        diag.freqtab_hists.put("%d:", lowscore + s);
        // A frequency that is not finite gets no stars (it would be 2^31 of them).
        const int stars = std::isfinite(f) ? to_int32(f / 0.001) : 0;
        for (int k = 0; k < stars; ++k) diag.freqtab_hists.put("*");
        diag.freqtab_hists.put("  %f\n", f);
    }
    diag.freqtab_hists.put("\n\n");
}

// Gumbel fit of every range, lowest lpl first, each starting from the last.
int32_t fit_ranges(const PointSet& pts, const RangeWidth& rw, const RangeHistograms& h,
                   const FitDiagnostics& diag, int32_t* error, RangeParams& paramval) {
    const int p = rw.nranges();
    const int w = rw.w;
    IVector ia;
    DMatrix covar, alpha;
    if (ivector(ia, 1, 2) != 0) return 12;
    if (dmatrix(covar, 1, 2, 1, 2) != 0 || dmatrix(alpha, 1, 2, 1, 2) != 0) return 17;
    ia[1] = ia[2] = 1;
    // y: one range's table at a time, cleared after its fit.
    std::vector<double> x, y, sig;
    try {
        for (auto& row : paramval) row.reserve(static_cast<size_t>(p));
    } catch (const std::bad_alloc&) {
        return 44;
    }
    try {
        x.resize(static_cast<size_t>(h.maxbuckscorerange));
        y.assign(static_cast<size_t>(h.maxbuckscorerange), 0.0);
    } catch (const std::bad_alloc&) {
        return 48;
    }
    try {
        sig.assign(static_cast<size_t>(h.maxbuckscorerange), 1.0);
    } catch (const std::bad_alloc&) {
        return 50;
    }
    for (int s = 0; s < h.maxbuckscorerange; ++s)
        x[static_cast<size_t>(s)] = pts.lowscore + s + 0.5;
    diag.processing.put("templpl = %d, lplrangewidth = %d, lpllowrange = %d, lplhighrange = %d\n",
                        h.templpl, w, rw.lpllowrange, rw.lplhighrange);

    double a[3] = {0.0, 30.0, 7.0};
    for (int r = 0; r < p; ++r) {
        const std::vector<Share>& shares = h.shares[static_cast<size_t>(r)];
        for (const Share& sh : shares) y[sh.bucket] += sh.value;
        const int nsb = h.buckets[static_cast<size_t>(r)];
        const int first = rw.lpllowrange + r * w;
        diag.processing.put("m = %d, templpl = %d, lplscorerange = %d, num_score_buckets = %d\n", r,
                            first, rw.groups.b.top[rw.lowindex + r], nsb);
        put_histogram(diag, first, pts.lowscore, x, y, nsb);

        double chisq = 0.0;
        // Bucket 0 (the score lowscore) takes no part: the data are buckets 1 .. nsb-1.
        if (const int32_t code =
                fit_gumbel_range(x, y, sig, nsb - 1, a, ia, covar, alpha, &chisq, error);
            code != 0)
            return code;
        for (const Share& sh : shares) y[sh.bucket] = 0.0;
        const double middle = rw.lpllowrange + r * w + 0.5 * w;
        try {
            paramval[0].push_back(middle);
            paramval[1].push_back(a[1]);
            paramval[2].push_back(a[2]);
            paramval[3].push_back(chisq);
        } catch (const std::bad_alloc&) {
            return 51;
        }
        diag.processing.put("%lf  %lf  %lf  %lf  \n", middle, a[1], a[2], chisq);
    }
    return 0;
}

// The scale limits and the two parameter curves; the line replaces a failed
// exponential location fit.
int32_t fit_curves(const RangeParams& paramval, int32_t printproc, const FitDiagnostics& diag,
                   double* paramA, double* paramB, int32_t* error, int32_t* exporlin,
                   double* minparamB, double* maxparamB) {
    const DiagFile& processing = diag.processing;
    const int p = static_cast<int>(paramval[0].size());
    const std::vector<double>& scales = paramval[2];
    *minparamB = (3.0 * scales[0] + 2.0 * scales[1] + scales[2]) / 6.0;
    *maxparamB = (3.0 * scales[static_cast<size_t>(p - 1)] +
                  2.0 * scales[static_cast<size_t>(p - 2)] + scales[static_cast<size_t>(p - 3)]) /
                 6.0;
    for (int r = 0; r < p; ++r)
        processing.put("p = %d, i = %d, lpl range = %f, paramA = %f, paramB = %f, chisq = %f\n", p,
                       r, paramval[0][static_cast<size_t>(r)], paramval[1][static_cast<size_t>(r)],
                       paramval[2][static_cast<size_t>(r)], paramval[3][static_cast<size_t>(r)]);

    if (const int32_t e = expfitPARAMA(paramval[0].data(), paramval[1].data(), p, paramA, error,
                                       printproc, processing.get());
        e != 0) {
        paramA[0] = 0.0;
        paramA[1] = 1.0;
        paramA[2] = 1.0;
        paramA[3] = 0.0;
        const int32_t f = linfitPARAMB2(paramval[0].data(), paramval[1].data(), p, paramA, error,
                                        printproc, processing.get());
        if (f != 0) return f + 100 * e;
        *exporlin = 1;
    }
    if (const int32_t code = linfitPARAMB2(paramval[0].data(), paramval[2].data(), p, paramB, error,
                                           printproc, processing.get());
        code != 0)
        return code;

    if (*exporlin == 0)
        processing.put("ParameterA - %f + %f * (exp(-(lpl)/%f)) EXPORLIN = %d\n", paramA[1],
                       paramA[2], paramA[3], *exporlin);
    else if (*exporlin == 1)
        processing.put("ParameterA - %f + %f * (lpl) EXPORLIN = %d\n", paramA[1], paramA[2],
                       *exporlin);
    else
        processing.put("EXPORLIN = %d\n", *exporlin);
    processing.put("ParameterB - %f + %f * (lpl)\n", paramB[1], paramB[2]);
    return 0;
}

}  // namespace

int32_t fit_gumbel_range(const std::vector<double>& x, const std::vector<double>& y,
                         const std::vector<double>& sig, int ndata, double* a, IVector& ia,
                         DMatrix& covar, DMatrix& alpha, double* chisq, int32_t* error) {
    double alamda = -1.0;
    MrqminState fit;
    // Most buckets of a wide table are empty and lie where the density is
    // exactly 0: they add nothing to the fit and are skipped.
    ZeroTail tail{{}, gumbel_vanishes};
    bool unit_sig = ndata > 0;
    for (int i = 1; i <= ndata; ++i) {
        unit_sig = unit_sig && sig[static_cast<size_t>(i)] == 1.0;
        if (y[static_cast<size_t>(i)] != 0.0) tail.occupied.push_back(i);
    }
    auto step = [&] {
        return mrqmin(fit, x.data(), y.data(), sig.data(), ndata, a, ia.data(), 2, covar, alpha,
                      chisq, fextrem_val2pt, &alamda, error, unit_sig ? &tail : nullptr);
    };
    // A chi-square that is not finite never counts a small step: stop at once.
    auto not_finite = [&] { return *error = kFitRangeNotFinite; };
    if (const int code = step(); code != 0) return code;
    if (!std::isfinite(*chisq)) return not_finite();
    alamda = 0.1;
    int itst = 0;
    long steps = 0;
    while (itst < 10) {
        const double ochisq = *chisq;
        if (const int code = step(); code != 0) return code;
        if (!std::isfinite(*chisq) || ++steps >= kFitMaxSteps) return not_finite();
        if (a[2] < 0.0) {
            a[2] = std::fabs(a[2]);
            itst = 0;
        }
        if (*chisq > ochisq)
            itst = 0;
        else if (std::fabs(ochisq - *chisq) < 0.1)
            ++itst;
        else
            itst = 0;
    }
    alamda = 0.0;
    return step();
}

int32_t probxtry_func(double* paramA, double* paramB, const float* scorein, const int32_t* lenAin,
                      const int32_t* lenBin, int32_t numpts, int32_t* error, int32_t* exporlin,
                      int32_t minbucketsize, int32_t minnumranges, int32_t printproc,
                      int32_t printhists, int32_t printfreqtab, int32_t printstats,
                      float /*lplbucketwidth*/, double* minparamB, double* maxparamB) {
    auto fail = [&](int32_t code) { return *error = code; };
    // The scale limits average the first and the last three ranges, so an
    // accepted width must give at least three.
    if (minnumranges < 2) {
        std::fprintf(std_err, "TARNO_MINRANGE must be at least 2\n");
        return fail(kFitMinRangeTooSmall);
    }
    const FitDiagnostics diag{
        DiagFile("PROCESSING", printproc), DiagFile("FREQTAB_HISTS", printhists),
        DiagFile("FREQTAB_OUT", printfreqtab), DiagFile("STAT_DATA", printstats)};

    PointSet points;
    if (const int32_t code = gather_points(scorein, lenAin, lenBin, numpts, diag, points);
        code != 0)
        return fail(code);
    RangeWidth width;
    if (const int32_t code = choose_range_width(points, minbucketsize, minnumranges, diag, width);
        code != 0)
        return fail(code);
    RangeHistograms hists;
    if (const int32_t code = build_histograms(points, width, hists); code != 0) return fail(code);
    RangeParams ranges;
    if (const int32_t code = fit_ranges(points, width, hists, diag, error, ranges); code != 0)
        return fail(code);
    if (const int32_t code = fit_curves(ranges, printproc, diag, paramA, paramB, error, exporlin,
                                        minparamB, maxparamB);
        code != 0)
        return fail(code);
    return 0;
}

double prob_returnLINB_LIMITED(const double* paramA, const double* paramB, int32_t score,
                               int32_t lenA, int32_t lenB, int32_t exporlin, double minparamB,
                               double maxparamB) {
    const double lpl = log_product(lenA, lenB);
    double A = std::nan("");
    if (exporlin == 0)
        A = paramA[0] + paramA[1] * std::exp(-lpl / paramA[2]);
    else if (exporlin == 1)
        A = paramA[0] + paramA[1] * lpl;
    double B = paramB[0] + paramB[1] * lpl;
    if (B < minparamB) B = minparamB;
    if (B > maxparamB) B = maxparamB;
    return -(score - A) / B;
}

}  // namespace korvex
