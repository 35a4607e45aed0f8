// One scan pass: in both builds every score equals the plain kernel of the
// MODE, whatever the database size, the 16-bit check or a rewritten table.
#include "scan/scan_pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../support/matrices.hpp"
#include "control/cpuid.hpp"
#include "control/fatal.hpp"
#include "scan/kernels/score_kernels.hpp"

namespace korvex {
namespace {

using testing::coded;

struct Search {
    RunParams p;
    PairscoreMatrix m;
    SeqRecord query;
    LookupTable table;
    std::vector<SeqRecord> db;
    ScanProfiles profiles;

    Search(int nseq, int32_t ld, int32_t li) {
        p.LD_PEN = ld;
        p.LI_PEN = li;
        m = testing::blosum62(p);
        std::mt19937 rng(static_cast<unsigned>(nseq * 31 + ld));
        const auto protein = [&](int n) {
            std::string s;
            for (int i = 0; i < n; ++i) s += "ARNDCQEGHILKMFPSTWYV"[rng() % 20];
            return s;
        };
        const std::string q = protein(150);
        query = coded(m, q);
        table = mlookgap(query.seq, query.len, m, ld, li, p);
        // Every third sequence holds a piece of the query; the sixth is empty.
        for (int i = 0; i < nseq; ++i)
            db.push_back(coded(m, i == 5       ? std::string()
                                  : i % 3 == 0 ? protein(20) + q.substr(10, 90)
                                               : protein(static_cast<int>(rng() % 300))));
    }

    int32_t plain(int mode, const SeqRecord& d) const {
        const char* q = query.seq;
        switch (mode) {
            case 200: return swl(q, query.len, d.seq, d.len, table, p.LD_PEN);
            case 202: return swli(q, query.len, d.seq, d.len, table, p.LD_PEN, p.LI_PEN);
            case 210: return swlv(q, query.len, d.seq, d.len, table, m, p);
            default: return swliv(q, query.len, d.seq, d.len, table, m, p);
        }
    }

    // Runs the pass and checks every slot; returns the lanes used.
    int expect_plain_scores(int mode) {
        std::vector<int32_t> scores(db.size(), -7);
        const int lanes = scan_pass(mode, query.seq, query.len, table, m, p, p.LD_PEN, p.LI_PEN, db,
                                    scores, profiles);
        for (size_t i = 0; i < db.size(); ++i)
            EXPECT_EQ(scores[i], plain(mode, db[i])) << "sequence " << i;
        return lanes;
    }

    std::vector<int32_t>& gap_row() {
        return table[static_cast<size_t>(xlat_code(m, p.GAP_CHARACTER))];
    }
};

// The roads this processor has (the plain one with `with_plain`); the one
// road of the scalar build.
#if KORVEX_VECTOR
std::vector<KernelRoad> roads_here(bool with_plain) {
    std::vector<KernelRoad> roads;
    if (with_plain) roads.push_back(KernelRoad::Plain);
    roads.push_back(KernelRoad::Lanes4);
    if (avx2_usable()) roads.push_back(KernelRoad::Lanes16);
    return roads;
}
#else
std::vector<int> roads_here(bool) { return {0}; }
#endif

// The lanes a pass should use: sixteen on the sixteen-lane road, four on the
// four-lane road from four sequences on, none on the plain road.
int expected_lanes(const Search& s) {
#if KORVEX_VECTOR
    if (s.db.empty() || s.profiles.road == KernelRoad::Plain) return 0;
    if (s.profiles.road == KernelRoad::Lanes16) return 16;
    return s.db.size() >= 4 ? 4 : 0;
#else
    (void)s;
    return 0;
#endif
}

// Every database size on every road the processor has (the last group of a
// four-lane pass is filled up, empty sequences are walked first).
TEST(ScanPass, EveryModeAndDatabaseSizeGivesThePlainScores) {
    for (const auto road : roads_here(true)) {
        for (const int nseq : {0, 1, 3, 4, 5, 7, 9, 16, 17, 40}) {
            for (const int mode : {200, 202, 210, 212}) {
                SCOPED_TRACE("nseq " + std::to_string(nseq) + " mode " + std::to_string(mode) +
                             " road " + std::to_string(static_cast<int>(road)));
                Search s(nseq, 800, 1100);
#if KORVEX_VECTOR
                s.profiles.road = road;
#endif
                EXPECT_EQ(s.expect_plain_scores(mode), expected_lanes(s));
            }
        }
    }
}

// Penalties or entries beyond 16 bits would be truncated in the lanes (40000
// becomes -25536, a bonus); such a pass is scored by the plain kernels.
TEST(ScanPass, ValuesBeyondSixteenBitsUseThePlainKernels) {
    {
        SCOPED_TRACE("LD_PEN 40000");
        Search s(9, 40000, 40000);
        EXPECT_FALSE(s.expect_plain_scores(200));
        EXPECT_FALSE(s.expect_plain_scores(202));
    }
    {
        SCOPED_TRACE("gap row entry 40000");
        Search s(9, 800, 1100);
        s.gap_row()[5] = 40000;
        EXPECT_FALSE(s.expect_plain_scores(210));
    }
    {
        SCOPED_TRACE("residue entry -40000");
        Search s(9, 800, 1100);
        s.table[static_cast<size_t>(s.m.xlat['W'])][3] = -40000;
        EXPECT_FALSE(s.expect_plain_scores(212));
    }
}

TEST(ScanPass, ARewrittenTableIsReadInTheNextPass) {
    Search s(9, 800, 1100);
    s.expect_plain_scores(210);
    std::mt19937 rng(3);
    for (auto& v : s.gap_row()) v = static_cast<int32_t>(rng() % 1000) - 150;
    s.table[static_cast<size_t>(s.m.xlat['A'])][7] = 1500;
    s.expect_plain_scores(210);
    s.expect_plain_scores(212);
}

// The length index and residue codes learnt at the first pass belong to that
// database: the same scan state handed a second database of the same size
// (other residues, other lengths) scores the second one, not the first.
TEST(ScanPass, ScanStateReusedWithAnotherDatabaseOfTheSameSize) {
    for (const auto road : roads_here(false)) {
        SCOPED_TRACE("road " + std::to_string(static_cast<int>(road)));
        Search s(32, 800, 1100);
        Search other(32, 900, 1100);
#if KORVEX_VECTOR
        s.profiles.road = road;
#endif
        // The first database holds only A and G; the second every residue.
        for (SeqRecord& d : s.db)
            for (int32_t i = 1; i <= d.len - 2; ++i)
                d.seq[i] = static_cast<char>(s.m.xlat[i % 2 ? 'A' : 'G']);
        s.expect_plain_scores(200);
        s.db = std::move(other.db);
        s.expect_plain_scores(200);
        s.expect_plain_scores(212);
    }
}

// A sequence equal byte for byte to one before it in the length index is
// scored once: it leaves the index for the repeats and takes the score of
// the one it repeats. Copies next to and far from their original, three of
// one, a copy of a sequence that holds the query; a sequence that differs
// only in its last residue, and a copy of an empty one, stay in the index.
TEST(ScanPass, RepeatedSequencesAreScoredOnceWithTheSameScore) {
    for (const auto road : roads_here(true)) {
        Search s(40, 800, 1100);
        const auto copy_of = [&](size_t i) {
            const SeqRecord& d = s.db[i];
            SeqRecord r;
            r.own_copy(d.seq, d.len);
            r.len = d.len;
            return r;
        };
        // Sequences 3 and 10 hold a piece of the query (6 after the insertion
        // is the empty one).
        s.db.insert(s.db.begin() + 4, copy_of(3));
        for (const size_t i : {7, 7, 3, 6}) s.db.push_back(copy_of(i));
        s.db.push_back(copy_of(10));
        s.db.back().seq[s.db.back().len - 2] ^= 1;  // differs in its last residue
        for (const int mode : {200, 202, 210, 212}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " road " +
                         std::to_string(static_cast<int>(road)));
#if KORVEX_VECTOR
            s.profiles.road = road;
#endif
            s.expect_plain_scores(mode);
        }
#if KORVEX_VECTOR
        if (road == KernelRoad::Plain) continue;
        // Positions 4, 41, 42 and 43 repeat 3, 7, 7 and 3.
        std::vector<std::pair<int32_t, int32_t>> repeats;
        const LengthIndex index = index_database(s.db);
        for (const RepeatedSequence& r : index.repeats) {
            repeats.emplace_back(r.position, r.same_as);
            EXPECT_EQ(std::ranges::count(index.by_length, r.position), 0);
        }
        std::ranges::sort(repeats);
        const std::vector<std::pair<int32_t, int32_t>> expected = {
            {4, 3}, {41, 7}, {42, 7}, {43, 3}};
        EXPECT_EQ(repeats, expected);
        EXPECT_EQ(index.by_length.size(), s.db.size() - expected.size());
#endif
    }
}

// The scan follows the index of the database it is handed, never one left
// from another database in the same place: sequences 1, 2 and 4 are copies
// of sequence 0 (repeats), then their residues are rewritten in place
// (same records, same addresses, same lengths) through the piece of the
// query they hold, each by a different stretch, then they are copies again,
// one pass with the same scan state each time. Held beside the database, the
// index is made anew with it; held by no one, each pass makes its own.
TEST(ScanPass, DatabaseRewrittenInPlaceIsNotScoredByTheOldIndex) {
    for (const auto road : roads_here(false)) {
        for (const bool held : {false, true}) {
            SCOPED_TRACE("road " + std::to_string(static_cast<int>(road)) +
                         (held ? " index held" : " index per pass"));
            Search s(24, 800, 1100);
            const SeqRecord& original = s.db[0];
            for (const size_t i : {1, 2, 4}) {
                SeqRecord r;
                r.own_copy(original.seq, original.len);
                r.len = original.len;
                s.db[i] = std::move(r);
            }
            const auto w = static_cast<char>(s.m.xlat['W']);
            for (const bool copies : {true, false, true}) {
                for (const size_t i : {1, 2, 4})
                    for (size_t k = 30; k < 30 + 10 * i; ++k)
                        s.db[i].seq[k] = copies ? original.seq[k] : w;
#if KORVEX_VECTOR
                s.profiles.road = road;
                LengthIndex index;
                if (held) {
                    index = index_database(s.db);
                    s.profiles.index = &index;
                }
#endif
                s.expect_plain_scores(200);
                s.expect_plain_scores(212);
#if KORVEX_VECTOR
                s.profiles.index = nullptr;
#endif
            }
        }
    }
}

TEST(ScanPass, UnknownModeEndsTheRun) {
    Search s(4, 800, 800);
    std::vector<int32_t> scores(4);
    EXPECT_THROW(scan_pass(10, s.query.seq, s.query.len, s.table, s.m, s.p, 800, 800, s.db, scores,
                           s.profiles),
                 ExitRequest);
}

}  // namespace
}  // namespace korvex
