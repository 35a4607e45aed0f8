// The row passes of the path routines compiled for AVX2 against the same
// passes compiled for every processor (both from path_rows.hpp), on seeded
// rows of the shapes the path routines give them: values with many zeros and
// ties, trace flags, owners of the row before and stale owners of the row
// being computed. (The whole routines on each road are compared with the
// generic cell step in path_dp_test.cpp and by the golden cases.)
#include "align/path_rows.hpp"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

#include "control/cpuid.hpp"

#if KORVEX_VECTOR

using namespace korvex;

namespace {

// The arrays of one row, filled from a seed, and a PathRow over them.
struct RowData {
    std::vector<int32_t> scores, hp, ext, open, pqs, pts, pqe, pte, psc;
    std::vector<unsigned char> trace_up, trace;
    std::vector<int32_t> hc, cqs, cts, cqe, cte, csc, diag, up, left, settled;

    RowData(std::mt19937& rng, int32_t width, bool negative_gaps) {
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        auto fill = [&](std::vector<int32_t>& v, int lo, int hi, int step) {
            v.resize(static_cast<size_t>(width) + 1);
            for (auto& x : v) x = step * pick(lo, hi);
        };
        fill(scores, -4, 11, 100);
        fill(hp, -6, 12, 100);  // below 0 counts as 0: many zero cells
        for (auto& x : hp) x = std::max(x, 0);
        fill(ext, negative_gaps ? -3 : 1, 4, 100);
        fill(open, negative_gaps ? -2 : 1, 12, 100);
        fill(pqs, 0, width, 1);
        fill(pts, 1, 50, 1);
        fill(pqe, 0, width, 1);
        fill(pte, 1, 50, 1);
        fill(psc, -1, 12, 100);
        for (auto& x : psc) x = std::max(x, 0);
        trace_up.resize(static_cast<size_t>(width) + 1);
        for (auto& f : trace_up) f = static_cast<unsigned char>(pick(0, 7));
        trace.assign(static_cast<size_t>(width) + 1, 0);
        hc.assign(static_cast<size_t>(width) + 1, 0);
        fill(cqs, 0, width, 1);
        fill(cts, 1, 50, 1);
        fill(cqe, 0, width, 1);
        fill(cte, 1, 50, 1);
        fill(csc, 0, 12, 100);
        for (auto* v : {&diag, &up, &left, &settled}) v->assign(static_cast<size_t>(width) + 1, 0);
    }

    PathRow row(int32_t j, int32_t last_col, int32_t dies_end, int32_t dying_floor) {
        PathRow r;
        r.scores = scores.data();
        r.hp = hp.data();
        r.ext = ext.data();
        r.open = open.data();
        r.trace_up = trace_up.data();
        r.pqs = pqs.data();
        r.pts = pts.data();
        r.pqe = pqe.data();
        r.pte = pte.data();
        r.psc = psc.data();
        r.hc = hc.data();
        r.trace = trace.data();
        r.cqs = cqs.data();
        r.cts = cts.data();
        r.cqe = cqe.data();
        r.cte = cte.data();
        r.csc = csc.data();
        r.diag = diag.data();
        r.up = up.data();
        r.left = left.data();
        r.settled = settled.data();
        r.j = j;
        r.last_col = last_col;
        r.dies_end = dies_end;
        r.dying_floor = dying_floor;
        return r;
    }
};

TEST(align_path_rows, Avx2PassesEqualThePortableOnes) {
    if (!avx2_usable()) GTEST_SKIP() << "processor without AVX2";
    std::mt19937 rng(2203);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (const bool affine : {false, true})
        for (int iter = 0; iter < 300; ++iter) {
            SCOPED_TRACE(testing::Message() << (affine ? "affine" : "simple") << " row " << iter);
            const int32_t width = pick(1, iter % 10 == 0 ? 700 : 90);
            const int32_t last_col = width - 1;
            const int32_t dies_end = pick(0, 1) == 0 ? 0 : last_col - 1;
            const bool negative_gaps = iter % 3 == 0;
            const uint32_t seed = static_cast<uint32_t>(rng());
            std::mt19937 a_rng(seed), b_rng(seed);
            RowData a(a_rng, width, negative_gaps), b(b_rng, width, negative_gaps);
            const int32_t j = pick(1, 50), floor = 100 * pick(1, 10);
            PathRow ra = a.row(j, last_col, dies_end, floor);
            PathRow rb = b.row(j, last_col, dies_end, floor);
            if (affine)
                path_rows::run<true>(ra);
            else
                path_rows::run<false>(ra);
            path_rows_avx2(affine, rb);
            EXPECT_EQ(std::tie(ra.row_max, ra.left_from, ra.left_to, ra.dying_from, ra.dying_to),
                      std::tie(rb.row_max, rb.left_from, rb.left_to, rb.dying_from, rb.dying_to));
            ASSERT_EQ(a.trace, b.trace);
            ASSERT_EQ(a.hc, b.hc);
            ASSERT_EQ(std::tie(a.cqs, a.cts, a.cqe, a.cte, a.csc),
                      std::tie(b.cqs, b.cts, b.cqe, b.cte, b.csc));
        }
}

}  // namespace

#endif
