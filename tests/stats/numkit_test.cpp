// The numerical layer: the alamda protocol of mrqmin, lfit with held
// coefficients, and the solver's codes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "stats/numkit.hpp"

using namespace korvex;

namespace {

// Straight line a[1] + a[2]·x, and the same with both derivatives of the
// wrong sign (every step then climbs).
void line_model(double x, const double* a, double* y, double* dyda, int) {
    *y = a[1] + a[2] * x;
    // Derivatives are 1-based like the parameters. The trailing parameter count is ignored.
    dyda[1] = 1.0;
    dyda[2] = x;
}
// Same values as line_model, but the reported gradient points uphill, so every trial step raises
// chi-square and mrqmin must reject it.
void wrong_sign_model(double x, const double* a, double* y, double* dyda, int) {
    *y = a[1] + a[2] * x;
    dyda[1] = -1.0;
    dyda[2] = -x;
}

// Data y = {2, 3, 5} at x = {1, 2, 3}, sig 1, 1-based with slot 0 unused.
struct LineData {
    std::array<double, 4> x{0, 1, 2, 3};
    std::array<double, 4> y{0, 2, 3, 5};
    std::array<double, 4> sig{0, 1, 1, 1};
    std::array<double, 3> a{0, 0, 0};
    // A nonzero ia entry means the coefficient is fitted; zero holds it at its value in a.
    std::array<int32_t, 3> ia{0, 1, 1};
    DMatrix covar, alpha;
    // A negative alamda on the first call tells mrqmin to start a new fit.
    double chisq = 0.0, alamda = -1.0;
    int32_t error = 0;
    MrqminState fit;
    LineData() {
        dmatrix(covar, 1, 2, 1, 2);
        dmatrix(alpha, 1, 2, 1, 2);
    }
    // One mrqmin call on two parameters. ndata can be lowered to test the empty-data case.
    int step(ModelFunc f = line_model, int ndata = 3) {
        return mrqmin(fit, x.data(), y.data(), sig.data(), ndata, a.data(), ia.data(), 2, covar,
                      alpha, &chisq, f, &alamda, &error);
    }
    // Plain sum of squared residuals, which equals chi-square because every sig is 1.
    double chisq_at(double a1, double a2) const {
        double s = 0;
        for (int i = 1; i <= 3; ++i) s += (y[i] - a1 - a2 * x[i]) * (y[i] - a1 - a2 * x[i]);
        return s;
    }
};

// Solution of [[p, q], [q, r]]·d = [u, v] by Cramer's rule.
std::array<double, 2> solve2(double p, double q, double r, double u, double v) {
    // For example, p = 3.003, q = 6, r = 14.014 gives det = 42.084042 - 36 = 6.084042.
    const double det = p * r - q * q;
    return {(u * r - q * v) / det, (p * v - q * u) / det};
}

}  // namespace

// JᵀJ = [[3, 6], [6, 14]], Jᵀy = [10, 23] at a = 0, chi-square 38.
TEST(stats_numkit, mrqmin_first_step_is_the_damped_gauss_newton_step) {
    LineData d;
    ASSERT_EQ(d.step(), 0);
    // The diagonal is damped by 1 + 0.001, the starting alamda. Because the step is accepted,
    // alamda is then divided by 10, giving 1e-4.
    const auto da = solve2(3 * 1.001, 6, 14 * 1.001, 10, 23);
    EXPECT_NEAR(d.a[1], da[0], 1e-12);
    EXPECT_NEAR(d.a[2], da[1], 1e-12);
    EXPECT_NEAR(d.chisq, d.chisq_at(da[0], da[1]), 1e-12);
    EXPECT_LT(d.chisq, 38.0);
    EXPECT_DOUBLE_EQ(d.alamda, 1e-4);
}

TEST(stats_numkit, mrqmin_refused_step_keeps_a_and_old_chisq) {
    LineData d;
    // The first uphill trial is refused: a stays at 0, chi-square stays 38, and alamda is
    // multiplied by 10 (0.001 to 0.01, then 0.1 on the second refusal).
    ASSERT_EQ(d.step(wrong_sign_model), 0);
    EXPECT_EQ(d.a[1], 0.0);
    EXPECT_EQ(d.a[2], 0.0);
    EXPECT_DOUBLE_EQ(d.chisq, 38.0);
    EXPECT_DOUBLE_EQ(d.alamda, 0.01);
    ASSERT_EQ(d.step(wrong_sign_model), 0);
    EXPECT_DOUBLE_EQ(d.chisq, 38.0);
    EXPECT_DOUBLE_EQ(d.alamda, 0.1);
}

TEST(stats_numkit, mrqmin_uses_the_callers_alamda_and_a) {
    LineData d;
    ASSERT_EQ(d.step(), 0);
    // The caller resets alamda, as the range fits do: the next step is damped
    // with the caller's value, from the accepted point (where the gradient
    // was kept; the curvature of a line is constant).
    const double a1 = d.a[1], a2 = d.a[2];
    // The gradient Jᵀ(y − J·a) at the accepted point, for example b1 = Σy − (3·a1 + 6·a2).
    const double b1 = 10 - 3 * a1 - 6 * a2, b2 = 23 - 6 * a1 - 14 * a2;
    d.alamda = 10.0;
    ASSERT_EQ(d.step(), 0);
    // A caller-set alamda of 10 damps the diagonal by 1 + 10 = 11.
    const auto da = solve2(3 * 11.0, 6, 14 * 11.0, b1, b2);
    EXPECT_NEAR(d.a[1], a1 + da[0], 1e-12);
    EXPECT_NEAR(d.a[2], a2 + da[1], 1e-12);
}

TEST(stats_numkit, mrqmin_closing_call_gives_covariance) {
    struct Case {
        const char* name;
        std::array<int32_t, 3> ia;
        std::array<double, 4> covar;  // [1][1], [1][2], [2][1], [2][2]
    };
    // The free case is the inverse of [[3, 6], [6, 14]]: det 6, giving [[14, −6], [−6, 3]] / 6.
    // With the slope held, only the intercept's 1/Σ1 = 1/3 remains, and the held row and column
    // are zero.
    const Case cases[] = {
        {"both free", {0, 1, 1}, {14.0 / 6, -6.0 / 6, -6.0 / 6, 3.0 / 6}},
        {"slope held", {0, 1, 0}, {1.0 / 3, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineData d;
        d.ia = c.ia;
        // The slope starts at 1, so the held case can check that it never moves.
        d.a = {0, 0, 1.0};
        ASSERT_EQ(d.step(), 0);
        for (int i = 0; i < 5; ++i) ASSERT_EQ(d.step(), 0);
        const std::array<double, 3> a = d.a;
        const double chisq = d.chisq;
        // An alamda of 0 is the closing call: a and chisq are left as they were, and covar
        // receives the covariance.
        d.alamda = 0.0;
        ASSERT_EQ(d.step(), 0);
        EXPECT_EQ(d.a, a);
        EXPECT_EQ(d.chisq, chisq);
        if (c.ia[2] == 0) {
            EXPECT_EQ(d.a[2], 1.0);
        }
        EXPECT_NEAR(d.covar[1][1], c.covar[0], 1e-9);
        EXPECT_NEAR(d.covar[1][2], c.covar[1], 1e-9);
        EXPECT_NEAR(d.covar[2][1], c.covar[2], 1e-9);
        EXPECT_NEAR(d.covar[2][2], c.covar[3], 1e-9);
        // The closing call ended the fit: a further step has no state.
        d.alamda = 0.1;
        // After the closing call the state is gone, so a further step returns 81 and also stores
        // it in error.
        EXPECT_EQ(d.step(), 81);
        EXPECT_EQ(d.error, 81);
    }
}

// Each fit keeps its own state: a second fit opened between two steps of the
// first leaves the first's steps as they would be alone.
TEST(stats_numkit, mrqmin_fits_side_by_side_keep_their_own_state) {
    LineData alone, first, second;
    // Different data gives the second fit a different path, so its state cannot be mistaken for
    // the first's.
    second.y = {0, -7, 1, 9};
    ASSERT_EQ(alone.step(), 0);
    ASSERT_EQ(first.step(), 0);
    ASSERT_EQ(second.step(), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(alone.step(), 0);
        ASSERT_EQ(first.step(), 0);
        ASSERT_EQ(second.step(), 0);
    }
    EXPECT_EQ(first.a, alone.a);
    EXPECT_EQ(first.chisq, alone.chisq);
    EXPECT_EQ(first.alamda, alone.alamda);
    EXPECT_NE(second.a, alone.a);
    EXPECT_TRUE(first.fit.is_open());
    first.alamda = 0.0;
    ASSERT_EQ(first.step(), 0);
    EXPECT_FALSE(first.fit.is_open());
    EXPECT_TRUE(second.fit.is_open());
}

TEST(stats_numkit, mrqmin_no_data_is_singular) {
    LineData d;
    // With no data points the curvature matrix stays zero, and the solver reports it as singular
    // (34) through both the return value and error.
    const int code = d.step(line_model, 0);
    EXPECT_EQ(code, 34);
    EXPECT_EQ(d.error, code);
}

TEST(stats_numkit, mrqmin_alamda_never_underflows_to_zero) {
    LineData d;
    ASSERT_EQ(d.step(), 0);
    // Dividing an alamda of 1e-320 by 10 would approach the subnormal floor. Whatever the step's
    // outcome, alamda must stay above zero.
    d.alamda = 1e-320;
    d.a = {0, 0, 0};
    ASSERT_EQ(d.step(), 0);
    EXPECT_GT(d.alamda, 0.0);
}

TEST(stats_numkit, lfit_cases) {
    // Exact line y = 3 + 2x at x = 1..4.
    std::array<double, 5> x{0, 1, 2, 3, 4}, y{0, 5, 7, 9, 11}, sig{0, 0.5, 0.5, 0.5, 0.5};
    // Basis functions 1 and x, so a[1] is the intercept and a[2] the slope.
    auto basis = [](double xx, double* afunc, int) {
        afunc[1] = 1.0;
        afunc[2] = xx;
    };
    DMatrix covar;
    ASSERT_EQ(dmatrix(covar, 1, 2, 1, 2), 0);
    double chisq = -1;
    int32_t error = 0;
    {
        SCOPED_TRACE("both free");
        std::array<double, 3> a{0, 0, 0};
        std::array<int32_t, 3> ia{0, 1, 1};
        ASSERT_EQ(lfit(x.data(), y.data(), sig.data(), 4, a.data(), ia.data(), 2, covar, &chisq,
                       basis, &error),
                  0);
        // The data lie exactly on the line, so the uniform sig of 0.5 does not change the
        // solution.
        EXPECT_NEAR(a[1], 3.0, 1e-12);
        EXPECT_NEAR(a[2], 2.0, 1e-12);
        EXPECT_NEAR(chisq, 0.0, 1e-18);
    }
    {
        SCOPED_TRACE("intercept held at 0");
        // a[1] = 0 is the held intercept. The 123 slope guess is irrelevant because lfit solves
        // the linear problem directly.
        std::array<double, 3> a{0, 0, 123};
        std::array<int32_t, 3> ia{0, 0, 1};
        ASSERT_EQ(lfit(x.data(), y.data(), sig.data(), 4, a.data(), ia.data(), 2, covar, &chisq,
                       basis, &error),
                  0);
        // Σxy = 90 and Σx² = 30, so the slope through the origin is 3. Its variance is σ²/Σx² =
        // 0.25/30.
        const double sxy = 5 + 14 + 27 + 44, sxx = 1 + 4 + 9 + 16;
        EXPECT_EQ(a[1], 0.0);
        EXPECT_NEAR(a[2], sxy / sxx, 1e-12);
        EXPECT_NEAR(covar[2][2], 0.25 / sxx, 1e-15);
        // The held coefficient's covariance row is zero.
        EXPECT_EQ(covar[1][1], 0.0);
        EXPECT_EQ(covar[1][2], 0.0);
        double expect = 0;
        for (int i = 1; i <= 4; ++i) expect += std::pow((y[i] - a[2] * x[i]) / 0.5, 2);
        EXPECT_NEAR(chisq, expect, 1e-9);
    }
    {
        SCOPED_TRACE("all held");
        std::array<double, 3> a{0, 1, 1};
        std::array<int32_t, 3> ia{0, 0, 0};
        // With no free coefficient there is nothing to solve, and lfit returns code 80.
        EXPECT_EQ(lfit(x.data(), y.data(), sig.data(), 4, a.data(), ia.data(), 2, covar, &chisq,
                       basis, &error),
                  80);
        EXPECT_EQ(error, 80);
    }
    {
        SCOPED_TRACE("no points");
        std::array<double, 3> a{0, 0, 0};
        std::array<int32_t, 3> ia{0, 0, 1};
        // With zero points and one free coefficient the normal equations are singular (34).
        EXPECT_EQ(lfit(x.data(), y.data(), sig.data(), 0, a.data(), ia.data(), 2, covar, &chisq,
                       basis, &error),
                  34);
        EXPECT_EQ(error, 34);
    }
}

TEST(stats_numkit, gaussj_codes) {
    struct Case {
        const char* name;
        std::array<double, 4> m;
        int code;
    };
    const double inf = INFINITY;
    // 34 means a singular matrix and 33 a non-finite entry. Both the zero matrix and the rank-one
    // matrix report 34.
    const Case cases[] = {
        {"regular", {2, 1, 1, 3}, 0},   {"zero matrix", {0, 0, 0, 0}, 34},
        {"rank one", {1, 2, 2, 4}, 34}, {"not finite", {1, inf, 0, 1}, 33},
        {"nan", {NAN, 0, 0, 1}, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DMatrix a, b;
        dmatrix(a, 1, 2, 1, 2);
        dmatrix(b, 1, 2, 1, 1);
        a[1][1] = c.m[0];
        a[1][2] = c.m[1];
        a[2][1] = c.m[2];
        a[2][2] = c.m[3];
        b[1][1] = 3;
        b[2][1] = 4;
        // gaussj replaces a with its inverse and b with the solution.
        ASSERT_EQ(gaussj(a, 2, b, 1), c.code);
        if (c.code == 0) {
            EXPECT_NEAR(b[1][1], 1.0, 1e-12);  // 2·1 + 1·1 = 3, 1·1 + 3·1 = 4
            EXPECT_NEAR(b[2][1], 1.0, 1e-12);
            // The inverse of [[2, 1], [1, 3]] is [[3, −1], [−1, 2]] / 5, so entry [1][1] is 0.6
            // and [1][2] is −0.2.
            EXPECT_NEAR(a[1][1], 0.6, 1e-12);
            EXPECT_NEAR(a[1][2], -0.2, 1e-12);
        }
    }
}

TEST(stats_numkit, allocators_are_indexed_from_nl) {
    IVector iv;
    DVector dv;
    DMatrix m;
    ASSERT_EQ(ivector(iv, 1, 3), 0);
    ASSERT_EQ(dvector(dv, 1, 5), 0);
    ASSERT_EQ(dmatrix(m, 1, 2, 1, 3), 0);
    iv[3] = 7;
    dv[5] = 1.5;
    m[2][3] = 2.5;
    // With nl = 1, index i lands at data()[i], so the storage is addressed by the same indices as
    // the 1-based vector.
    EXPECT_EQ(iv.data()[3], 7);
    EXPECT_EQ(dv.data()[5], 1.5);
    EXPECT_EQ(m[2][3], 2.5);
    // A request of 2^62 elements is refused with an allocator-specific code (15, 12, 17) instead
    // of an allocation.
    EXPECT_EQ(dvector(dv, 1, static_cast<long>(1) << 62), 15);
    EXPECT_EQ(ivector(iv, 1, static_cast<long>(1) << 62), 12);
    EXPECT_EQ(dmatrix(m, 1, static_cast<long>(1) << 62, 1, 2), 17);
}
