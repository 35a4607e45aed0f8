/*
 * Exercises the path-list helpers. dosort gathers records from per-start lists into one sequence
 * ordered by falling score, and it exits fatally when the gathered count differs from the given
 * total. present replaces a stored record that shares its start cell only when the new score is
 * higher. The file also covers the margin matrix and sequence copy. lists_of puts one record in
 * each list, so gathering order equals input order and the expected orders read as tstart values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "align/paths.hpp"
#include "control/fatal.hpp"
#include "control/vyutil.hpp"

using namespace korvex;

namespace {

// One list per record (tstart = position in gathering order, 1-based), so the
// gathering order is the order of the scores given.
std::vector<PathList> lists_of(const std::vector<int32_t>& scores) {
    // The extra slot plays list n-1, which dosort does not gather, so it is left unemptied and
    // holds no record.
    std::vector<PathList> lists(scores.size() + 1);
    int32_t npaths = 0;
    for (size_t i = 0; i < scores.size(); ++i) {
        make_empty(lists[i]);
        // Fields run qstart, tstart, qend, tend, score, cellscore, so each record's tstart is its
        // 1-based input position; addsco raises npaths once per call.
        addsco(PathRecord{static_cast<int32_t>(i), static_cast<int32_t>(i + 1), 0, 0, scores[i], 0},
               lists[i], npaths);
    }
    return lists;
}

}  // namespace

TEST(align_paths, DosortHeapOrder) {
    struct Case {
        const char* name;
        std::vector<int32_t> scores;
        std::vector<int32_t> order;  // tstart of the output records
    };
    // In every tie here the later-gathered record comes out first. For 5 9 5 that gives 9 (tstart
    // 2), then the second 5 (tstart 3), then the first 5 (tstart 1).
    const Case cases[] = {
        {"5 9 5", {5, 9, 5}, {2, 3, 1}},
        {"7 5 7 9", {7, 5, 7, 9}, {4, 3, 1, 2}},
        {"two equal", {4, 4}, {2, 1}},
        {"one", {3}, {1}},
        {"none", {}, {}},
        {"ascending", {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.scores.size()) + 1;  // gathers lists 0..n-2
        auto sorted = dosort(lists_of(c.scores), n, static_cast<int32_t>(c.scores.size()));
        std::vector<int32_t> order;
        for (const auto& r : sorted) order.push_back(r.tstart);
        EXPECT_EQ(order, c.order);
    }
}

TEST(align_paths, DosortGathersListsInOrderAndStopsBeforeLast) {
    std::vector<PathList> lists(4);
    int32_t npaths = 0;
    for (auto& l : lists) make_empty(l);
    addsco(PathRecord{1, 1, 2, 2, 10, 0}, lists[1], npaths);
    addsco(PathRecord{1, 5, 2, 6, 30, 0}, lists[1], npaths);
    addsco(PathRecord{2, 3, 4, 5, 20, 0}, lists[2], npaths);
    addsco(PathRecord{3, 3, 4, 5, 99, 0}, lists[3], npaths);  // list n-1: not gathered
    // npaths counts all four additions, including the one in list 3 that dosort skips, so the
    // total handed to dosort is 3, the gathered count.
    EXPECT_EQ(npaths, 4);
    EXPECT_EQ(lists[1].count, 2);
    auto sorted = dosort(std::move(lists), 4, 3);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].score, 30);
    EXPECT_EQ(sorted[1].score, 20);
    EXPECT_EQ(sorted[2].score, 10);
}

TEST(align_paths, DosortCountMismatchIsFatal) {
    FILE* err = std::tmpfile();
    FILE* saved = std_err;
    std_err = err;
    int status = 0;
    try {
        // Two records are gathered but the total says 3, so dosort writes its message to std_err
        // and throws ExitRequest with a nonzero status.
        dosort(lists_of({5, 6}), 3, 3);
    } catch (const ExitRequest& e) {
        status = e.status;
    }
    // std_err is restored before the file is read, so later output is not sent to the closed
    // temporary file.
    std_err = saved;
    std::rewind(err);
    char buf[200] = {};
    std::fread(buf, 1, sizeof buf - 1, err);
    std::fclose(err);
    EXPECT_NE(status, 0);
    EXPECT_EQ(std::string(buf).rfind("k != total in dosort: ", 0), 0u) << buf;
}

TEST(align_paths, PresentReplacesOnlyOnStrictlyHigherScore) {
    PathList list;
    make_empty(list);
    int32_t npaths = 0;
    addsco(PathRecord{2, 4, 5, 7, 50, 11}, list, npaths);
    addsco(PathRecord{2, 9, 6, 12, 40, 0}, list, npaths);

    // A match needs the same qstart and tstart; both stored records have qstart 2, but their
    // tstarts are 4 and 9, not 6.
    EXPECT_EQ(present(PathRecord{2, 6, 3, 8, 90, 0}, list), 0);  // other start cell

    EXPECT_EQ(present(PathRecord{2, 4, 8, 9, 50, 1}, list), 1);  // equal: first kept
    EXPECT_EQ(list.paths[0].qend, 5);

    // A replacement overwrites qend, tend, score and cellscore of the matching record in place,
    // leaving count and npaths at 2.
    EXPECT_EQ(present(PathRecord{2, 9, 9, 14, 41, 3}, list), 1);  // higher: replaced in place
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.paths[1].qend, 9);
    EXPECT_EQ(list.paths[1].tend, 14);
    EXPECT_EQ(list.paths[1].score, 41);
    EXPECT_EQ(list.paths[1].cellscore, 3);
    EXPECT_EQ(npaths, 2);
}

TEST(align_paths, MarginMatrixAndCopySeq) {
    auto m = npchararr(3, 4);
    for (int r = 0; r < 3; ++r)
        for (int c = -2; c < 4; ++c) m[r][c] = static_cast<unsigned char>(r * 10 + c + 2);
    EXPECT_EQ(m[1][-2], 10);
    EXPECT_EQ(m[1][3], 15);
    EXPECT_EQ(m[2][-2], 20);  // rows do not overlap
    npcharfree(m, 3);
    EXPECT_TRUE(m.data.empty());

    SeqRecord s;
    s.id = "id1";
    s.idlen = 3;
    s.title = "a title";
    s.titlelen = 7;
    s.set_residues("ACDE", 4);
    SeqRecord c = copy_seq(s);
    // Changing the source after the copy shows the copy does not share residue storage, and its
    // len of 6 covers the leading blank and trailing zero around ACDE.
    s.seq[1] = 'W';
    EXPECT_EQ(c.len, 6);
    EXPECT_EQ(std::string(c.seq, 6), std::string(" ACDE\0", 6));
    EXPECT_EQ(c.id, "id1");
    EXPECT_EQ(c.titlelen, 7);
}
