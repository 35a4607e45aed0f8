#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "align/path_dp.hpp"
#include "align/traceback.hpp"
#include "align_fixture.hpp"

using namespace korvex;
using namespace korvex::test;

namespace {

struct Hit {
    int32_t best = 0;
    std::vector<PathRecord> paths;
    TraceMatrix trace;
};

Hit run_paths(const SeqRecord& q, const SeqRecord& t, const LookupTable& L,
              const PairscoreMatrix& m, const RunParams& p) {
    Hit h;
    std::vector<PathList> lists(static_cast<size_t>(q.len));
    h.trace = uchararr(t.len, q.len);
    int32_t n = 0;
    const bool affine = p.MODE == 202 || p.MODE == 212;
    h.best = affine ? swpathli(q.seq, q.len, t.seq, t.len, L, p.LD_PEN, p.LI_PEN, lists, n, h.trace, m, p)
                    : swpathl(q.seq, q.len, t.seq, t.len, L, p.LD_PEN, lists, n, h.trace, m, p);
    h.paths = dosort(std::move(lists), q.len, n);
    return h;
}

std::string letters(const std::vector<char>& row, int n, const PairscoreMatrix& m) {
    std::string s;
    for (int i = 0; i < n; ++i) s += m.indx[static_cast<unsigned char>(row[i])];
    return s;
}

void expect_path(const PathRecord& r, int qs, int ts, int qe, int te, int score) {
    EXPECT_EQ(r.qstart, qs);
    EXPECT_EQ(r.tstart, ts);
    EXPECT_EQ(r.qend, qe);
    EXPECT_EQ(r.tend, te);
    EXPECT_EQ(r.score, score);
}

}  // namespace

TEST(align_dp, TwoSegmentsGiveTwoPathsInHeapTieOrder) {
    RunParams p;
    p.LD_PEN = p.LI_PEN = 800;
    const auto m = make_matrix("ACDEFGHIKLW", [](char a, char b) { return identity_score(a, b, 5, -10); }, p);
    const auto q = coded("ACDEFGHIKL", m);
    const auto t = coded("WCDEWWWHIKW", m);
    for (int mode : {200, 202, 210, 212}) {
        SCOPED_TRACE(mode);
        p.MODE = mode;
        const auto L = lookup_with_gaps(q, m, p.LD_PEN, p.LI_PEN, p);
        const Hit h = run_paths(q, t, L, m, p);
        EXPECT_EQ(h.best, 1500);
        ASSERT_EQ(h.paths.size(), 2u);
        // Equal scores come out in the reverse of their gathering order.
        expect_path(h.paths[0], 7, 8, 9, 10, 1500);
        expect_path(h.paths[1], 2, 2, 4, 4, 1500);
    }
}

TEST(align_dp, DiagonalUpTieFollowsEachRoutinesOrder) {
    RunParams p;
    p.LD_PEN = p.LI_PEN = 800;
    auto score = [](char a, char b) {
        if (a == b) return 10;
        if ((a == 'A' && b == 'D') || (a == 'D' && b == 'A')) return 2;
        if ((a == 'C' && b == 'D') || (a == 'D' && b == 'C')) return -4;
        return -10;
    };
    const auto m = make_matrix("ACD", score, p);
    const auto q = coded("ACA", m);
    const auto t = coded("ADC", m);
    const auto L = lookup_with_gaps(q, m, 800, 800, p);
    std::vector<char> qr, tr;

    p.MODE = 200;
    Hit h = run_paths(q, t, L, m, p);
    EXPECT_EQ(h.trace[2][1], FLAG_DIAG | FLAG_UP);
    ASSERT_EQ(h.paths.size(), 1u);
    expect_path(h.paths[0], 1, 2, 2, 3, 1200);  // the tie cell starts a new path
    TraceResult r = aliseq(q.seq, t.seq, h.paths[0], h.trace, qr, tr, m, p);
    EXPECT_TRUE(r.complete);
    ASSERT_EQ(r.n, 2);
    EXPECT_EQ(letters(qr, r.n, m), "AC");
    EXPECT_EQ(letters(tr, r.n, m), "DC");
    EXPECT_EQ(qr[2], 0);
    EXPECT_EQ(r.qfirst, 1);
    EXPECT_EQ(r.tfirst, 2);

    p.MODE = 202;
    h = run_paths(q, t, L, m, p);
    EXPECT_EQ(h.trace[2][1], FLAG_DIAG | FLAG_UP);
    ASSERT_EQ(h.paths.size(), 1u);
    expect_path(h.paths[0], 1, 1, 2, 3, 1200);  // the up move joins the path of (1,1)
    r = ialiseq(q.seq, t.seq, h.paths[0], h.trace, qr, tr, m, p);
    ASSERT_EQ(r.n, 3);
    EXPECT_EQ(letters(qr, r.n, m), "A C");
    EXPECT_EQ(letters(tr, r.n, m), "ADC");
}

TEST(align_dp, ThresholdShortPathsAndEmptySequences) {
    RunParams p;
    p.MODE = 200;
    const auto m = make_matrix("ACD", [](char a, char b) { return identity_score(a, b, 10, -10); }, p);
    struct Case {
        const char* name;
        std::string q, t;
        int min_score;
        int32_t best;
        size_t npaths;
    };
    const Case cases[] = {
        {"one pair is never kept", "A", "A", 0, 1000, 0},
        {"pair in the last row and column", "CA", "DA", 0, 1000, 0},
        {"two pairs kept at threshold", "AC", "AC", 2000, 2000, 1},
        {"threshold above the maximum", "AC", "AC", 2001, 2000, 0},
        {"empty query", "", "ACD", 0, -1, 0},
        {"empty target", "ACD", "", 0, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.MIN_SCORE = c.min_score;
        const auto q = coded(c.q, m);
        const auto t = coded(c.t, m);
        const auto L = lookup_with_gaps(q, m, p.LD_PEN, p.LI_PEN, p);
        const Hit h = run_paths(q, t, L, m, p);
        EXPECT_EQ(h.best, c.best);
        EXPECT_EQ(h.paths.size(), c.npaths);
    }
}

namespace {

// Walks the traced columns forward from the path's start cell and adds up the
// moves: lookup entries for pairs, gap penalties for gaps (the affine ones
// chosen by the flags of the cell each gap step leaves). Returns the value of
// the last cell, which must be the path's score.
int32_t rescore(const std::vector<char>& qr, const std::vector<char>& tr, int n,
                const PathRecord& path, const TraceMatrix& trace, const LookupTable& L,
                const PairscoreMatrix& m, const RunParams& p) {
    const char gap = static_cast<char>(m.xlat[static_cast<unsigned char>(p.GAP_CHARACTER)]);
    const auto& ext = L[m.xlat[static_cast<unsigned char>(p.GAP_CHARACTER)]];
    const auto& open = L[m.xlat[static_cast<unsigned char>(p.IGAP_CHARACTER)]];
    const bool affine = p.MODE == 202 || p.MODE == 212;
    int32_t a = path.qstart - 1, t = path.tstart - 1, v = 0;
    for (int c = 0; c < n; ++c) {
        if (qr[c] != gap && tr[c] != gap) {
            ++a;
            ++t;
            v += L[static_cast<unsigned char>(tr[c])][a];
        } else if (qr[c] == gap) {  // up: target residue against a query gap
            const bool extend = affine && (trace[t][a] & FLAG_UP);
            ++t;
            v -= (extend || !affine) ? ext[a - 1] : open[a - 1];
        } else {  // left
            const bool extend = affine && (trace[t][a] & FLAG_LEFT);
            ++a;
            v -= (extend || !affine) ? ext[a - 1] : open[a - 1];
        }
    }
    EXPECT_EQ(a, path.qend);
    EXPECT_EQ(t, path.tend);
    return v;
}

std::string random_residues(std::mt19937& rng, const std::string& alphabet, int n) {
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
    std::string s;
    for (int i = 0; i < n; ++i) s += alphabet[static_cast<size_t>(pick(rng))];
    return s;
}

}  // namespace

TEST(align_dp, SeededPathsRescoreToTheirScores) {
    RunParams p;
    const std::string alphabet = "ARNDCQEGHILKMFPSTWYV";
    // A BLOSUM-like spread: identity 4..11, mismatches -4..+2.
    auto score = [&](char a, char b) {
        if (a == b) return 4 + static_cast<int>(alphabet.find(a)) % 8;
        const int d = (static_cast<int>(alphabet.find(a)) * 7 + static_cast<int>(alphabet.find(b)) * 7) % 7;
        return d - 4;
    };
    const auto m = make_matrix(alphabet, score, p);
    std::mt19937 rng(20261214);
    for (int mode : {200, 202, 210, 212}) {
        p.MODE = mode;
        for (int iter = 0; iter < 150; ++iter) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " pair " << iter);
            std::uniform_int_distribution<int> len(1, 40);
            const auto q = coded(random_residues(rng, alphabet, len(rng)), m);
            auto tres = random_residues(rng, alphabet, len(rng));
            if (iter % 3 == 0) tres += q.len > 12 ? std::string(q.len - 2, 'A') : "";
            const auto t = coded(tres, m);
            p.LD_PEN = 100 * std::uniform_int_distribution<int>(1, 4)(rng);
            p.LI_PEN = p.LD_PEN + 100 * std::uniform_int_distribution<int>(0, 8)(rng);
            auto L = lookup_with_gaps(q, m, p.LD_PEN, p.LI_PEN, p);
            if (mode >= 210) {  // position-variable penalties, all positive
                auto& g = L.rows[m.xlat[static_cast<unsigned char>(p.GAP_CHARACTER)]];
                auto& o = L.rows[m.xlat[static_cast<unsigned char>(p.IGAP_CHARACTER)]];
                for (int32_t j = 0; j <= q.len - 2; ++j) {
                    g[j] = 100 * std::uniform_int_distribution<int>(1, 5)(rng);
                    o[j] = g[j] + 100 * std::uniform_int_distribution<int>(0, 6)(rng);
                }
            }
            p.MIN_SCORE = 100 * std::uniform_int_distribution<int>(0, 20)(rng);
            const Hit h = run_paths(q, t, L, m, p);
            for (size_t i = 1; i < h.paths.size(); ++i) EXPECT_GE(h.paths[i - 1].score, h.paths[i].score);
            // A best above any one pair belongs to a path of at least two pairs,
            // which is kept unless the threshold is above it.
            if (h.best > m.maxval && p.MIN_SCORE <= h.best) {
                ASSERT_FALSE(h.paths.empty());
                EXPECT_EQ(h.paths[0].score, h.best);
            }
            for (const auto& path : h.paths) {
                EXPECT_GE(path.score, p.MIN_SCORE);
                std::vector<char> qr, tr;
                const bool affine = mode == 202 || mode == 212;
                TraceResult r = affine ? ialiseq(q.seq, t.seq, path, h.trace, qr, tr, m, p)
                                       : aliseq(q.seq, t.seq, path, h.trace, qr, tr, m, p);
                EXPECT_TRUE(r.complete);
                EXPECT_GE(r.n, 2);
                EXPECT_EQ(r.qfirst, path.qstart);
                EXPECT_EQ(r.tfirst, path.tstart);
                EXPECT_EQ(rescore(qr, tr, r.n, path, h.trace, L, m, p), path.score);
            }
        }
    }
}
