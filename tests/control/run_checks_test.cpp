// A whole run with a large NITER that must cost nothing until its passes are
// run. (Refused runs are in refused_inputs_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../data/support.hpp"
#include "../support/run_program.hpp"

using korvex::test::ChildRun;
using korvex::test::run_child;
using korvex::test::source_dir;
using korvex::test::TempDir;

namespace fs = std::filesystem;

// The hit history grows one pass at a time: NITER far beyond the passes a
// search needs means "until converged", in the memory of those passes only.
TEST(WholeRuns, LargeNiterRunsUntilConvergedInSmallMemory) {
    const fs::path fixture = fs::path(source_dir()) / "tests/golden/cases/iter_converge_pass1";
    for (const char* niter : {"2147483647", "20000000"}) {
        SCOPED_TRACE(niter);
        TempDir dir;
        fs::copy_file(fixture / "query.fa", dir.path / "query.fa");
        fs::copy_file(fixture / "db.fa", dir.path / "db.fa");
        const ChildRun r = run_child(dir.path.string(), {"MODE",
                                                         "200",
                                                         "NITER",
                                                         niter,
                                                         "QSEQ_FORMAT",
                                                         "1",
                                                         "QSEQ_FILE",
                                                         "query.fa",
                                                         "DB_FILE",
                                                         "db.fa",
                                                         "MATRIX_FILE",
                                                         "BLOSUM62",
                                                         "TARNO_MINBUCK",
                                                         "40",
                                                         "TARNO_MINRANGE",
                                                         "2",
                                                         "PRINT_BLOCK_FILE",
                                                         "0",
                                                         "PRINT_FRAG_FILE",
                                                         "0"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("# Have converged - skipping any remaining iterations."),
                  std::string::npos);
        // A history sized by NITER up front would take 480 MB at 20,000,000.
        EXPECT_LT(r.max_rss_kb, 150 * 1024) << r.max_rss_kb;
    }
}
