// Whole runs of the built program with settings that must be refused before
// anything is loaded or written, and a large NITER that must cost nothing
// until its passes are run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../data/support.hpp"
#include "../support/run_program.hpp"

using korvex::test::ChildRun;
using korvex::test::read_file;
using korvex::test::run_child;
using korvex::test::source_dir;
using korvex::test::TempDir;

namespace {

namespace fs = std::filesystem;

// Small inputs for every mode the table runs: a protein query and database,
// a DNA query, and a saved score list written with SHOW_TITLES 0 (rows start
// with the score; no rank, so no identifier where MODE 100 looks for it).
void write_inputs(const TempDir& dir) {
    dir.file("query.fa", ">Q1 query\nMKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQFEVV\n");
    dir.file("db.fa",
             ">D1 first\nMKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQ\n"
             ">D2 second\nGDGTQDNLSGAEKAVQVKVKALPDAQFEVVHSLAKWKRQTLGQHDFSAGEGLYTHMKALRPDEDRLSPLHSVYVDQWDWERVMGDGERQFSTLKSTVEAIWAGIKATEAAVSEEFGLAPFLPDQIHFVHSQELLSRYPDLDAKGRERAIAKDLGAVFLVGIGGKLSDGHRHDVRAPDYDDWSTPSELGHAGLNGDILVWNPVLEDAFELSSMGIRVDADTLKHQLALTGDEDRLELEWHQALLRGEMPQTIGGGIGQSRLTMLLLQLPHIGQVQAGVWPAACRESVPALL\n");
    dir.file("dna.fa", ">N1 dna\nATGAAAACCGCGTATATTGCGAAACAGCGCCAGATTAGCTTTGTGAAAAGCCATTTTAGCCGCCAG\n");
    dir.file("list.txt",
             "# Start_Scores: ------------------------------------------------------\n"
             "35 D1               \n"
             "20 D2               \n"
             "# End_Scores: ------------------------------------------------------\n");
}

std::set<std::string> files_in(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path)) names.insert(e.path().filename().string());
    return names;
}

// One refused run: its arguments, its whole error stream and exit status.
// A refused run writes no report and leaves no output file behind; a file in
// `may_leave_empty` may remain, but only empty.
struct Refusal {
    const char* name;
    std::vector<std::string> args;
    const char* err;
    int status;
    std::vector<std::string> may_leave_empty = {};
};

const std::vector<std::string> kSearch = {"QSEQ_FORMAT", "1", "QSEQ_FILE", "query.fa", "DB_FILE",
                                          "db.fa",       "MATRIX_FILE", "BLOSUM62"};
const std::vector<std::string> kDnaQuery = {"QSEQ_FORMAT", "1", "QSEQ_FILE", "dna.fa", "DB_FILE",
                                            "db.fa",       "MATRIX_FILE", "BLOSUM62", "DO_STATS", "1"};

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const Refusal kRefusals[] = {
    {"negative precision", with({"MODE", "200", "PRECISION", "-10"}, kSearch),
     "Invalid Precision multiplier in getcmd: Success\n", 1},
    {"top cutfrac below 0", with({"MODE", "20", "TOP_CUTFRAC", "-0.1"}, kDnaQuery),
     "TOP_CUTFRAC must be at least 0 and below 1, not -0.1\n", 255},
    {"top cutfrac 1", with({"MODE", "22", "TOP_CUTFRAC", "1"}, kDnaQuery),
     "TOP_CUTFRAC must be at least 0 and below 1, not 1\n", 255},
    {"top cutfrac nan", with({"MODE", "12", "TOP_CUTFRAC", "nan"}, kSearch),
     "TOP_CUTFRAC must be at least 0 and below 1, not nan\n", 255},
    {"ident width saturated", with({"MODE", "200", "SHOW_IDENT_WIDTH", "99999999999"}, kSearch),
     "SHOW_IDENT_WIDTH must lie between 0 and 10000, not 2147483647\n", 255},
    {"titles width above bound", with({"MODE", "20", "SHOW_TITLES", "1", "SHOW_TITLES_WIDTH", "10001"}, kDnaQuery),
     "SHOW_TITLES_WIDTH must lie between 0 and 10000, not 10001\n", 255},
    {"negative ident width", with({"MODE", "12", "SHOW_IDENT_WIDTH", "-1"}, kSearch),
     "SHOW_IDENT_WIDTH must lie between 0 and 10000, not -1\n", 255},
    {"gap character above 127", with({"MODE", "200", "GAP_CHARACTER", "\xc3\xa9"}, kSearch),
     "GAP_CHARACTER must be a 7-bit character, not one with code 195\n", 255},
    {"igap character above 127", with({"MODE", "212", "IGAP_CHARACTER", "\xff"}, kSearch),
     "IGAP_CHARACTER must be a 7-bit character, not one with code 255\n", 255},
    {"max seq len saturated low", with({"MODE", "200", "MAX_SEQ_LEN", "-2147483649"}, kSearch),
     "MAX_SEQ_LEN must be at least 5 (room for one residue), not -2147483648\n", 255},
    {"max seq len without room", with({"MODE", "200", "MAX_SEQ_LEN", "4"}, kSearch),
     "MAX_SEQ_LEN must be at least 5 (room for one residue), not 4\n", 255},
    {"mode 100 list without identifiers",
     {"MODE", "100", "EXTRACT_SEQ", "5", "DB_FILE", "db.fa", "DB_FORMAT", "1", "MATRIX_FILE", "BLOSUM62",
      "STDIN", "list.txt"},
     "The score list has no identifier column (written with SHOW_TITLES 0)\n", 255, {"korvex_extract.seq"}},
};

}  // namespace

TEST(WholeRunRefusals, RefusedWithTheirMessageAndNothingWritten) {
    for (const Refusal& c : kRefusals) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_inputs(dir);
        const std::set<std::string> before = files_in(dir);
        const ChildRun r = run_child(dir.path.string(), c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        for (const std::string& f : files_in(dir)) {
            if (before.count(f) != 0) continue;
            const bool allowed = std::find(c.may_leave_empty.begin(), c.may_leave_empty.end(), f) !=
                                 c.may_leave_empty.end();
            EXPECT_TRUE(allowed) << "left " << f;
            if (allowed) {
                EXPECT_EQ(fs::file_size(dir.path / f), 0u) << f;
            }
        }
    }
}

// The hit history grows one pass at a time: NITER far beyond the passes a
// search needs means "until converged", in the memory of those passes only.
TEST(WholeRunRefusals, LargeNiterRunsUntilConvergedInSmallMemory) {
    const fs::path fixture = fs::path(source_dir()) / "tests/golden/cases/iter_converge_pass1";
    for (const char* niter : {"2147483647", "20000000"}) {
        SCOPED_TRACE(niter);
        TempDir dir;
        fs::copy_file(fixture / "query.fa", dir.path / "query.fa");
        fs::copy_file(fixture / "db.fa", dir.path / "db.fa");
        const ChildRun r = run_child(dir.path.string(),
                                     {"MODE", "200", "NITER", niter, "QSEQ_FORMAT", "1", "QSEQ_FILE", "query.fa",
                                      "DB_FILE", "db.fa", "MATRIX_FILE", "BLOSUM62", "TARNO_MINBUCK", "40",
                                      "TARNO_MINRANGE", "2", "PRINT_BLOCK_FILE", "0", "PRINT_FRAG_FILE", "0"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("# Have converged - skipping any remaining iterations."), std::string::npos);
        // A history sized by NITER up front would take 480 MB at 20,000,000.
        EXPECT_LT(r.max_rss_kb, 150 * 1024) << r.max_rss_kb;
    }
}
