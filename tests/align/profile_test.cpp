/*
 * Tests profile building. calc_profile (method 0) averages matrix scores over per-position code
 * counts, and calc_profile2 weights aligned hits gathered in an Aldat. Also covered are the
 * pidfilter identity filter, the PrintLookup3 and PrintLookup4 dumps, gap penalties drawn from the
 * rescaled gap row by MODE, and check_profile_params. Fixtures build a small matrix with
 * small_matrix and set_score, code sequences with coded_seq and get tables from simple_look.
 * Column 0 of a table is a sentinel whose entries the tests also check. Verbose weight traces on
 * stderr let the weights be compared line by line.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "align/aldat.hpp"
#include "align/profile.hpp"
#include "collection_fixture.hpp"
#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"

using namespace korvex;
using namespace korvex::testing;

namespace {

// Reads the table entry for a letter's code at query position j.
int32_t entry(const LookupTable& t, const PairscoreMatrix& m, char letter, int j) {
    return t[static_cast<size_t>(code_of(m, letter))][static_cast<size_t>(j)];
}

// Adds an entry covering query positions qstart..qend with the given letters
// (' ' a deletion).
AldatEntry& add_hit(Aldat& aldat, const PairscoreMatrix& m, const SeqRecord& target, int qstart,
                    std::string_view letters) {
    // The new row is filled with the gap code of ' ', so every query position outside the given
    // letters reads as a deletion; the hit claims target positions 1..len.
    AldatEntry& e = addseq_to_aldat(aldat, target, code_of(m, ' '));
    for (size_t i = 0; i < letters.size(); ++i) e.row[qstart + i] = code_of(m, letters[i]);
    e.qstart = qstart;
    e.qend = qstart + static_cast<int>(letters.size()) - 1;
    e.tstart = 1;
    e.tend = static_cast<int>(letters.size());
    return e;
}

// Returns the status of an ExitRequest thrown by run, or 0 when it returns normally.
int status_of(auto&& run) {
    try {
        run();
    } catch (const ExitRequest& e) {
        return e.status;
    }
    return 0;
}

}  // namespace

TEST(profileMethod0, GapShareAndAverageBeforeRescaling) {
    // minval and maxval are the table's own extremes, so rescaling keeps the
    // negative entries as computed.
    PairscoreMatrix m = small_matrix("AC", -160, 500);
    set_score(m, 'A', 'A', 500);
    set_score(m, 'C', 'C', 500);
    set_score(m, 'A', 'C', -100);
    SeqRecord q = coded_seq(m, "q", "", "A");
    RunParams p;
    LookupTable lookup = simple_look(q.len, m);
    LookupTable freq = simple_look(q.len, m);
    // Three hits at position 1: A, A and a deletion.
    freq[static_cast<size_t>(code_of(m, 'A'))][1] = 2;
    freq[static_cast<size_t>(code_of(m, ' '))][1] = 1;
    // calc_profile adds the query's own code into freq and returns member counts per position.
    // Position 1 thus holds two counted A, the query A and one deletion, giving 4; the sentinel
    // counts the query alone.
    std::vector<int32_t> poscount = calc_profile(q.seq, q.len, m, lookup, freq, p);
    EXPECT_EQ(poscount[0], 1);
    EXPECT_EQ(poscount[1], 4);
    EXPECT_EQ(entry(freq, m, 'A', 1), 3);       // the query was added
    EXPECT_EQ(entry(lookup, m, ' ', 1), -160);  // 100 x ln(1/5)
    EXPECT_EQ(entry(lookup, m, 'A', 1), 500);   // 1500/4 = 375, the maximum
    EXPECT_EQ(entry(lookup, m, 'C', 1), -75);   // -300/4
    EXPECT_EQ(entry(lookup, m, ' ', 0), -69);   // the sentinel: 100 x ln(1/2)
}

TEST(profileMethod0, AverageTruncatesTowardZero) {
    PairscoreMatrix m = small_matrix("AC", -8, 2);
    set_score(m, 'A', 'A', 2);
    set_score(m, 'C', 'C', 1);
    set_score(m, 'A', 'C', -8);
    SeqRecord q = coded_seq(m, "q", "", "AA");
    RunParams p;
    p.PRECISION = 1;  // the sentinel's gap share truncates to 0
    LookupTable lookup = simple_look(q.len, m);
    LookupTable freq = simple_look(q.len, m);
    freq[static_cast<size_t>(code_of(m, 'C'))][1] = 1;
    // Position 1 has two members, the query A and one C: the C column averages C/A and C/C, (-8 +
    // 1) / 2 = -3.5, kept as -3. Position 2 holds the query alone, so it keeps -8.
    calc_profile(q.seq, q.len, m, lookup, freq, p);
    EXPECT_EQ(entry(lookup, m, 'C', 1), -3);  // -7 / 2
    EXPECT_EQ(entry(lookup, m, 'A', 1), -3);  // -6 / 2
    EXPECT_EQ(entry(lookup, m, 'C', 2), -8);
    EXPECT_EQ(entry(lookup, m, ' ', 0), 0);
}

TEST(profileMethod0, EmptyCollectionStretchesQueryScores) {
    PairscoreMatrix m = small_matrix("AC", -3000, 1100);
    set_score(m, 'A', 'A', 400);
    set_score(m, 'C', 'C', 200);
    set_score(m, 'A', 'C', -100);
    SeqRecord q = coded_seq(m, "q", "", "AC");
    RunParams p;
    p.PRECISION = 1;
    LookupTable lookup = simple_look(q.len, m);
    LookupTable freq = simple_look(q.len, m);
    // With no hits each position holds only the query's scores before rescaling. The expected
    // values fit positive entries scaled by 1100/400 (400 to 1100, 200 to 550) and the negative
    // -100 reaching the minimum -3000.
    calc_profile(q.seq, q.len, m, lookup, freq, p);
    EXPECT_EQ(entry(lookup, m, 'A', 1), 1100);
    EXPECT_EQ(entry(lookup, m, 'C', 2), 550);
    EXPECT_EQ(entry(lookup, m, 'C', 1), -3000);
    EXPECT_EQ(entry(lookup, m, 'A', 2), -3000);
}

TEST(profileMethod0, LargeSumsDoNotOverflow) {
    PairscoreMatrix m = small_matrix("AC", -2000000, 2000000);
    set_score(m, 'A', 'A', 2000000);
    set_score(m, 'A', 'C', -2000000);
    SeqRecord q = coded_seq(m, "q", "", "A");
    RunParams p;
    LookupTable lookup = simple_look(q.len, m);
    LookupTable freq = simple_look(q.len, m);
    // A sum of 3001 × 2e6 is beyond the int32 range, so the averaging must use a wider type; a
    // wrapped sum would not give the positive average that becomes the maximum.
    freq[static_cast<size_t>(code_of(m, 'A'))][1] = 3000;
    freq[static_cast<size_t>(code_of(m, 'C'))][1] = 999;
    calc_profile(q.seq, q.len, m, lookup, freq, p);
    // (3001 - 999) x 2e6 / 4000 = 1001000 > 0: the maximum of the table.
    EXPECT_EQ(entry(lookup, m, 'A', 1), 2000000);
}

TEST(profileDumps, FrequencyAndProfileTables) {
    PairscoreMatrix m = small_matrix("AC", -10, 10);
    SeqRecord q = coded_seq(m, "q", "", "CA");
    LookupTable freq = simple_look(q.len, m);
    // Row 1 is code C, so 12 lands under C at position 1; row 0 is A at position 2. The dump
    // prints positions 1..2 and skips the sentinel column.
    freq[1][1] = 12;
    freq[0][2] = 3;
    Capture f;
    PrintLookup3(q.len, freq, m, f.f);
    EXPECT_EQ(f.text(),
              "Posn:   A   C       ^   :   !\n"
              "   1:   0  12   0   0   0   0\n"
              "   2:   3   0   0   0   0   0\n");
    LookupTable lookup = simple_look(q.len, m);
    lookup[0][0] = -999;  // the sentinel is neither printed nor counted
    lookup[0][1] = -7;
    lookup[5][2] = 25;
    Capture g;
    // The Freq column prints poscount at each position, and the closing min and max are taken over
    // the printed entries only, so the sentinel's -999 is left out.
    PrintLookup4(q.seq, q.len, lookup, {1, 2, 3, 0}, m, g.f);
    EXPECT_EQ(g.text(),
              "Pos AA Freq:     A     C           ^     :     !\n"
              "   1 C    2:    -7     0     0     0     0     0\n"
              "   2 A    3:     0     0     0     0     0    25\n"
              "# Min Value of Matrix: -7\n"
              "# Max Value of Matrix: 25\n");
}

namespace {

// Query AAAA with two hits over the whole query, AAAA and CAAA.
struct TwoHits {
    PairscoreMatrix m = small_matrix("AC", -400, 500);
    SeqRecord q;
    SeqRecord t = coded_seq(m, "t", "", "AAAA");
    RunParams p;
    Aldat aldat;
    // Both hits cover positions 1..4; at position 1 the query and the first hit share A while the
    // second hit has C.
    TwoHits() {
        set_score(m, 'A', 'A', 500);
        set_score(m, 'C', 'C', 500);
        set_score(m, 'A', 'C', -400);
        q = coded_seq(m, "q", "", "AAAA");
        aldat = initialise_aldat(q);
        add_hit(aldat, m, t, 1, "AAAA");
        add_hit(aldat, m, t, 1, "CAAA");
    }
    LookupTable run() {
        LookupTable lookup = simple_look(q.len, m);
        // run keeps calc_profile2's member counts in poscount for the test to inspect.
        poscount = calc_profile2(q.seq, q.len, m, lookup, aldat, p);
        return lookup;
    }
    std::vector<int32_t> poscount;
};

}  // namespace

TEST(profileWeighted, PositionBasedWeights) {
    TwoHits h;
    // VERBOSE 20000 makes calc_profile2 write each position's weights to stderr; POSWGTFAC 0 is
    // set for this run.
    h.p.VERBOSE = 20000;
    h.p.POSWGTFAC = 0;
    ::testing::internal::CaptureStderr();
    h.run();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Block 1..4: at 1 two codes (query and first hit share A), at 2..4 one.
    const std::string at1 =
        "i:1 j:0 querywgt:0.312500\n"
        "++i:1 j:0 seqwgt[j]:0.312500\n"
        "++i:1 j:1 seqwgt[j]:0.375000\n"
        "i:1 j:0 sumwgt:4.000000\n";
    EXPECT_NE(err.find(at1), std::string::npos) << err;
    // The sentinel: the query alone.
    EXPECT_NE(err.find("i:0 j:0 querywgt:1.000000\ni:0 j:0 sumwgt:"), std::string::npos);
    // Members are counted as the query plus each active hit: 1 at the sentinel, 3 over positions
    // 1..4 and 0 in the final slot.
    EXPECT_EQ(h.poscount, (std::vector<int32_t>{1, 3, 3, 3, 3, 0}));
}

TEST(profileWeighted, UncoveredPositionTakesQueryScores) {
    PairscoreMatrix m = small_matrix("AC", -400, 500);
    set_score(m, 'A', 'A', 500);
    set_score(m, 'C', 'C', 250);
    set_score(m, 'A', 'C', -400);
    SeqRecord q = coded_seq(m, "q", "", "ACA");
    SeqRecord t = coded_seq(m, "t", "", "AA");
    RunParams p;
    Aldat aldat = initialise_aldat(q);
    add_hit(aldat, m, t, 3, "A");
    LookupTable lookup = simple_look(q.len, m);
    // Position 2 lies outside the only hit, so it has the query as its sole member and its entries
    // equal the matrix row for C.
    std::vector<int32_t> poscount = calc_profile2(q.seq, q.len, m, lookup, aldat, p);
    EXPECT_EQ(poscount[0], 1);
    EXPECT_EQ(poscount[2], 1);
    EXPECT_EQ(poscount[3], 2);
    EXPECT_EQ(entry(lookup, m, 'C', 2), 250);
    EXPECT_EQ(entry(lookup, m, 'A', 2), -400);
}

TEST(profileWeighted, MethodsAgreeWithoutLogOdds) {
    TwoHits one, two;
    one.p.POSWGTFAC = two.p.POSWGTFAC = 0;
    one.p.PROFILE_WEIGHT_METHOD = 1;
    two.p.PROFILE_WEIGHT_METHOD = 2;
    // With POSWGTFAC 0 the two weighting methods fill identical tables; three and four keep the
    // default POSWGTFAC.
    EXPECT_EQ(one.run().rows, two.run().rows);
    // With log-odds the seen codes differ.
    TwoHits three, four;
    four.p.PROFILE_WEIGHT_METHOD = 2;
    EXPECT_NE(three.run().rows, four.run().rows);
}

TEST(profileWeighted, IdentityFilter) {
    struct Case {
        const char* name;
        double pidthresh;
        std::string second;  // letters of the second hit over query 1..10
        int32_t members;     // at position 5
    };
    // Query AAAAAAAAAA; first hit CCCCCCCCCC.
    const Case cases[] = {
        {"8 of 10 like the query: dropped", 0.8, "AAAAAAAACC", 2},
        {"7 of 10 like the query: kept", 0.8, "AAAAAAACCC", 3},
        {"like an earlier hit: dropped", 0.8, "CCCCCCCCCC", 2},
        {"filter off", 1.0, "AAAAAAAAAA", 3},
    };
    // A later hit is dropped when its identity with the query or an earlier kept hit over the
    // block reaches PIDTHRESH. At 0.8, 8 of 10 drops it and 7 of 10 keeps it; at 1.0 even a copy
    // of the query stays. members counts the query and kept hits at position 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairscoreMatrix m = small_matrix("AC", -400, 500);
        set_score(m, 'A', 'A', 500);
        SeqRecord q = coded_seq(m, "q", "", "AAAAAAAAAA");
        SeqRecord t = coded_seq(m, "t", "", "CCCCCCCCCC");
        RunParams p;
        p.PIDTHRESH = c.pidthresh;
        Aldat aldat = initialise_aldat(q);
        add_hit(aldat, m, t, 1, "CCCCCCCCCC");
        add_hit(aldat, m, t, 1, c.second);
        LookupTable lookup = simple_look(q.len, m);
        EXPECT_EQ(calc_profile2(q.seq, q.len, m, lookup, aldat, p)[5], c.members);
    }
}

TEST(profileWeighted, InactiveEarlierHitIsAReference) {
    PairscoreMatrix m = small_matrix("AC", -400, 500);
    SeqRecord q = coded_seq(m, "q", "", "AAAAAA");
    SeqRecord t = coded_seq(m, "t", "", "CCCCCC");
    Aldat aldat = initialise_aldat(q);
    add_hit(aldat, m, t, 1, "CCC");     // 1..3, not active at 4
    add_hit(aldat, m, t, 1, "CCCCCC");  // 1..6
    std::vector<int> active = {0, 1};
    int32_t nactive = 2;
    // Block 1..3 of the second hit equals the first hit's row there.
    pidfilter(aldat.entries[0].row.data(), aldat, 1, active, 1, 3, 3, nactive, code_of(m, ' '),
              0.9);
    EXPECT_EQ(active[1], 0);
    EXPECT_EQ(nactive, 1);
    // Gaps of the reference never count as identities.
    active = {0, 1};
    nactive = 2;
    // Over 1..6 the reference has deletions at 4..6, so only 3 of 6 positions are identical, below
    // 0.9, and the hit stays active.
    pidfilter(aldat.entries[0].row.data(), aldat, 1, active, 1, 6, 6, nactive, code_of(m, ' '),
              0.9);
    EXPECT_EQ(active[1], 1);
}

TEST(profileWeighted, FilterRefusesEmptyMemberCount) {
    PairscoreMatrix m = small_matrix("AC", -400, 500);
    SeqRecord q = coded_seq(m, "q", "", "AA");
    Aldat aldat = initialise_aldat(q);
    add_hit(aldat, m, q, 1, "AA");
    std::vector<int> active = {1};
    int32_t nactive = 1;  // a malformed count: the query is a member
    ::testing::internal::CaptureStderr();
    // The hit equals the query and is dropped, which takes the understated count from 1 to 0.
    // pidfilter reports that and exits with status 1.
    const int status = status_of(
        [&] { pidfilter(q.seq, aldat, 0, active, 1, 2, 2, nactive, code_of(m, ' '), 0.5); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error in pidfilter: *nactive = 0\n");
    EXPECT_EQ(status, 1);
}

TEST(profileWeighted, GapPenaltiesFromRescaledGapRow) {
    // Gap-code scores 300 against A and -300 against C; the table's extremes
    // are the matrix's, so the rescaled gap row keeps those values.
    struct Case {
        int mode, ld, li;
        int32_t gap_a, gap_c, igap_a;  // penalties at the A and C positions
    };
    // Under 210 the expected ' ' penalties are LD_PEN minus the gap score (800 - 300 = 500, 800 +
    // 300 = 1100) and ':' keeps 300. Under 212 they are 600 ∓ 150 and 1200 - 300 = 900. Under 200
    // the rescaled rows stay as they are.
    const Case cases[] = {
        {210, 800, 800, 500, 1100, 300},
        {212, 600, 1200, 450, 750, 900},
        {200, 800, 800, 300, -300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PairscoreMatrix m = small_matrix("AC", -400, 500);
        set_score(m, 'A', 'A', 500);
        set_score(m, 'C', 'C', 500);
        set_score(m, 'A', 'C', -400);
        set_score(m, ' ', 'A', 300);
        set_score(m, ' ', 'C', -300);
        set_score(m, ':', 'A', 300);
        SeqRecord q = coded_seq(m, "q", "", "AC");
        RunParams p;
        p.MODE = c.mode;
        p.LD_PEN = c.ld;
        p.LI_PEN = c.li;
        Aldat aldat = initialise_aldat(q);
        LookupTable lookup = simple_look(q.len, m);
        calc_profile2(q.seq, q.len, m, lookup, aldat, p);
        EXPECT_EQ(entry(lookup, m, ' ', 1), c.gap_a);
        EXPECT_EQ(entry(lookup, m, ' ', 2), c.gap_c);
        EXPECT_EQ(entry(lookup, m, ':', 1), c.igap_a);
        EXPECT_EQ(entry(lookup, m, 'A', 1), 500);
    }
}

TEST(profileParams, RefusesUnknownMethodAndOutputLength) {
    struct Case {
        int method, mlen;
        const char* message;
    };
    const Case cases[] = {
        {3, 40, "PROFILE_WEIGHT_METHOD must be 0, 1 or 2\n"},
        {-1, 40, "PROFILE_WEIGHT_METHOD must be 0, 1 or 2\n"},
        {1, 0, "MULTIPLE_OUTPUT_LENGTH must be at least 1\n"},
        {0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RunParams p;
        p.PROFILE_WEIGHT_METHOD = c.method;
        p.MULTIPLE_OUTPUT_LENGTH = c.mlen;
        StreamCapture err(std_err);
        // Errors go to std_err and exit with status -1; valid settings print nothing and return
        // normally.
        const int status = status_of([&] { check_profile_params(p); });
        EXPECT_EQ(err.text(), c.message);
        EXPECT_EQ(status, c.message[0] ? -1 : 0);
    }
}

TEST(profileWeighted, HugeFactorsSaturate) {
    TwoHits h;
    h.p.POSWGTFAC = 1e300;
    h.p.MODE = 210;
    h.p.PEN_FACTOR = 1e30;
    // Factors this large push gap-row values out of range, and the conversion must clamp them
    // rather than leave them undefined.
    const LookupTable t = h.run();
    // Every entry is a defined integer; the gap row at a positive rescaled
    // value saturates to the smallest penalty.
    const size_t g = static_cast<size_t>(code_of(h.m, ' '));
    for (size_t j = 0; j + 1 < static_cast<size_t>(h.q.len); ++j)
        EXPECT_TRUE(t[g][j] == INT32_MIN || t[g][j] == INT32_MAX || t[g][j] == 800) << j;
}

// Each position's weights, sums and members come from the entries active
// there, also where the active entries change while their number stays the
// same: the run with two hits side by side (A over 1..4, B over 5..8)
// reports, position by position, what a run with the one hit active there
// reports.
TEST(profileWeighted, WeightsFollowTheEntriesActiveAtEachPosition) {
    PairscoreMatrix m = small_matrix("ACD", -400, 500);
    set_score(m, 'A', 'A', 500);
    set_score(m, 'C', 'C', 400);
    set_score(m, 'D', 'D', 300);
    set_score(m, 'A', 'C', -400);
    SeqRecord q = coded_seq(m, "q", "", "ACAACDAC");
    SeqRecord t = coded_seq(m, "t", "", "ACCA");
    // Weight lines of every position, split where each position's start.
    auto run = [&](bool with_a, bool with_b, std::vector<int32_t>& poscount) {
        Aldat aldat = initialise_aldat(q);
        if (with_a) add_hit(aldat, m, t, 1, "ACCD");
        if (with_b) add_hit(aldat, m, t, 5, "CDAA");
        RunParams p;
        p.VERBOSE = 20000;
        p.POSWGTFAC = 0.5;
        LookupTable lookup = simple_look(q.len, m);
        ::testing::internal::CaptureStderr();
        poscount = calc_profile2(q.seq, q.len, m, lookup, aldat, p);
        const std::string err = ::testing::internal::GetCapturedStderr();
        std::vector<std::string> at(static_cast<size_t>(q.len - 1));
        int j = -1;
        size_t from = 0;
        for (size_t nl; (nl = err.find('\n', from)) != std::string::npos; from = nl + 1) {
            const std::string line = err.substr(from, nl - from + 1);
            if (line.find(" j:0 querywgt:") != std::string::npos) j = std::stoi(line.substr(2));
            if (j >= 0 && j < static_cast<int>(at.size()) && line.rfind("About", 0) != 0)
                at[static_cast<size_t>(j)] += line;
        }
        return at;
    };
    std::vector<int32_t> both_count, a_count, b_count;
    const auto both = run(true, true, both_count);
    const auto a = run(true, false, a_count);
    auto b = run(false, true, b_count);
    for (int j = 1; j <= 8; ++j) {
        SCOPED_TRACE(j);
        if (j <= 4) {
            EXPECT_EQ(both[static_cast<size_t>(j)], a[static_cast<size_t>(j)]);
            EXPECT_EQ(both_count[static_cast<size_t>(j)], a_count[static_cast<size_t>(j)]);
        } else {
            // B is entry 1 here, entry 0 alone.
            std::string& alone = b[static_cast<size_t>(j)];
            const std::string from = "++i:" + std::to_string(j) + " j:0 ";
            ASSERT_NE(alone.find(from), std::string::npos);
            // Only the first "++i:j j:0" line is renamed, since in the run with both hits B's
            // weight line carries entry index 1.
            alone.replace(alone.find(from), from.size(), "++i:" + std::to_string(j) + " j:1 ");
            EXPECT_EQ(both[static_cast<size_t>(j)], alone);
            EXPECT_EQ(both_count[static_cast<size_t>(j)], b_count[static_cast<size_t>(j)]);
        }
        // Each position 1..8 lies in exactly one hit, so both runs count the query and one hit
        // there.
        EXPECT_EQ(both_count[static_cast<size_t>(j)], 2);
    }
}
