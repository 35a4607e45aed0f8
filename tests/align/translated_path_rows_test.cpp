// The row passes of the translated path routines (translated_path_rows.hpp)
// compiled for AVX2 (with affine gaps one pass of eight columns at a time)
// against the passes compiled for every processor, on
// seeded rows of the shapes the routines give them: values with many zeros
// and ties, codes of the row above, owners of the row before and stale
// owners of the row being computed, penalties of either sign, and penalties
// too large for eight columns at a time; and cells named in 64 bits against
// cells named in 32. (The whole routines are compared
// with the generic cell step in translated_path_dp_test.cpp and by the golden cases on
// every road.)
#include "align/translated_path_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "control/cpuid.hpp"

using namespace korvex;

namespace {

constexpr size_t kMargin = 2;  // columns -2 and -1 in front of column 0

// The arrays of one row, filled from a seed, and a TranslatedPathRowOf over
// them (every array given at column 0). Cell numbers are those of rows
// 1..50 of a row `width` + 3 columns wide.
template <class Cell>
struct RowData {
    std::vector<int32_t> scores, hp, codes_up, psc;
    std::vector<Cell> pstart, pbest, cstart, cbest;
    std::vector<int32_t> hc, codes, csc, settled, left;
    std::vector<unsigned char> trace_up, trace, marks;
    RowStretch stretch;
    int32_t width, ext, open, shift;

    RowData(uint32_t seed, int32_t width_, int32_t ext_, int32_t open_, int32_t shift_)
        : stretch(ext_, shift_), width(width_), ext(ext_), open(open_), shift(shift_) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const size_t n = static_cast<size_t>(width) + kMargin + 1;
        auto fill = [&](std::vector<int32_t>& v, int lo, int hi, int step) {
            v.resize(n);
            for (auto& x : v) x = step * pick(lo, hi);
        };
        auto cells = [&](std::vector<Cell>& v) {
            v.resize(n);
            for (auto& x : v)
                x = static_cast<Cell>(pick(1, 50)) * static_cast<Cell>(n) + pick(0, width + 2);
        };
        fill(scores, -4, 11, 100);
        fill(hp, -6, 12, 100);  // below 0 counts as 0: many zero cells
        for (auto& x : hp) x = std::max(x, 0);
        fill(codes_up, 0, 0x3ff, 1);  // trace byte and marks
        for (const int32_t code : codes_up) trace_up.push_back(static_cast<unsigned char>(code));
        cells(pstart);
        cells(pbest);
        cells(cstart);
        cells(cbest);
        fill(psc, -1, 12, 100);
        for (auto& x : psc) x = std::max(x, 0);
        fill(csc, 0, 12, 100);
        for (auto* v : {&hc, &codes, &settled, &left}) v->assign(n, 0);
        trace.assign(n, 0);
        marks.assign(n, 0);
    }

    TranslatedPathRowOf<Cell> row(int32_t j, int32_t dies_end, int32_t dying_floor) {
        auto at0 = [](auto& v) { return v.data() + kMargin; };
        TranslatedPathRowOf<Cell> r;
        r.scores = at0(scores);
        r.hp = at0(hp);
        r.codes_up = at0(codes_up);
        r.trace_up = at0(trace_up);
        r.pstart = at0(pstart);
        r.pbest = at0(pbest);
        r.psc = at0(psc);
        r.stretch = &stretch;
        r.ext = ext;
        r.open = open;
        r.shift = shift;
        r.hc = at0(hc);
        r.codes = at0(codes);
        r.trace = at0(trace);
        r.marks = at0(marks);
        r.cstart = at0(cstart);
        r.cbest = at0(cbest);
        r.csc = at0(csc);
        r.settled = at0(settled);
        r.left = at0(left);
        r.row_cell = static_cast<Cell>(j) * static_cast<Cell>(width + kMargin + 1) + kMargin;
        r.last_col = width;
        r.dies_end = dies_end;
        r.dying_floor = dying_floor;
        return r;
    }

    // What the next row and the caller read: values, trace bytes, marks,
    // owners (cstart and cbest compared apart: Cell may differ) ...
    auto written() const { return std::tie(hc, trace, marks, csc); }
    // ... and the work space of the same passes.
    auto work_space() const { return std::tie(codes, settled, left); }
};

template <class Cell>
void run_portable(bool affine, TranslatedPathRowOf<Cell>& r) {
    if (affine)
        translated_path_rows::run<true>(r);
    else
        translated_path_rows::run<false>(r);
}

// Runs `check`(seed, width, ext, open, shift, affine, j, dies_end, floor)
// over seeded rows of both gap models, some a few hundred columns wide.
template <class Check>
void for_seeded_rows(Check&& check) {
    std::mt19937 rng(1511);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (const bool affine : {false, true})
        for (int iter = 0; iter < 300; ++iter) {
            SCOPED_TRACE(testing::Message() << (affine ? "affine" : "simple") << " row " << iter);
            const int32_t width = pick(1, iter % 10 == 0 ? 700 : 90);
            const bool negative = iter % 3 == 0;
            int32_t ext = 100 * pick(negative ? -3 : 1, 4);
            const int32_t open = 100 * pick(negative ? -2 : 1, 12);
            const int32_t shift = 100 * pick(negative ? -3 : 1, 8);
            if (iter % 7 == 0) ext = 5'000'000;  // beyond eight columns at a time
            const int32_t dies_end = pick(0, 1) == 0 ? 0 : width - 1;
            const int32_t j = pick(1, 50), floor = 100 * pick(1, 10);
            check(static_cast<uint32_t>(rng()), width, ext, open, shift, affine, j, dies_end,
                  floor);
        }
}

template <class A, class B>
void expect_same_row(const RowData<A>& a, const TranslatedPathRowOf<A>& ra, const RowData<B>& b,
                     const TranslatedPathRowOf<B>& rb) {
    EXPECT_EQ(ra.row_max, rb.row_max);
    ASSERT_TRUE(a.written() == b.written());
    // The AVX2 affine pass keeps codes only for the columns it leaves to
    // its last steps (one at a time): the next row's codes_up there.
    const size_t tail = static_cast<size_t>(ra.last_col / 8 * 8) + kMargin + 1;
    ASSERT_TRUE(std::equal(a.codes.begin() + static_cast<std::ptrdiff_t>(tail), a.codes.end(),
                           b.codes.begin() + static_cast<std::ptrdiff_t>(tail), b.codes.end()));
    ASSERT_TRUE(std::equal(a.cstart.begin(), a.cstart.end(), b.cstart.begin(), b.cstart.end()));
    ASSERT_TRUE(std::equal(a.cbest.begin(), a.cbest.end(), b.cbest.begin(), b.cbest.end()));
}

#if KORVEX_VECTOR
TEST(align_translated_path_rows, Avx2PassesEqualThePortableOnes) {
    if (!avx2_usable()) GTEST_SKIP() << "processor without AVX2";
    for_seeded_rows([](uint32_t seed, int32_t width, int32_t ext, int32_t open, int32_t shift,
                       bool affine, int32_t j, int32_t dies_end, int32_t floor) {
        RowData<int32_t> a(seed, width, ext, open, shift), b(seed, width, ext, open, shift);
        TranslatedPathRow ra = a.row(j, dies_end, floor), rb = b.row(j, dies_end, floor);
        run_portable(affine, ra);
        translated_path_rows_avx2(affine, rb);
        expect_same_row(a, ra, b, rb);
        if (!affine) {
            ASSERT_TRUE(a.work_space() == b.work_space());
        }
    });
}
#endif

TEST(align_translated_path_rows, WideCellNumbersEqualNarrowOnes) {
    for_seeded_rows([](uint32_t seed, int32_t width, int32_t ext, int32_t open, int32_t shift,
                       bool affine, int32_t j, int32_t dies_end, int32_t floor) {
        RowData<int32_t> a(seed, width, ext, open, shift);
        RowData<int64_t> b(seed, width, ext, open, shift);
        TranslatedPathRowOf<int32_t> ra = a.row(j, dies_end, floor);
        TranslatedPathRowOf<int64_t> rb = b.row(j, dies_end, floor);
        run_portable(affine, ra);
        run_portable(affine, rb);
        expect_same_row(a, ra, b, rb);
        ASSERT_TRUE(a.work_space() == b.work_space());
    });
}

}  // namespace
