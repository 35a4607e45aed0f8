/*
 * These tests cover profile building. profal2 walks a hand-set trace along each given path, adds
 * an aligned row to the collection and counts residues into the frequency table. build_profile
 * aligns the hits of a small search, fills the collection best first, prints the frequency and
 * lookup dumps, and replaces the lookup table. Paths that print_alignments_pp records in a
 * ProfileHits can be handed to build_profile, and the last test checks that the result is the same
 * as when the builder aligns every hit itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../support/matrices.hpp"
#include "align/aldat.hpp"
#include "align/path_dp.hpp"
#include "align/profile.hpp"
#include "align/reports.hpp"
#include "collection_fixture.hpp"
#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"
#include "data/lookup.hpp"
#include "search_fixture.hpp"
#include "stats/tarno.hpp"

using namespace korvex;
using namespace korvex::testing;

namespace {

// Probabilities exp(-score / PRECISION) under PROB_TYPE 0.
TarnoRecord exp_tarno() {
    TarnoRecord t;
    t.exporlin = 1;
    t.paramA = {0.0, 0.0, 0.0, 0.0};
    t.paramB = {1.0, 0.0, 0.0, 0.0};
    // With minparamB equal to maxparamB, paramB is fixed at 1.
    t.minparamB = 1.0;
    t.maxparamB = 1.0;
    return t;
}

// Query ACDEF against target ACWDF: columns A/A C/C -/W D/D E/- F/F, traced
// by hand (diagonal, up for the inserted W, left for the deleted E).
struct HandTrace {
    PairscoreMatrix m = small_matrix("ACDEFW", -3000, 1100);
    SeqRecord query = coded_seq(m, "q", "", "ACDEF");
    SeqRecord target = coded_seq(m, "t", "", "ACWDF");
    // The trace is indexed [target][query], and each flag says which way the walk steps back.
    TraceMatrix trace = uchararr(target.len, query.len);
    RunParams p;
    TarnoRecord tarno = exp_tarno();
    LookupTable freq = simple_look(query.len, m);
    Aldat aldat = initialise_aldat(query);
    // The whole path runs from query 1, target 1 to query 5, target 5 with score 2000. The head
    // path covers only the first two columns.
    PathRecord whole{1, 1, 5, 5, 2000, 0};
    PathRecord head{1, 1, 2, 2, 2000, 0};

    HandTrace() {
        // The walk starts at (5,5) and goes diagonal to (4,4), left to (4,3) (query E has no
        // target residue), diagonal to (3,2), up to (2,2) (target W has no query residue), then
        // diagonal to (1,1).
        trace[5][5] = FLAG_DIAG;
        trace[4][4] = FLAG_LEFT;
        trace[4][3] = FLAG_DIAG;
        trace[3][2] = FLAG_UP;
        trace[2][2] = FLAG_DIAG;
        trace[1][1] = FLAG_DIAG;
        p.MODE = 200;
        p.PROB_TYPE = 0;
    }
    // The path count is passed along with the paths; the return value counts the paths that were
    // taken.
    int32_t run(const std::vector<PathRecord>& paths) {
        return profal2(query, target, m, trace, paths, 7, static_cast<int32_t>(paths.size()), freq,
                       tarno, aldat, p);
    }
    // Returns the count for a letter at query position j, read from the frequency table.
    int32_t f(char letter, int j) const {
        return freq[static_cast<size_t>(code_of(m, letter))][static_cast<size_t>(j)];
    }
};

}  // namespace

// The row keeps query coordinates, so the inserted W has no place, and E's column holds the gap
// code. The probability exp(-20) comes from score 2000, scaled by PRECISION, under exp_tarno. The
// frequency table gets one count per covered position, including the blank at 4.
TEST(profileCollect, InsertionLostDeletionCounted) {
    HandTrace h;
    EXPECT_EQ(h.run({h.whole}), 1);
    ASSERT_EQ(h.aldat.count(), 1);
    const AldatEntry& e = h.aldat.entries[0];
    std::string letters;
    for (int j = 0; j < h.query.len - 1; ++j)
        letters += h.m.indx[static_cast<unsigned char>(e.row[j])];
    EXPECT_EQ(letters, " ACD F");  // W is lost, E's deletion is a gap
    EXPECT_EQ(e.row[6], '\0');
    EXPECT_EQ(e.qstart, 1);
    EXPECT_EQ(e.qend, 5);
    EXPECT_EQ(e.tstart, 1);
    EXPECT_EQ(e.tend, 5);
    EXPECT_DOUBLE_EQ(e.prob, std::exp(-20.0));
    EXPECT_EQ(e.target, &h.target);
    for (auto [letter, j] :
         std::vector<std::pair<char, int>>{{'A', 1}, {'C', 2}, {'D', 3}, {' ', 4}, {'F', 5}})
        EXPECT_EQ(h.f(letter, j), 1) << letter << j;
    EXPECT_EQ(h.f('W', 3) + h.f('W', 2) + h.f('E', 4), 0);
}

// The return value counts every path at least MIN_LEN long. Only paths whose probability passes
// PROBCUT2 go into the collection and the frequencies, which is why f('A', 1) equals added. Only
// the whole path covers position 5, so f('F', 5) is always 1.
TEST(profileCollect, MinLenAndProbcut2) {
    struct Case {
        const char* name;
        int min_len;
        int32_t head_score;  // exp(-5) is above PROBCUT2
        int32_t counted, added;
    };
    const Case cases[] = {
        {"both kept", 1, 2000, 2, 2},
        {"short path neither counted nor added", 3, 2000, 1, 1},
        {"improbable path counted, not added", 1, 500, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandTrace h;
        h.p.MIN_LEN = c.min_len;
        h.head.score = c.head_score;
        EXPECT_EQ(h.run({h.whole, h.head}), c.counted);
        EXPECT_EQ(h.aldat.count(), c.added);
        EXPECT_EQ(h.f('A', 1), c.added);
        EXPECT_EQ(h.f('F', 5), 1);
    }
    // A probability that is not a number is never accepted.
    HandTrace h;
    // PROB_TYPE 9 gives a probability that is not a number, and even a huge PROBCUT2 rejects it.
    // The path is still counted.
    h.p.PROB_TYPE = 9;
    h.p.PROBCUT2 = 1e30f;
    EXPECT_EQ(h.run({h.whole}), 1);
    EXPECT_EQ(h.aldat.count(), 0);
}

namespace {

// The small search (a close relative, a more distant one and an unrelated
// sequence) with probabilities exp(-score / PRECISION).
struct Pass : SmallSearch {
    TarnoRecord tarno = exp_tarno();

    Pass() : SmallSearch("distant") { p.PROB_TYPE = 0; }
    // build_profile prints its dumps to std_out, so the capture collects them for the caller.
    std::string build(int32_t nhits, Aldat& aldat) {
        StreamCapture out(std_out);
        build_profile(query, db, scores, order, 3, m, lookup, tarno, nhits, aldat, p);
        return out.text();
    }
};

}  // namespace

// Under the exp probabilities, entries come out best first, db[2] before db[0]. MIN_SCORE is back
// to its value afterwards. The dump opens with the frequency table, then the lookup table, and
// ends with the matrix range.
TEST(profileBuild, DumpsAndCollectionBestFirst) {
    Pass s;
    s.p.MIN_SCORE = 4321;
    s.p.ITERATION = 2;
    Aldat aldat = initialise_aldat(s.query);
    const std::string text = s.build(2, aldat);
    EXPECT_EQ(s.p.MIN_SCORE, 4321);
    ASSERT_GE(aldat.count(), 2);
    EXPECT_EQ(aldat.entries.front().target, &s.db[2]);
    EXPECT_EQ(aldat.entries.back().target, &s.db[0]);
    const size_t freq = text.find("# Frequency table derived from iteration: 2\nPosn:");
    const size_t prof =
        text.find("#\n# Lookup table (profile) derived from iteration: 2\nPos AA Freq:");
    ASSERT_EQ(freq, 0u);
    ASSERT_NE(prof, std::string::npos);
    // Query position 1 (M): the query and every entry that covers it.
    int members = 1;
    for (const AldatEntry& e : aldat.entries) members += e.qstart <= 1 ? 1 : 0;
    char line[32];
    std::snprintf(line, sizeof line, "\n   1 M %4d:", members);
    EXPECT_NE(text.find(line), std::string::npos);
    const std::string range = "# Min Value of Matrix: -3000\n# Max Value of Matrix: 1100\n";
    ASSERT_GT(text.size(), range.size());
    EXPECT_EQ(text.substr(text.size() - range.size()), range);
}

// With both dumps off, nothing is printed, and MIN_SCORE returns to -17 whether or not TOP_ONLY is
// set.
TEST(profileBuild, ThresholdRestoredAndPrintingOptional) {
    for (int top_only : {0, 1}) {
        SCOPED_TRACE(top_only);
        Pass s;
        s.p.TOP_ONLY = top_only;
        s.p.MIN_SCORE = -17;
        s.p.MIN_ASCORE = 900;
        s.p.PRINT_FRQ_TABS = 0;
        s.p.PRINT_PROFILES = 0;
        s.p.PROFILE_WEIGHT_METHOD = 0;
        Aldat aldat = initialise_aldat(s.query);
        EXPECT_EQ(s.build(3, aldat), "");
        EXPECT_EQ(s.p.MIN_SCORE, -17);
    }
}

// With no hits, the lookup table is built from the query's own scores, scaled so that the largest
// equals maxval 1100. For example, 5 × 1100 / 8 = 687.5, kept as 687. The '!' row gets minval.
TEST(profileBuild, NoProfileHitsGivesStretchedQueryScores) {
    Pass s;
    s.p.PRINT_FRQ_TABS = 0;
    s.p.PRINT_PROFILES = 0;
    s.p.PROFILE_WEIGHT_METHOD = 0;
    Aldat aldat = initialise_aldat(s.query);
    s.build(0, aldat);
    EXPECT_EQ(aldat.count(), 0);
    // The query's own scores: H-H (8, position 18) is the largest, stretched
    // to the matrix's 11; M-M (5) becomes trunc(5/8 x 1100).
    EXPECT_EQ(s.lookup[static_cast<size_t>(code_of(s.m, 'H'))][18], 1100);
    EXPECT_EQ(s.lookup[static_cast<size_t>(code_of(s.m, 'M'))][1], 687);
    EXPECT_EQ(s.lookup[static_cast<size_t>(code_of(s.m, '!'))][1], -3000);
}

// Mode 20 is not one the builder aligns with. It exits with status -1, and the error text starts
// with the mode message.
TEST(profileBuild, RefusesUnknownModeWhenAligning) {
    Pass s;
    s.p.MODE = 20;
    Aldat aldat = initialise_aldat(s.query);
    StreamCapture err(std_err);
    int status = 0;
    try {
        s.build(1, aldat);
    } catch (const ExitRequest& e) {
        status = e.status;
    }
    EXPECT_EQ(status, -1);
    EXPECT_EQ(err.text().rfind("Unrecognised mode in build_profile\n", 0), 0u);
}

// The report of the pass hands the builder the traced paths of the hits it
// aligned the same way; the collection, the dumps and the new profile are
// those of a builder that aligns every hit itself. Where the two thresholds
// differ (rank 1 under TOP_ONLY 0, lowered for the profile only; LOG_SCORES)
// or the report used another table, the builder aligns the hit itself.
TEST(profileBuild, PathsFromTheReportGiveTheSameProfile) {
    struct Case {
        const char* name;
        int mode, top_only, log_scores, max_aout, min_ascore, do_stats;
        size_t handed;  // hits whose paths the report hands over
    };
    const Case cases[] = {
        {"defaults, every hit shown", 200, 1, 0, 3, 0, 2, 3},
        {"affine, two hits shown", 202, 1, 0, 2, 0, 2, 2},
        {"rank 1 lowered for both", 200, 0, 0, 3, 5000, 2, 3},
        {"rank 1 lowered for the profile only", 200, 0, 0, 3, 5000, 0, 2},
        {"report thresholds scaled by length", 200, 1, 1, 3, 0, 2, 2},
        {"no hit shown", 200, 1, 0, 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto setup = [&](Pass& s) {
            s.p.MODE = c.mode;
            s.p.TOP_ONLY = c.top_only;
            s.p.LOG_SCORES = c.log_scores;
            s.p.MAX_AOUT = c.max_aout;
            s.p.MIN_ASCORE = c.min_ascore;
            s.p.DO_STATS = c.do_stats;
            s.p.PROBCUT = 1.0f;
        };
        Pass alone;
        setup(alone);
        Aldat own = initialise_aldat(alone.query);
        const std::string own_text = alone.build(3, own);

        Pass s;
        setup(s);
        // profile_hits chooses the hits the builder would use. print_alignments_pp then stores,
        // for each hit it aligned the same way, a traced path in hits.aligned.
        ProfileHits hits = profile_hits(s.query, s.db, s.scores, s.order, 3, s.m, s.lookup, 3, s.p);
        {
            StreamCapture out(std_out);
            print_alignments_pp(s.query, s.db, s.scores, s.order, 3, s.m, s.lookup, s.tarno, s.p,
                                &hits);
        }
        size_t handed = 0;
        for (const auto& a : hits.aligned) handed += a.has_value() ? 1 : 0;
        EXPECT_EQ(handed, c.handed);
        Aldat shared = initialise_aldat(s.query);
        std::string text;
        {
            StreamCapture out(std_out);
            build_profile(s.query, s.db, s.scores, s.order, 3, s.m, s.lookup, s.tarno, 3, shared,
                          s.p, &hits);
            text = out.text();
        }
        EXPECT_EQ(text, own_text);
        // Handing over paths must leave the new lookup table unchanged.
        EXPECT_EQ(s.lookup.rows, alone.lookup.rows);
        ASSERT_EQ(shared.count(), own.count());
        ASSERT_GT(own.count(), 0);
        for (size_t i = 0; i < own.entries.size(); ++i) {
            const AldatEntry& a = shared.entries[i];
            const AldatEntry& b = own.entries[i];
            // The two runs have separate databases, so targets are compared by their index in each
            // database.
            EXPECT_EQ(a.target - s.db.data(), b.target - alone.db.data());
            EXPECT_EQ(std::tie(a.qstart, a.qend, a.tstart, a.tend, a.prob, a.row),
                      std::tie(b.qstart, b.qend, b.tstart, b.tend, b.prob, b.row));
        }
    }
    // Paths traced with another table are not taken.
    Pass s;
    s.p.MAX_AOUT = 3;
    ProfileHits hits = profile_hits(s.query, s.db, s.scores, s.order, 3, s.m, s.lookup, 3, s.p);
    // The copy holds the same values as s.lookup, yet print_alignments_pp stores no path when
    // given it.
    const LookupTable other = s.lookup;
    StreamCapture out(std_out);
    print_alignments_pp(s.query, s.db, s.scores, s.order, 3, s.m, other, s.tarno, s.p, &hits);
    for (const auto& a : hits.aligned) EXPECT_FALSE(a.has_value());
}
