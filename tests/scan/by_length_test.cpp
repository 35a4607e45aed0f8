// The index of a database: positions by length in the order of a stable
// sort (shortest first, ties in database order) less the repeats, whatever
// way it is sorted.
#include "scan/by_length.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace korvex {
namespace {

// A record of `len` - 2 residues, all different from those of every other
// record made here (so none repeats another).
SeqRecord record_of(int32_t len, int serial) {
    std::string residues(static_cast<size_t>(len - 2), 'A');
    for (size_t k = 0; k < residues.size() && k < 4; ++k, serial /= 20)
        residues[k] = static_cast<char>('A' + serial % 20);
    SeqRecord s;
    s.set_residues(residues.data(), len - 2);
    return s;
}

TEST(LengthIndex, PositionsInTheOrderOfAStableSortByLength) {
    std::mt19937 rng(3106);
    struct Case {
        const char* name;
        std::vector<int32_t> lens;
    };
    std::vector<Case> cases = {{"stored by length", {2, 5, 5, 9, 40}},
                               {"ties keep database order", {9, 5, 9, 5, 2, 9}},
                               {"one sequence", {7}},
                               // A length far beyond the count of sequences.
                               {"one very long sequence", {300, 4, 200000, 4, 3}}};
    Case random{"random lengths", {}};
    for (int i = 0; i < 3000; ++i) random.lens.push_back(static_cast<int32_t>(6 + rng() % 700));
    cases.push_back(random);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SeqRecord> db;
        for (size_t i = 0; i < c.lens.size(); ++i)
            db.push_back(record_of(c.lens[i], static_cast<int>(i)));
        std::vector<int32_t> want(db.size());
        std::iota(want.begin(), want.end(), 0);
        std::stable_sort(want.begin(), want.end(), [&](int32_t a, int32_t b) {
            return db[static_cast<size_t>(a)].len < db[static_cast<size_t>(b)].len;
        });
        const LengthIndex index = index_database(db);
        EXPECT_TRUE(index.repeats.empty());
        EXPECT_EQ(index.by_length, want);
    }
}

}  // namespace
}  // namespace korvex
