// Protein score kernels: edge cases through every kernel of the build, the
// flag gap model, per-column penalties, and linear gaps against stored
// scores of an independent Smith–Waterman program.
#include "scan/kernels/score_kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/kernel_cases.hpp"
#include "../support/matrices.hpp"

namespace korvex {
namespace {

using testing::coded;

// A local-alignment score with three-state affine gaps (a gap of g positions
// costs open + (g-1) * ext), as a bound for the flag model.
int32_t gotoh(const SeqRecord& q, const SeqRecord& d, const PairscoreMatrix& m, int32_t ext,
              int32_t open) {
    // Coded records keep one byte before and one after the residues, so residues sit at positions
    // 1..len-2 and the loops index seq[1..n].
    const int qn = q.len - 2, dn = d.len - 2;
    // Gap states start out unreachable. The value is far enough from the int32 limit that
    // subtracting ext, or comparing against h[j] - open, cannot overflow.
    constexpr int32_t kNone = -1'000'000'000;
    // h holds the best cell of the previous database row for each query column; up holds the
    // vertical-gap state for that column.
    std::vector<int32_t> h(static_cast<size_t>(qn) + 1, 0), up(static_cast<size_t>(qn) + 1, kNone);
    int32_t best = 0;
    for (int i = 1; i <= dn; ++i) {
        // Each database row starts from the zero local-alignment border: diag is H(i-1,j-1), left
        // is H(i,j-1), and leftgap is the horizontal-gap state.
        int32_t diag = 0, left = 0, leftgap = kNone;
        for (int j = 1; j <= qn; ++j) {
            // Opening from h costs open and every further position costs ext. With open 11 and ext
            // 1, a gap of 2 costs 11 + 1 = 12.
            up[j] = std::max(up[j] - ext, h[j] - open);
            leftgap = std::max(leftgap - ext, left - open);
            const int32_t s = m.scores[static_cast<unsigned char>(q.seq[j])]
                                      [static_cast<unsigned char>(d.seq[i])];
            // The 0 floor makes the alignment local.
            const int32_t v = std::max({0, diag + s, up[j], leftgap});
            // The old h[j] is kept before it is overwritten, so it can serve as the diagonal of
            // column j+1.
            diag = h[j];
            h[j] = left = v;
            best = std::max(best, v);
        }
    }
    return best;
}

// The residues are drawn uniformly from the 20 letters, so a given seed always gives the same
// sequence.
std::string random_protein(std::mt19937& rng, int n) {
    static constexpr std::string_view aa = "ACDEFGHIKLMNPQRSTVWY";
    std::string s;
    for (int i = 0; i < n; ++i)
        s += aa[std::uniform_int_distribution<size_t>(0, aa.size() - 1)(rng)];
    return s;
}

TEST(ScoreKernels, EdgeCasesThroughEveryKernel) {
    for (const auto& c : testing::kernel_edge_cases()) {
        SCOPED_TRACE(c.name);
        const testing::PreparedCase k = testing::prepare(c);
        const auto got = testing::plain_scores(k, k.db);
        // g runs over the four kernels of kKernelNames, each compared with its own expected score.
        for (size_t g = 0; g < 4; ++g) EXPECT_EQ(got[g], c.expected[g]) << testing::kKernelNames[g];
    }
}

TEST(ScoreKernels, FlagModelIsNotThreeStateAffine) {
    RunParams p;
    p.PRECISION = 1;
    const PairscoreMatrix m = testing::blosum62(p);
    const SeqRecord q = coded(m, "PCCYYG"), d = coded(m, "PCYG");
    const LookupTable t = mlookgap(q.seq, q.len, m, 1, 11, p);
    // The flag model scores this pair 16, one below the three-state affine score at the same
    // penalties, so the two models are not the same.
    EXPECT_EQ(swli(q.seq, q.len, d.seq, d.len, t, 1, 11), 16);
    EXPECT_EQ(gotoh(q, d, m, 1, 11), 17);
}

TEST(ScoreKernels, SeededPairsAgreeAcrossGapModels) {
    RunParams p;
    const PairscoreMatrix m = testing::blosum62(p);
    std::mt19937 rng(4242);
    for (int trial = 0; trial < 60; ++trial) {
        const std::string qs = random_protein(rng, 1 + static_cast<int>(rng() % 120));
        std::string ds = random_protein(rng, 1 + static_cast<int>(rng() % 150));
        // On even trials the database sequence is the query with 7 random residues inserted in its
        // middle, which puts a gap into the best alignment.
        if (trial % 2 == 0)
            ds = qs.substr(0, qs.size() / 2) + random_protein(rng, 7) + qs.substr(qs.size() / 2);
        SCOPED_TRACE(qs + " / " + ds);
        const SeqRecord q = coded(m, qs), d = coded(m, ds);
        // ld ranges over 100..800 in steps of 100, and li is ld plus 0..900.
        const int32_t ld = 100 * static_cast<int32_t>(1 + rng() % 8);
        const int32_t li = ld + 100 * static_cast<int32_t>(rng() % 10);
        p.LD_PEN = ld;
        p.LI_PEN = li;
        const LookupTable t = mlookgap(q.seq, q.len, m, ld, li, p);
        const int32_t linear = swl(q.seq, q.len, d.seq, d.len, t, ld);
        const int32_t affine = swli(q.seq, q.len, d.seq, d.len, t, ld, li);
        // With equal penalties the flag kernel must reduce to the linear one.
        EXPECT_EQ(swli(q.seq, q.len, d.seq, d.len, t, ld, ld), linear);
        EXPECT_LE(affine, gotoh(q, d, m, ld, li));
        EXPECT_LE(affine, linear);
        // The v kernels read their penalties from p and must equal the kernels that take them as
        // arguments.
        EXPECT_EQ(swlv(q.seq, q.len, d.seq, d.len, t, m, p), linear);
        EXPECT_EQ(swliv(q.seq, q.len, d.seq, d.len, t, m, p), affine);
    }
}

// Scores of ssearch36 (fasta3) with BLOSUM62 and 8 per gap position; the
// command is in the fixture's header and its generator script.
TEST(ScoreKernels, LinearGapsMatchAnIndependentProgram) {
    std::ifstream in(std::string(KORVEX_SOURCE_DIR) + "/tests/data/scan/ssearch_pairs.tsv");
    ASSERT_TRUE(in) << "missing fixture";
    RunParams p;
    const PairscoreMatrix m = testing::blosum62(p);
    int pairs = 0;
    for (std::string line; std::getline(in, line);) {
        // Blank lines and '#' header lines are skipped.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string qs, ds;
        // expected stays -1 if the row does not parse, so a broken row fails the check below.
        int32_t expected = -1;
        row >> qs >> ds >> expected;
        SCOPED_TRACE(qs + " / " + ds);
        const SeqRecord q = coded(m, qs), d = coded(m, ds);
        // 800 is 8 per gap position scaled by 100, and the stored scores are scaled the same way
        // below.
        const LookupTable t = mlookgap(q.seq, q.len, m, 800, 800, p);
        EXPECT_EQ(swl(q.seq, q.len, d.seq, d.len, t, 800), expected * 100);
        ++pairs;
    }
    // The fixture must yield exactly 50 pairs, so a truncated file fails.
    EXPECT_EQ(pairs, 50);
}

}  // namespace
}  // namespace korvex
