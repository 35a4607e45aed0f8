// The row passes of the path routines (path_rows.hpp) on seeded rows of the
// shapes the path routines give them: values with many zeros and ties, trace
// flags, owners of the row before and stale owners of the row being
// computed. The passes compiled for AVX2 against the same passes compiled for
// every processor, and cells named in 64 bits against cells named in 32. (The
// whole routines are compared with the generic cell step in path_dp_test.cpp
// and by the golden cases on every road.)
#include "align/path_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "control/cpuid.hpp"

using namespace korvex;

namespace {

// The arrays of one row, filled from a seed, and a PathRowOf over them. Cell
// numbers are those of rows 1..50 of a query of `width` + 1 columns.
template <class Cell>
struct RowData {
    std::vector<int32_t> scores, hp, ext, open, psc;
    std::vector<Cell> pstart, pbest, cstart, cbest;
    std::vector<unsigned char> trace_up, trace, marks;
    std::vector<int32_t> hc, csc, diag, up, left, settled, codes, ext_sums;
    int32_t width;

    RowData(uint32_t seed, int32_t width_, bool negative_gaps) : width(width_) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const size_t n = static_cast<size_t>(width) + 1;
        auto fill = [&](std::vector<int32_t>& v, int lo, int hi, int step) {
            v.resize(n);
            for (auto& x : v) x = step * pick(lo, hi);
        };
        auto cells = [&](std::vector<Cell>& v) {
            v.resize(n);
            for (auto& x : v) x = static_cast<Cell>(pick(1, 50)) * (width + 1) + pick(0, width);
        };
        fill(scores, -4, 11, 100);
        fill(hp, -6, 12, 100);  // below 0 counts as 0: many zero cells
        for (auto& x : hp) x = std::max(x, 0);
        fill(ext, negative_gaps ? -3 : 1, 4, 100);
        fill(open, negative_gaps ? -2 : 1, 12, 100);
        cells(pstart);
        cells(pbest);
        fill(psc, -1, 12, 100);
        for (auto& x : psc) x = std::max(x, 0);
        trace_up.resize(n);
        for (auto& f : trace_up) f = static_cast<unsigned char>(pick(0, 7));
        trace.assign(n, 0);
        marks.assign(n, 0);
        hc.assign(n, 0);
        cells(cstart);
        cells(cbest);
        fill(csc, 0, 12, 100);
        for (auto* v : {&diag, &up, &left, &settled, &codes, &ext_sums}) v->assign(n, 0);
    }

    PathRowOf<Cell> row(int32_t j, int32_t dies_end, int32_t dying_floor) {
        PathRowOf<Cell> r;
        r.scores = scores.data();
        r.hp = hp.data();
        r.ext = ext.data();
        r.open = open.data();
        r.trace_up = trace_up.data();
        r.pstart = pstart.data();
        r.pbest = pbest.data();
        r.psc = psc.data();
        r.hc = hc.data();
        r.trace = trace.data();
        r.marks = marks.data();
        r.cstart = cstart.data();
        r.cbest = cbest.data();
        r.csc = csc.data();
        r.diag = diag.data();
        r.up = up.data();
        r.left = left.data();
        r.settled = settled.data();
        r.codes = codes.data();
        r.row_cell = static_cast<Cell>(j) * (width + 1);
        r.last_col = width - 1;
        r.dies_end = dies_end;
        r.dying_floor = dying_floor;
        if (path_gap_block_sums(ext.data(), r.last_col, ext_sums.data()))
            r.ext_sums = ext_sums.data();
        return r;
    }
};

template <class Cell>
void run_portable(bool affine, PathRowOf<Cell>& r) {
    if (affine)
        path_rows::run<true>(r);
    else
        path_rows::run<false>(r);
}

// Runs `check`(seed, width, negative gaps, affine, j, dies_end, floor) over
// seeded rows of both gap models, some a few hundred columns wide; the trace
// names the form of the row step under test for each gap model.
template <class Check>
void for_seeded_rows(const char* simple_form, const char* affine_form, Check&& check) {
    std::mt19937 rng(2203);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (const bool affine : {false, true})
        for (int iter = 0; iter < 300; ++iter) {
            SCOPED_TRACE(testing::Message()
                         << (affine ? affine_form : simple_form) << ", row " << iter);
            const int32_t width = pick(1, iter % 10 == 0 ? 700 : 90);
            const int32_t dies_end = pick(0, 1) == 0 ? 0 : width - 2;
            check(static_cast<uint32_t>(rng()), width, iter % 3 == 0, affine, pick(1, 50), dies_end,
                  100 * pick(1, 10));
        }
}

template <class A, class B>
void expect_same_row(const RowData<A>& a, const PathRowOf<A>& ra, const RowData<B>& b,
                     const PathRowOf<B>& rb) {
    EXPECT_EQ(ra.row_max, rb.row_max);
    ASSERT_EQ(a.trace, b.trace);
    ASSERT_EQ(a.marks, b.marks);
    ASSERT_EQ(a.hc, b.hc);
    ASSERT_EQ(a.csc, b.csc);
    ASSERT_TRUE(std::equal(a.cstart.begin(), a.cstart.end(), b.cstart.begin(), b.cstart.end()));
    ASSERT_TRUE(std::equal(a.cbest.begin(), a.cbest.end(), b.cbest.begin(), b.cbest.end()));
}

#if KORVEX_VECTOR
TEST(align_path_rows, Avx2PassesEqualThePortableOnes) {
    if (!avx2_usable()) GTEST_SKIP() << "processor without AVX2";
    for_seeded_rows(
        "simple gaps: run_eights (eight_moves, simple_eight, eight_owners, tail_columns)",
        "affine gaps: run_eights (eight_moves, affine_eight, eight_owners, tail_columns)",
        [](uint32_t seed, int32_t width, bool negative, bool affine, int32_t j, int32_t dies_end,
           int32_t floor) {
            RowData<int32_t> a(seed, width, negative), b(seed, width, negative);
            PathRowOf<int32_t> ra = a.row(j, dies_end, floor), rb = b.row(j, dies_end, floor);
            run_portable(affine, ra);
            path_rows_avx2(affine, rb);
            expect_same_row(a, ra, b, rb);
        });
}
#endif

TEST(align_path_rows, WideCellNumbersEqualNarrowOnes) {
    for_seeded_rows("simple gaps: path_rows::run (moves, values<false>, flags, owners)",
                    "affine gaps: path_rows::run (moves, values<true>, flags, owners)",
                    [](uint32_t seed, int32_t width, bool negative, bool affine, int32_t j,
                       int32_t dies_end, int32_t floor) {
                        RowData<int32_t> a(seed, width, negative);
                        RowData<int64_t> b(seed, width, negative);
                        PathRowOf<int32_t> ra = a.row(j, dies_end, floor);
                        PathRowOf<int64_t> rb = b.row(j, dies_end, floor);
                        run_portable(affine, ra);
                        run_portable(affine, rb);
                        expect_same_row(a, ra, b, rb);
                    });
}

// The penalty sums of the AVX2 simple-gap values: kPathGapBias plus the
// penalties of the block of eight columns up to each column, blocks from
// column 1; none where a penalty leaves the bound.
TEST(align_path_rows, GapBlockSumsRestartEveryEightColumnsWithinTheBound) {
    struct Case {
        std::vector<int32_t> ext;
        bool usable;
    };
    const int32_t big = kPathGapBound - 1;
    const Case cases[] = {
        {{3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, true},
        {{5, -2, 0, 7, -9, 1, 1, 4, -3, 6, 2}, true},
        {{big, big, big, big, big, big, big, big, -big}, true},
        {{3, 3, kPathGapBound, 3}, false},
        {{3, -kPathGapBound, 3}, false},
    };
    for (const Case& c : cases) {
        const auto last_col = static_cast<int32_t>(c.ext.size());
        std::vector<int32_t> sums(c.ext.size() + 1, -1);
        ASSERT_EQ(path_gap_block_sums(c.ext.data(), last_col, sums.data()), c.usable);
        for (int32_t k = 1; k <= last_col; ++k) {
            int64_t want = -1;
            if (c.usable) {
                want = kPathGapBias;
                for (int32_t m = (k - 1) / 8 * 8 + 1; m <= k; ++m) want += c.ext[m - 1];
            }
            EXPECT_EQ(sums[static_cast<size_t>(k)], want) << "column " << k;
        }
    }
}

}  // namespace
