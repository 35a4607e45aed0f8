#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "align/path_dp.hpp"
#include "align/traceback.hpp"
#include "align_fixture.hpp"
#include "data/lookup.hpp"
#include "data/matrix.hpp"
#include "path_cell_reference.hpp"
#include "path_lists.hpp"
#include "scan/kernels/score_kernels.hpp"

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
    h.best = affine ? swpathli(q.seq, q.len, t.seq, t.len, L, p.LD_PEN, p.LI_PEN, lists, n, h.trace,
                               m, p)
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
    const auto m = make_matrix(
        "ACDEFGHIKLW", [](char a, char b) { return identity_score(a, b, 5, -10); }, p);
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
    const auto m = make_matrix(
        "ACD", [](char a, char b) { return identity_score(a, b, 10, -10); }, p);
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

// The branch through the maximum is never offered by the cell rules: in the
// first pair it dies only into the last target row, in the second the cells
// after its tail are taken over by another path and by a lower branch of its
// own start cell. The routine still keeps it, in place of that lower record.
TEST(align_dp, PathThroughTheMaximumIsAlwaysKept) {
    RunParams p;
    p.LD_PEN = p.LI_PEN = 300;
    const auto m = make_matrix(
        "ACDE", [](char a, char b) { return identity_score(a, b, 5, -4); }, p);
    struct Case {
        const char* q;
        const char* t;
        int32_t best;
        std::vector<std::array<int, 5>> simple_paths;  // gathering order, MODE 200/210
    };
    const Case cases[] = {
        {"ECAAEEC", "DADDACACDC", 1000, {{2, 6, 3, 7, 1000}, {3, 5, 4, 7, 700}}},
        {"AEDCEEEA",
         "DADCCAECCEDADC",
         1600,
         {{1, 2, 4, 4, 1200}, {1, 6, 5, 10, 1600}, {1, 12, 4, 14, 1200}}},
    };
    for (const auto& c : cases) {
        for (int mode : {200, 202, 210, 212}) {
            SCOPED_TRACE(testing::Message() << c.q << " " << c.t << " mode " << mode);
            p.MODE = mode;
            const auto q = coded(c.q, m);
            const auto t = coded(c.t, m);
            const auto L = lookup_with_gaps(q, m, p.LD_PEN, p.LI_PEN, p);
            const Hit h = run_paths(q, t, L, m, p);
            EXPECT_EQ(h.best, c.best);
            ASSERT_FALSE(h.paths.empty());
            EXPECT_EQ(h.paths[0].score, c.best);
            if (mode == 202 || mode == 212) continue;
            // Unsorted: the lists in gathering order, the replaced record in
            // its original place.
            std::vector<PathList> lists(static_cast<size_t>(q.len));
            TraceMatrix trace = uchararr(t.len, q.len);
            int32_t n = 0;
            swpathl(q.seq, q.len, t.seq, t.len, L, p.LD_PEN, lists, n, trace, m, p);
            std::vector<PathRecord> gathered;
            for (const auto& list : lists)
                for (int32_t i = 0; i < list.count; ++i)
                    gathered.push_back(list.paths[static_cast<size_t>(i)]);
            ASSERT_EQ(static_cast<size_t>(n), c.simple_paths.size());
            ASSERT_EQ(gathered.size(), c.simple_paths.size());
            for (size_t i = 0; i < gathered.size(); ++i) {
                const auto& e = c.simple_paths[i];
                expect_path(gathered[i], e[0], e[1], e[2], e[3], e[4]);
            }
        }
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

const std::string alphabet = "ARNDCQEGHILKMFPSTWYV";

// BLOSUM62 from the setup directory, as a run reads it.
auto setup_blosum62(RunParams& p) {
    p.MATRIX_DIR = std::string(KORVEX_SOURCE_DIR) + "/setup/matrices";
    VYfilerename(p.MATRIX_FILE, "BLOSUM62");
    p.MATRIX_FORMAT = 1;
    return getmat(p);
}

std::string random_residues(std::mt19937& rng, const std::string& alphabet, int n) {
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
    std::string s;
    for (int i = 0; i < n; ++i) s += alphabet[static_cast<size_t>(pick(rng))];
    return s;
}

}  // namespace

// Seeded pairs over BLOSUM62 in every mode: the path routine's maximum is the
// scan kernel's score, the first kept path reaches it, and every kept path
// traces back to columns that re-score to its score.
TEST(align_dp, SeededPathsAgreeWithKernelsAndRescore) {
    RunParams p;
    const auto mp = setup_blosum62(p);
    const PairscoreMatrix& m = *mp;
    std::mt19937 rng(20261214);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int candidates = 0;
    for (int mode : {200, 202, 210, 212}) {
        p.MODE = mode;
        for (int iter = 0; iter < 300; ++iter) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " pair " << iter);
            std::string qres = random_residues(rng, alphabet, pick(1, 60));
            std::string tres = random_residues(rng, alphabet, pick(1, 60));
            if (iter % 2 == 0) {  // plant a mutated copy of part of the query
                std::string part = qres.substr(0, qres.size() / 2 + 1);
                for (auto& c : part)
                    if (pick(0, 4) == 0) c = alphabet[static_cast<size_t>(pick(0, 19))];
                if (pick(0, 1) == 0 && part.size() > 4) part.erase(2, 1);
                tres.insert(static_cast<size_t>(pick(0, static_cast<int>(tres.size()))), part);
            }
            const auto q = coded(qres, m);
            const auto t = coded(tres, m);
            p.LD_PEN = 100 * pick(1, 4);
            p.LI_PEN = p.LD_PEN + 100 * pick(0, 8);
            LookupTable L = mlookgap(q.seq, q.len, m, p.LD_PEN, p.LI_PEN, p);
            if (mode >= 210 && iter % 3 != 0) {  // position-variable, positive penalties
                auto& g = L.rows[static_cast<size_t>(xlat_code(m, p.GAP_CHARACTER))];
                auto& o = L.rows[static_cast<size_t>(xlat_code(m, p.IGAP_CHARACTER))];
                for (int32_t j = 0; j <= q.len - 2; ++j) {
                    g[j] = 100 * pick(1, 5);
                    o[j] = g[j] + 100 * pick(0, 6);
                }
            }
            p.MIN_SCORE = 100 * pick(0, 25);
            const Hit h = run_paths(q, t, L, m, p);
            int32_t kernel = 0;
            switch (mode) {
                case 200: kernel = swl(q.seq, q.len, t.seq, t.len, L, p.LD_PEN); break;
                case 202: kernel = swli(q.seq, q.len, t.seq, t.len, L, p.LD_PEN, p.LI_PEN); break;
                case 210: kernel = swlv(q.seq, q.len, t.seq, t.len, L, m, p); break;
                default: kernel = swliv(q.seq, q.len, t.seq, t.len, L, m, p); break;
            }
            EXPECT_EQ(h.best, kernel);
            for (size_t i = 1; i < h.paths.size(); ++i)
                EXPECT_GE(h.paths[i - 1].score, h.paths[i].score);
            // With positive penalties a best above any one pair belongs to a
            // path of at least two pairs with its start cell in neither the
            // row nor the column of its best cell: kept unless the threshold
            // is above it, and first.
            if (h.best > m.maxval && p.MIN_SCORE <= h.best) {
                ASSERT_FALSE(h.paths.empty());
                EXPECT_EQ(h.paths[0].score, h.best);
                ++candidates;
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
    EXPECT_GT(candidates, 500);
}

namespace {

// Reference: the protein path routines written on the generic cell step that
// the translated routines share (settle_path_cell), with the eager row
// recycling; the routines under test write the same rules out by hand.
template <bool Affine>
int32_t reference_paths(int32_t qlen, const char* target, int32_t tlen, const LookupTable& L,
                        const int32_t* ext, const int32_t* open, int32_t threshold,
                        std::vector<PathList>& lists, int32_t& npaths, TraceMatrix& trace) {
    npaths = 0;
    const int32_t last_col = qlen - 2, last_row = tlen - 2;
    lists.assign(static_cast<size_t>(qlen), PathList{});
    trace = uchararr(tlen, qlen);
    const PathKeeper keeper{threshold, lists.data(), &npaths};
    std::vector<PathRecord> prev(static_cast<size_t>(qlen)), cur(static_cast<size_t>(qlen));
    for (int32_t i = 0; i <= last_col; ++i) {
        prev[i] = cur[i] = PathRecord{i, 1, i, 1, 0, 0};
        make_empty(lists[static_cast<size_t>(i)]);
    }
    PathMaximum best;
    for (int32_t j = 1; j <= last_row; ++j) {
        const auto& row = L[static_cast<unsigned char>(target[j])];
        PathRecord* P = prev.data();
        PathRecord* C = cur.data();
        for (int32_t k = 1; k <= last_col; ++k) {
            const int32_t diag = row[k] + P[k - 1].cellscore;
            const int32_t up =
                P[k].cellscore -
                ((!Affine || (trace[j - 1][k] & FLAG_UP)) ? ext[k - 1] : open[k - 1]);
            const int32_t left =
                C[k - 1].cellscore -
                ((!Affine || (trace[j][k - 1] & FLAG_LEFT)) ? ext[k - 1] : open[k - 1]);
            const PathMove d{diag, FLAG_DIAG, &P[k - 1], true, true};
            const PathMove u{up, FLAG_UP, &P[k], false, true};
            const PathMove l{left, FLAG_LEFT, &C[k - 1], false, !Affine};
            const bool last = k == last_col || j == last_row;
            const int32_t h = Affine ? settle_path_cell(std::array{u, l, d}, C[k], P[k - 1], k, j,
                                                        last, keeper, trace[j][k])
                                     : settle_path_cell(std::array{d, u, l}, C[k], P[k - 1], k, j,
                                                        last, keeper, trace[j][k]);
            best.raise(h, C[k]);
        }
        prev.swap(cur);
        recycle_path_row(cur.data(), 0, last_col);
    }
    best.offer_owner(keeper);
    return best.value;
}

}  // namespace

// Seeded pairs in every mode (some of a few hundred residues), the gap rows of MODE 210/212 also at
// 0 and below (as a profile can leave them, so that gap moves leave cells of value 0 and take over
// their recycled owners): the kept records in gathering order (all six fields), the count, the
// maximum and every trace byte equal the reference's.
TEST(align_dp, SeededPathsEqualTheGenericCellStep) {
    RunParams p;
    const auto mp = setup_blosum62(p);
    const PairscoreMatrix& m = *mp;
    std::mt19937 rng(1215);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int64_t kept = 0;
    for (int mode : {200, 202, 210, 212}) {
        p.MODE = mode;
        const bool affine = mode == 202 || mode == 212;
        for (int iter = 0; iter < 250; ++iter) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " pair " << iter);
            // Now and then rows long enough for every vector loop body and
            // long gaps along a strong alignment.
            const int longest = iter % 50 == 0 ? 400 : 70;
            std::string qres = random_residues(rng, alphabet, pick(0, longest));
            std::string tres = random_residues(rng, alphabet, pick(0, longest));
            if (iter % 2 == 0 && !qres.empty()) {  // a mutated copy of part of the query
                std::string part =
                    qres.substr(static_cast<size_t>(pick(0, static_cast<int>(qres.size()) - 1)));
                for (auto& c : part)
                    if (pick(0, 3) == 0) c = alphabet[static_cast<size_t>(pick(0, 19))];
                tres.insert(static_cast<size_t>(pick(0, static_cast<int>(tres.size()))), part);
            }
            const auto q = coded(qres, m);
            const auto t = coded(tres, m);
            p.LD_PEN = 100 * pick(1, 4);
            p.LI_PEN = p.LD_PEN + 100 * pick(0, 8);
            LookupTable L = mlookgap(q.seq, q.len, m, p.LD_PEN, p.LI_PEN, p);
            std::vector<int32_t> ext(static_cast<size_t>(std::max(q.len - 1, 1)), p.LD_PEN);
            std::vector<int32_t> open(ext.size(), affine ? p.LI_PEN : p.LD_PEN);
            if (mode >= 210) {
                auto& g = L.rows[static_cast<size_t>(xlat_code(m, p.GAP_CHARACTER))];
                auto& o = L.rows[static_cast<size_t>(xlat_code(m, p.IGAP_CHARACTER))];
                for (int32_t j = 0; j <= q.len - 2; ++j) {
                    g[j] = 100 * pick(-3, 5);
                    o[j] = g[j] + 100 * pick(-2, 6);
                    ext[static_cast<size_t>(j)] = g[j];
                    open[static_cast<size_t>(j)] = o[j];
                }
            }
            p.MIN_SCORE = 100 * pick(-2, 25);

            std::vector<PathList> lists(static_cast<size_t>(q.len));
            TraceMatrix trace = uchararr(t.len, q.len);
            int32_t n = 0;
            const int32_t best =
                affine ? swpathli(q.seq, q.len, t.seq, t.len, L, p.LD_PEN, p.LI_PEN, lists, n,
                                  trace, m, p)
                       : swpathl(q.seq, q.len, t.seq, t.len, L, p.LD_PEN, lists, n, trace, m, p);
            std::vector<PathList> ref_lists;
            TraceMatrix ref_trace;
            int32_t ref_n = 0;
            const int32_t ref_best =
                affine ? reference_paths<true>(q.len, t.seq, t.len, L, ext.data(), open.data(),
                                               p.MIN_SCORE, ref_lists, ref_n, ref_trace)
                       : reference_paths<false>(q.len, t.seq, t.len, L, ext.data(), open.data(),
                                                p.MIN_SCORE, ref_lists, ref_n, ref_trace);
            ASSERT_EQ(best, ref_best);
            ASSERT_EQ(n, ref_n);
            kept += n;
            for (int32_t k = 0; k + 1 < q.len; ++k)
                ASSERT_TRUE(
                    same_records(lists[static_cast<size_t>(k)], ref_lists[static_cast<size_t>(k)]))
                    << "column " << k;
            for (int32_t r = 0; r + 1 < t.len; ++r)
                for (int32_t c = 0; c + 1 < q.len; ++c)
                    ASSERT_EQ(trace[r][c], ref_trace[r][c]) << "row " << r << " column " << c;
        }
    }
    EXPECT_GT(kept, 1000);
}

// Scores near the top of the 32-bit range (a path of 2.1e9 along a
// self-alignment, as a table with entries of ten million gives): the
// simple-gap routine keeps the same records and trace as the reference,
// whichever road runs its rows.
TEST(align_dp, ValuesNearTheInt32LimitEqualTheGenericCellStep) {
    RunParams p;
    const auto mp = setup_blosum62(p);
    const PairscoreMatrix& m = *mp;
    p.MODE = 200;
    p.LD_PEN = 800;
    p.MIN_SCORE = 100;
    std::mt19937 rng(2024);
    const auto q = coded(random_residues(rng, alphabet, 200), m);
    LookupTable L = mlookgap(q.seq, q.len, m, p.LD_PEN, p.LD_PEN, p);
    for (size_t c = 0; c < L.size(); ++c)
        for (int32_t j = 0; j <= q.len - 2; ++j)
            L.rows[c][static_cast<size_t>(j)] =
                static_cast<unsigned char>(q.seq[j]) == c ? 10'650'000 : -100;
    const std::vector<int32_t> ext(static_cast<size_t>(q.len - 1), p.LD_PEN);

    std::vector<PathList> lists(static_cast<size_t>(q.len));
    TraceMatrix trace = uchararr(q.len, q.len);
    int32_t n = 0;
    const int32_t best = swpathl(q.seq, q.len, q.seq, q.len, L, p.LD_PEN, lists, n, trace, m, p);
    std::vector<PathList> ref_lists;
    TraceMatrix ref_trace;
    int32_t ref_n = 0;
    const int32_t ref_best = reference_paths<false>(q.len, q.seq, q.len, L, ext.data(), ext.data(),
                                                    p.MIN_SCORE, ref_lists, ref_n, ref_trace);
    ASSERT_GT(ref_best, 2'100'000'000);
    ASSERT_EQ(best, ref_best);
    ASSERT_EQ(n, ref_n);
    for (int32_t k = 0; k + 1 < q.len; ++k)
        ASSERT_TRUE(same_records(lists[static_cast<size_t>(k)], ref_lists[static_cast<size_t>(k)]))
            << "column " << k;
    for (int32_t r = 0; r + 1 < q.len; ++r)
        for (int32_t c = 0; c + 1 < q.len; ++c)
            ASSERT_EQ(trace[r][c], ref_trace[r][c]) << "row " << r << " column " << c;
}
