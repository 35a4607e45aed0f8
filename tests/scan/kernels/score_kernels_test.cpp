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

#include "../../support/kernel_cases.hpp"
#include "../../support/matrices.hpp"
#include "scan/kernels/recurrence.hpp"

namespace korvex {
namespace {

using testing::coded;

// A local-alignment score with three-state affine gaps (a gap of g positions
// costs open + (g-1) * ext), as a bound for the flag model.
int32_t gotoh(const SeqRecord& q, const SeqRecord& d, const PairscoreMatrix& m, int32_t ext,
              int32_t open) {
    const int qn = q.len - 2, dn = d.len - 2;
    constexpr int32_t kNone = -1'000'000'000;
    std::vector<int32_t> h(static_cast<size_t>(qn) + 1, 0), up(static_cast<size_t>(qn) + 1, kNone);
    int32_t best = 0;
    for (int i = 1; i <= dn; ++i) {
        int32_t diag = 0, left = 0, leftgap = kNone;
        for (int j = 1; j <= qn; ++j) {
            up[j] = std::max(up[j] - ext, h[j] - open);
            leftgap = std::max(leftgap - ext, left - open);
            const int32_t s = m.scores[static_cast<unsigned char>(q.seq[j])]
                                      [static_cast<unsigned char>(d.seq[i])];
            const int32_t v = std::max({0, diag + s, up[j], leftgap});
            diag = h[j];
            h[j] = left = v;
            best = std::max(best, v);
        }
    }
    return best;
}

// The flag model cell by cell over the whole matrix, from its definition: a
// cell's value is the best of 0 and its diagonal, up and left moves; a gap
// move into column j costs ext[j-1] when the cell it leaves has that move's
// flag, else open[j-1]; a cell's flags are the moves equal to its value.
// Linear gaps are the model with open equal to ext.
int32_t flag_model(const PairscoreMatrix& m, const SeqRecord& q, const SeqRecord& d,
                   const std::vector<int32_t>& ext, const std::vector<int32_t>& open) {
    const int qn = q.len - 2, dn = d.len - 2;
    if (qn <= 0 || dn <= 0) return -1;
    constexpr int kDiag = 1, kUp = 2, kLeft = 4;
    const auto size = static_cast<size_t>(qn) + 1;
    std::vector<std::vector<int32_t>> h(static_cast<size_t>(dn) + 1, std::vector<int32_t>(size));
    std::vector<std::vector<int>> f(static_cast<size_t>(dn) + 1, std::vector<int>(size));
    int32_t best = 0;
    for (size_t i = 1; i <= static_cast<size_t>(dn); ++i)
        for (size_t j = 1; j < size; ++j) {
            const int32_t s = m.scores[static_cast<unsigned char>(q.seq[j])]
                                      [static_cast<unsigned char>(d.seq[i])];
            const int32_t diag = h[i - 1][j - 1] + s;
            const int32_t up = h[i - 1][j] - ((f[i - 1][j] & kUp) != 0 ? ext[j - 1] : open[j - 1]);
            const int32_t left =
                h[i][j - 1] - ((f[i][j - 1] & kLeft) != 0 ? ext[j - 1] : open[j - 1]);
            const int32_t v = std::max({0, diag, up, left});
            h[i][j] = v;
            f[i][j] = (diag == v ? kDiag : 0) | (up == v ? kUp : 0) | (left == v ? kLeft : 0);
            best = std::max(best, v);
        }
    return best;
}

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
        for (size_t g = 0; g < 4; ++g) EXPECT_EQ(got[g], c.expected[g]) << testing::kKernelNames[g];
    }
}

// The plain kernels write the cell step out again as passes over a row
// (settle, extend and finish; settle_linear and left_linear in
// score_kernels.cpp): every score equals the recurrence template's, sw_row
// on Scalar32, over the edge cases and, for fixed penalties of both signs and
// gap rows with and without negative entries, seeded pairs, saturating
// self-matches and the 32000/32001 thresholds.
TEST(ScoreKernels, PlainPassesEqualTheRecurrenceTemplate) {
    for (const auto& c : testing::kernel_edge_cases()) {
        SCOPED_TRACE(c.name);
        const testing::PreparedCase k = testing::prepare(c);
        EXPECT_EQ(testing::plain_scores(k, k.db), testing::template_scores(k, k.db));
    }
    const testing::CellForm forms[] = {
        {"penalties >= 0", 0, 8, 11, 0},
        {"negative LD, gap rows with negative entries", 0, -1, 3, -2}};
    for (const testing::CellForm& f : forms) {
        SCOPED_TRACE(f.name);
        for (const testing::FormCase& c : testing::form_cases(f)) {
            SCOPED_TRACE(c.what);
            for (const SeqRecord& d : c.seqs)
                EXPECT_EQ(testing::plain_scores(c.k, d), testing::template_scores(c.k, d));
        }
    }
}

TEST(ScoreKernels, FlagModelIsNotThreeStateAffine) {
    RunParams p;
    p.PRECISION = 1;
    const PairscoreMatrix m = testing::blosum62(p);
    const SeqRecord q = coded(m, "PCCYYG"), d = coded(m, "PCYG");
    const LookupTable t = mlookgap(q.seq, q.len, m, 1, 11, p);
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
        if (trial % 2 == 0)
            ds = qs.substr(0, qs.size() / 2) + random_protein(rng, 7) + qs.substr(qs.size() / 2);
        SCOPED_TRACE(qs + " / " + ds);
        const SeqRecord q = coded(m, qs), d = coded(m, ds);
        const int32_t ld = 100 * static_cast<int32_t>(1 + rng() % 8);
        const int32_t li = ld + 100 * static_cast<int32_t>(rng() % 10);
        p.LD_PEN = ld;
        p.LI_PEN = li;
        const LookupTable t = mlookgap(q.seq, q.len, m, ld, li, p);
        const int32_t linear = swl(q.seq, q.len, d.seq, d.len, t, ld);
        const int32_t affine = swli(q.seq, q.len, d.seq, d.len, t, ld, li);
        EXPECT_EQ(swli(q.seq, q.len, d.seq, d.len, t, ld, ld), linear);
        EXPECT_LE(affine, gotoh(q, d, m, ld, li));
        EXPECT_LE(affine, linear);
        EXPECT_EQ(swlv(q.seq, q.len, d.seq, d.len, t, m, p), linear);
        EXPECT_EQ(swliv(q.seq, q.len, d.seq, d.len, t, m, p), affine);
    }
}

// Seeded pairs through the four plain kernels against the cell-by-cell model:
// gap runs (half the pairs are a sequence and a copy with insertions and
// deletions), one-residue and empty sequences, a tie-heavy matrix (scores
// +-10 and penalties in steps of 5: moves tie often), opening below the
// extension, zero and negative penalties, penalties fixed or per column.
TEST(ScoreKernels, SeededPairsEqualTheCellModel) {
    struct Regime {
        const char* name;
        int ext_low, ext_high;      // extension, in units of the matrix
        int delta_low, delta_high;  // opening less extension, in units
    };
    const Regime regimes[] = {{"usual gaps", 1, 8, 0, 10},
                              {"opening below extension", 3, 8, -3, -1},
                              {"zero penalties", 0, 0, 0, 0},
                              {"negative penalties", -3, 1, -2, 2}};
    struct Alphabet {
        const char* name;
        const RunParams* p;
        PairscoreMatrix m;
        std::string letters;
        int32_t unit;
    };
    RunParams blosum_params, tie_params;
    tie_params.PRECISION = 1;
    const Alphabet alphabets[] = {
        {"blosum62", &blosum_params, testing::blosum62(blosum_params), "ARNDCQEGHILKMFPSTWYV", 100},
        {"ties", &tie_params,
         testing::make_matrix(
             "ACDEFGHX", [](int i, int j) { return i == j ? 10 : -10; }, tie_params),
         "ACDEFGH", 5}};
    std::mt19937 rng(9090);
    auto uniform = [&rng](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };
    auto random_seq = [&](const std::string& letters, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += letters[static_cast<size_t>(uniform(0, static_cast<int>(letters.size()) - 1))];
        return s;
    };
    for (const Alphabet& a : alphabets)
        for (const Regime& r : regimes)
            for (int trial = 0; trial < 40; ++trial) {
                const std::string qs = random_seq(a.letters, trial < 4 ? trial : uniform(1, 90));
                std::string ds = random_seq(a.letters, trial < 4 ? 1 : uniform(1, 90));
                if (trial % 2 == 1 && !qs.empty()) {
                    ds.clear();  // a copy of the query with gap runs both ways
                    for (size_t i = 0; i < qs.size(); ++i) {
                        if (uniform(0, 9) == 0)
                            i += static_cast<size_t>(uniform(1, 6));
                        else if (uniform(0, 9) == 0)
                            ds += random_seq(a.letters, uniform(1, 6));
                        if (i < qs.size()) ds += qs[i];
                    }
                }
                SCOPED_TRACE(std::string(a.name) + ", " + r.name + ": " + qs + " / " + ds);
                const SeqRecord q = coded(a.m, qs), d = coded(a.m, ds);
                const auto width = static_cast<size_t>(q.len);
                const RunParams& p = *a.p;
                const int32_t ext = a.unit * uniform(r.ext_low, r.ext_high);
                const int32_t open = ext + a.unit * uniform(r.delta_low, r.delta_high);
                LookupTable t = mlookgap(q.seq, q.len, a.m, ext, open, p);
                const std::vector<int32_t> fixed_ext(width, ext), fixed_open(width, open);
                EXPECT_EQ(swl(q.seq, q.len, d.seq, d.len, t, ext),
                          flag_model(a.m, q, d, fixed_ext, fixed_ext));
                EXPECT_EQ(swli(q.seq, q.len, d.seq, d.len, t, ext, open),
                          flag_model(a.m, q, d, fixed_ext, fixed_open));
                // Penalties per column.
                auto& gap = t[static_cast<size_t>(xlat_code(a.m, p.GAP_CHARACTER))];
                auto& igap = t[static_cast<size_t>(xlat_code(a.m, p.IGAP_CHARACTER))];
                for (size_t j = 0; j < width; ++j) {
                    gap[j] = a.unit * uniform(r.ext_low, r.ext_high);
                    igap[j] = gap[j] + a.unit * uniform(r.delta_low, r.delta_high);
                }
                EXPECT_EQ(swlv(q.seq, q.len, d.seq, d.len, t, a.m, p),
                          flag_model(a.m, q, d, gap, gap));
                EXPECT_EQ(swliv(q.seq, q.len, d.seq, d.len, t, a.m, p),
                          flag_model(a.m, q, d, gap, igap));
            }
}

// The lane kernels finish a long sequence from a row they leave: the rows
// and flags one call leaves carry on in the next call exactly.
TEST(ScoreKernels, RowsCarryOnAcrossCalls) {
    RunParams p;
    const PairscoreMatrix m = testing::blosum62(p);
    std::mt19937 rng(77);
    for (int trial = 0; trial < 20; ++trial) {
        const std::string qs = random_protein(rng, 20 + static_cast<int>(rng() % 60));
        const std::string ds = qs.substr(0, qs.size() / 3) + random_protein(rng, 5) +
                               qs.substr(qs.size() / 3) + random_protein(rng, 9);
        SCOPED_TRACE(qs + " / " + ds);
        const SeqRecord q = coded(m, qs), d = coded(m, ds);
        const LookupTable t = mlookgap(q.seq, q.len, m, 100, 1100, p);
        const int32_t qn = q.len - 2, dn = d.len - 2;
        const int32_t split = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(dn - 1));
        std::vector<int32_t> row(static_cast<size_t>(qn) + 1, 0);
        std::vector<uint8_t> flags(static_cast<size_t>(qn) + 1, 0);
        const kernels::FixedPen<kernels::Scalar32> pen{100, 1100};
        int32_t best = kernels::sw_rows<kernels::FlagAffine>(t, d.seq, 1, split, qn, pen,
                                                             row.data(), flags.data(), -1);
        best = kernels::sw_rows<kernels::FlagAffine>(t, d.seq, split + 1, dn, qn, pen, row.data(),
                                                     flags.data(), best);
        EXPECT_EQ(best, swli(q.seq, q.len, d.seq, d.len, t, 100, 1100));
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
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string qs, ds;
        int32_t expected = -1;
        row >> qs >> ds >> expected;
        SCOPED_TRACE(qs + " / " + ds);
        const SeqRecord q = coded(m, qs), d = coded(m, ds);
        const LookupTable t = mlookgap(q.seq, q.len, m, 800, 800, p);
        EXPECT_EQ(swl(q.seq, q.len, d.seq, d.len, t, 800), expected * 100);
        ++pairs;
    }
    EXPECT_EQ(pairs, 50);
}

}  // namespace
}  // namespace korvex
