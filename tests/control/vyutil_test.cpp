/*
 * Checks several utility routines. It covers the result and the order of equal keys of the heap
 * sort VYindexx, which works on 1-based arrays, and checks that VYindexxD0 still returns a
 * permutation when one key is NaN. It also covers how to_int32 truncates, saturates and maps NaN.
 * For read_text_line it checks lines of any length, a NUL that ends the text, and a carriage
 * return just before a newline that joins the line end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/convert.hpp"
#include "control/vyutil.hpp"

using namespace korvex;

TEST(VYindexx, HeapSortTieOrder) {
    struct Case {
        const char* name;
        std::vector<int32_t> keys;
        std::vector<int32_t> index;  // 1-based result
    };
    // The expected lists give the heap sort's own order for equal keys, which is not input order:
    // three equal keys come out as 2, 3, 1, and keys 5,3,9,3 give 2, 4, 1, 3.
    const Case cases[] = {
        {"mixed", {5, 3, 9, 3}, {2, 4, 1, 3}},
        {"three equal", {7, 7, 7}, {2, 3, 1}},
        {"two", {2, 1}, {2, 1}},
        {"one", {4}, {1}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot 0 of both the keys and the index is padding for the 1-based routine, so results are
        // compared from slot 1 on.
        std::vector<int32_t> k1(c.keys.size() + 1, 0);
        std::copy(c.keys.begin(), c.keys.end(), k1.begin() + 1);
        std::vector<int32_t> idx(c.keys.size() + 1, 0);
        VYindexx(k1.data(), static_cast<int>(c.keys.size()), idx.data());
        EXPECT_EQ(std::vector<int32_t>(idx.begin() + 1, idx.end()), c.index);
    }
}

TEST(VYindexxD, NanComparesFalseAndPermutes) {
    std::vector<double> keys = {2.0, std::nan(""), 1.0, 3.0};
    auto order = VYindexxD0(keys);
    // A NaN compares false with every key, so the order itself is not checked; the sorted result
    // must hold each position 0 to 3 exactly once.
    std::vector<int32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3}));
}

// Fractions are dropped toward zero (-1.9 gives -1), values beyond the int32 range and infinity
// clamp to its ends, and NaN gives 0.
TEST(ToInt32, TruncatesSaturatesAndMapsNan) {
    EXPECT_EQ(to_int32(8.999), 8);
    EXPECT_EQ(to_int32(-1.9), -1);
    EXPECT_EQ(to_int32(1e12), 2147483647);
    EXPECT_EQ(to_int32(-1e12), -2147483647 - 1);
    EXPECT_EQ(to_int32(std::nan("")), 0);
    EXPECT_EQ(to_int32(INFINITY), 2147483647);
}

TEST(ReadTextLine, WholeLinesAndNulEndsTheText) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // A 200000-character line must come back whole with its newline, however the reader buffers
    // it.
    const std::string longline(200000, 'a');
    std::fputs(longline.c_str(), f);
    std::fputs("\nshort\n", f);
    // fwrite is used so that all 10 bytes, including the embedded NUL, reach the file; fputs would
    // stop at the NUL.
    std::fwrite("AB\0CD\nlast", 1, 10, f);
    std::rewind(f);
    std::string line;
    ASSERT_TRUE(read_text_line(f, line));
    EXPECT_EQ(line, longline + "\n");
    ASSERT_TRUE(read_text_line(f, line));
    EXPECT_EQ(line, "short\n");
    ASSERT_TRUE(read_text_line(f, line));
    EXPECT_EQ(line, "AB");  // the text ends at the NUL, the rest of the line is skipped
    ASSERT_TRUE(read_text_line(f, line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(read_text_line(f, line));
    std::fclose(f);
}

TEST(ReadTextLine, CarriageReturnBeforeNewlineIsPartOfTheLineEnd) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // The stream holds a CRLF line, an empty CRLF line, a line with a lone CR inside it, and a
    // last line that ends in a CR with no newline.
    std::fputs("MODE 200\r\n\r\nmid\rline\nlast\r", f);
    std::rewind(f);
    std::string line;
    ASSERT_TRUE(read_text_line(f, line));
    EXPECT_EQ(line, "MODE 200\n");
    ASSERT_TRUE(read_text_line(f, line));
    EXPECT_EQ(line, "\n");  // an empty line, which ends the alias and gap-defaults files
    ASSERT_TRUE(read_text_line(f, line));
    EXPECT_EQ(line, "mid\rline\n");  // a CR elsewhere is text
    ASSERT_TRUE(read_text_line(f, line));
    EXPECT_EQ(line, "last\r");
    std::fclose(f);
}
