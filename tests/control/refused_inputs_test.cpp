// Whole runs of the built program on bad input and odd settings: each is
// refused with its message and status, and leaves the run directory as it
// found it: no output file created, none emptied or half-written (earlier
// block, fragment, extract and database files are there to be kept).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "../data/support.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;

std::string program() { return std::string(KORVEX_BINARY_DIR) + (KORVEX_VECTOR ? "/korvex" : "/korvex-scalar"); }

std::string source_file(const std::string& rel) { return test::read_file(std::string(KORVEX_SOURCE_DIR) + "/" + rel); }

std::string i32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

// A binary database index whose sequence count is 0.
std::string index_without_sequences() {
    std::string bix = i32(0) + i32(1) + "A" + i32(0) + i32(0) + i32(0);
    bix += i32(5) + std::string("date", 5) + i32(6) + std::string("db.fa", 6);
    return bix;
}

// An NCBI matrix whose header holds X and n-1 other characters, '*' among
// them (not a letter).
std::string wide_matrix(int n) {
    std::string header = "#\n X";
    for (int i = 1; i < n; ++i) header += ' ' + std::string(1, static_cast<char>('!' + i % 90));
    return header + "\nX 1\n";
}

// Every run starts from these files; afterwards the directory must hold
// exactly them, unchanged.
std::map<std::string, std::string> inputs() {
    const std::string protein_db = source_file("tests/golden/cases/iter_niter3/db.fa");
    return {
        {"query.fa", source_file("tests/golden/cases/iter_niter3/query.fa")},
        {"db.fa", protein_db},
        {"dna.fa", source_file("tests/golden/fixtures/translated/dna.fasta")},
        {"qdna.fa", source_file("tests/golden/fixtures/translated/query_dna.fasta")},
        {"empty.fa", ""},
        {"junk.fa", "no sequence header anywhere\nACDEFGHIK\n"},
        {"zero.bix", index_without_sequences()},
        {"zero.bsq", ""},
        {"wide.ncbi", wide_matrix(200)},
        // The R row is missing: the N row would be read as R's.
        {"gap.ncbi", "#\n   A  R  N  X\nA  4 -1 -2  0\nN -2  0  6 -1\nX  0 -1 -1 -1\nZ  0  0  0  0\n"},
        // BLOSUM62-like entries scaled up 100000-fold.
        {"huge.ncbi", "#\n   A  R  X\nA  400000 -100000 0\nR -100000 500000 -100000\nX 0 -100000 -100000\n"},
        {"block_file_out.blc", "earlier block file\n"},
        {"frag_file_out.seq", "earlier fragment file\n"},
        {"korvex_extract.seq", "earlier extract\n"},
        {"old.bix", "earlier index\n"},
        {"old.bsq", "earlier sequences\n"},
        {"report.txt", "a report without its score list\n"},
    };
}

struct Refusal {
    const char* name;
    const char* args;
    const char* err;  // the whole error stream
    int status;
};

constexpr const char* kSearch = "QSEQ_FORMAT 1 QSEQ_FILE query.fa TARNO_MINBUCK 40 TARNO_MINRANGE 2 MATRIX_FILE BLOSUM62 ";

TEST(RefusedInputs, WholeRunsLeaveTheirDirectoryAsTheyFoundIt) {
    const std::string search = kSearch;
    const Refusal cases[] = {
        {"database is a directory", "MODE 200 DB_FILE sub", "Error opening File: Is a directory\nsub\n", 255},
        {"empty database", "MODE 200 DB_FILE empty.fa", "Error:  No sequences in database file empty.fa\n", 255},
        {"junk database, MODE 10", "MODE 10 DB_FILE junk.fa",
         "Error:  No sequences in database file junk.fa\n", 255},
        {"empty database, MODE 12", "MODE 12 DB_FILE empty.fa",
         "Error:  No sequences in database file empty.fa\n", 255},
        {"empty database, MODE 99 keeps the earlier database", "MODE 99 DB_FILE empty.fa DB_DIR . BDB_ROOT old",
         "Error:  No sequences in database file empty.fa\n", 255},
        {"binary index counting no sequences", "MODE 200 DB_DIR . BDB_ROOT zero",
         "Error:  No sequences in database file ./zero.bix\n", 255},
        {"PRECISION so large that scores saturate", "MODE 200 DB_FILE db.fa PRECISION 10000000",
         "Warning: PRECISION 10000000 on the command line leaves the gap penalties scaled with PRECISION 100; "
         "set it in the defaults file, or give the penalties after it with USE_GAPDEFS 0\n"
         "Error:  Scores could exceed 32 bits (up to 3900000000): score entries up to 110000000 with PRECISION "
         "10000000 over a query of 72 and database sequences of up to 299 residues\n",
         255},
        // Scores fit 32 bits here, but one fit table entry per score would take gigabytes.
        {"matrix entries scaled up: the fit's tables are bounded",
         "MODE 202 DB_FILE db.fa MATRIX_DIR . MATRIX_FILE huge.ncbi",
         "Failure in fitting routines - exiting with Error: 43\n", 255},
        {"LD_PEN below -2^31", "MODE 200 DB_FILE db.fa USE_GAPDEFS 0 LD_PEN -2147483649",
         "Error:  Scores could exceed 32 bits (up to 798863954956): gap penalty LD_PEN of -2147483648 over a query "
         "of 72 and database sequences of up to 299 residues\n",
         255},
        {"FS_PEN below -2^31, MODE 20", "MODE 20 QSEQ_FILE qdna.fa DB_FILE db.fa USE_GAPDEFS 0 FS_PEN -2147483649",
         "Error:  Scores could exceed 32 bits (up to 992137525276): gap penalty FS_PEN of -2147483648 over a query "
         "of 162 and database sequences of up to 299 residues\n",
         255},
        {"STOP_WEIGHT 2^31, MODE 12", "MODE 12 DB_FILE dna.fa STOP_WEIGHT 2147483648",
         "Error:  Scores could exceed 32 bits (up to 156766306231): STOP_WEIGHT 2147483647 with PRECISION 100 over "
         "a query of 72 and database sequences of up to 121 residues\n",
         255},
        {"PEN_FACTOR 2^31 in the second pass, MODE 212", "MODE 212 NITER 2 DB_FILE db.fa PEN_FACTOR 3000000000",
         "Error:  Scores could exceed 32 bits (up to 798863959064): gap penalty in the gap row of -2147483648 over "
         "a query of 72 and database sequences of up to 299 residues\n",
         255},
        {"matrix alphabet beyond 128 letters", "MODE 200 DB_FILE db.fa MATRIX_DIR . MATRIX_FILE wide.ncbi",
         "Matrix file: ./wide.ncbi\nThe matrix alphabet has 197 letters (at most 128)\n", 255},
        {"matrix row missing", "MODE 200 DB_FILE db.fa MATRIX_DIR . MATRIX_FILE gap.ncbi",
         "Matrix file: ./gap.ncbi\nRow 2 is labelled N, not R: a row is missing or out of order\n", 255},
        {"MODE 100 without a score list keeps the earlier extract",
         "MODE 100 EXTRACT_SEQ 5 DB_FILE db.fa DB_FORMAT 1 STDIN report.txt", "No # Start_Scores in file\n", 255},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir d;
        const std::string run_dir = d.name("run");
        fs::create_directories(d.path / "run" / "sub");
        const std::map<std::string, std::string> files = inputs();
        for (const auto& [name, text] : files) d.file("run/" + name, text);

        const std::string cmd = "cd '" + run_dir + "' && KORVEXDIR='" + std::string(KORVEX_BINARY_DIR) + "/setup' '" +
                                program() + "' " + search + c.args + " > ../out.txt 2> ../err.txt < /dev/null";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), c.status);
        EXPECT_EQ(test::read_file(d.name("err.txt")), c.err);

        std::map<std::string, std::string> left;
        for (const fs::directory_entry& e : fs::directory_iterator(run_dir))
            if (e.is_regular_file()) left[e.path().filename().string()] = test::read_file(e.path().string());
        EXPECT_EQ(left, files);
    }
}

}  // namespace
}  // namespace korvex
