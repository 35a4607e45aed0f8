// Translated score kernels: with frameshifts priced out they reduce to the
// protein kernels on each reading frame; hand cases price one- and two-base
// shifts, the rows a length argument selects, and empty inputs.
#include "scan/kernels/translated_kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../../support/matrices.hpp"
#include "../../support/translation.hpp"
#include "data/codon.hpp"
#include "scan/kernels/score_kernels.hpp"

namespace korvex {
namespace {

using testing::back_translate;
using testing::coded;
using testing::random_dna;
using testing::translated_letters;

constexpr int32_t kNoShift = 1'000'000'000;  // a frameshift never pays

// Residues of one reading frame: translated positions f+1, f+4, ... <= last.
std::string frame(const std::string& translated, int f, int32_t last) {
    std::string out;
    for (int32_t i = f + 1; i <= last; i += 3) out += translated[static_cast<size_t>(i - 1)];
    return out;
}

std::string random_protein(std::mt19937& rng, int n) {
    static constexpr std::string_view aa = "ACDEFGHIKLMNPQRSTVWY";
    std::string s;
    for (int i = 0; i < n; ++i) s += aa[rng() % aa.size()];
    return s;
}

struct Fixture {
    RunParams p;
    PairscoreMatrix m = testing::blosum62(p);
    int32_t self_score(const std::string& protein) const {
        int32_t s = 0;
        for (char c : protein) {
            const auto k = m.xlat[static_cast<unsigned char>(c)];
            s += m.scores[k][k];
        }
        return s;
    }
};

struct Pen {
    int32_t ext, open, fs;
};

// nswli of a protein query against DNA, rows as `len_arg(stored length)` gives.
int32_t db_translated(const Fixture& f, const std::string& protein, const std::string& dna, Pen pen,
                      int drop_rows) {
    const SeqRecord q = coded(f.m, protein);
    const SeqRecord d = coded(f.m, translated_letters(dna));
    const LookupTable t = mlook(q.seq, q.len, f.m);
    return nswli(q.seq, q.len, d.seq, d.len - drop_rows, t, pen.ext, pen.open, pen.fs);
}

// npswli2 (affine) or npswl of a DNA query against a protein database.
int32_t query_translated(const Fixture& f, const std::string& dna, const std::string& protein,
                         Pen pen, bool affine) {
    const SeqRecord q = coded(f.m, translated_letters(dna));
    const SeqRecord d = coded(f.m, protein);
    const LookupTable t = mlook(q.seq, q.len, f.m);
    return affine ? npswli2(q.seq, q.len, d.seq, d.len, t, pen.ext, pen.open, pen.fs)
                  : npswl(q.seq, q.len, d.seq, d.len, t, pen.ext, pen.fs);
}

TEST(TranslatedKernels, DatabaseFramesReduceToSwli) {
    const Fixture f;
    std::mt19937 rng(1107);
    for (int trial = 0; trial < 40; ++trial) {
        const std::string protein = random_protein(rng, 1 + static_cast<int>(rng() % 40));
        std::string dna = random_dna(rng, 1 + static_cast<int>(rng() % 150));
        if (trial % 3 == 0)
            dna.insert(dna.size() / 2, back_translate(protein.substr(0, protein.size() / 2 + 1)));
        const Pen pen{100 + static_cast<int32_t>(rng() % 300),
                      400 + static_cast<int32_t>(rng() % 800), kNoShift};
        const SeqRecord q = coded(f.m, protein);
        const LookupTable t = mlook(q.seq, q.len, f.m);
        const std::string tr = translated_letters(dna);
        for (int drop : {0, 2}) {
            SCOPED_TRACE(protein + " / " + dna + " drop " + std::to_string(drop));
            const int32_t rows = static_cast<int32_t>(tr.size()) - drop;
            int32_t expected = -1;
            for (int fr = 0; fr < 3; ++fr) {
                const SeqRecord d = coded(f.m, frame(tr, fr, rows));
                expected =
                    std::max(expected, swli(q.seq, q.len, d.seq, d.len, t, pen.ext, pen.open));
            }
            EXPECT_EQ(db_translated(f, protein, dna, pen, drop), expected);
        }
    }
}

TEST(TranslatedKernels, QueryFramesReduceToSwlAndSwli) {
    const Fixture f;
    std::mt19937 rng(2207);
    for (int trial = 0; trial < 40; ++trial) {
        const std::string protein = random_protein(rng, 1 + static_cast<int>(rng() % 40));
        std::string dna = random_dna(rng, 1 + static_cast<int>(rng() % 150));
        if (trial % 3 == 0)
            dna.insert(dna.size() / 3, back_translate(protein.substr(protein.size() / 3)));
        const Pen pen{100 + static_cast<int32_t>(rng() % 300),
                      400 + static_cast<int32_t>(rng() % 800), kNoShift};
        SCOPED_TRACE(protein + " / " + dna);
        const std::string tr = translated_letters(dna);
        const SeqRecord d = coded(f.m, protein);
        int32_t linear = -1, affine = -1;
        for (int fr = 0; fr < 3; ++fr) {
            const SeqRecord q = coded(f.m, frame(tr, fr, static_cast<int32_t>(tr.size())));
            const LookupTable t = mlook(q.seq, q.len, f.m);
            linear = std::max(linear, swl(q.seq, q.len, d.seq, d.len, t, pen.ext));
            affine = std::max(affine, swli(q.seq, q.len, d.seq, d.len, t, pen.ext, pen.open));
        }
        EXPECT_EQ(query_translated(f, dna, protein, pen, false), linear);
        EXPECT_EQ(query_translated(f, dna, protein, pen, true), affine);
    }
}

TEST(TranslatedKernels, QueryLongerThanFixedRows) {
    // 15998 bases: the longest query the reader admits, beyond 16000-cell rows.
    const Fixture f;
    std::mt19937 rng(15998);
    std::string dna = random_dna(rng, 15998 - 30);
    const std::string protein = "MKWVTFISLL";
    dna += back_translate(protein);
    const Pen pen{200, 1200, 800};
    EXPECT_EQ(query_translated(f, dna, protein, pen, false), f.self_score(protein));
    EXPECT_EQ(query_translated(f, dna, protein, pen, true), f.self_score(protein));
}

// A protein in two pieces, its DNA with bases inserted between them, and
// what the insertion costs with linear and with flag-model gaps.
struct ShiftCase {
    const char* name;
    std::string inserted;
    int32_t linear_cost, affine_cost;
};

TEST(TranslatedKernels, EachBaseOfFrameshiftCostsFsPen) {
    const Fixture f;
    const std::string a = "MKWVTFISLLFLFSSAYS", b = "RGVFRRDAHKSEVAHRFKDLGE";
    const Pen pen{200, 1200, 800};
    // Four bases are one codon against a gap (200 or 1200) and a one-base shift.
    for (const ShiftCase& c :
         {ShiftCase{"in frame", "", 0, 0}, ShiftCase{"one base", "G", 800, 800},
          ShiftCase{"two bases", "GG", 1600, 1600}, ShiftCase{"four bases", "GGGG", 1000, 2000}}) {
        SCOPED_TRACE(c.name);
        const int32_t self = f.self_score(a + b);
        const std::string dna = back_translate(a) + c.inserted + back_translate(b);
        EXPECT_EQ(db_translated(f, a + b, dna, pen, 2), self - c.affine_cost);
        EXPECT_EQ(query_translated(f, dna, a + b, pen, false), self - c.linear_cost);
        EXPECT_EQ(query_translated(f, dna, a + b, pen, true), self - c.affine_cost);
    }
}

TEST(TranslatedKernels, BackTranslatedProteinScoresItsSelfScore) {
    const Fixture f;
    const std::string protein =
        "MSTNPKPQRKTKRNTNRRPQDVKFPGGGQIVGGVYLLPRRGPRLGVRATRKTSERSQPRGRRQPIPKARRPEGRTWAQPGYPWPLYGNEG"
        "CGWAGWLLSPRGSRPSWGPTDPRRRSRNLGKVIDTLTCGFADLMGYIPLVGAPLGGAARALAHGVRVLEDGVNYATGNLPGCSFSIFLLA"
        "LLSCLTVPASA";
    const std::string dna = back_translate(protein);
    const Pen pen{200, 1200, 800};
    const int32_t self = f.self_score(protein);
    EXPECT_EQ(db_translated(f, protein, dna, pen, 2), self);
    EXPECT_EQ(db_translated(f, protein, dna, pen, 0), self);
    EXPECT_EQ(query_translated(f, dna, protein, pen, false), self);
    EXPECT_EQ(query_translated(f, dna, protein, pen, true), self);
}

TEST(TranslatedKernels, HandCases) {
    const Fixture f;
    const Pen pen{200, 1200, 800};
    // ATGTG: positions 1..3 hold M, C, V; positions 4, 5 keep the bases T and
    // G, scored as Thr and Gly when the length argument is the stored length.
    EXPECT_EQ(db_translated(f, "G", "ATGTG", pen, 2), 0);
    EXPECT_EQ(db_translated(f, "G", "ATGTG", pen, 0), 600);
    // The first codon of each frame starts from the zero rows / columns.
    EXPECT_EQ(db_translated(f, "W", "ATGG", pen, 2), 1100);
    EXPECT_EQ(query_translated(f, "ATGG", "W", pen, false), 1100);
    EXPECT_EQ(query_translated(f, "ATGG", "W", pen, true), 1100);
    // Nothing to score.
    EXPECT_EQ(db_translated(f, "", "ATGAAA", pen, 0), -1);
    EXPECT_EQ(db_translated(f, "M", "AT", pen, 2), -1);
    EXPECT_EQ(db_translated(f, "M", "A", pen, 2), -1);
    EXPECT_EQ(db_translated(f, "M", "", pen, 0), -1);
    EXPECT_EQ(query_translated(f, "", "M", pen, false), -1);
    EXPECT_EQ(query_translated(f, "", "M", pen, true), -1);
    EXPECT_EQ(query_translated(f, "ATG", "", pen, false), -1);
    EXPECT_EQ(query_translated(f, "ATG", "", pen, true), -1);
}

TEST(TranslatedKernels, LinearGapCostsPerStep) {
    const Fixture f;
    const std::string a = "MKWVTFISLL", b = "RGVFRRDAHK";
    const Pen pen{300, 3000, kNoShift};
    // One residue more in the database: a gap in the query, one row step.
    EXPECT_EQ(query_translated(f, back_translate(a + b), a + "W" + b, pen, false),
              f.self_score(a + b) - 300);
    // One codon more in the query: a gap in the database, three columns.
    EXPECT_EQ(query_translated(f, back_translate(a + "W" + b), a + b, pen, false),
              f.self_score(a + b) - 300);
    // The flag model opens each gap at 3000.
    EXPECT_EQ(query_translated(f, back_translate(a + "W" + b), a + b, pen, true),
              f.self_score(a + b) - 3000);
    EXPECT_EQ(db_translated(f, a + b, back_translate(a + "W" + b), pen, 2),
              f.self_score(a + b) - 3000);
}

}  // namespace
}  // namespace korvex
