// Lookup tables: entries, gap rows, release and the debugging dump.
#include "data/lookup.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../support/matrices.hpp"

namespace korvex {
namespace {

using testing::coded;
using testing::make_matrix;

// "AX": A/A 500, A/X -150, X/X 100 at PRECISION 100 (the table and dump
// work on stored values, so -150 need not come from a file).
PairscoreMatrix small_matrix(const RunParams& p) {
    // The lambda works on alphabet positions (0 is A, 1 is X): it gives 5 on the A diagonal, 1 on
    // the X diagonal and 0 off it.
    PairscoreMatrix m = make_matrix(
        "AX", [](int i, int j) { return i == j ? (i == 0 ? 5 : 1) : 0; }, p);
    // Both halves are set to keep the matrix symmetric; -150 over 100 truncates to -1 in the dump.
    m.scores[0][1] = m.scores[1][0] = -150;
    return m;
}

std::string dump(const SeqRecord& q, const LookupTable& t, const PairscoreMatrix& m,
                 const RunParams& p) {
    // ftell after the write gives the dump's length; rewind then moves back from the end so that
    // fread can read it.
    FILE* f = std::tmpfile();
    PrintLookup2(q.seq, q.len, t, m, f, p);
    std::string text(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
    return text;
}

// "WCY" codes to a blank, three residues and a terminator (len 5); row k, position j holds the
// score of query byte j against code k, so W at position 1 gives W/W, 1100.
TEST(Lookup, EntriesAreMatrixScoresOfQueryAgainstEachCode) {
    RunParams p;
    const PairscoreMatrix m = testing::blosum62(p);
    const SeqRecord q = coded(m, "WCY");
    const LookupTable t = mlook(q.seq, q.len, m);
    ASSERT_EQ(t.size(), static_cast<size_t>(m.inlen));
    for (int32_t k = 0; k < m.inlen; ++k) {
        ASSERT_EQ(t[k].size(), 5u);
        for (int32_t j = 0; j <= 3; ++j)
            EXPECT_EQ(t[k][j], m.scores[static_cast<unsigned char>(q.seq[j])][k]) << k << "," << j;
        EXPECT_EQ(t[k][4], 0);  // entry len-1: value-initialised, never written
    }
    EXPECT_EQ(t[m.xlat['W']][1], 1100);
    EXPECT_EQ(t[m.xlat['Y']][1], 200);
}

// For "ACDEF" (len 7), positions 0 to 5, the blank included, carry the penalties, and position 6
// stays 0.
TEST(Lookup, GapRowsHoldPenaltiesAtEverySetPosition) {
    RunParams p;
    const PairscoreMatrix m = testing::blosum62(p);
    const SeqRecord q = coded(m, "ACDEF");
    const LookupTable t = mlookgap(q.seq, q.len, m, 800, 1200, p);
    const auto gap = static_cast<size_t>(m.xlat[static_cast<unsigned char>(p.GAP_CHARACTER)]);
    const auto igap = static_cast<size_t>(m.xlat[static_cast<unsigned char>(p.IGAP_CHARACTER)]);
    for (int32_t j = 0; j <= 5; ++j) {
        EXPECT_EQ(t[gap][j], 800);
        EXPECT_EQ(t[igap][j], 1200);
    }
    EXPECT_EQ(t[gap][6], 0);
    EXPECT_EQ(t[igap][6], 0);
    EXPECT_EQ(t[m.xlat['A']][1], 400);  // residue rows untouched
}

// 0xE9 is above 127, so xlat_code gives X's code and the penalty lands in the X row.
TEST(Lookup, GapCharacterOutsideSevenBitsUsesTheXRow) {
    RunParams p;
    const PairscoreMatrix m = testing::blosum62(p);
    p.GAP_CHARACTER = static_cast<char>(0xE9);
    EXPECT_EQ(xlat_code(m, p.GAP_CHARACTER), m.xlat['X']);
    const SeqRecord q = coded(m, "AC");
    const LookupTable t = mlookgap(q.seq, q.len, m, 777, 900, p);
    EXPECT_EQ(t[m.xlat['X']][2], 777);
}

TEST(Lookup, FreeLookupReleasesRowsButKeepsTheArray) {
    RunParams p;
    const PairscoreMatrix m = testing::blosum62(p);
    const SeqRecord q = coded(m, "ACDEF");
    LookupTable t = mlook(q.seq, q.len, m);
    FreeLookup(t, m.inlen);
    EXPECT_EQ(t.size(), static_cast<size_t>(m.inlen));
    for (size_t k = 0; k < t.size(); ++k) EXPECT_TRUE(t[k].empty());
}

// Values are divided by PRECISION and truncated: 800, 1200 and -3000 print as 8, 12 and -30, the
// last filling its three-wide field with no space before it.
TEST(Lookup, DumpShowsEntriesOverPrecisionTruncated) {
    RunParams p;
    const PairscoreMatrix m = small_matrix(p);
    const SeqRecord q = coded(m, "AX");
    const LookupTable t = mlookgap(q.seq, q.len, m, 800, 1200, p);
    EXPECT_EQ(dump(q, t, m, p),
              "      A  X     ^  :  !\n"
              "   0:  0  0  8  0 12-30\n"
              "   1:  5 -1  8  0 12-30\n"
              "   2: -1  1  8  0 12-30\n");
}

// An empty query keeps its blank and terminator (len 2), so only position 0 prints; mlook sets no
// gap rows, so only the stop column is nonzero.
TEST(Lookup, EmptyQueryDumpsHeaderAndPositionZero) {
    RunParams p;
    const PairscoreMatrix m = small_matrix(p);
    const SeqRecord q = coded(m, "");
    const LookupTable t = mlook(q.seq, q.len, m);
    ASSERT_EQ(t[0].size(), 2u);
    EXPECT_EQ(dump(q, t, m, p),
              "      A  X     ^  :  !\n"
              "   0:  0  0  0  0  0-30\n");
}

}  // namespace
}  // namespace korvex
