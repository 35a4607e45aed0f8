/*
 * Tests MODE 100 of ex1, which reads a score-list report from STDIN, finds each listed identifier
 * in a database, and writes the matching records to EXTRACT_FILE as PIR or FASTA. It also tests
 * the parts that path uses: the list reader ReadIdListFromScanFile, the identifier sort shsort
 * with its lookup findid, and the writer extract_seqs. run_ex1 makes a report file the run's STDIN
 * and captures stderr. It commits staged outputs when ex1 returns and discards them on
 * ExitRequest, so a failed run leaves no extract file. The fixtures under tests/data/extract
 * supply the matrix, the database, the reports and the expected outputs; a final check replays
 * golden search cases.
 */
#include "data/extract.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "control/run_params.hpp"
#include "data/matrix.hpp"
#include "data/seqio.hpp"
#include "modes/drivers.hpp"
#include "support.hpp"

namespace korvex {
namespace {

using test::Capture;
using test::TempDir;

std::string fixture(const std::string& name) {
    return test::source_dir() + "/tests/data/extract/" + name;
}

// A MODE 100 run record over the fixtures: small.mat, the FASTA database
// db.fa, the extract file in d.
RunParams mode100_params(const TempDir& d, int extract_seq, int format) {
    // MODE 100 with timing off. The matrix and database come from the fixtures, and the extract
    // file goes inside the TempDir, so it is removed afterwards.
    RunParams p;
    p.MODE = 100;
    p.TIME = 0;
    p.MATRIX_DIR = test::source_dir() + "/tests/data/extract";
    VYfilerename(p.MATRIX_FILE, "small.mat");
    p.MATRIX_FORMAT = 0;
    VYfilerename(p.DB_FILE, fixture("db.fa"));
    p.DB_FORMAT = 1;
    VYfilerename(p.EXTRACT_FILE, d.name("korvex_extract.seq"));
    p.EXTRACT_SEQ = extract_seq;
    // EXTRACT_SEQ_FORMAT 0 writes PIR and 1 writes FASTA, as the warning for other values states.
    p.EXTRACT_SEQ_FORMAT = format;
    return p;
}

struct RunResult {
    int status = 0;  // 0 when ex1 returned
    std::string err;
};

// Runs ex1 with the report file as STDIN, capturing the error stream.
RunResult run_ex1(RunParams& p, const std::string& report_path) {
    FILE* in = std::fopen(report_path.c_str(), "r");
    EXPECT_NE(in, nullptr) << report_path;
    // The report stream replaces STDIN only for this call and is put back to stdin below, so p
    // never keeps a closed stream.
    p.STDIN = in;
    RunResult r;
    Capture cap;
    try {
        ex1(p);
        // Outputs are staged until committed, so a test reads the extract file only after a
        // successful run.
        commit_staged_outputs();  // as the end of a run does
    } catch (const ExitRequest& e) {
        // On a fatal exit, the staged outputs are dropped, so no partial extract file appears.
        discard_staged_outputs();
        r.status = e.status;
    }
    r.err = cap.err_text();
    std::fclose(in);
    p.STDIN = stdin;
    return r;
}

// Lines of the ten-row report with statistics, for building damaged reports.
std::string stats_report() { return test::read_file(fixture("report_stats.txt")); }

// The text without every line that contains marker.
std::string without_line_containing(const std::string& text, const std::string& marker) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        // End is the position after the next newline, or the text's end when no newline is left.
        // For "ab", find gives npos, min gives 1 and end is 2, so the whole rest is kept.
        size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        std::string line = text.substr(at, end - at);
        if (line.find(marker) == std::string::npos) out += line;
        at = end;
    }
    return out;
}

// The first n records of an expected file (each record begins with '>').
std::string first_records(const std::string& text, int n) {
    size_t at = 0;
    // Searching from at + 1 skips the '>' that starts the current record, so after n steps at is
    // the start of record n + 1. For n of 0 the result is empty, and running out of records gives
    // npos, which keeps the whole text.
    for (int i = 0; i < n; ++i) at = text.find('>', at + 1);
    return text.substr(0, at);
}

TEST(extractMode100, ReportsToExpectedFiles) {
    struct Case {
        const char* report;
        int extract_seq;
        int format;
        const char* expected;
    } cases[] = {
        {"report_stats.txt", 50, 0, "expected.pir"}, {"report_stats.txt", 50, 1, "expected.fa"},
        {"report_stats.txt", 4, 0, "expected4.pir"}, {"report_stats.txt", 4, 1, "expected4.fa"},
        {"report_plain.txt", 50, 0, "expected.pir"}, {"report_plain.txt", 50, 1, "expected.fa"},
        {"report_plain.txt", 4, 0, "expected4.pir"}, {"report_plain.txt", 4, 1, "expected4.fa"},
        {"report_stats.txt", 10, 0, "expected.pir"}, {"report_plain.txt", 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.report) + " EXTRACT_SEQ " + std::to_string(c.extract_seq) +
                     " format " + std::to_string(c.format));
        TempDir d;
        RunParams p = mode100_params(d, c.extract_seq, c.format);
        RunResult r = run_ex1(p, fixture(c.report));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string want = c.expected != nullptr
                                     ? test::read_file(fixture(c.expected))
                                     : first_records(test::read_file(fixture("expected.fa")), 1);
        EXPECT_EQ(test::read_file(p.EXTRACT_FILE.name), want);
        // A list that ends early lowers EXTRACT_SEQ to the rows read.
        EXPECT_EQ(p.EXTRACT_SEQ, std::min(c.extract_seq, 10));
    }
}

TEST(extractMode100, BadReportsAndSettings) {
    const std::string stats = stats_report();
    const std::string rows_end = "# End_Scores";
    struct Case {
        const char* name;
        std::string report;
        int extract_seq;
        int status;
        std::string err;
        // Existing files are compared against the first records of expected.pir, so 0 means an
        // empty result.
        int records_written;  // of expected.pir; -1: no file at all
    } cases[] = {
        {"no start marker", without_line_containing(stats, "# Start_Scores"), 50, -1,
         "No # Start_Scores in file\n", 0},
        {"no end marker", stats.substr(0, stats.find(rows_end)), 50, -1,
         "No # End_Scores in file\n", 0},
        {"EXTRACT_SEQ 0", stats, 0, -1, "MODE 100 needs EXTRACT_SEQ of at least 1\n", -1},
        {"EXTRACT_SEQ -3", stats, -3, -1, "MODE 100 needs EXTRACT_SEQ of at least 1\n", -1},
        // The ten rows end exactly where EXTRACT_SEQ stops reading: no end marker needed.
        {"no end marker after EXTRACT_SEQ rows", stats.substr(0, stats.find(rows_end)), 10, 0, "",
         10},
        // Rows carrying statistics read without the "# FIT" sign: the 3rd token is a score.
        {"statistics rows without FIT line",
         without_line_containing(without_line_containing(stats, "# FIT_A"), "# FIT_B"), 2, -1,
         "Identifier not found in database: 38.50\nIdentifier not found in database: 37.00\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        RunParams p = mode100_params(d, c.extract_seq, 0);
        RunResult r = run_ex1(p, d.file("report.txt", c.report));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.records_written < 0)
            EXPECT_FALSE(std::filesystem::exists(p.EXTRACT_FILE.name));
        else
            EXPECT_EQ(test::read_file(p.EXTRACT_FILE.name),
                      first_records(test::read_file(fixture("expected.pir")), c.records_written));
    }
}

// Every row is looked at and every fault reported; a list not found whole is
// a failed run, which writes no EXTRACT_FILE.
TEST(extractMode100, UnknownAndShortRowsAreReportedAndNothingWritten) {
    TempDir d;
    RunParams p = mode100_params(d, 50, 1);
    const std::string report =
        "# FIT_A: 1 2 3\n# Start_Scores: ---\n"
        "   1  190 38.50  1e-12    beta             short\n"
        "   2  180 37.00  2e-12    nosuchid         missing\n"
        "   3  170\n"
        "   4  160 34.00  4e-12    sp|P10001|KIN    cut at the column width\n"
        "   5  150 32.50  5e-12    P10              -\n"
        "   6  140 31.00  6e-12    beta             listed twice\n"
        "# End_Scores: ---\n";
    RunResult r = run_ex1(p, d.file("report.txt", report));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.err,
              "Score list line has no identifier:    3  170\n"
              "Identifier not found in database: nosuchid\n"
              "Identifier not found in database: sp|P10001|KIN\n");
    EXPECT_FALSE(std::filesystem::exists(p.EXTRACT_FILE.name));
    EXPECT_EQ(p.EXTRACT_SEQ, 6);
}

// An unknown format is only a warning: the run succeeds and the extract file is created but left
// empty.
TEST(extractMode100, UnknownFormatLeavesAnEmptyFile) {
    TempDir d;
    RunParams p = mode100_params(d, 50, 7);
    RunResult r = run_ex1(p, fixture("report_plain.txt"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Warning: EXTRACT_SEQ_FORMAT:7 is neither 0 (PIR) nor 1 (FASTA) - " +
                         p.EXTRACT_FILE.name + " left empty\n");
    ASSERT_TRUE(std::filesystem::exists(p.EXTRACT_FILE.name));
    EXPECT_EQ(test::read_file(p.EXTRACT_FILE.name), "");
}

TEST(extractMode100, VerboseLinesAndTinyDatabases) {
    // With 0, 1 or 2 database records, one report row is found per record and the rest are
    // reported. The run succeeds only when both are present.
    for (int nrec : {0, 1, 2}) {
        SCOPED_TRACE(nrec);
        TempDir d;
        RunParams p = mode100_params(d, 50, 0);
        std::string db;
        if (nrec >= 1) db += ">one t1\nACD\n";
        if (nrec >= 2) db += ">two t2\nEFG\n";
        VYfilerename(p.DB_FILE, d.file("db.fa", db));
        const std::string report = "# Start_Scores\n 1 5 one t1\n 2 4 two t2\n# End_Scores\n";
        RunResult r = run_ex1(p, d.file("report.txt", report));
        std::string want_err;
        std::string want_file;
        if (nrec >= 1) want_file += ">one\nt1\nACD*\n";
        if (nrec < 1) want_err += "Identifier not found in database: one\n";
        if (nrec >= 2) want_file += ">two\nt2\nEFG*\n";
        if (nrec < 2) want_err += "Identifier not found in database: two\n";
        EXPECT_EQ(r.status, nrec == 2 ? 0 : -1);
        if (nrec == 0) {
            // No database to look in: refused, and no extract file is left.
            EXPECT_EQ(r.err, "Error:  No sequences in database file " + p.DB_FILE.name + "\n");
            EXPECT_FALSE(std::filesystem::exists(p.EXTRACT_FILE.name));
            continue;
        }
        EXPECT_EQ(r.err, want_err);
        if (r.status == 0)
            EXPECT_EQ(test::read_file(p.EXTRACT_FILE.name), want_file);
        else  // an identifier not found: the run failed, nothing is written
            EXPECT_FALSE(std::filesystem::exists(p.EXTRACT_FILE.name));
    }
    TempDir d;
    RunParams p = mode100_params(d, 1, 0);
    p.VERBOSE = 1;
    // With MAX_NSEQ at 3, the twelve-record database still loads fully, as nseq of 12 shows.
    p.MAX_NSEQ = 3;  // only the first size of the database array
    RunResult r = run_ex1(p, fixture("report_plain.txt"));
    EXPECT_EQ(r.status, 0);
    // The matrix dump comes with VERBOSE; the driver's own lines follow it.
    const std::string tail = "Opening database\nLoading database\nConverting database sequences\n";
    // VERBOSE output begins with the matrix step and ends with the three database steps of the
    // driver.
    EXPECT_TRUE(r.err.starts_with("Getting matrix\n")) << r.err;
    EXPECT_TRUE(r.err.ends_with(tail)) << r.err;
    EXPECT_EQ(p.BINFO->nseq, 12);
}

TEST(extractMode100, BinaryDatabaseGivesTheSameFile) {
    for (int apply_index : {0, 1}) {
        SCOPED_TRACE(apply_index);
        TempDir d;
        {
            // MODE 99 with makedb writes the binary index and sequence files, tried with
            // APPLY_INDEX 0 and 1. The commit makes the files exist for the MODE 100 run that
            // follows.
            RunParams build = mode100_params(d, 0, 0);
            build.MODE = 99;
            build.APPLY_INDEX = apply_index;
            VYfilerename(build.BDB_INDEX_FILE, d.name("db.bix"));
            VYfilerename(build.BDB_SEQ_FILE, d.name("db.bsq"));
            makedb(build);
            commit_staged_outputs();
        }
        RunParams p = mode100_params(d, 50, 0);
        // DB_FILE names a file that does not exist, so a successful run shows that only the binary
        // files were read.
        VYfilerename(p.DB_FILE, d.name("absent.fa"));  // not read
        VYfilerename(p.BDB_INDEX_FILE, d.name("db.bix"));
        VYfilerename(p.BDB_SEQ_FILE, d.name("db.bsq"));
        p.USE_BDB = 1;
        RunResult r = run_ex1(p, fixture("report_stats.txt"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(test::read_file(p.EXTRACT_FILE.name), test::read_file(fixture("expected.pir")));
    }
}

// What the readers make of a written file: id, title, residues per record.
std::vector<std::string> read_back(const std::string& path, bool fasta) {
    RunParams p;
    FILE* f = std::fopen(path.c_str(), "r");
    std::vector<std::string> out;
    // Reads records until the reader returns none; len - 2 drops the leading blank and the
    // trailing NUL of each sequence.
    while (std::optional<SeqRecord> s = fasta ? gseq_fasta(p, f) : gseq_pir(p, f))
        out.push_back(s->id.str() + "|" + s->title.str() + "|" +
                      std::string(s->seq + 1, static_cast<size_t>(s->len - 2)));
    std::fclose(f);
    return out;
}

TEST(extractMode100, WrittenFilesReadBackAsTheDatabase) {
    // The database as MODE 100 sees it: every letter through the matrix alphabet.
    TempDir d;
    RunParams p = mode100_params(d, 50, 0);
    std::shared_ptr<PairscoreMatrix> m = getmat(p);
    VYfileopen(p.DB_FILE, "r", 1);
    FileBytes text;
    std::vector<SeqRecord> db = read_db_records(p, text);
    const std::vector<std::string> listed = {"Zeta", "sp|P10001|KIN1", "P2", "alpha", "Q9XYZ1",
                                             "P10",  "beta",           "P1", "gamma", "X_1"};
    std::vector<std::string> want;
    for (const std::string& id : listed)
        for (SeqRecord& s : db)
            if (s.id == id) {
                // Coding through the matrix and back turns letters outside the matrix alphabet
                // into X, as the written files do. The listed order follows the report rows, not
                // the database order.
                seqtoi(s, *m);
                itoseq(s.seq, s.len, *m);
                want.push_back(s.id.str() + "|" + s.title.str() + "|" +
                               std::string(s.seq + 1, static_cast<size_t>(s.len - 2)));
            }
    ASSERT_EQ(want.size(), 10u);
    EXPECT_NE(want[3].find("XTMGTRX"),
              std::string::npos);  // J and B are not in the matrix alphabet
    EXPECT_EQ(read_back(fixture("expected.pir"), false), want);
    EXPECT_EQ(read_back(fixture("expected.fa"), true), want);
}

// Records with the given identifiers; residues tell them apart.
std::vector<SeqRecord> records(const std::vector<std::string>& ids) {
    std::vector<SeqRecord> db;
    for (size_t i = 0; i < ids.size(); ++i) {
        SeqRecord s;
        s.id = ids[i];
        s.title = "t" + std::to_string(i);
        std::string r(i + 1, 'A');
        s.set_residues(r.data(), static_cast<int32_t>(r.size()));
        db.push_back(std::move(s));
    }
    return db;
}

TEST(extractSort, ShsortOrdersLikeTheHeapSortIndex) {
    // Same steps as the heap-sort index over the identifiers' ranks, so equal
    // identifiers end in the same (unstable) order.
    const std::vector<std::string> ids = {"m", "b", "m", "Z", "b", "a|1", "m", "a", "b", "zz", "m"};
    std::vector<SeqRecord> db = records(ids);
    std::vector<const SeqRecord*> refs;
    for (const SeqRecord& s : db) refs.push_back(&s);
    shsort(static_cast<int>(refs.size()), refs);

    std::vector<std::string> sorted_ids = ids;
    std::sort(sorted_ids.begin(), sorted_ids.end());
    std::vector<int32_t> keys;
    // Lower_bound gives each identifier the index of its first copy in sorted order, so equal
    // identifiers share one key. For example, all four "m" get the same rank, and VYindexx0 then
    // fixes the order among them that shsort must reproduce pointer for pointer.
    for (const std::string& id : ids)
        keys.push_back(static_cast<int32_t>(
            std::lower_bound(sorted_ids.begin(), sorted_ids.end(), id) - sorted_ids.begin()));
    std::vector<int32_t> order = VYindexx0(keys);
    for (size_t k = 0; k < refs.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(refs[k], &db[static_cast<size_t>(order[k])]);
    }
    // Byte-wise: upper case before lower case, "a" before "a|1".
    EXPECT_EQ(refs[0]->id, "Z");
    EXPECT_EQ(refs[1]->id, "a");
    EXPECT_EQ(refs[2]->id, "a|1");
}

TEST(extractSort, FindidFindsEveryIdentifierForSizesOneToTwenty) {
    for (int n = 0; n <= 20; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::string> ids;
        for (int i = 0; i < n; ++i) ids.push_back("id" + std::to_string(i) + "x");
        // Seeding the shuffle with n gives each size a fixed but different starting order.
        std::shuffle(ids.begin(), ids.end(), std::mt19937(static_cast<unsigned>(n)));
        std::vector<SeqRecord> db = records(ids);
        std::vector<const SeqRecord*> refs;
        for (const SeqRecord& s : db) refs.push_back(&s);
        shsort(n, refs);
        // The identifiers are distinct, so the sorted order must be strictly increasing.
        for (int k = 1; k < n; ++k) EXPECT_LT(refs[k - 1]->id, refs[k]->id);
        for (const SeqRecord& s : db) {
            const SeqRecord* found = findid(refs, n, s.id.str());
            ASSERT_NE(found, nullptr) << s.id.view();
            EXPECT_EQ(found, &s);
        }
        for (const char* absent : {"", "id", "id0", "a", "zzz", "id10"})
            if (std::find(ids.begin(), ids.end(), absent) == ids.end()) {
                EXPECT_EQ(findid(refs, n, absent), nullptr) << absent;
            }
    }
    // Duplicates: either copy is a match.
    std::vector<SeqRecord> db = records({"b", "a", "b", "c", "b", "a", "d", "e", "f", "g"});
    std::vector<const SeqRecord*> refs;
    for (const SeqRecord& s : db) refs.push_back(&s);
    shsort(10, refs);
    for (const char* id : {"a", "b", "g"}) {
        const SeqRecord* found = findid(refs, 10, id);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->id, id);
    }
}

TEST(extractReader, TokensMarkersAndLimits) {
    struct Case {
        const char* name;
        std::string text;
        int extract_seq;
        std::vector<std::string> ids;
        int extract_seq_after;
    } cases[] = {
        {"runs of blanks are one split",
         "# Start_Scores\n   1   50    P1   title\n# End_Scores\n",
         9,
         {"P1"},
         1},
        {"a tab belongs to the token",
         "# Start_Scores\n1 50 P1\tx title\n# End_Scores\n",
         9,
         {"P1\tx"},
         1},
        {"the newline belongs to the last token",
         "# Start_Scores\n1 50 P1\n# End_Scores\n",
         9,
         {"P1\n"},
         1},
        {"FIT anywhere before the start",
         "x # FITted\n# Start_Scores\n1 2 3 4 P5 t\n# End_Scores\n",
         9,
         {"P5"},
         1},
        {"FIT on the start line",
         "# Start_Scores # FIT\n1 2 3 4 P5 t\n# End_Scores\n",
         9,
         {"P5"},
         1},
        {"FIT after the start is a row",
         "# Start_Scores\n1 2 P3 # FIT\n# End_Scores\n",
         9,
         {"P3"},
         1},
        {"only the first list",
         "# Start_Scores\n1 2 A t\n# End_Scores\n# Start_Scores\n1 2 B t\n# End_Scores\n",
         9,
         {"A"},
         1},
        {"stops after EXTRACT_SEQ rows",
         "# Start_Scores\n1 2 A t\n2 2 B t\n3 2 C t\n",
         2,
         {"A", "B"},
         2},
        {"huge EXTRACT_SEQ",
         "# Start_Scores\n1 2 A t\n2 2 A t\n# End_Scores\n",
         2147483647,
         {"A", "A"},
         2},
        {"empty list", "# Start_Scores\n# End_Scores\n", 5, {}, 0},
        {"a line of any length",
         "# Start_Scores\n1 2 " + std::string(150000, 'L') + " t\n# End_Scores\n",
         5,
         {std::string(150000, 'L')},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunParams p;
        p.EXTRACT_SEQ = c.extract_seq;
        // A temporary stream stands in for the report, so the reader sees the text byte for byte.
        FILE* f = std::tmpfile();
        std::fputs(c.text.c_str(), f);
        std::rewind(f);
        Capture cap;
        ScoreListIds list = ReadIdListFromScanFile(f, p);
        std::fclose(f);
        EXPECT_EQ(list.ids, c.ids);
        // None of these rows lacks an identifier, so no bad line is counted and nothing is written
        // to stderr.
        EXPECT_EQ(list.bad_lines, 0);
        EXPECT_EQ(p.EXTRACT_SEQ, c.extract_seq_after);
        EXPECT_EQ(cap.err_text(), "");
    }
}

// Coded records of small.mat with the given ids and residues.
struct SmallDb {
    RunParams p;
    std::vector<SeqRecord> db;
    SmallDb(const TempDir& d, const std::vector<std::pair<std::string, std::string>>& recs) {
        p = mode100_params(d, 0, 0);
        // getmat also sets p.MATRIX, which seqtoi then uses to code each record's residues.
        getmat(p);
        for (const auto& [id, residues] : recs) {
            SeqRecord s;
            s.id = id;
            s.title = id + " title";
            s.set_residues(residues.data(), static_cast<int32_t>(residues.size()));
            seqtoi(s, *p.MATRIX);
            db.push_back(std::move(s));
        }
    }
};

TEST(extractSeqs, BestHitsFirst) {
    struct Case {
        int extract_seq;
        int format;
        const char* want;  // nullptr: no file
    } cases[] = {
        {5, 0, ">c\nc title\nCCC*\n>a\na title\nAX*\n>b\nb title\nWW*\n"},
        {2, 1, ">c c title\nCCC\n>a a title\nAX\n"},
        {3, 1, ">c c title\nCCC\n>a a title\nAX\n>b b title\nWW\n"},
        {0, 0, nullptr},
        {-1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extract_seq);
        TempDir d;
        SmallDb s(d, {{"a", "AJ"}, {"b", "WW"}, {"c", "CCC"}});
        s.p.EXTRACT_SEQ = c.extract_seq;
        s.p.EXTRACT_SEQ_FORMAT = c.format;
        // extract_seqs reads order from the end, so the records are written as c, a, then b. Three
        // records with EXTRACT_SEQ 5 write all three.
        const std::vector<int32_t> order = {1, 0, 2};  // best last: c, then a, then b
        const std::string before(s.db[0].seq, static_cast<size_t>(s.db[0].len));
        Capture cap;
        extract_seqs(s.p, order, s.db, 3);
        commit_staged_outputs();
        EXPECT_EQ(cap.err_text(), "");
        if (c.want == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(s.p.EXTRACT_FILE.name));
        } else {
            EXPECT_EQ(test::read_file(s.p.EXTRACT_FILE.name), c.want);
        }
        // The records are not changed (a binary database's records share one buffer).
        EXPECT_EQ(std::string(s.db[0].seq, static_cast<size_t>(s.db[0].len)), before);
    }
}

TEST(extractSeqs, DnaCopiesAreWrittenInsteadOfTheTranslation) {
    TempDir d;
    SmallDb s(d, {{"d1", "MA"}, {"d2", "WC"}});  // stand for the translated records
    s.p.EXTRACT_SEQ = 2;
    s.p.EXTRACT_SEQ_FORMAT = 1;
    const std::vector<dnabuf> dna = {{' ', 'A', 'T', 'G', 'G', 'C', 'C', '\0'},
                                     {' ', 'T', 'G', 'U', '\0'}};
    const std::vector<int32_t> order = {0, 1};
    // The DNA buffers replace the coded residues in the output, and order {0, 1} read from the end
    // writes d2 first.
    extract_seqs(s.p, order, s.db, 2, dna);
    commit_staged_outputs();
    // U is not a letter of the matrix alphabet: written as X, as MODE 100 would.
    EXPECT_EQ(test::read_file(s.p.EXTRACT_FILE.name), ">d2 d2 title\nTGX\n>d1 d1 title\nATGGCC\n");
}

TEST(extractSeqs, UnwritableFileEndsTheRun) {
    TempDir d;
    SmallDb s(d, {{"a", "AC"}});
    s.p.EXTRACT_SEQ = 1;
    // The directory does not exist, so opening the file fails and the run ends with status -1 and
    // an opening error.
    VYfilerename(s.p.EXTRACT_FILE, d.name("no/such/dir/out.seq"));
    Capture cap;
    const std::vector<int32_t> order = {0};
    EXPECT_EQ(test::exit_status_of([&] { extract_seqs(s.p, order, s.db, 1); }), -1);
    EXPECT_TRUE(cap.err_text().starts_with("Error opening File")) << cap.err_text();
}

// Each search case that extracts has a MODE 100 case replaying its saved
// report: the replayed report is the search's own, and both write one file.
TEST(extractGolden, SearchAndMode100OnItsReportWriteTheSameFile) {
    const std::string cases = test::source_dir() + "/tests/golden/cases/";
    struct Case {
        std::string search;
        long hits;
    } searches[] = {
        {"extract_mode200", 5},
        {"extract_mode22", 3},
        // The translated DNA database: the DNA of the hits as the file holds
        // it, not the translation that was scanned.
        {"extract_mode12", 3},
        // Searched on the other strand: still the records as stored, not
        // their reverse complement.
        {"extract_mode12_complement", 3},
    };
    // For each search, the saved replay report must be non-empty and a prefix of the search's own
    // output. The search's extract file must hold exactly the expected number of '>' records and
    // match the replay's file byte for byte.
    for (const Case& c : searches) {
        SCOPED_TRACE(c.search);
        const std::string replay = cases + c.search + "_report/";
        std::string report = test::read_file(cases + c.search + "/expected.out");
        ASSERT_TRUE(test::read_file(replay + "report.txt").size() > 0);
        EXPECT_TRUE(report.starts_with(test::read_file(replay + "report.txt")));
        const std::string written =
            test::read_file(cases + c.search + "/expected.files/korvex_extract.seq");
        EXPECT_EQ(std::count(written.begin(), written.end(), '>'), c.hits);
        EXPECT_EQ(test::read_file(replay + "expected.files/korvex_extract.seq"), written);
    }
}

}  // namespace
}  // namespace korvex
