/*
 * Exercises the traceback walkers that turn a kept path and its trace flags into aligned rows. A
 * negative gap entry at column 0 sends the best path's chain into row 0, and aliseq and ialiseq
 * must stop there with a warning and give the real start. Other cases check the in-place range
 * reversals and the translated walker's codon columns across a frameshift and a query gap.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../data/support.hpp"
#include "align/path_dp.hpp"
#include "align/traceback.hpp"
#include "align_fixture.hpp"
#include "data/lookup.hpp"

using namespace korvex;
using namespace korvex::test;

namespace {

// Maps the first n codes of a traced row back to letters through the matrix's indx table; gap
// columns come out as blanks in the expectations below.
std::string letters(const std::vector<char>& row, int n, const PairscoreMatrix& m) {
    std::string s;
    for (int i = 0; i < n; ++i) s += m.indx[static_cast<unsigned char>(row[i])];
    return s;
}

}  // namespace

// A gap row entry below 0 (as a profile can leave it) lets an up move from
// row 0 own a cell, so the kept path's chain does not start diagonally. The
// walk meets row 0, ends the alignment there with a warning, and reports the
// positions the alignment really starts at.
TEST(align_traceback, NegativeGapEntryEndsTheWalkWithAWarning) {
    RunParams p;
    const auto m = make_matrix(
        "ACW", [](char a, char b) { return identity_score(a, b, 10, -10); }, p);
    const auto q = coded("CA", m);
    const auto t = coded("WA", m);
    // 210 runs the linear pair, swpathl then aliseq; 212 the affine pair, swpathli then ialiseq.
    for (int mode : {210, 212}) {
        SCOPED_TRACE(mode);
        p.MODE = mode;
        auto L = lookup_with_gaps(q, m, 800, 800, p);
        L.rows[static_cast<size_t>(xlat_code(m, p.GAP_CHARACTER))][0] = -300;
        L.rows[static_cast<size_t>(xlat_code(m, p.IGAP_CHARACTER))][0] = -300;
        std::vector<PathList> lists(static_cast<size_t>(q.len));
        TraceMatrix trace = uchararr(t.len, q.len);
        int32_t n = 0;
        const int32_t best =
            mode == 210 ? swpathl(q.seq, q.len, t.seq, t.len, L, 800, lists, n, trace, m, p)
                        : swpathli(q.seq, q.len, t.seq, t.len, L, 800, 800, lists, n, trace, m, p);
        EXPECT_EQ(best, 1300);
        // dosort gathers the per-column lists into one sorted vector; exactly one path is kept.
        const auto paths = dosort(std::move(lists), q.len, n);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0].qstart, 1);
        EXPECT_EQ(paths[0].tstart, 1);
        // The W/C cell is owned by the up and left moves, not a diagonal, which is what leads the
        // walk into row 0.
        EXPECT_EQ(trace[1][1], FLAG_UP | FLAG_LEFT);

        Capture cap;
        std::vector<char> qr, tr;
        const TraceResult r = mode == 210 ? aliseq(q.seq, t.seq, paths[0], trace, qr, tr, m, p)
                                          : ialiseq(q.seq, t.seq, paths[0], trace, qr, tr, m, p);
        // Only two columns are shown, a query gap opposite the target's W and then A/A, so the
        // alignment starts at query 2 rather than the path's 1.
        EXPECT_FALSE(r.complete);
        ASSERT_EQ(r.n, 2);
        EXPECT_EQ(letters(qr, r.n, m), " A");
        EXPECT_EQ(letters(tr, r.n, m), "WA");
        EXPECT_EQ(r.qfirst, 2);
        EXPECT_EQ(r.tfirst, 1);
        EXPECT_EQ(cap.err_text(),
                  "Warning: alignment trace stopped at a cell without a move (query 1, target 0); "
                  "path 1-2 against 1-2 shown from there\n");
    }
}

TEST(align_traceback, RevalReversesInPlace) {
    std::string s = "abcde";
    EXPECT_EQ(reval(s.data(), 1, 3), 1);
    EXPECT_EQ(s, "adcbe");
    std::vector<CodonColumn> c(3);
    c[0].codon = {'a', 'b', 'c', 0};
    c[0].aa = 'X';
    c[2].codon = {'x', 'y', 'z', 0};
    c[2].aa = 'Y';
    // Swaps codon columns 0 and 2 whole, codon bytes and amino acid together; column 1 is left as
    // it was.
    EXPECT_EQ(nreval(c.data(), 0, 2), 1);
    EXPECT_EQ(std::string(c[0].codon.data(), 3), "xyz");
    EXPECT_EQ(c[0].aa, 'Y');
    EXPECT_EQ(std::string(c[2].codon.data(), 3), "abc");
}

TEST(align_traceback, NpaliseqFrameshiftAndQueryGap) {
    DnaFixture f;
    std::string qletters(f.query.seq, static_cast<size_t>(f.query.len));
    for (auto& c : qletters) c = f.m.indx[static_cast<unsigned char>(c)];
    std::vector<CodonColumn> cols;
    std::vector<char> tr;
    const TraceResult r =
        npaliseq(qletters.data(), f.target.seq, f.dna.data(), f.path, f.trace, cols, tr, f.m, f.p);
    ASSERT_EQ(r.n, 5);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.qfirst, 1);
    EXPECT_EQ(r.tfirst, 1);
    // The one-base column shows the frameshift as ^; the blank codon with a blank amino acid is a
    // query gap opposite the target's L.
    const char* codons[] = {"ATG", "C  ", "AAA", "   ", "TGG"};
    const std::string aa = "M^K W";
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(cols[static_cast<size_t>(i)].codon.data(), 3), codons[i]);
        EXPECT_EQ(cols[static_cast<size_t>(i)].aa, aa[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(letters(tr, r.n, f.m), "M^KLW");
    EXPECT_EQ(tr[5], 0);
}
