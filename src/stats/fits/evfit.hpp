#pragma once
// Length-dependent extreme-value fit: per length range a Gumbel fit to the
// score histogram, then the location curve A(lpl) and the scale line B(lpl)
// over lpl = ln(lenA x lenB). All routines return 0 or a fit code (README,
// "Fit codes") and never end the process.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "stats/numkit.hpp"

namespace korvex {

// Gumbel density (location a[1], scale a[2]) and its derivatives.
void fextrem_val2pt(double x, const double* a, double* y, double* dyda, int na);
// True when that density and its derivatives are exactly 0 at every x from
// x_first to x_last: far out in the right tail, where exp(-z) is 0.
bool gumbel_vanishes(double x_first, double x_last, const double* a);
// The z = (x - location) / scale beyond which exp(-z) is exactly 0.
inline constexpr double kGumbelZeroFrom = 746.0;
// a[1] + a[2]·exp(-x/a[3]) and its derivatives.
void fexp1(double x, const double* a, double* y, double* dyda, int na);
// Basis of the line: afunc[1] = 1, afunc[2] = x.
void funcs(double x, double* afunc, int ma);

// Location curve A = A1 + A2·exp(-lpl/A3) through the points (lpl[i]/10,
// param[i]); expparam[1..3] holds the start values and receives the fit.
int32_t expfitPARAMA(const double* lpl, const double* param, int32_t num_fitted_ranges,
                     double* expparam, int32_t* error, int32_t printproc, FILE* processing);
// Line through the origin, linparam[1] = 0 held, linparam[2] the slope.
int32_t linfitPARAMB2(const double* lpl, const double* param, int32_t num_fitted_ranges,
                      double* linparam, int32_t* error, int32_t printproc, FILE* processing);

// The whole fit over numpts (score, lenA, lenB) points. paramA[1..3] holds the
// start values of the location curve; paramA[1..3] and paramB[1..2] receive
// the coefficients, *exporlin 1 when the location curve is the line.
// `lplbucketwidth` is not used. The four print flags write "PROCESSING",
// "FREQTAB_HISTS", "FREQTAB_OUT" and "STAT_DATA" in the current directory.
int32_t probxtry_func(double* paramA, double* paramB, const float* scorein, const int32_t* lenAin,
                      const int32_t* lenBin, int32_t numpts, int32_t* error, int32_t* exporlin,
                      int32_t minbucketsize, int32_t minnumranges, int32_t printproc,
                      int32_t printhists, int32_t printfreqtab, int32_t printstats,
                      float lplbucketwidth, double* minparamB, double* maxparamB);

// Gumbel fit of one range's histogram (x, y, sig used at 1..ndata), from the
// caller's a[1..2]: initialising step, alamda 0.1, steps until ten in a row
// change chi-square by less than 0.1 (a negative scale is made positive),
// closing step. 0, a code of mrqmin, or 46 when chi-square is not finite.
int32_t fit_gumbel_range(const std::vector<double>& x, const std::vector<double>& y,
                         const std::vector<double>& sig, int ndata, double* a, IVector& ia,
                         DMatrix& covar, DMatrix& alpha, double* chisq, int32_t* error);

// ln P = -(score - A(lpl)) / B(lpl), B limited to [minparamB, maxparamB]
// (the lower limit first). Coefficients at positions 0..2 (paramA) and 0..1
// (paramB).
double prob_returnLINB_LIMITED(const double* paramA, const double* paramB, int32_t score,
                               int32_t lenA, int32_t lenB, int32_t exporlin, double minparamB,
                               double maxparamB);

// Fit codes of our own beyond the ones of the numerical layer.
inline constexpr int32_t kFitRangeNotFinite = 46;     // range fit: chi-square not finite
inline constexpr int32_t kFitLocationNotFinite = 47;  // location fit: chi-square not finite
inline constexpr int32_t kFitMinRangeTooSmall = 49;   // TARNO_MINRANGE below 2
// The scores span more than the fit's tables may hold (one entry per score).
inline constexpr int32_t kFitScoreRangeTooWide = 54;
// Backstop on the steps of one fit when chi-square never settles.
inline constexpr long kFitMaxSteps = 1000000;

}  // namespace korvex
