// The length-dependent statistics layer and the clamped ln P.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/run_params.hpp"
#include "data/records.hpp"
#include "stats/fits/evfit.hpp"
#include "stats/tarno.hpp"

using namespace korvex;

namespace {

// Each target is r copies of 'A'. Only its length matters to these tests.
std::vector<SeqRecord> make_db(const std::vector<int>& residues) {
    std::vector<SeqRecord> db;
    for (int r : residues) {
        SeqRecord s;
        std::string text(static_cast<size_t>(r), 'A');
        s.set_residues(text.data(), r);
        db.push_back(std::move(s));
    }
    return db;
}

}  // namespace

TEST(stats_tarno, prob_returnLINB_LIMITED_cases) {
    const double paramA[4] = {1.0, 2.0, -10.0, 0.0};
    const double paramB[4] = {0.0, 0.3, 0.0, 0.0};
    auto expect_value = [&](int32_t score, int32_t lenA, int32_t lenB, int32_t exporlin,
                            double minB, double maxB) {
        // The length product is formed in doubles. 50000 · 50000 = 2.5e9 would overflow a 32-bit
        // int.
        const double lpl = std::log(static_cast<double>(lenA) * static_cast<double>(lenB));
        // Location A is paramA[0] + paramA[1]·exp(−lpl/paramA[2]) for exporlin 0, or paramA[0] +
        // paramA[1]·lpl for exporlin 1. Scale B is paramB[1]·lpl.
        const double A = exporlin == 0 ? 1.0 + 2.0 * std::exp(-lpl / -10.0) : 1.0 + 2.0 * lpl;
        double B = 0.3 * lpl;
        // The lower limit is applied first and the upper limit second, so with limits 5 and 2 the
        // upper limit wins: B = 2.
        B = std::max(B, minB);
        B = std::min(B, maxB);
        return -(score - A) / B;
    };
    struct Row {
        const char* name;
        int32_t score, lenA, lenB, exporlin;
        double minB, maxB;
    };
    const Row rows[] = {
        {"exponential location", 40, 100, 200, 0, 0.0, 100.0},
        {"line location", 40, 100, 200, 1, 0.0, 100.0},
        {"B raised to the lower limit", 40, 100, 200, 0, 5.0, 100.0},
        {"B lowered to the upper limit", 40, 100, 200, 0, 0.0, 1.0},
        {"limits crossed: upper limit wins", 40, 100, 200, 0, 5.0, 2.0},
        {"product above 2^31", 60, 50000, 50000, 0, 0.0, 100.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_DOUBLE_EQ(prob_returnLINB_LIMITED(paramA, paramB, r.score, r.lenA, r.lenB,
                                                 r.exporlin, r.minB, r.maxB),
                         expect_value(r.score, r.lenA, r.lenB, r.exporlin, r.minB, r.maxB));
    }
    // With lpl = ln 20000 and paramA[2] = −10, the exponent −lpl/−10 becomes +lpl/10.
    EXPECT_DOUBLE_EQ(prob_returnLINB_LIMITED(paramA, paramB, 40, 100, 200, 0, 5.0, 2.0),
                     -(40 - (1.0 + 2.0 * std::exp(std::log(20000.0) / 10.0))) / 2.0);
    EXPECT_TRUE(
        std::isfinite(prob_returnLINB_LIMITED(paramA, paramB, 60, 50000, 50000, 0, 0, 100)));
    // An exporlin other than 0 or 1 yields NaN.
    EXPECT_TRUE(std::isnan(prob_returnLINB_LIMITED(paramA, paramB, 40, 100, 200, 2, 0.0, 100.0)));
}

TEST(stats_tarno, setup_tarno_fills_the_record_and_dumps_its_input) {
    RunParams p;
    // VERBOSE 1000 echoes the three settings to stderr. TARNO_PRINT 1 dumps the input to stdout
    // and sets all four print flags.
    p.VERBOSE = 1000;
    p.TARNO_MINBUCK = 250;
    p.TARNO_MINRANGE = 5;
    p.TARNO_PRINT = 1;
    const auto db = make_db({10, 3, 42});
    const std::vector<int32_t> scores = {1234, 1, -250};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto t = setup_tarno(77, db, scores, 3, p);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(t->n, 3);
    EXPECT_EQ(t->lenA, (std::vector<int32_t>{77, 77, 77}));
    EXPECT_EQ(t->lenB, (std::vector<int32_t>{10, 3, 42}));
    // Scores are stored divided by 100, for example 1234 → 12.34 and −250 → −2.5.
    EXPECT_EQ(t->score, (std::vector<float>{12.34f, 0.01f, -2.5f}));
    // Both parameter arrays start as {0, −2, 1, −1} before any fit.
    EXPECT_EQ(t->paramA, (std::array<double, 4>{0, -2.0, 1.0, -1.0}));
    EXPECT_EQ(t->paramB, (std::array<double, 4>{0, -2.0, 1.0, -1.0}));
    EXPECT_EQ(t->error, 0);
    EXPECT_EQ(t->exporlin, 0);
    EXPECT_EQ(t->minbuck, 250);
    EXPECT_EQ(t->minrange, 5);
    EXPECT_EQ(t->printproc + t->printhists + t->printfreqtab + t->printstats, 4);
    EXPECT_EQ(t->lplbucketwidth, 0.3f);
    EXPECT_EQ(err, "p->TARNO_MINBUCK:250\np->TARNO_MINRANGE:5\np->TARNO_LPLBUCKETWIDTH:0.3\n");
    EXPECT_EQ(out,
              "##START DUMP OF TARNO INPUT\n##tarno->n: 3\n##tarno->minbuck: 250\n"
              "##tarno->minrange: 5\n##tarno->lplbucketwidth: 0.300000\n"
              "#!77 10 12.340000\n#!77 3 0.010000\n#!77 42 -2.500000\n##END DUMP OF TARNO INPUT\n");
    EXPECT_EQ(freeup_tarno(std::move(t)), 0);

    p.VERBOSE = 0;
    // With VERBOSE 0 and TARNO_PRINT 2, nothing is printed and every print flag is 0.
    p.TARNO_PRINT = 2;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    t = setup_tarno(77, db, scores, 3, p);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(t->printproc + t->printhists + t->printfreqtab + t->printstats, 0);
}

TEST(stats_tarno, apply_tarno_shifts_once_and_truncates_scores) {
    TarnoRecord t;
    // Scores are truncated toward zero before scoring: 12.9 → 12 and −3.7 → −3.
    t.score = {12.9f, -3.7f};
    t.lenA = {100, 100};
    t.lenB = {200, 50};
    t.n = 2;
    t.paramA = {0.0, 5.0, 2.0, -8.0};
    t.paramB = {0.0, 0.0, 0.25, 9.0};
    t.minparamB = 1.0;
    t.maxparamB = 10.0;
    const auto lnp = apply_tarno(t);
    // apply_tarno moves each array one slot left and repeats the last entry: {0, 5, 2, −8} becomes
    // {5, 2, −8, −8}.
    EXPECT_EQ(t.paramA, (std::array<double, 4>{5.0, 2.0, -8.0, -8.0}));
    EXPECT_EQ(t.paramB, (std::array<double, 4>{0.0, 0.25, 9.0, 9.0}));
    ASSERT_EQ(lnp.size(), 2u);
    // Each entry is the negated value, that is −ln P.
    EXPECT_DOUBLE_EQ(lnp[0], -prob_returnLINB_LIMITED(t.paramA.data(), t.paramB.data(), 12, 100,
                                                      200, 0, 1.0, 10.0));
    EXPECT_DOUBLE_EQ(lnp[1], -prob_returnLINB_LIMITED(t.paramA.data(), t.paramB.data(), -3, 100, 50,
                                                      0, 1.0, 10.0));
}

TEST(stats_tarno, prob_type_scales_the_probability) {
    TarnoRecord t;
    // These arrays already use the shifted layout that apply_tarno produces.
    t.paramA = {5.0, 2.0, -8.0, 0.0};
    t.paramB = {0.0, 0.25, 0.0, 0.0};
    t.minparamB = 1.0;
    t.maxparamB = 10.0;
    RunParams p;
    p.PRECISION = 100;
    p.SEARCH_SPACE_FACTOR = 7.0;
    p.BINFO = std::make_shared<DatabaseInfo>();
    p.BINFO->nseq = 1000;
    p.BINFO->totres = 300000;
    // P is taken at score 30, which is 3000 at PRECISION 100, with lengths 120 and 80.
    const double P = std::exp(
        prob_returnLINB_LIMITED(t.paramA.data(), t.paramB.data(), 30, 120, 80, 0, 1.0, 10.0));
    const auto db = make_db({80});
    const std::vector<double> lnp = {-std::log(P)};
    struct Case {
        int type;
        double factor;
    };
    // Type 0 gives P itself. Type 1 multiplies by SEARCH_SPACE_FACTOR, type 2 by totres over the
    // target length (300000/80), and type 3 by nseq. Any other type gives NaN.
    const Case cases[] = {{0, 1.0},    {1, 7.0}, {2, 300000.0 / 80.0},
                          {3, 1000.0}, {4, NAN}, {-1, NAN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        p.PROB_TYPE = c.type;
        const double single = get_single_tarno_prob(3000, 120, 80, t, p);
        // The listed path takes −ln P and reads the target length 80 from db.
        const double listed = get_tarno_probs(lnp, db, 1, p)[0];
        if (std::isnan(c.factor)) {
            EXPECT_TRUE(std::isnan(single));
            EXPECT_TRUE(std::isnan(listed));
        } else {
            EXPECT_NEAR(single, P * c.factor, 1e-12 * P * c.factor);
            EXPECT_NEAR(listed, P * c.factor, 1e-12 * P * c.factor);
        }
    }
    // An alignment score is judged in whole units: 1099 at PRECISION 100 is 10.
    p.PROB_TYPE = 0;
    // The score is divided by PRECISION in integers, so 1099/100 = 10, the same as 1000/100.
    EXPECT_EQ(get_single_tarno_prob(1099, 120, 80, t, p),
              get_single_tarno_prob(1000, 120, 80, t, p));
    EXPECT_NE(get_single_tarno_prob(1100, 120, 80, t, p),
              get_single_tarno_prob(1000, 120, 80, t, p));
    // A target of no residues: PROB_TYPE 2 is not finite.
    p.PROB_TYPE = 2;
    // A target length of 0 makes the PROB_TYPE 2 factor totres/0.
    EXPECT_FALSE(std::isfinite(get_single_tarno_prob(3000, 120, 0, t, p)));
}
