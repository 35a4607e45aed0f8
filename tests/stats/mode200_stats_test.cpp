// The built program's iterative search over a generated random database:
// the fitted curves in the run header and the diagnostics files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "support.hpp"

namespace {

// Path of the built program under test: the vector build when KORVEX_VECTOR is nonzero, otherwise
// the scalar build.
std::string program() {
    return std::string(KORVEX_BINARY_DIR) + (KORVEX_VECTOR ? "/korvex" : "/korvex-scalar");
}

// nseq random proteins, lengths log-uniform from 30 to 1000, and a query.
void write_random_inputs(int nseq) {
    static constexpr std::string_view aa = "ARNDCQEGHILKMFPSTWYV";
    // The fixed seed makes the generated database identical on every run. The query is drawn from
    // the same generator after the database, so it also depends on nseq.
    std::mt19937_64 rng(4242);
    std::uniform_int_distribution<size_t> pick(0, aa.size() - 1);
    // Lengths are exp of a value uniform in [ln 30, ln 1000]. The cast truncates them, so most
    // lengths fall between 30 and 999.
    std::uniform_real_distribution<double> loglen(std::log(30.0), std::log(1000.0));
    auto protein = [&](int len) {
        std::string s;
        for (int i = 0; i < len; ++i) {
            s += aa[pick(rng)];
            // Wraps the FASTA text after every 60 residues (i = 59, 119, ...).
            if (i % 60 == 59) s += '\n';
        }
        return s + "\n";
    };
    std::ofstream db("db.fa");
    // Sequences are named R0, R1, ... in the order they are drawn.
    for (int i = 0; i < nseq; ++i)
        db << ">R" << i << " random\n" << protein(static_cast<int>(std::exp(loglen(rng))));
    std::ofstream("query.fa") << ">Q random query\n" << protein(150);
}

int run(const std::string& extra) {
    // The command points KORVEXDIR at the build's setup directory and sends stdout and stderr to
    // out.txt and err.txt in the current directory. Stdin comes from /dev/null, so nothing can
    // block on input.
    const std::string cmd =
        "KORVEXDIR='" + std::string(KORVEX_BINARY_DIR) + "/setup' '" + program() +
        "' MODE 200 NITER 1 DO_STATS 2 QSEQ_FORMAT 1 QSEQ_FILE query.fa DB_FILE db.fa "
        "MATRIX_FILE BLOSUM62 PRINT_BLOCK_FILE 0 PRINT_FRAG_FILE 0 " +
        extra + " > out.txt 2> err.txt < /dev/null";
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status. A run ended by a signal reports -1 here instead of an
    // exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the first line of out that starts with prefix (rfind(prefix, 0) == 0 is a starts-with
// test), or an empty string when there is none. An empty string then makes the sscanf checks fail
// with the output shown.
std::string header_line(const std::string& out, const std::string& prefix) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return line;
    return "";
}

}  // namespace

TEST(stats_mode200, random_database_fit_lines_and_files) {
    korvex::test::InTempDir tmp;
    write_random_inputs(4000);
    // TARNO_PRINT 1 turns on the diagnostics files checked below. On failure the program's stderr
    // is printed.
    ASSERT_EQ(run("TARNO_PRINT 1"), 0) << korvex::test::read_file("err.txt");
    const std::string out = korvex::test::read_file("out.txt");
    // The coefficients start as NaN, so any value the sscanf calls do not fill fails the isfinite
    // check.
    double a1 = NAN, a2 = NAN, a3 = NAN, b1 = NAN, b2 = NAN;
    const std::string fit_a = header_line(out, "# FIT_A: ");
    const std::string fit_b = header_line(out, "# FIT_B: ");
    ASSERT_EQ(std::sscanf(fit_a.c_str(), "# FIT_A: %lf %lf %lf", &a1, &a2, &a3), 3)
        << out.substr(0, 1500);
    ASSERT_EQ(std::sscanf(fit_b.c_str(), "# FIT_B: %lf %lf", &b1, &b2), 2) << out.substr(0, 1500);
    for (double v : {a1, a2, a3, b1, b2}) EXPECT_TRUE(std::isfinite(v)) << fit_a << " / " << fit_b;
    // The first FIT_B coefficient must be exactly zero. This matches the "ParameterB - 0.000000 +
    // " text expected in PROCESSING.
    EXPECT_EQ(b1, 0.0);
    EXPECT_GT(b2, 0.0);
    EXPECT_NE(out.find("# End_Scores: "), std::string::npos);
    for (const char* f : {"PROCESSING", "STAT_DATA", "FREQTAB_OUT", "FREQTAB_HISTS"})
        EXPECT_GT(std::filesystem::file_size(f), 0u) << f;
    EXPECT_NE(korvex::test::read_file("PROCESSING").find("ParameterB - 0.000000 + "),
              std::string::npos);
}

// Too few sequences for any length range: the fit's code ends the run.
TEST(stats_mode200, too_small_database_ends_with_the_fit_code) {
    korvex::test::InTempDir tmp;
    // With 200 sequences the length ranges cannot be filled, so the fit fails with code 52 and the
    // process exits with status 255.
    write_random_inputs(200);
    EXPECT_EQ(run("TARNO_PRINT 0"), 255);
    EXPECT_EQ(korvex::test::read_file("err.txt"),
              "Failure in fitting routines - exiting with Error: 52\n");
    EXPECT_FALSE(std::filesystem::exists("PROCESSING"));
}

TEST(stats_mode200, minrange_below_two_is_refused) {
    korvex::test::InTempDir tmp;
    write_random_inputs(200);
    // A TARNO_MINRANGE below 2 is rejected with code 49, and the message names the setting.
    EXPECT_EQ(run("TARNO_MINRANGE 1"), 255);
    EXPECT_EQ(korvex::test::read_file("err.txt"),
              "TARNO_MINRANGE must be at least 2\nFailure in fitting routines - exiting with "
              "Error: 49\n");
}
