#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../data/support.hpp"
#include "align/printal.hpp"
#include "align_fixture.hpp"

using namespace korvex;
using namespace korvex::test;

TEST(align_printal, LineWritersCountResiduesAndWidths) {
    Capture cap;
    int32_t end = 0;
    printbit(std_out, 41, end, "xA ^B-", 1, 6);
    EXPECT_EQ(end, 43);  // A, B and '-' count; ' ' and '^' do not
    printbit(std_out, 12345678, end, "  ", 0, 2);
    EXPECT_EQ(end, 12345677);  // an all-gap line ends one below its start
    printbid(std_out, "*. *", 0, 4);
    EXPECT_EQ(cap.out_text(),
              "     41 A ^B-      43\n"
              "12345678    12345677\n"
              "        *. *\n");
}

TEST(align_printal, IdentityMarks) {
    RunParams p;
    const auto m = make_matrix("ACD", [](char a, char b) {
        if (a == b) return 5;
        return (a == 'A' && b == 'C') || (a == 'C' && b == 'A') ? 1 : 0;
    }, p);
    const std::string q = {0, 0, 0, 2, 4};  // A A A D ^
    const std::string t = {0, 1, 2, 2, 4};  // A C D D ^
    EXPECT_EQ(sdentq(q.data(), t.data(), 5, m.scores, '*', '.'), "*. **");
    // A frameshift pair is never identical; its pair score (0) leaves a blank.
    EXPECT_EQ(nsdentq(q.data(), t.data(), 5, m, '*', '.', p), "*. * ");
}

TEST(align_printal, DnaQueryBlocksAndCounters) {
    struct Case {
        const char* name;
        int output_length;
        const char* text;
    };
    const Case cases[] = {
        {"one block", 50,
         "# N: 1 Raw_Score: 15 Query_Length: 12 Target_Length: 4 ln()_Score: 26\n"
         "      1 aCa t\n"
         "        t a g\n"
         "        g a g      10\n"
         "      1 M^K W       3\n"
         "        * * *\n"
         "      1 M^KLW       4\n"
         "\n"
         "# End_N: 1\n"},
        {"blocks of two", 2,
         "# N: 1 Raw_Score: 15 Query_Length: 12 Target_Length: 4 ln()_Score: 26\n"
         "      1 aC\n"
         "        t \n"
         "        g        4\n"
         "      1 M^       1\n"
         "        * \n"
         "      1 M^       1\n"
         "\n"
         "      5 a \n"
         "        a \n"
         "        a        7\n"
         "      2 K        2\n"
         "        * \n"
         "      2 KL       3\n"
         "\n"
         "      8 t\n"
         "        g\n"
         "        g      10\n"
         "      3 W       3\n"
         "        *\n"
         "      4 W       4\n"
         "\n"
         "# End_N: 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DnaFixture f;
        f.p.OUTPUT_LENGTH = c.output_length;
        f.p.LOG_SCORES = 0;  // the DNA header carries ln()_Score whatever LOG_SCORES is
        f.p.DO_STATS = 2;    // and never filters by probability
        const std::string coded_query(f.query.seq, static_cast<size_t>(f.query.len));
        Capture cap;
        npprintal2(f.query, f.target, f.dna.data(), f.m, f.trace, {f.path}, 13, 1, f.p);
        EXPECT_EQ(cap.out_text(), c.text);
        EXPECT_EQ(std::string(f.query.seq, static_cast<size_t>(f.query.len)), coded_query);
    }
}

TEST(align_printal, DnaQueryMinLenAndOutputLength) {
    DnaFixture f;
    {
        Capture cap;
        f.p.MIN_LEN = 6;  // the path has 5 columns
        npprintal2(f.query, f.target, f.dna.data(), f.m, f.trace, {f.path}, 13, 1, f.p);
        EXPECT_EQ(cap.out_text(), "");
    }
    Capture cap;
    f.p.OUTPUT_LENGTH = 0;
    EXPECT_EQ(exit_status_of([&] {
                  npprintal2(f.query, f.target, f.dna.data(), f.m, f.trace, {f.path}, 13, 1, f.p);
              }),
              -1);
    EXPECT_EQ(cap.err_text(), "OUTPUT_LENGTH must be at least 1\n");
    EXPECT_EQ(cap.out_text(), "");
}
