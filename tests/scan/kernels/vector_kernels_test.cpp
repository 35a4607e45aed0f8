// Four-lane kernels against their plain twins: every slot of every group
// must equal the twin's score, through saturation, the 32000 threshold,
// empty lanes, unequal lengths and per-column gap rows.
#include "scan/kernels/vector_kernels.hpp"

#if KORVEX_VECTOR

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../../support/kernel_cases.hpp"

namespace korvex {
namespace {

using testing::coded;
using testing::kKernelNames;

// Every code of the profile's rows.
std::vector<uint8_t> every_code(const WordProfile& word) {
    std::vector<uint8_t> codes(static_cast<size_t>(word.nrows));
    std::iota(codes.begin(), codes.end(), uint8_t{0});
    return codes;
}

// The four vector kernels on one group, in the order swl, swli, swlv, swliv.
std::array<std::array<int32_t, 4>, 4> lane_scores(const testing::PreparedCase& k,
                                                  const LaneGroup& group) {
    WordProfile word;
    LaneProfile lane;
    build_profiles(k.table, k.query.len, word, lane);
    LaneClasses classes;
    build_lane_classes(word, k.query.len, every_code(word), classes);
    std::array<std::array<int32_t, 4>, 4> out{};
    const char* q = k.query.seq;
    const int32_t ql = k.query.len;
    swl_mmx(q, ql, group, k.table, k.ld, out[0].data(), classes);
    swli_mmx(q, ql, group, k.table, k.ld, k.li, out[1].data(), classes);
    swlv_mmx(q, ql, group, k.table, k.m, out[2].data(), lane, classes, k.p);
    swliv_mmx(q, ql, group, k.table, k.m, out[3].data(), lane, classes, k.p);
    return out;
}

// Every slot of every kernel equals the plain twin.
void expect_twins(const testing::PreparedCase& k, const LaneGroup& group) {
    const auto got = lane_scores(k, group);
    for (int slot = 0; slot < 4; ++slot) {
        const auto plain = testing::plain_scores(k, *group[slot]);
        for (int g = 0; g < 4; ++g)
            EXPECT_EQ(got[g][slot], plain[g]) << kKernelNames[g] << "_mmx slot " << slot;
    }
}

TEST(VectorKernels, EdgeCasesInEveryLane) {
    for (const auto& c : testing::kernel_edge_cases()) {
        SCOPED_TRACE(c.name);
        const testing::PreparedCase k = testing::prepare(c);
        const SeqRecord other = coded(k.m, "ACDEFGHACDEFGHAAACCC"), empty = coded(k.m, "");
        const auto same = lane_scores(k, {&k.db, &k.db, &k.db, &k.db});
        const auto mixed = lane_scores(k, {&other, &k.db, &empty, &k.db});
        for (int g = 0; g < 4; ++g) {
            for (int slot = 0; slot < 4; ++slot)
                EXPECT_EQ(same[g][slot], c.expected[g]) << kKernelNames[g];
            EXPECT_EQ(mixed[g][1], c.expected[g]) << kKernelNames[g];
            EXPECT_EQ(mixed[g][3], c.expected[g]) << kKernelNames[g];
            EXPECT_EQ(mixed[g][2], -1) << kKernelNames[g];
        }
    }
}

using testing::blosum_case;
using testing::random_protein;

TEST(VectorKernels, SeededGroupsEqualThePlainTwins) {
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 40; ++trial) {
        const std::string query = random_protein(rng, 1 + static_cast<int>(rng() % 400));
        const testing::PreparedCase k = blosum_case(query, rng);
        std::vector<SeqRecord> recs;
        const bool equal_lengths = trial % 3 == 0;
        const int common = static_cast<int>(rng() % 600);
        for (int s = 0; s < 4; ++s) {
            std::string d =
                random_protein(rng, equal_lengths ? common : static_cast<int>(rng() % 601));
            if (s == 1 && trial % 2 == 0) d.insert(d.size() / 2, query.substr(0, query.size() / 2));
            recs.push_back(coded(k.m, d));
        }
        SCOPED_TRACE("trial " + std::to_string(trial) + " query " + query);
        expect_twins(k, {&recs[0], &recs[1], &recs[2], &recs[3]});
    }
}

TEST(VectorKernels, ShapedGroupsEqualThePlainTwins) {
    std::mt19937 rng(99);
    const std::string query = random_protein(rng, 300);
    const std::string shared = random_protein(rng, 300);
    struct Shape {
        const char* name;
        std::array<std::string, 4> seqs;
    };
    const std::vector<Shape> shapes = {
        {"one empty lane", {"", random_protein(rng, 120), query, random_protein(rng, 7)}},
        {"50 and three 300",
         {random_protein(rng, 50), random_protein(rng, 300), query, random_protein(rng, 300)}},
        {"four equal residues in a row", {shared, shared, shared + "W", shared.substr(0, 280)}},
        {"all four identical to the query", {query, query, query, query}},
        {"single residues", {"W", "A", "C", "W"}},
    };
    const testing::PreparedCase k = blosum_case(query, rng);
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.name);
        std::vector<SeqRecord> recs;
        for (const auto& d : s.seqs) recs.push_back(coded(k.m, d));
        expect_twins(k, {&recs[0], &recs[1], &recs[2], &recs[3]});
    }
}

// The lanes run two rows at a time (four with linear gaps, the second pair
// a column behind; with fixed penalties over a query cut in two halves, the
// second half two rows behind the first): fixed penalties of zero and below
// (no unsigned shortcut for linear gaps), an opening that gains where an
// extension costs, per-column rows with negative
// entries, queries of one to four residues (the first and last columns of
// the pairs and of the halves meet; the column loop runs two a round, with
// or without one left over; an odd query has a padding column), and groups
// whose common rows leave 0..3 rows after the fours.
TEST(VectorKernels, RowPairsEqualThePlainTwins) {
    std::mt19937 rng(31);
    const std::pair<int32_t, int32_t> penalties[] = {{-3, -1}, {0, 2}, {4, 6}, {10, -3}};
    for (const auto& [ext, open] : penalties) {
        for (const int qlen : {1, 2, 3, 4, 9, 64}) {
            SCOPED_TRACE("penalties " + std::to_string(ext) + "/" + std::to_string(open) +
                         ", query length " + std::to_string(qlen));
            const std::string query = random_protein(rng, qlen);
            testing::PreparedCase k = blosum_case(query, rng, ext - 2, 1);
            k.ld = ext;
            k.li = open;
            for (int trial = 0; trial < 12; ++trial) {
                std::vector<SeqRecord> recs;
                for (int s = 0; s < 4; ++s)
                    recs.push_back(coded(k.m, random_protein(rng, 1 + trial + s % 2)));
                expect_twins(k, {&recs[0], &recs[1], &recs[2], &recs[3]});
            }
        }
    }
}

// Columns share a class exactly when their entries agree for every code the
// database uses: a first-pass table gives one class per query letter, one
// changed entry (as in a position-specific table) splits its column off,
// and a change in the row of a code not in use does not. The class rows
// hold the column entries of the codes in use, and the kernels still equal
// their twins.
TEST(VectorKernels, ColumnClassesFollowTheTable) {
    testing::PreparedCase k;
    k.p.PRECISION = 1;
    k.p.LD_PEN = k.ld = 3;
    k.p.LI_PEN = k.li = 5;
    k.m = testing::blosum62(k.p);
    k.query = coded(k.m, "WAWWAW");
    k.table = mlookgap(k.query.seq, k.query.len, k.m, k.ld, k.li, k.p);
    const auto w = static_cast<uint8_t>(xlat_code(k.m, 'W'));
    const auto a = static_cast<uint8_t>(xlat_code(k.m, 'A'));
    const auto c = static_cast<uint8_t>(xlat_code(k.m, 'C'));
    const std::vector<uint8_t> in_use = {a, c, w};
    const auto classes_of = [&] {
        WordProfile word;
        LaneProfile lane;
        build_profiles(k.table, k.query.len, word, lane);
        LaneClasses classes;
        build_lane_classes(word, k.query.len, in_use, classes);
        for (int32_t j = 1; j <= 6; ++j)
            for (const uint8_t code : in_use)
                EXPECT_EQ(classes.by_class.row(code)[classes.column_class[static_cast<size_t>(j)]],
                          word.row(code)[j])
                    << "column " << j << ", code " << int{code};
        return classes;
    };
    const LaneClasses first = classes_of();
    EXPECT_EQ(first.nclasses, 2);
    // Entries 1..m, and m + 1 (a padding column, class 0).
    EXPECT_EQ(first.column_class, (std::vector<int32_t>{0, 0, 1, 0, 0, 1, 0, 0}));

    k.table[static_cast<size_t>(xlat_code(k.m, 'D'))][3] += 5;  // D is not in use
    EXPECT_EQ(classes_of().column_class, first.column_class);

    k.table[w][4] += 7;  // column 4: W against W scores 7 more
    const LaneClasses split = classes_of();
    EXPECT_EQ(split.nclasses, 3);
    EXPECT_EQ(split.column_class, (std::vector<int32_t>{0, 0, 1, 0, 2, 1, 0, 0}));
    const SeqRecord s1 = coded(k.m, "WWWW"), s2 = coded(k.m, "AWWAWWAW"), s3 = coded(k.m, "W"),
                    s4 = coded(k.m, "WAWWAWCCWAWWAW");
    expect_twins(k, {&s1, &s2, &s3, &s4});
}

// A position-specific table (every column its own entries, as in a later
// pass) makes every column its own class: queries of one residue to a few
// hundred, odd and even, groups of unequal lengths that leave an odd row
// and longer lanes, penalties above and below zero.
TEST(VectorKernels, PositionSpecificTablesEqualThePlainTwins) {
    std::mt19937 rng(77);
    for (const int qlen : {1, 2, 3, 9, 17, 64, 301}) {
        const std::string query = random_protein(rng, qlen);
        testing::PreparedCase k = blosum_case(query, rng);
        for (auto& row : k.table.rows)
            for (auto& v : row) v += static_cast<int32_t>(rng() % 41) - 20;
        WordProfile word;
        LaneProfile lane;
        build_profiles(k.table, k.query.len, word, lane);
        LaneClasses classes;
        build_lane_classes(word, k.query.len, every_code(word), classes);
        EXPECT_EQ(classes.nclasses, qlen);
        for (const int32_t pen : {-300, 800}) {
            SCOPED_TRACE("query length " + std::to_string(qlen) + ", penalty " +
                         std::to_string(pen));
            k.ld = pen;
            k.li = pen + 300;
            for (int trial = 0; trial < 6; ++trial) {
                std::vector<SeqRecord> recs;
                for (int s = 0; s < 4; ++s) {
                    std::string d = random_protein(rng, 1 + static_cast<int>(rng() % 60));
                    if (s == trial % 4) d += query.substr(0, 40);
                    recs.push_back(coded(k.m, d));
                }
                expect_twins(k, {&recs[0], &recs[1], &recs[2], &recs[3]});
            }
        }
    }
}

// A 1000-residue self-match at PRECISION 100 passes 32767: the lane
// saturates and is scored again.
TEST(VectorKernels, SaturatingSelfMatchIsRecomputed) {
    std::mt19937 rng(7);
    const std::string query = random_protein(rng, 1000);
    testing::PreparedCase k;
    k.p.LD_PEN = k.ld = 800;
    k.p.LI_PEN = k.li = 1100;
    k.m = testing::blosum62(k.p);
    k.query = coded(k.m, query);
    k.table = mlookgap(k.query.seq, k.query.len, k.m, k.ld, k.li, k.p);
    const SeqRecord self = coded(k.m, query), shorter = coded(k.m, query.substr(0, 200));
    const SeqRecord longer = coded(k.m, query + query),
                    other = coded(k.m, random_protein(rng, 900));
    const int32_t plain = swl(k.query.seq, k.query.len, self.seq, self.len, k.table, k.ld);
    ASSERT_GT(plain, 32767);
    expect_twins(k, {&self, &shorter, &longer, &other});
}

// Bests of exactly 32000 (kept) and 32001 (scored again) over the common
// rows; lanes 2 and 3 continue in 32 bits past the threshold.
TEST(VectorKernels, ThresholdBestsEqualThePlainTwins) {
    for (const int32_t top : {32000, 32001}) {
        SCOPED_TRACE(top);
        testing::PreparedCase k = testing::threshold_case(top);
        const SeqRecord a = coded(k.m, "AC"), b = coded(k.m, "ACX"), c = coded(k.m, "ACAC"),
                        d = coded(k.m, "ACXXAC");
        expect_twins(k, {&a, &b, &c, &d});
        const auto got = lane_scores(k, {&a, &b, &c, &d});
        EXPECT_EQ(got[0][0], top);
    }
}

// Profiles and working rows are sized to the data: an alphabet of more than
// 32 codes and a query longer than 16000 positions are scored exactly.
TEST(VectorKernels, WideAlphabetAndLongQueryEqualThePlainTwins) {
    constexpr std::string_view letters = testing::kWideLetters;
    testing::PreparedCase k = testing::wide_alphabet_case();
    ASSERT_GT(k.m.inlen, 32);
    std::mt19937 rng(11);
    std::string query;
    for (int i = 0; i < 16500; ++i) query += letters[rng() % letters.size()];
    k.query = coded(k.m, query);
    k.table = mlookgap(k.query.seq, k.query.len, k.m, k.ld, k.li, k.p);
    const SeqRecord a = coded(k.m, "mlkjihgfedcba"), b = coded(k.m, query.substr(16400)),
                    c = coded(k.m, "nnnnmmmmllll"), d = coded(k.m, query.substr(100, 40));
    expect_twins(k, {&a, &b, &c, &d});
}

// Every form of the cell step the four-lane kernels write out again beside
// the recurrence template, by name, with penalties that send its kernel
// there: each slot equals the plain twin over seeded groups, a saturating
// self-match and the 32000/32001 thresholds. (Fixed penalties run the rows
// in SplitRows sweeps, per-column ones in RowPairs pairs and fours; an odd
// last row runs the template itself, sw_row_by on Lanes4x16.)
TEST(VectorKernels, EveryRestatedCellStepEqualsThePlainTwin) {
    const testing::CellForm forms[] = {
        {"RowPairs::LinearChain<true> in SplitRows sweeps (swl_mmx, LD >= 0)", 0, 8, 8, 0},
        {"RowPairs::LinearChain<false> in SplitRows sweeps (swl_mmx, LD < 0)", 0, -1, -1, 0},
        {"RowPairs::LinearChain<false> in RowPairs pairs and fours (swlv_mmx)", 2, 8, 8, -2},
        {"RowPairs::FlagChain in SplitRows sweeps (swli_mmx)", 1, 8, 11, 0},
        {"RowPairs::FlagChain in SplitRows sweeps, negative LD (swli_mmx)", 1, -1, 3, 0},
        {"RowPairs::FlagChain in RowPairs pairs and fours (swliv_mmx)", 3, 8, 11, -2},
    };
    for (const testing::CellForm& f : forms) {
        SCOPED_TRACE(f.name);
        for (const testing::FormCase& c : testing::form_cases(f)) {
            SCOPED_TRACE(c.what);
            for (size_t first = 0; first < c.seqs.size(); first += 4) {
                const LaneGroup group = {&c.seqs[first], &c.seqs[(first + 1) % c.seqs.size()],
                                         &c.seqs[(first + 2) % c.seqs.size()],
                                         &c.seqs[(first + 3) % c.seqs.size()]};
                const auto got = lane_scores(c.k, group);
                for (int slot = 0; slot < 4; ++slot)
                    EXPECT_EQ(got[f.kernel][slot],
                              testing::plain_scores(c.k, *group[slot])[f.kernel])
                        << kKernelNames[f.kernel] << "_mmx slot " << slot;
            }
        }
    }
}

}  // namespace
}  // namespace korvex

#endif
