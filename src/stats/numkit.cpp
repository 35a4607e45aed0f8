/*
 * Builds 1-based vectors and matrices whose allocation failures come back as codes, solves and
 * inverts small linear systems through GSL's LU routines, and runs two weighted least-squares fits
 * on them. mrqmin is a Levenberg–Marquardt fit: one call with a negative alamda sets up its work
 * in MrqminState, each call with a positive alamda tries one step, and a call with alamda 0 writes
 * out covariance and curvature and ends the state. lfit is a linear fit over basis functions. Both
 * fits solve only for the coefficients whose ia entry is nonzero, and covsrt spreads the result
 * back over all ma positions.
 */
#include "stats/numkit.hpp"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_permutation.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>

namespace korvex {

namespace {

template <class T>
int make_vector(OneBasedVector<T>& out, long nl, long nh, int code) {
    try {
        // The storage holds nh + 1 entries, so index nh is valid; nl is only recorded and does not
        // shift indexing. A negative nh gives an empty vector.
        out.v.assign(static_cast<size_t>(nh < 0 ? 0 : nh + 1), T{});
    } catch (const std::bad_alloc&) {
        return code;
    } catch (const std::length_error&) {
        return code;
    }
    out.nl = nl;
    out.nh = nh;
    return 0;
}

struct GslMatrixFree {
    void operator()(gsl_matrix* m) const noexcept { gsl_matrix_free(m); }
};
struct GslVectorFree {
    void operator()(gsl_vector* v) const noexcept { gsl_vector_free(v); }
};
struct GslPermFree {
    void operator()(gsl_permutation* p) const noexcept { gsl_permutation_free(p); }
};

// Positions 1..ma of the coefficients that are fitted, in order (1-based list).
std::vector<int> free_positions(const int32_t* ia, int ma) {
    // The leading 0 keeps the list 1-based, so size() - 1 is the fitted count. With ia[1..3] = 1,
    // 0, 1 the list is {0, 1, 3} and mfit is 2.
    std::vector<int> pos(1, 0);
    for (int l = 1; l <= ma; ++l)
        if (ia[l] != 0) pos.push_back(l);
    return pos;
}

// Spreads the compact mfit x mfit block of m over ma x ma: fitted coefficients
// at their own positions, rows and columns of held ones 0.
void covsrt(DMatrix& m, int ma, const std::vector<int>& fitted) {
    const int mfit = static_cast<int>(fitted.size()) - 1;
    // The compact block is copied out first because the spread block reuses the same cells. With
    // fitted {0, 1, 3}, compact [2][2] moves to m[3][3] after [2][2] is zeroed.
    std::vector<double> compact(static_cast<size_t>(mfit * mfit));
    for (int j = 1; j <= mfit; ++j)
        for (int k = 1; k <= mfit; ++k)
            compact[static_cast<size_t>((j - 1) * mfit + k - 1)] = m[j][k];
    for (int i = 1; i <= ma; ++i)
        for (int j = 1; j <= ma; ++j) m[i][j] = 0.0;
    for (int j = 1; j <= mfit; ++j)
        for (int k = 1; k <= mfit; ++k)
            m[fitted[static_cast<size_t>(j)]][fitted[static_cast<size_t>(k)]] =
                compact[static_cast<size_t>((j - 1) * mfit + k - 1)];
}

// The points 1..n before the first one from which the model vanishes at a
// (found by halving, since it vanishes from there on).
int before_vanishing(const double* x, int ndata, const double* a, const ZeroTail& tail) {
    int lo = 1;
    // The search relies on vanishing holding from its first point to the end. If it holds from
    // point 4 of 5, the result is 3.
    int hi = ndata + 1;  // the first vanishing point lies in [lo, hi]; hi: none
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (tail.vanishes(x[mid], x[ndata], a))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo - 1;
}

// Gauss–Newton curvature and gradient at a: alpha (compact, fitted
// coefficients only), beta and chi-square.
void mrqcof(const double* x, const double* y, const double* sig, int ndata, const double* a, int ma,
            const std::vector<int>& fitted, DMatrix& alpha, DVector& beta, double* chisq,
            ModelFunc funcs, DVector& dyda, const ZeroTail* tail) {
    const int mfit = static_cast<int>(fitted.size()) - 1;
    // Only the lower triangle is cleared and accumulated; the loop at the end mirrors it into the
    // upper one.
    for (int j = 1; j <= mfit; ++j) {
        for (int k = 1; k <= j; ++k) alpha[j][k] = 0.0;
        beta[j] = 0.0;
    }
    *chisq = 0.0;
    auto add = [&](int i) {
        double ymod = 0.0;
        funcs(x[i], a, &ymod, dyda.data(), ma);
        const double sig2i = 1.0 / (sig[i] * sig[i]);
        const double dy = y[i] - ymod;
        for (int j = 1; j <= mfit; ++j) {
            const double wt = dyda[fitted[static_cast<size_t>(j)]] * sig2i;
            for (int k = 1; k <= j; ++k) alpha[j][k] += wt * dyda[fitted[static_cast<size_t>(k)]];
            beta[j] += dy * wt;
        }
        *chisq += dy * dy * sig2i;
    };
    // Points past n are skipped, except indices in tail->occupied that lie in (n, ndata].
    // upper_bound needs occupied sorted ascending.
    const int n = tail != nullptr && ndata > 0 ? before_vanishing(x, ndata, a, *tail) : ndata;
    for (int i = 1; i <= n; ++i) add(i);
    if (n < ndata)
        for (auto i = std::upper_bound(tail->occupied.begin(), tail->occupied.end(), n);
             i != tail->occupied.end() && *i <= ndata; ++i)
            add(*i);
    for (int j = 2; j <= mfit; ++j)
        for (int k = 1; k < j; ++k) alpha[k][j] = alpha[j][k];
}

}  // namespace

// Allocation failures give 12 for int vectors and 15 for double vectors.
int ivector(IVector& out, long nl, long nh) { return make_vector(out, nl, nh, 12); }
int dvector(DVector& out, long nl, long nh) { return make_vector(out, nl, nh, 15); }

int dmatrix(DMatrix& out, long nrl, long nrh, long ncl, long nch) {
    try {
        out.rows.assign(static_cast<size_t>(nrh < 0 ? 0 : nrh + 1),
                        std::vector<double>(static_cast<size_t>(nch < 0 ? 0 : nch + 1), 0.0));
    } catch (const std::bad_alloc&) {
        // 17 is the matrix allocation code, as mrqmin and lfit also report it.
        return 17;
    } catch (const std::length_error&) {
        return 17;
    }
    out.nrl = nrl;
    out.nrh = nrh;
    out.ncl = ncl;
    out.nch = nch;
    return 0;
}

// Each free resets to an empty default object.
void free_ivector(IVector& v) { v = IVector{}; }
void free_dvector(DVector& v) { v = DVector{}; }
void free_dmatrix(DMatrix& m) { m = DMatrix{}; }

int gaussj(DMatrix& a, int n, DMatrix& b, int m) {
    // This turns GSL's error handler off for the whole process, so failures arrive as status
    // codes. Without it, GSL's default handler would abort.
    gsl_set_error_handler_off();
    // An empty system or any non-finite entry gives 33. Failed GSL allocation gives 11.
    if (n < 1) return 33;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            if (!std::isfinite(a[i][j])) return 33;
    const auto un = static_cast<size_t>(n);
    std::unique_ptr<gsl_matrix, GslMatrixFree> lu(gsl_matrix_alloc(un, un));
    std::unique_ptr<gsl_matrix, GslMatrixFree> inv(gsl_matrix_alloc(un, un));
    std::unique_ptr<gsl_permutation, GslPermFree> perm(gsl_permutation_alloc(un));
    std::unique_ptr<gsl_vector, GslVectorFree> rhs(gsl_vector_alloc(un));
    std::unique_ptr<gsl_vector, GslVectorFree> sol(gsl_vector_alloc(un));
    if (!lu || !inv || !perm || !rhs || !sol) return 11;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            gsl_matrix_set(lu.get(), static_cast<size_t>(i - 1), static_cast<size_t>(j - 1),
                           a[i][j]);
    int signum = 0;
    if (gsl_linalg_LU_decomp(lu.get(), perm.get(), &signum) != GSL_SUCCESS) return 33;
    // The factorisation succeeds on an exactly singular matrix; its zero
    // pivot shows on the diagonal of U.
    for (size_t i = 0; i < un; ++i)
        if (gsl_matrix_get(lu.get(), i, i) == 0.0) return 34;
    // Each of b's m columns is solved in place. a is then replaced by its inverse, which the fits
    // use as covariance.
    for (int c = 1; c <= m; ++c) {
        for (int i = 1; i <= n; ++i) gsl_vector_set(rhs.get(), static_cast<size_t>(i - 1), b[i][c]);
        if (gsl_linalg_LU_solve(lu.get(), perm.get(), rhs.get(), sol.get()) != GSL_SUCCESS)
            return 33;
        for (int i = 1; i <= n; ++i)
            b[i][c] = gsl_vector_get(sol.get(), static_cast<size_t>(i - 1));
    }
    if (gsl_linalg_LU_invert(lu.get(), perm.get(), inv.get()) != GSL_SUCCESS) return 33;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            a[i][j] =
                gsl_matrix_get(inv.get(), static_cast<size_t>(i - 1), static_cast<size_t>(j - 1));
    return 0;
}

int mrqmin(MrqminState& state, const double* x, const double* y, const double* sig, int ndata,
           double* a, const int32_t* ia, int ma, DMatrix& covar, DMatrix& alpha, double* chisq,
           ModelFunc funcs, double* alamda, int32_t* error, const ZeroTail* tail) {
    // Any failure also ends the state, so the next call must start again with a negative alamda.
    auto fail = [&](int code) {
        state.end();
        *error = code;
        return code;
    };
    if (*alamda < 0.0) {
        MrqminState::Work s;
        if (dvector(s.atry, 1, ma) != 0 || dvector(s.beta, 1, ma) != 0 ||
            dvector(s.da, 1, ma) != 0 || dvector(s.dyda, 1, ma) != 0)
            return fail(15);
        if (dmatrix(s.oneda, 1, ma, 1, 1) != 0) return fail(17);
        s.fitted = free_positions(ia, ma);
        *alamda = 0.001;
        mrqcof(x, y, sig, ndata, a, ma, s.fitted, alpha, s.beta, chisq, funcs, s.dyda, tail);
        s.ochisq = *chisq;
        state.work_ = std::move(s);
    }
    // 81 means a step was asked for with no work state: setup never ran, or a close or failure has
    // ended it.
    if (!state.work_) return fail(81);
    MrqminState::Work& s = *state.work_;
    const int mfit = static_cast<int>(s.fitted.size()) - 1;
    for (int j = 1; j <= mfit; ++j) {
        for (int k = 1; k <= mfit; ++k) covar[j][k] = alpha[j][k];
        // Damping scales the diagonal by 1 + alamda. A diagonal of 200 at alamda 0.001 becomes
        // 200.2; a large alamda turns the step toward small gradient steps.
        covar[j][j] = alpha[j][j] * (1.0 + *alamda);
        s.oneda[j][1] = s.beta[j];
    }
    // gaussj leaves the step da in oneda and turns covar into the inverse of the damped curvature.
    if (const int code = gaussj(covar, mfit, s.oneda, 1); code != 0) return fail(code);
    for (int j = 1; j <= mfit; ++j) s.da[j] = s.oneda[j][1];
    // On the closing call alamda is 0, so covar is the inverse of the undamped alpha, that is, the
    // covariance. Both matrices are spread to ma x ma and the state ends.
    if (*alamda == 0.0) {
        covsrt(covar, ma, s.fitted);
        covsrt(alpha, ma, s.fitted);
        state.end();
        return 0;
    }
    for (int l = 1; l <= ma; ++l) s.atry[l] = a[l];
    for (int j = 1; j <= mfit; ++j) {
        const int l = s.fitted[static_cast<size_t>(j)];
        s.atry[l] = a[l] + s.da[j];
    }
    // covar and da serve as scratch for the trial curvature and gradient, so alpha and beta still
    // hold the last accepted point if the step is rejected.
    mrqcof(x, y, sig, ndata, s.atry.data(), ma, s.fitted, covar, s.da, chisq, funcs, s.dyda, tail);
    // A better chi-square is accepted: damping drops tenfold and the trial point becomes the new
    // one.
    if (*chisq < s.ochisq) {
        // A tiny alamda stays positive: 0 would read as the closing call.
        if (const double next = *alamda * 0.1; next > 0.0) *alamda = next;
        s.ochisq = *chisq;
        for (int j = 1; j <= mfit; ++j) {
            for (int k = 1; k <= mfit; ++k) alpha[j][k] = covar[j][k];
            s.beta[j] = s.da[j];
        }
        for (int l = 1; l <= ma; ++l) a[l] = s.atry[l];
    } else {
        *alamda *= 10.0;
        *chisq = s.ochisq;
    }
    return 0;
}

int lfit(const double* x, const double* y, const double* sig, int ndat, double* a,
         const int32_t* ia, int ma, DMatrix& covar, double* chisq, BasisFunc funcs,
         int32_t* error) {
    auto fail = [&](int code) {
        *error = code;
        return code;
    };
    const std::vector<int> fitted = free_positions(ia, ma);
    const int mfit = static_cast<int>(fitted.size()) - 1;
    // 80 means every coefficient is held, so there is nothing to solve.
    if (mfit == 0) return fail(80);
    DMatrix beta;
    DVector afunc;
    if (dmatrix(beta, 1, ma, 1, 1) != 0) return fail(17);
    if (dvector(afunc, 1, ma) != 0) return fail(15);
    for (int j = 1; j <= mfit; ++j)
        for (int k = 1; k <= mfit; ++k) covar[j][k] = 0.0;
    for (int i = 1; i <= ndat; ++i) {
        funcs(x[i], afunc.data(), ma);
        double ym = y[i];
        // Held coefficients are subtracted from the data, so the fitted ones only account for the
        // remainder.
        for (int l = 1; l <= ma; ++l)
            if (ia[l] == 0) ym -= a[l] * afunc[l];
        const double sig2i = 1.0 / (sig[i] * sig[i]);
        for (int j = 1; j <= mfit; ++j) {
            const double wt = afunc[fitted[static_cast<size_t>(j)]] * sig2i;
            for (int k = 1; k <= j; ++k) covar[j][k] += wt * afunc[fitted[static_cast<size_t>(k)]];
            beta[j][1] += ym * wt;
        }
    }
    for (int j = 2; j <= mfit; ++j)
        for (int k = 1; k < j; ++k) covar[k][j] = covar[j][k];
    // beta ends up holding the solution and covar the inverse of the normal matrix.
    if (const int code = gaussj(covar, mfit, beta, 1); code != 0) return fail(code);
    for (int j = 1; j <= mfit; ++j) a[fitted[static_cast<size_t>(j)]] = beta[j][1];
    *chisq = 0.0;
    // Chi-square is computed with all ma coefficients, held ones included, after the solve.
    for (int i = 1; i <= ndat; ++i) {
        funcs(x[i], afunc.data(), ma);
        double sum = 0.0;
        for (int l = 1; l <= ma; ++l) sum += a[l] * afunc[l];
        const double r = (y[i] - sum) / sig[i];
        *chisq += r * r;
    }
    covsrt(covar, ma, fitted);
    return 0;
}

}  // namespace korvex
