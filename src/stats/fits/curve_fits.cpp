// Model functions and the two parameter-curve fits over the per-range results.
#include <cmath>

#include "stats/fits/diag_file.hpp"
#include "stats/fits/evfit.hpp"
#include "stats/numkit.hpp"

namespace korvex {

// The Gumbel density with location a[1] and scale a[2], where y = (1/b)·e^-z·exp(-e^-z) and z = (x
// - a[1]) / b. dyda[1] and dyda[2] are its partial derivatives for mrqmin. The arrays are 1-based
// and a[0] is unused.
void fextrem_val2pt(double x, const double* a, double* y, double* dyda, int /*na*/) {
    const double z = (x - a[1]) / a[2];
    const double ez = std::exp(-z);
    const double core = std::exp(-z - ez);
    *y = (1.0 / a[2]) * ez * std::exp(-ez);
    dyda[1] = (1.0 / (a[2] * a[2])) * core * (1.0 - ez);
    dyda[2] = (1.0 / a[2]) * core * (z / a[2]) * (1.0 - ez) - (1.0 / (a[2] * a[2])) * core;
}

// True when y and dyda are exactly 0 at every point from x_first to x_last, so the fit can skip
// those points. It is false for a scale that is not positive or whose inverses are not finite.
bool gumbel_vanishes(double x_first, double x_last, const double* a) {
    // exp(t) is exactly 0 for every t below -746 (under half the smallest
    // subnormal, e^-745.13), so from z > 746 on ez and core are 0 and so are
    // y and dyda, given that the factors they multiply are finite: 1/b, 1/b²
    // and z/b up to the last point. z grows with x, as the scale is positive.
    const double b = a[2];
    if (!(b > 0.0) || !std::isfinite(1.0 / b) || !std::isfinite(1.0 / (b * b))) return false;
    const double z_first = (x_first - a[1]) / b;
    const double z_last = (x_last - a[1]) / b;
    // z rises with x, so z_first past kGumbelZeroFrom puts every later point past it too. A finite
    // z_last / b keeps dyda[2] from reaching inf × 0.
    return z_first > kGumbelZeroFrom && std::isfinite(z_last / b);
}

void fexp1(double x, const double* a, double* y, double* dyda, int /*na*/) {
    const double ex = std::exp(-x / a[3]);
    *y = a[1] + a[2] * ex;
    dyda[1] = 1.0;
    dyda[2] = ex;
    // The ten-digit constant is kept on purpose: the fitted values depend on it.
    dyda[3] = x * a[2] / (std::pow(2.718281828, x / a[3]) * (a[3] * a[3]));
}

// The basis 1 and x makes lfit fit a straight line.
void funcs(double x, double* afunc, int /*ma*/) {
    afunc[1] = 1.0;
    afunc[2] = x;
}

namespace {

// x, y and sig of the curve fits, 1..n.
struct CurvePoints {
    DVector x, y, sig;
};

int make_curve_points(CurvePoints& pts, const double* lpl, const double* param, int32_t n,
                      double sig) {
    if (dvector(pts.x, 1, n) != 0 || dvector(pts.y, 1, n) != 0 || dvector(pts.sig, 1, n) != 0)
        return 15;
    for (int32_t i = 1; i <= n; ++i) {
        // The lpl values come tenfold (a range middle of 65 stands for lpl 6.5), so they are
        // divided by 10. The vectors run 1..n, and an allocation failure returns 15.
        pts.x[i] = lpl[i - 1] / 10.0;
        pts.y[i] = param[i - 1];
        pts.sig[i] = sig;
    }
    return 0;
}

}  // namespace

// Fits expparam[1..3] (a start on entry, the result on return) by Levenberg-Marquardt, with all
// three parameters free.
int32_t expfitPARAMA(const double* lpl, const double* param, int32_t num_fitted_ranges,
                     double* expparam, int32_t* error, int32_t printproc, FILE* processing) {
    FILE* out = printproc == 1 ? processing : nullptr;
    const int32_t n = num_fitted_ranges;
    IVector ia;
    CurvePoints pts;
    DMatrix covar, alpha;
    if (const int code = ivector(ia, 1, 3); code != 0) return *error = code;
    if (const int code = make_curve_points(pts, lpl, param, n, 1.0); code != 0)
        return *error = code;
    if (dmatrix(covar, 1, 3, 1, 3) != 0 || dmatrix(alpha, 1, 3, 1, 3) != 0) return *error = 17;
    for (int32_t i = 1; i <= n; ++i)
        put_if(out, "x[%d] = %f, y[%d] = %f\n", i, pts.x[i], i, pts.y[i]);
    ia[1] = ia[2] = ia[3] = 1;

    double chisq = 0.0;
    double alamda = -1.0;
    MrqminState fit;
    auto step = [&] {
        return mrqmin(fit, pts.x.data(), pts.y.data(), pts.sig.data(), n, expparam, ia.data(), 3,
                      covar, alpha, &chisq, fexp1, &alamda, error);
    };
    // A chi-square that is not finite never settles: the fit stops at once.
    auto not_finite = [&] { return *error = kFitLocationNotFinite; };
    // The first call, with alamda -1, starts the fit.
    if (const int code = step(); code != 0) return code;
    if (!std::isfinite(chisq)) return not_finite();
    int k = 1;
    int itst = 0;
    long steps = 0;
    // The fit settles after 8 steps in a row that each lower chi-square by under 0.001. Any rise,
    // or any larger drop, resets the count.
    while (itst < 8) {
        put_if(out, "\n%s %2d %17s %10.4f %10s %9.2e itst: %d\n", "Iteration #", k,
               "chi-squared:", chisq, "alamda:", alamda, itst);
        put_if(out, "%8s %8s %8s\n", "param[1]", "param[2]", "param[3]");
        for (int i = 1; i <= 3; ++i) put_if(out, "%9.4f", expparam[i]);
        put_if(out, "\n");
        ++k;
        const double ochisq = chisq;
        if (const int code = step(); code != 0) return code;
        // Hitting the step cap returns the same code as a chi-square that is not finite.
        if (!std::isfinite(chisq) || ++steps >= kFitMaxSteps) return not_finite();
        if (chisq > ochisq)
            itst = 0;
        else if (std::fabs(ochisq - chisq) < 0.001)
            ++itst;
        else
            itst = 0;
    }
    // A last call with alamda 0 fills covar, whose diagonal is printed as the uncertainties.
    alamda = 0.0;
    if (const int code = step(); code != 0) return code;

    put_if(out, "\nUncertainties:\n");
    for (int i = 1; i <= 3; ++i) put_if(out, "%9.4f", std::sqrt(covar[i][i]));
    put_if(out, "\n");
    put_if(out, "\nFINAL A   ");
    for (int i = 1; i <= 3; ++i) put_if(out, "%9.4f             ", expparam[i]);
    put_if(out, "%f", chisq);
    put_if(out, "\n");
    return 0;
}

// Fits y = linparam[1] + linparam[2]·x with only the slope free, because ia[1] is 0. The value
// already in linparam[1] is kept. A sig of 0.001 at every point scales chi-square but not the
// line.
int32_t linfitPARAMB2(const double* lpl, const double* param, int32_t num_fitted_ranges,
                      double* linparam, int32_t* error, int32_t printproc, FILE* processing) {
    FILE* out = printproc == 1 ? processing : nullptr;
    const int32_t n = num_fitted_ranges;
    IVector ia;
    CurvePoints pts;
    DMatrix covar;
    if (const int code = ivector(ia, 1, 2); code != 0) return *error = code;
    if (const int code = make_curve_points(pts, lpl, param, n, 0.001); code != 0)
        return *error = code;
    if (dmatrix(covar, 1, 2, 1, 2) != 0) return *error = 17;
    linparam[1] = 0.0;
    ia[1] = 0;
    ia[2] = 1;
    double chisq = 0.0;
    if (const int code = lfit(pts.x.data(), pts.y.data(), pts.sig.data(), n, linparam, ia.data(), 2,
                              covar, &chisq, funcs, error);
        code != 0)
        return code;

    put_if(out, "\nParameter B fitting:\n");
    put_if(out, "\n%11s %21s\n", "parameter", "uncertainty");
    for (int i = 1; i <= 2; ++i)
        put_if(out, "  linparam[%1d] = %8.6f %12.6f\n", i, linparam[i], std::sqrt(covar[i][i]));
    put_if(out, "chi-squared = %12f\n", chisq);
    put_if(out, "full covariance matrix\n");
    for (int i = 1; i <= 2; ++i) {
        for (int j = 1; j <= 2; ++j) put_if(out, "%12f", covar[i][j]);
        put_if(out, "\n");
    }
    return 0;
}

}  // namespace korvex
