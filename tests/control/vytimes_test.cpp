/*
 * Checks the timer functions. It matches the output layouts of VY_show_times and VY_get_times
 * against regular expressions, and checks that a second reading in a row covers only its own
 * interval. It also checks that a second init keeps the original start while a reset starts anew,
 * and that stopping the clock prints one line and leaves later readings at zero. The fixture
 * resets and inits the clock before each test and resets it again after. Most tests first burn CPU
 * so that the readings hold digits other than zero.
 */
#include "control/vytimes.hpp"

#include <gtest/gtest.h>
#include <sys/times.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace korvex {
namespace {

// Sends one VY_show_times layout to an anonymous temporary file and reads it back from the start
// up to the write position.
std::string shown(int layout) {
    FILE* f = std::tmpfile();
    VY_show_times(f, layout);
    long n = std::ftell(f);
    std::string s(static_cast<size_t>(n), '\0');
    std::rewind(f);
    s.resize(std::fread(s.data(), 1, s.size(), f));
    std::fclose(f);
    return s;
}

// Collects the whitespace-separated numbers of a reading; reading stops at the first token that is
// not a number.
std::vector<double> numbers(const std::string& s) {
    std::istringstream in(s);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// Uses CPU until the process has run at least `ticks` more clock ticks.
void burn_cpu(clock_t ticks) {
    // times reports user and system CPU in clock ticks; the loop spins until their sum has grown
    // by `ticks`, and the volatile accumulator keeps the work from being optimised away.
    struct tms t {};
    ::times(&t);
    clock_t until = t.tms_utime + t.tms_stime + ticks;
    volatile unsigned long x = 0;
    while (t.tms_utime + t.tms_stime < until) {
        for (int i = 0; i < 100000; ++i) x = x + static_cast<unsigned long>(i);
        ::times(&t);
    }
}

struct ClockFixture : ::testing::Test {
    void SetUp() override {
        VY_reset_times();
        VY_init_times();
    }
    void TearDown() override { VY_reset_times(); }
};

using Timers = ClockFixture;

TEST_F(Timers, Layouts) {
    burn_cpu(20);  // readings with digits other than 0, as in a real run
    // A ratio of two zero-length intervals prints as nan or inf.
    const std::string n7 = "(?:[ .0-9-]{7}|[ -]{3,4}(?:inf|nan))";
    struct {
        int layout;
        std::string pattern;
    } shows[] = {
        {0, R"(Elapsed time: [ 0-9.]{6}\n)"},
        {1, "CPU\\(P" + n7 + n7 + "\\)\\(C" + n7 + n7 + "\\)\\(T" + n7 + n7 + "\\)\\(E" + n7 + n7 +
                "\\)\n"},
        {2, "         " +
                std::string("   user:    sys:  total\\| c user:  c sys: ctotal:el/tcpu:    cum\n") +
                "Master  :" + n7 + ":" + n7 + ":" + n7 + "\\|" + n7 + ":" + n7 + ":" + n7 + "\\|" +
                n7 + ":" + n7 + "\nChildren:" + n7 + ":" + n7 + ":" + n7 + "\\|" + n7 + ":" + n7 +
                ":" + n7 + "\\|" + n7 + ":" + n7 + "\n"},
        {3, "Cum CPU Time: Parent: " + n7 + " Child: " + n7 + " Total: " + n7 + " Elapsed: " + n7 +
                "\n"},
        {4, ""},
    };
    // Layout 4 has no output at all, so its pattern is the empty string.
    for (const auto& c : shows) {
        SCOPED_TRACE(c.layout);
        std::string out = shown(c.layout);
        EXPECT_TRUE(std::regex_match(out, std::regex(c.pattern))) << out;
    }
    // The number of fields VY_get_times returns for layouts 0 to 3, joined by single spaces; an
    // unknown layout such as 9 gives an empty string.
    const int counts[] = {1, 4, 16, 4};
    for (int layout = 0; layout < 4; ++layout) {
        SCOPED_TRACE(layout);
        std::string s = VY_get_times(layout);
        std::string pattern = n7;
        for (int i = 1; i < counts[layout]; ++i) pattern += " " + n7;
        EXPECT_TRUE(std::regex_match(s, std::regex(pattern))) << s;
    }
    EXPECT_EQ(VY_get_times(9), "");
}

TEST_F(Timers, SecondReadingInARowCoversOnlyItsInterval) {
    burn_cpu(20);
    std::vector<double> first = numbers(VY_get_times(1));
    std::vector<double> second = numbers(VY_get_times(1));
    ASSERT_EQ(second.size(), 4u);
    // The first reading includes the burned CPU. The second covers only the moment since the
    // first, so its first and third fields stay under 0.05 while its second field stays within
    // 0.051 of the first reading's.
    EXPECT_GE(first[0], 0.1);
    EXPECT_LT(second[0], 0.05);
    EXPECT_LT(second[2], 0.05);
    EXPECT_NEAR(second[1], first[1], 0.051);
}

TEST_F(Timers, SecondInitKeepsTheStartAndResetStartsAnew) {
    burn_cpu(20);
    // A second VY_init_times does not move the start, so the cumulative parent time still counts
    // the CPU burned before it; only after VY_reset_times does init start from zero.
    VY_init_times();
    EXPECT_GE(numbers(VY_get_times(3))[0], 0.2);  // since the first start
    VY_reset_times();
    VY_init_times();
    EXPECT_LT(numbers(VY_get_times(3))[0], 0.05);
}

TEST_F(Timers, StopClockPrintsOneLineAndStops) {
    FILE* f = std::tmpfile();
    VY_stop_clock(f);
    long n = std::ftell(f);
    std::string s(static_cast<size_t>(n), '\0');
    std::rewind(f);
    s.resize(std::fread(s.data(), 1, s.size(), f));
    std::fclose(f);
    EXPECT_EQ(s.rfind("Cum CPU Time: Parent: ", 0), 0u);
    // The output is exactly one line: its only newline is the last character.
    EXPECT_EQ(s.find('\n'), s.size() - 1);
    // A stopped clock reads as zeros.
    EXPECT_EQ(VY_get_times(1), "    0.0     0.0     0.0     0.0");
    EXPECT_EQ(shown(0), "Elapsed time:   0.00\n");
}

}  // namespace
}  // namespace korvex
