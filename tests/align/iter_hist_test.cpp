/*
 * These tests cover the iteration history. iter_hist copies the best hits of a pass into that
 * pass's slot. print_changes compares the slot of the current pass with the one before, writes the
 * hits that dropped out and those that joined, and sets each entry's match to the index of the
 * same database sequence in the other list. earlier_pass_with_same_hits looks for a pass before
 * the previous one with exactly the same hits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "align/iter_hist.hpp"
#include "collection_fixture.hpp"
#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"

using namespace korvex;
using namespace korvex::testing;

namespace {

SeqRecord named(std::string id, std::string title) {
    // Only the identifier and title are printed, so every record has the same three residues.
    return make_seq_record(std::move(id), std::move(title), "ACD");
}

// Five database sequences; the fourth has an identifier longer than the
// default 16 columns and a title longer than 50.
std::vector<SeqRecord> small_db() {
    std::vector<SeqRecord> db;
    db.push_back(named("seqA", "alpha protein"));
    db.push_back(named("seqB", "beta protein"));
    db.push_back(named("seqC", "gamma protein"));
    db.push_back(named("a_very_long_identifier_xyz",
                       "a title that is considerably longer than fifty columns of text"));
    db.push_back(named("seqE", "epsilon"));
    return db;
}

IterHistoryEntry hit(int32_t dbindex, int32_t score, double lnp, double prob) {
    // The match starts at -1, as for an entry not yet compared.
    return IterHistoryEntry{dbindex, score, lnp, prob, -1};
}

const char* const kHead01 =
    "#\n# Reported in iteration 0 but below the threshold in this iteration (1)\n#\n";
const char* const kMid01 =
    "# Reported in this iteration (1) but not in the previous iteration (0)\n#\n";

struct ChangesCase {
    const char* name;
    std::vector<IterHistoryEntry> prev;
    std::vector<IterHistoryEntry> cur;
    int show_titles;
    int32_t expected_rows;
    std::string expected_out;
};

}  // namespace

// The return value is the number of rows written, dropped plus new. The score is shown divided by
// 100 and truncated (4599 gives 45, -150 gives -1), lnp with two decimals, then the probability.
// Dropped rows pad or cut the identifier to 16 columns and the title to 30. New rows print the
// whole identifier, and the title padded to 50.
TEST(iter_changes, PrintChangesTable) {
    const std::vector<ChangesCase> cases = {
        {"same hits in another order with other scores converge",
         {hit(0, 9000, 30.0, 1e-9), hit(2, 5000, 12.0, 1e-4)},
         {hit(2, 9900, 33.0, 1e-10), hit(0, 4000, 11.0, 2e-4)},
         0,
         0,
         std::string(kHead01) + kMid01},
        {"both passes without profile hits converge", {}, {}, 0, 0, std::string(kHead01) + kMid01},
        {"one leaves and two join",
         {hit(0, 9000, 30.0, 1e-9), hit(1, 4599, 12.5, 0.00123)},
         {hit(4, 8000, 25.25, 3.5e-8), hit(0, 7000, 20.0, 1e-7), hit(2, 100, 9.0, 0.5)},
         0,
         3,
         std::string(kHead01) +
             // dropped: identifier in 16 columns and one blank; the values of pass 0
             "  45 12.50  0.00123  seqB             \n" + kMid01 +
             // new: whole identifier and one blank
             "  80 25.25  3.5e-08  seqE \n"
             "   1 9.00   0.5      seqC \n"},
        {"titles add ranks, a cut dropped row and a 50-column new row",
         {hit(3, 6000, 18.0, 2e-6), hit(0, 9000, 30.0, 1e-9), hit(1, -150, 1.0, 1.0)},
         {hit(0, 9000, 30.0, 1e-9), hit(2, 5000, 12.0, 1e-4), hit(3, 6000, 18.0, 2e-6)},
         1,
         2,
         std::string(kHead01) +
             "   3   -1 1.00   1        seqB             beta protein                  \n" +
             kMid01 +
             "   2   50 12.00  0.0001   seqC gamma protein                                     \n"},
        {"titles with a long identifier joining and dropping",
         {hit(3, 6000, 18.0, 2e-6)},
         {hit(4, 100000, 300.0, 0.0)},
         1,
         2,
         std::string(kHead01) +
             "   1   60 18.00  2e-06    a_very_long_iden a title that is considerably l\n" +
             kMid01 +
             "   1 1000 300.00 0        seqE epsilon                                           \n"},
    };
    const std::vector<SeqRecord> db = small_db();
    for (const ChangesCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunParams p;
        p.SHOW_TITLES = c.show_titles;
        // Pass 1 compares slot 0, the previous pass, with slot 1; slot 2 is not read.
        std::vector<IterHistory> history(3);
        history[0].entries = c.prev;
        history[1].entries = c.cur;
        Capture out;
        EXPECT_EQ(print_changes(history, db, 1, out.f, p), c.expected_rows);
        EXPECT_EQ(out.text(), c.expected_out);
    }
}

// Pass 0 has nothing to compare with, so it returns -1 and writes nothing.
TEST(iter_changes, FirstPassWritesNothing) {
    const std::vector<SeqRecord> db = small_db();
    RunParams p;
    std::vector<IterHistory> history(3);
    history[0].entries = {hit(0, 9000, 30.0, 1e-9)};
    Capture out;
    EXPECT_EQ(print_changes(history, db, 0, out.f, p), -1);
    EXPECT_EQ(out.text(), "");
}

TEST(iter_changes, MatchesLinkBothListsAndAreRecomputedNextPass) {
    const std::vector<SeqRecord> db = small_db();
    RunParams p;
    std::vector<IterHistory> history(3);
    history[0].entries = {hit(0, 1, 1, 1), hit(1, 1, 1, 1)};
    history[1].entries = {hit(1, 1, 1, 1), hit(2, 1, 1, 1), hit(0, 1, 1, 1)};
    history[2].entries = {hit(2, 1, 1, 1)};
    Capture out;
    // Pass 1 adds db 2 as a new hit and drops nothing, so one row.
    EXPECT_EQ(print_changes(history, db, 1, out.f, p), 1);
    EXPECT_EQ(history[0].entries[0].match, 2);
    EXPECT_EQ(history[0].entries[1].match, 0);
    EXPECT_EQ(history[1].entries[0].match, 1);
    EXPECT_EQ(history[1].entries[1].match, -1);
    EXPECT_EQ(history[1].entries[2].match, 0);

    // Pass 2: slot 1 is now the previous list; its matches describe slot 2.
    EXPECT_EQ(print_changes(history, db, 2, out.f, p), 2);
    EXPECT_EQ(history[1].entries[0].match, -1);
    EXPECT_EQ(history[1].entries[1].match, 0);
    EXPECT_EQ(history[1].entries[2].match, -1);
    EXPECT_EQ(history[2].entries[0].match, 1);
}

TEST(iter_changes, IterHistTakesTheBestEntriesOfTheOrder) {
    // Order best last: positions 3, then 1, then 4 are the three best.
    const std::vector<int32_t> scores = {100, 200, 300, 400, 500};
    const std::vector<double> lnp = {1.0, 2.0, 3.0, 4.0, 5.0};
    const std::vector<double> prob = {0.1, 0.2, 0.3, 0.4, 0.5};
    const std::vector<int32_t> order = {0, 2, 4, 1, 3};
    RunParams p;
    p.NITER = 2;
    std::vector<IterHistory> history(2);
    // Pass 1 with 3 hits takes the last three positions of the order, read from the end:
    // order[4]=3, order[3]=1, order[2]=4. Each hit's score, lnp and prob are copied from its
    // database index.
    iter_hist(history, scores, lnp, prob, order, 5, 1, 3, p);
    ASSERT_EQ(history[1].count(), 3);
    EXPECT_EQ(history[0].count(), 0);
    const int32_t expect_db[] = {3, 1, 4};
    for (int k = 0; k < 3; ++k) {
        const IterHistoryEntry& e = history[1].entries[static_cast<size_t>(k)];
        const int32_t d = expect_db[k];
        EXPECT_EQ(e.dbindex, d);
        EXPECT_EQ(e.score, scores[static_cast<size_t>(d)]);
        EXPECT_EQ(e.lnp, lnp[static_cast<size_t>(d)]);
        EXPECT_EQ(e.prob, prob[static_cast<size_t>(d)]);
        EXPECT_EQ(e.match, -1);
    }
    // No profile hits: an empty slot.
    iter_hist(history, scores, lnp, prob, order, 5, 0, 0, p);
    EXPECT_EQ(history[0].count(), 0);
}

TEST(iter_changes, IterHistRefusesAnIterationBeyondNiter) {
    const std::vector<int32_t> scores = {100};
    const std::vector<double> lnp = {1.0};
    const std::vector<double> prob = {0.1};
    const std::vector<int32_t> order = {0};
    RunParams p;
    p.NITER = 2;
    Capture run_err;
    p.STDERR = run_err.f;
    std::vector<IterHistory> history(2);
    StreamCapture err(std_err);
    try {
        // Iteration 2 is not below NITER 2, so iter_hist exits with a nonzero status. The summary
        // goes to std_err, and the values go to the run's STDERR.
        iter_hist(history, scores, lnp, prob, order, 1, 2, 1, p);
        FAIL() << "no exit";
    } catch (const ExitRequest& e) {
        EXPECT_NE(e.status, 0);
    }
    EXPECT_EQ(err.text().rfind("Strange error in iter_hist - iteration exceeds max allowed: ", 0),
              0u);
    EXPECT_EQ(run_err.text(), "it = 2, p->NITER = 2\n");
}

// The five-pass cycle seen on a small database (hit sets 160, 21, 143, 26,
// 1 hits, then the first again) and the cases around it: only a pass before
// the previous one counts, in any order of its hits, the latest such pass
// is named, and a subset or superset is no repeat.
TEST(iter_changes, EarlierPassWithTheSameHits) {
    // Builds a history slot of hits with the given database indices; the scores do not matter for
    // this comparison.
    auto slot = [](std::vector<int32_t> ids) {
        IterHistory h;
        for (int32_t d : ids) h.entries.push_back(hit(d, 100, 1.0, 0.1));
        return h;
    };
    struct Case {
        const char* name;
        std::vector<IterHistory> history;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"pass 1 never repeats an earlier pass", {slot({1, 2}), slot({1, 2})}, -1},
        {"the previous pass is convergence, not a cycle",
         {slot({1}), slot({3, 4}), slot({4, 3})},
         -1},
        {"pass 2 comes back to pass 0, hits in another order",
         {slot({1, 2, 3}), slot({4}), slot({3, 1, 2})},
         0},
        {"five-pass cycle: the latest earlier pass is named",
         {slot({1, 2}), slot({5}), slot({1, 2}), slot({6, 7}), slot({8}), slot({2, 1})},
         2},
        {"a subset is no repeat", {slot({1, 2, 3}), slot({4}), slot({1, 2})}, -1},
        {"a superset is no repeat", {slot({1, 2}), slot({4}), slot({1, 2, 9})}, -1},
        {"both without hits repeat", {slot({}), slot({4}), slot({})}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last slot is passed as the current pass.
        EXPECT_EQ(
            earlier_pass_with_same_hits(c.history, static_cast<int32_t>(c.history.size()) - 1),
            c.expected);
    }
}
