// The 32-bit score check: its bound at the edge, the rows it counts as
// entries and as penalties, and the codes the database can meet.
#include "scan/score_range.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "../data/support.hpp"
#include "../support/matrices.hpp"

namespace korvex {
namespace {

struct Bound {
    RunParams p;
    PairscoreMatrix m = testing::blosum62(p);
    SeqRecord query = testing::coded(m, "W");
    LookupTable table = mlook(query.seq, query.len, m);
    std::vector<SeqRecord> db;
    Bound() { db.push_back(testing::coded(m, "W")); }

    // Exit status of the check (0: the search may run) and its message.
    int status(const std::vector<NamedPenalty>& pens, std::string* err = nullptr) {
        test::Capture cap;
        int s = 0;
        try {
            check_score_range(table, query.len, database_reach(db), pens, m, p);
        } catch (const ExitRequest& e) {
            s = e.status;
        }
        if (err != nullptr) *err = cap.err_text();
        return s;
    }
    int32_t& w_entry() { return table[static_cast<size_t>(m.xlat['W'])][1]; }
};

// One residue against one residue: the best cell is the entry, plus one more
// entry of headroom, so 2^30 - 1 fits and 2^30 does not.
TEST(ScoreRange, EdgeOfThirtyTwoBits) {
    Bound b;
    b.w_entry() = (1 << 30) - 1;
    EXPECT_EQ(b.status({{"LD_PEN", 800}}), 0);
    b.w_entry() = 1 << 30;
    std::string err;
    EXPECT_EQ(b.status({{"LD_PEN", 800}}, &err), -1);
    EXPECT_EQ(err,
              "Error:  Scores could exceed 32 bits (up to 2147483648): score entries up to "
              "1073741824 with "
              "PRECISION 100 over a query of 1 and database sequences of up to 1 residues\n");
}

// A negative penalty gains at every step of a path through query and database.
TEST(ScoreRange, NegativePenaltyGainsPerStep) {
    Bound b;
    EXPECT_EQ(b.status({{"LD_PEN", -(INT_MAX / 3) + 1000}}), 0);
    EXPECT_EQ(b.status({{"LD_PEN", INT_MIN}}), -1);
    // The gap row is a penalty, not an entry the database meets.
    auto& gap = b.table[static_cast<size_t>(xlat_code(b.m, b.p.GAP_CHARACTER))];
    gap[0] = INT_MAX;
    EXPECT_EQ(b.status({{"in the gap row", 0, &gap}}), 0);
    gap[0] = INT_MIN;
    EXPECT_EQ(b.status({{"in the gap row", 0, &gap}}), -1);
}

// Only the codes the database holds count: a huge stop weight is harmless to
// a protein database and refused for one that holds stops.
TEST(ScoreRange, CodesTheDatabaseDoesNotHoldDoNotCount) {
    Bound b;
    b.table[static_cast<size_t>(b.m.inlen - 1)][1] = INT_MAX;
    EXPECT_EQ(b.status({}), 0);
    b.db.push_back(testing::coded(b.m, "W"));
    b.db.back().seq[1] = static_cast<char>(b.m.inlen - 1);
    std::string err;
    EXPECT_EQ(b.status({}, &err), -1);
    EXPECT_NE(err.find("STOP_WEIGHT 2147483647"), std::string::npos) << err;
}

}  // namespace
}  // namespace korvex
