// MODE 10 over a database of more records than one scoring batch holds: every
// line is the plain kernel's score of its record, in read order, and a record
// that ends the run leaves the lines of every record before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../data/support.hpp"
#include "../support/translation.hpp"
#include "control/gapdefs.hpp"
#include "control/params.hpp"
#include "control/run_params.hpp"
#include "data/codon.hpp"
#include "data/lookup.hpp"
#include "data/matrix.hpp"
#include "data/seqio.hpp"
#include "modes/drivers.hpp"
#include "scan/kernels/translated_kernels.hpp"

using namespace korvex;
using korvex::test::Capture;
using korvex::test::TempDir;

namespace {

constexpr char kQuery[] = "MRIILLGAPGAGKGTQAQFIMEKYGIPQISTGDMLRAAVKSGSELGKQAKDIMDAGKLVTDELVI";

// The run parameters of a MODE 10 search with the shipped set-up files.
RunParams stream_params(std::vector<std::string> pairs) {
    const std::string setup = std::string(KORVEX_BINARY_DIR) + "/setup";
    RunParams p = GetPars(setup + "/korvex_defaults.dat", setup + "/korvex_alias.dat");
    EXPECT_EQ(p.SUCCESS, 1);
    p.GAPDEFS = GetGaps(setup + "/korvex_gapdefs.dat", p);
    pairs.insert(pairs.begin(),
                 {"korvex", "MODE", "10", "QSEQ_FORMAT", "1", "DB_FORMAT", "1", "QSEQ_FILE",
                  "query.fa", "DB_FILE", "dna.fa", "TIME", "0", "MATRIX_FILE", "BLOSUM62"});
    std::vector<const char*> argv;
    for (const std::string& s : pairs) argv.push_back(s.c_str());
    GetCmd(p, static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(p.SUCCESS, 1);
    return p;
}

// The line MODE 10 writes for `dna` when each record is scored alone.
std::string expected_line(const std::string& id, const std::string& dna, const RunParams& p,
                          const PairscoreMatrix& m, const LookupTable& lookup,
                          const SeqRecord& query) {
    SeqRecord r;
    r.set_residues(dna.data(), static_cast<int32_t>(dna.size()));
    translate_frames(r.seq, r.len, korvex::testing::codon_table(), "untranslatable");
    seqtoi(r, m);
    const int32_t s =
        nswli(query.seq, query.len, r.seq, r.len - 2, lookup, p.LD_PEN, p.LI_PEN, p.FS_PEN);
    return std::to_string(s / p.PRECISION) + " " + id + "\n";
}

struct StreamCase {
    const char* name;
    int bad_at;        // -1: every record is sound
    const char* bad;   // the bases of the record at bad_at
    const char* more;  // more keyword/value pairs
    const char* message;
    int status;  // as thrown; the process exits with 255 for -1
};

TEST(stream_search, LinesOfEveryRecordInReadOrderAcrossBatches) {
    // More records than a batch holds (16384), lengths 1 to 60 bases, some
    // holding the back-translated query, so that lines come from several
    // batches and from every road's groups.
    const StreamCase cases[] = {
        {"sound", -1, "", "", "", 0},
        {"untranslatable in the second batch", 16500, "ACGTJACGT", "",
         "Unrecognised ambiguity base code", 1},
        {"too long in the second batch", 16390, nullptr, "MAX_SEQ_LEN 400",
         "Sequence too long: BAD", -1},
    };
    std::mt19937 rng(20261216);
    const std::string coding = korvex::testing::back_translate(kQuery);
    std::vector<std::pair<std::string, std::string>> records;
    for (int i = 0; i < 17000; ++i) {
        std::string dna = korvex::testing::random_dna(rng, 1 + static_cast<int>(rng() % 60));
        if (i % 997 == 0) dna += coding.substr(rng() % 60, 90 + rng() % 60);
        records.emplace_back("DNA" + std::to_string(i + 1), dna);
    }
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.file("query.fa", std::string(">ADK query\n") + kQuery + "\n");
        std::ostringstream db;
        const int end = c.bad_at < 0 ? static_cast<int>(records.size()) : c.bad_at;
        for (int i = 0; i < end; ++i)
            db << '>' << records[i].first << " record\n" << records[i].second << '\n';
        if (c.bad_at >= 0)
            db << ">BAD record\n" << (c.bad ? c.bad : std::string(500, 'A')) << "\n>AFTER\nACGT\n";
        dir.file("dna.fa", db.str());

        std::vector<std::string> more;
        std::istringstream words(c.more);
        for (std::string w; words >> w;) more.push_back(w);
        const auto cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path);
        RunParams p = stream_params(more);
        RunParams read_matrix = stream_params(more);  // the reader completes the name in place
        const auto matrix = getmat(read_matrix);
        SeqRecord query;
        query.set_residues(kQuery, static_cast<int32_t>(sizeof kQuery - 1));
        seqtoi(query, *matrix);
        const LookupTable lookup = mlook(query.seq, query.len, *matrix);
        std::string expected;
        for (int i = 0; i < end; ++i)
            expected +=
                expected_line(records[i].first, records[i].second, p, *matrix, lookup, query);

        Capture cap;
        int status = 0;
        try {
            swipd(p);
        } catch (const ExitRequest& e) {
            status = e.status;
        }
        std::filesystem::current_path(cwd);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(cap.err_text().find(c.message), std::string::npos) << cap.err_text();
        const std::string out = cap.out_text();
        EXPECT_TRUE(out == expected)
            << "lines: " << std::count(out.begin(), out.end(), '\n') << ", expected: " << end;
    }
}

}  // namespace
