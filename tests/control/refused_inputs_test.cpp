// Whole runs of the built program on bad input and odd settings: each is
// refused with its message and status, prints no report, and leaves the run
// directory as it found it: no output file created (a few may stay behind,
// but only empty), none emptied or half-written (earlier block, fragment,
// extract and database files are there to be kept).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../data/support.hpp"
#include "../support/run_program.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;

std::string source_file(const std::string& rel) {
    return test::read_file(std::string(KORVEX_SOURCE_DIR) + "/" + rel);
}

std::string i32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

// A binary database index whose sequence count is 0.
std::string index_without_sequences() {
    std::string bix = i32(0) + i32(1) + "A" + i32(0) + i32(0) + i32(0);
    bix += i32(5) + std::string("date", 5) + i32(6) + std::string("db.fa", 6);
    return bix;
}

// A binary database of two uncoded records ("a" AC and "bb" WWW: 19
// characters, 5 residues) whose index counts `nseq` of them.
const std::string kTwoRecordsBsq("a\0t\0 AC\0bb\0tt\0 WWW\0", 19);
std::string two_record_index(int32_t nseq) {
    std::string bix = i32(0) + i32(1) + "A" + i32(nseq) + i32(5) + i32(19);
    bix += i32(5) + std::string("date", 5) + i32(6) + std::string("db.fa", 6);
    for (int32_t v : {0, 1, 2, 1, 4, 4, 8, 2, 11, 2, 14, 5}) bix += i32(v);
    return bix;
}

// An NCBI matrix whose header holds X and n-1 other characters, '*' among
// them (not a letter).
std::string wide_matrix(int n) {
    std::string header = "#\n X";
    for (int i = 1; i < n; ++i) header += ' ' + std::string(1, static_cast<char>('!' + i % 90));
    return header + "\nX 1\n";
}

// Every run starts from these files (and an empty directory "sub");
// afterwards the directory must hold exactly them, unchanged.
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
        {"low.bix", two_record_index(1)},  // a count lowered from 2 to 1
        {"low.bsq", kTwoRecordsBsq},
        {"long.bix", two_record_index(2)},
        {"long.bsq", kTwoRecordsBsq + "MKV"},  // bytes appended
        {"wide.ncbi", wide_matrix(200)},
        // The R row is missing: the N row would be read as R's.
        {"gap.ncbi",
         "#\n   A  R  N  X\nA  4 -1 -2  0\nN -2  0  6 -1\nX  0 -1 -1 -1\nZ  0  0  0  0\n"},
        // BLOSUM62-like entries scaled up 100000-fold.
        {"huge.ncbi",
         "#\n   A  R  X\nA  400000 -100000 0\nR -100000 500000 -100000\nX 0 -100000 -100000\n"},
        {"block_file_out.blc", "earlier block file\n"},
        {"frag_file_out.seq", "earlier fragment file\n"},
        {"korvex_extract.seq", "earlier extract\n"},
        {"old.bix", "earlier index\n"},
        {"old.bsq", "earlier sequences\n"},
        {"report.txt", "a report without its score list\n"},
        // Small inputs for the settings refused before anything is read: a
        // protein query and database, a DNA query, and a saved score list
        // written with SHOW_TITLES 0 (rows start with the score; no rank, so
        // no identifier where MODE 100 looks for it).
        {"small_query.fa",
         ">Q1 query\nMKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQFEVV\n"},
        {"small_db.fa",
         ">D1 first\nMKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQ\n"
         ">D2 "
         "second\nGDGTQDNLSGAEKAVQVKVKALPDAQFEVVHSLAKWKRQTLGQHDFSAGEGLYTHMKALRPDEDRLSPLHSVYVDQWDWER"
         "VMGDGERQFSTLKSTVEAIWAGIKATEAAVSEEFGLAPFLPDQIHFVHSQELLSRYPDLDAKGRERAIAKDLGAVFLVGIGGKLSDGHR"
         "HDVRAPDYDDWSTPSELGHAGLNGDILVWNPVLEDAFELSSMGIRVDADTLKHQLALTGDEDRLELEWHQALLRGEMPQTIGGGIGQSR"
         "LTMLLLQLPHIGQVQAGVWPAACRESVPALL\n"},
        {"small_dna.fa",
         ">N1 dna\nATGAAAACCGCGTATATTGCGAAACAGCGCCAGATTAGCTTTGTGAAAAGCCATTTTAGCCGCCAG\n"},
        {"missing_list.txt",
         "# Start_Scores: ------------------------------------------------------\n"
         "    1    35 NOPE               \n"
         "# End_Scores: ------------------------------------------------------\n"},
        {"list.txt",
         "# Start_Scores: ------------------------------------------------------\n"
         "35 D1               \n"
         "20 D2               \n"
         "# End_Scores: ------------------------------------------------------\n"},
    };
}

// One refused run: its arguments (split at blanks), its whole error stream
// and exit status. A file in `may_leave_empty` that was not there before may
// remain, but only empty. Standard output stays empty unless a pass ran
// before the refusal: it then ends with that pass's report, `out_tail`.
// Inputs named in `without` are left out of the run's directory.
struct Refusal {
    const char* name;
    std::string args;
    const char* err;
    int status;
    std::vector<std::string> may_leave_empty = {};
    std::string out_tail = {};
    std::vector<std::string> without = {};
};

// Searches that load their inputs, and the small ones refused before.
const std::string kSearch =
    " QSEQ_FORMAT 1 QSEQ_FILE query.fa TARNO_MINBUCK 40 TARNO_MINRANGE 2 MATRIX_FILE BLOSUM62 ";
const std::string kSmall =
    " QSEQ_FORMAT 1 QSEQ_FILE small_query.fa DB_FILE small_db.fa MATRIX_FILE BLOSUM62";
const std::string kSmallDna =
    " QSEQ_FORMAT 1 QSEQ_FILE small_dna.fa DB_FILE small_db.fa MATRIX_FILE BLOSUM62 DO_STATS 1";

std::vector<std::string> split(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::map<std::string, std::string> regular_files(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.is_regular_file())
            files[e.path().filename().string()] = test::read_file(e.path().string());
    return files;
}

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

TEST(RefusedInputs, WholeRunsLeaveTheirDirectoryAsTheyFoundIt) {
    const Refusal cases[] = {
        {"database is a directory", kSearch + "MODE 200 DB_FILE sub",
         "Error opening File: Is a directory\nsub\n", 255},
        {"empty database", kSearch + "MODE 200 DB_FILE empty.fa",
         "Error:  No sequences in database file empty.fa\n", 255},
        {"junk database, MODE 10", kSearch + "MODE 10 DB_FILE junk.fa",
         "Error:  No sequences in database file junk.fa\n", 255},
        {"empty database, MODE 12", kSearch + "MODE 12 DB_FILE empty.fa",
         "Error:  No sequences in database file empty.fa\n", 255},
        {"empty database, MODE 99 keeps the earlier database",
         kSearch + "MODE 99 DB_FILE empty.fa DB_DIR . BDB_ROOT old",
         "Error:  No sequences in database file empty.fa\n", 255},
        {"binary index counting no sequences", kSearch + "MODE 200 DB_DIR . BDB_ROOT zero",
         "Error:  No sequences in database file ./zero.bix\n", 255},
        // Records the index no longer counts would go unsearched without a word.
        {"binary index with a lowered sequence count", kSearch + "MODE 200 DB_DIR . BDB_ROOT low",
         "Binary database index file ./low.bix is damaged: its 1 offset records name 8 of the 19 "
         "characters of the sequence file\n",
         255},
        {"binary sequence file with bytes appended", kSearch + "MODE 200 DB_DIR . BDB_ROOT long",
         "Binary database sequence file ./long.bsq is damaged: it holds more than the 19 "
         "characters its index names\n",
         255},
        {"PRECISION so large that scores saturate",
         kSearch + "MODE 200 DB_FILE db.fa PRECISION 10000000",
         "Warning: PRECISION 10000000 on the command line leaves the gap penalties scaled with "
         "PRECISION 100; "
         "set it in the defaults file, or give the penalties after it with USE_GAPDEFS 0\n"
         "Error:  Scores could exceed 32 bits (up to 3900000000): score entries up to 110000000 "
         "with PRECISION "
         "10000000 over a query of 72 and database sequences of up to 299 residues\n",
         255},
        // Scores fit 32 bits here, but one fit table entry per score would take gigabytes.
        {"matrix entries scaled up: the fit's tables are bounded",
         kSearch + "MODE 202 DB_FILE db.fa MATRIX_DIR . MATRIX_FILE huge.ncbi",
         "Failure in fitting routines - exiting with Error: 54\nThe scores span 0 to 2499736: too "
         "wide a range for the fit's score tables; matrix ./huge.ncbi has entries up to 500000 "
         "(times PRECISION 100)\n",
         255},
        {"LD_PEN below -2^31", kSearch + "MODE 200 DB_FILE db.fa USE_GAPDEFS 0 LD_PEN -2147483649",
         "Error:  Scores could exceed 32 bits (up to 798863954956): gap penalty LD_PEN of "
         "-2147483648 over a query "
         "of 72 and database sequences of up to 299 residues\n",
         255},
        {"FS_PEN below -2^31, MODE 20",
         kSearch + "MODE 20 QSEQ_FILE qdna.fa DB_FILE db.fa USE_GAPDEFS 0 FS_PEN -2147483649",
         "Error:  Scores could exceed 32 bits (up to 992137525276): gap penalty FS_PEN of "
         "-2147483648 over a query "
         "of 162 and database sequences of up to 299 residues\n",
         255},
        {"STOP_WEIGHT 2^31, MODE 12", kSearch + "MODE 12 DB_FILE dna.fa STOP_WEIGHT 2147483648",
         "Error:  Scores could exceed 32 bits (up to 156766306231): STOP_WEIGHT 2147483647 with "
         "PRECISION 100 over "
         "a query of 72 and database sequences of up to 121 residues\n",
         255},
        {"PEN_FACTOR 2^31 in the second pass, MODE 212",
         kSearch + "MODE 212 NITER 2 DB_FILE db.fa PEN_FACTOR 3000000000",
         "Error:  Scores could exceed 32 bits (up to 798863959064): gap penalty in the gap row of "
         "-2147483648 over "
         "a query of 72 and database sequences of up to 299 residues\n",
         255,
         {},
         "# Multiple alignment End for iteration: 0\n#\n"},
        {"matrix alphabet beyond 128 letters",
         kSearch + "MODE 200 DB_FILE db.fa MATRIX_DIR . MATRIX_FILE wide.ncbi",
         "Matrix file: ./wide.ncbi\nThe matrix alphabet has 197 letters (at most 128)\n", 255},
        {"matrix row missing", kSearch + "MODE 200 DB_FILE db.fa MATRIX_DIR . MATRIX_FILE gap.ncbi",
         "Matrix file: ./gap.ncbi\nRow 2 is labelled N, not R: a row is missing or out of order\n",
         255},
        {"MODE 100 without a score list keeps the earlier extract",
         kSearch + "MODE 100 EXTRACT_SEQ 5 DB_FILE db.fa DB_FORMAT 1 STDIN report.txt",
         "No # Start_Scores in file\n", 255},
        // Settings refused before anything is loaded.
        {"negative precision", "MODE 200 PRECISION -10" + kSmall,
         "Invalid Precision multiplier in getcmd: Success\n", 1},
        {"top cutfrac below 0", "MODE 20 TOP_CUTFRAC -0.1" + kSmallDna,
         "TOP_CUTFRAC must be at least 0 and below 1, not -0.1\n", 255},
        {"top cutfrac 1", "MODE 22 TOP_CUTFRAC 1" + kSmallDna,
         "TOP_CUTFRAC must be at least 0 and below 1, not 1\n", 255},
        {"top cutfrac nan", "MODE 12 TOP_CUTFRAC nan" + kSmall,
         "TOP_CUTFRAC must be at least 0 and below 1, not nan\n", 255},
        {"ident width saturated", "MODE 200 SHOW_IDENT_WIDTH 99999999999" + kSmall,
         "SHOW_IDENT_WIDTH must lie between 0 and 10000, not 2147483647\n", 255},
        {"titles width above bound", "MODE 20 SHOW_TITLES 1 SHOW_TITLES_WIDTH 10001" + kSmallDna,
         "SHOW_TITLES_WIDTH must lie between 0 and 10000, not 10001\n", 255},
        {"negative ident width", "MODE 12 SHOW_IDENT_WIDTH -1" + kSmall,
         "SHOW_IDENT_WIDTH must lie between 0 and 10000, not -1\n", 255},
        {"gap character above 127", "MODE 200 GAP_CHARACTER \xc3\xa9" + kSmall,
         "GAP_CHARACTER must be a 7-bit character, not one with code 195\n", 255},
        {"igap character above 127", "MODE 212 IGAP_CHARACTER \xff" + kSmall,
         "IGAP_CHARACTER must be a 7-bit character, not one with code 255\n", 255},
        // A special character that is a matrix letter takes that letter's code.
        {"stop character a letter of the matrix",
         kSearch + "MODE 200 DB_FILE db.fa MATRIX_DIR . MATRIX_FILE huge.ncbi STOP_CHARACTER A",
         "Matrix file: ./huge.ncbi\nSTOP_CHARACTER 'A' is a letter of the matrix alphabet; a "
         "special character must not be one\n",
         255},
        {"gap character a letter of the matrix",
         kSearch + "MODE 212 DB_FILE db.fa MATRIX_DIR . MATRIX_FILE huge.ncbi GAP_CHARACTER X",
         "Matrix file: ./huge.ncbi\nGAP_CHARACTER 'X' is a letter of the matrix alphabet; a "
         "special character must not be one\n",
         255},
        {"gap character the stop character", "MODE 200 GAP_CHARACTER !" + kSmall,
         "GAP_CHARACTER and STOP_CHARACTER are both '!': the special characters must differ\n",
         255},
        {"fgap character the igap character", "MODE 99 FGAP_CHARACTER :" + kSmall,
         "FGAP_CHARACTER and IGAP_CHARACTER are both ':': the special characters must differ\n",
         255},
        // The search would run whole and leave an empty extract.
        {"extract format 2", "MODE 200 EXTRACT_SEQ 5 EXTRACT_SEQ_FORMAT 2" + kSmall,
         "EXTRACT_SEQ_FORMAT must be 0 (PIR) or 1 (FASTA), not 2\n", 255},
        {"extract format -1, MODE 100",
         "MODE 100 EXTRACT_SEQ 5 EXTRACT_SEQ_FORMAT -1 DB_FILE small_db.fa DB_FORMAT 1 "
         "MATRIX_FILE BLOSUM62 STDIN list.txt",
         "EXTRACT_SEQ_FORMAT must be 0 (PIR) or 1 (FASTA), not -1\n", 255},
        {"max seq len saturated low", "MODE 200 MAX_SEQ_LEN -2147483649" + kSmall,
         "MAX_SEQ_LEN must be at least 5 (room for one residue), not -2147483648\n", 255},
        {"max seq len without room", "MODE 200 MAX_SEQ_LEN 4" + kSmall,
         "MAX_SEQ_LEN must be at least 5 (room for one residue), not 4\n", 255},
        {"mode 100 list without identifiers",
         "MODE 100 EXTRACT_SEQ 5 DB_FILE small_db.fa DB_FORMAT 1 MATRIX_FILE BLOSUM62 STDIN "
         "list.txt",
         "The score list has no identifier column (written with SHOW_TITLES 0)\n",
         255,
         {"korvex_extract.seq"},
         {},
         {"korvex_extract.seq"}},
        {"mode 100 list without identifiers keeps the earlier extract",
         "MODE 100 EXTRACT_SEQ 5 DB_FILE small_db.fa DB_FORMAT 1 MATRIX_FILE BLOSUM62 STDIN "
         "list.txt",
         "The score list has no identifier column (written with SHOW_TITLES 0)\n", 255},
        // An output that is an input of the run, or a run that fails after
        // STDOUT named a report file: nothing is written, the earlier
        // report included.
        {"STDOUT names the query file", "MODE 200 STDOUT small_query.fa" + kSmall,
         "STDOUT small_query.fa is the same file as the query file (QSEQ_FILE) small_query.fa "
         "this run reads: refused, nothing written\n",
         255},
        {"STDOUT names the database", "MODE 12 STDOUT small_db.fa" + kSmall,
         "STDOUT small_db.fa is the same file as the database file (DB_FILE) small_db.fa this "
         "run reads: refused, nothing written\n",
         255},
        {"BLOCK_FILE_OUT names the database", "MODE 200 BLOCK_FILE_OUT small_db.fa" + kSmall,
         "BLOCK_FILE_OUT small_db.fa is the same file as the database file (DB_FILE) small_db.fa "
         "this run reads: refused, nothing written\n",
         255},
        {"EXTRACT_FILE names the saved report, MODE 100",
         "MODE 100 EXTRACT_SEQ 5 DB_FILE small_db.fa DB_FORMAT 1 MATRIX_FILE BLOSUM62 STDIN "
         "list.txt EXTRACT_FILE list.txt",
         "EXTRACT_FILE list.txt is the same file as the saved report (STDIN) this run reads: "
         "refused, nothing written\n",
         255},
        {"MODE 99 sequence file names its source",
         "MODE 99 DB_FILE old.bsq DB_DIR . BDB_ROOT old" +
             kSmall.substr(kSmall.find(" MATRIX_FILE")),
         "binary database sequences (BDB_ROOT) ./old.bsq is the same file as the database file "
         "(DB_FILE) old.bsq this run reads: refused, nothing written\n",
         255},
        {"STDOUT report kept: matrix missing",
         "MODE 200 STDOUT report.txt" + kSmall + " MATRIX_DIR . MATRIX_FILE typo",
         "Error opening File: No such file or directory\n./typo\n", 255},
        {"STDOUT report kept: NITER 0", "MODE 200 NITER 0 STDOUT report.txt" + kSmall,
         "NITER must be at least 1\n", 255},
        {"STDOUT report kept: unknown MODE", "MODE 5 STDOUT report.txt" + kSmall,
         "Sorry but MODE:5 is not available\n", 255},
        {"report lost to a full device keeps block, fragment and extract files",
         kSearch + "MODE 200 NITER 1 DB_FILE db.fa EXTRACT_SEQ 2 STDOUT /dev/full",
         "Error writing output: No space left on device\n", 255},
        {"MODE 100 identifier not found keeps the earlier extract",
         "MODE 100 EXTRACT_SEQ 5 DB_FILE small_db.fa DB_FORMAT 1 MATRIX_FILE BLOSUM62 STDIN "
         "missing_list.txt",
         "Identifier not found in database: NOPE\n", 255},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir d;
        const fs::path run_dir = d.path / "run";
        fs::create_directories(run_dir / "sub");
        std::map<std::string, std::string> files = inputs();
        for (const std::string& f : c.without) files.erase(f);
        for (const auto& [name, text] : files) d.file("run/" + name, text);
        const std::set<std::string> before = entries(run_dir);

        const test::ChildRun r = test::run_child(run_dir.string(), split(c.args));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.out_tail.empty()) {
            EXPECT_EQ(r.out, "");
        } else {
            ASSERT_GE(r.out.size(), c.out_tail.size());
            EXPECT_EQ(r.out.substr(r.out.size() - c.out_tail.size()), c.out_tail);
            EXPECT_EQ(r.out.find("# Iteration: 1"), std::string::npos);
        }

        std::map<std::string, std::string> left = regular_files(run_dir);
        for (const std::string& f : entries(run_dir)) {
            if (before.count(f) != 0) continue;
            const bool allowed = std::find(c.may_leave_empty.begin(), c.may_leave_empty.end(), f) !=
                                 c.may_leave_empty.end();
            EXPECT_TRUE(allowed) << "left " << f;
            if (allowed) {
                EXPECT_EQ(left[f], "") << f;
                left.erase(f);
            }
        }
        EXPECT_EQ(left, files);
    }
}

}  // namespace
}  // namespace korvex
