/*
 * Tests the sequence readers and writers against exact expected records and error text. It covers
 * FASTA and PIR database files read a record at a time with get_db_seq or whole with
 * read_db_records, the query reader, the flat-database loader, residue coding through a matrix,
 * and written records read back. Each helper writes text into a TempDir, points RunParams.DB_FILE
 * at it and opens it. Each SeqRecord is checked for its layout and then copied into a plain Read.
 * Fatal paths are caught with test::exit_status_of, and the text sent to std_err is compared
 * through Capture.
 */
#include "data/seqio.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "control/run_params.hpp"
#include "data/matrix.hpp"
#include "support.hpp"

namespace korvex {
namespace {

using test::Capture;
using test::TempDir;

// One record as plain strings: residues hold neither the leading blank nor the trailing NUL of
// SeqRecord::seq, so cases can be written as literals.
struct Read {
    std::string id, title, residues;
};

// The two ways the database file is read: a record at a time (get_db_seq
// until none), and whole, the records made in the text read
// (read_db_records).
enum class Reader { OneByOne, Whole };

// Before copying, checks the layout every reader must produce. idlen and titlelen equal the string
// sizes, both strings are NUL-terminated, and seq starts with a blank and has its NUL at len-1.
// The residues are therefore the len-2 bytes between: "AC" is stored as " AC\0" with len 4.
std::vector<Read> records_of(const std::vector<SeqRecord>& db) {
    std::vector<Read> out;
    for (const SeqRecord& s : db) {
        EXPECT_EQ(s.idlen, static_cast<int32_t>(s.id.size()));
        EXPECT_EQ(s.titlelen, static_cast<int32_t>(s.title.size()));
        EXPECT_EQ(s.id.c_str()[s.id.size()], '\0');
        EXPECT_EQ(s.title.c_str()[s.title.size()], '\0');
        EXPECT_EQ(s.seq[0], ' ');
        EXPECT_EQ(s.seq[s.len - 1], '\0');
        out.push_back(
            {s.id.str(), s.title.str(), std::string(s.seq + 1, static_cast<size_t>(s.len - 2))});
    }
    return out;
}

// All records of a text read as a database file.
std::vector<Read> read_all(RunParams& p, const std::string& text, bool fasta,
                           Reader reader = Reader::OneByOne) {
    // Removed when read_all returns; the Reads returned own copies of everything, so nothing
    // refers into the deleted file.
    TempDir d;
    VYfilerename(p.DB_FILE, d.file("db.seq", text));
    VYfileopen(p.DB_FILE, "r", 1);
    // The tests use 1 for FASTA and 0 for PIR.
    p.DB_FORMAT = fasta ? 1 : 0;
    std::vector<SeqRecord> db;
    // Declared here so the buffer read_db_records fills outlives the copy made by records_of.
    FileBytes bytes;
    // The one-by-one loop ends at the first call that returns no record.
    if (reader == Reader::Whole) {
        db = read_db_records(p, bytes);
    } else {
        while (auto s = get_db_seq(p)) db.push_back(std::move(*s));
    }
    return records_of(db);
}

// Tests that loop over this array must give the same records and the same messages from both
// readers.
constexpr Reader kReaders[] = {Reader::OneByOne, Reader::Whole};

std::string reader_name(Reader r) { return r == Reader::Whole ? "whole file" : "one by one"; }

// records are expected in file order; err is the whole expected std_err text, empty when nothing
// is reported.
struct ReaderCase {
    const char* name;
    bool fasta;
    std::string text;
    std::vector<Read> records;
    std::string err;
};

// The table pins the parsing rules. A FASTA id ends at the first blank, not at a tab; blanks
// before it are skipped, and the rest of the line after that one blank is the title. A header with
// no title gets "-". Only letters are kept, upper-cased. A '>' inside a FASTA line starts a new
// record, but in PIR it is dropped. A damaged PIR record is reported and left out.
TEST(SeqFiles, ReaderCases) {
    const ReaderCase cases[] = {
        {"fasta id and title",
         true,
         ">sp|P12345 Some protein\nACDE\nFG\n",
         {{"sp|P12345", "Some protein", "ACDEFG"}},
         ""},
        {"fasta no title", true, ">P12345\nAC\n", {{"P12345", "-", "AC"}}, ""},
        {"fasta blank then nothing", true, ">P12345 \nAC\n", {{"P12345", "-", "AC"}}, ""},
        {"fasta title keeps its blanks",
         true,
         ">P1   two  words\nA\n",
         {{"P1", "  two  words", "A"}},
         ""},
        {"fasta tab does not end the id", true, ">P1\tx y\nA\n", {{"P1\tx", "y", "A"}}, ""},
        {"fasta blanks before the id", true, ">  P1 t\nA\n", {{"P1", "t", "A"}}, ""},
        {"fasta residues cleaned", true, ">a t\nacd-efg*\n12 h.i\n", {{"a", "t", "ACDEFGHI"}}, ""},
        {"fasta lines before the first header", true, "junk\n\n>a t\nA\n", {{"a", "t", "A"}}, ""},
        {"fasta '>' inside a line",
         true,
         ">a t\nACD>b u\nEF\n",
         {{"a", "t", "ACD"}, {"b", "u", "EF"}},
         ""},
        {"fasta '>' inside lines, one record after another",
         true,
         ">a t\nAC>b u\nD>c\nEF>d w\nG",
         {{"a", "t", "AC"}, {"b", "u", "D"}, {"c", "-", "EF"}, {"d", "w", "G"}},
         ""},
        {"fasta CR LF", true, ">a t t\r\nAC\r\nD\r\n", {{"a", "t t", "ACD"}}, ""},
        {"fasta no final newline", true, ">a t\nAC", {{"a", "t", "AC"}}, ""},
        {"fasta header of blanks at the end",
         true,
         ">a t\nA\n>   ",
         {{"a", "t", "A"}},
         "Something strange with sequence identifier in fasta file: Success\nLine:>   \n"},
        {"fasta bytes above 127 skipped",
         true,
         ">a t\nA\xc3\x85"
         "C\n",
         {{"a", "t", "AC"}},
         ""},
        {"pir record",
         false,
         ">P1;ABC\nSome title\nACD EFG*\n",
         {{"P1;ABC", "Some title", "ACDEFG"}},
         ""},
        {"pir two records",
         false,
         ">P1;A\nt1\nAC\nD*\n>P1;B\n\nE F\n*\n",
         {{"P1;A", "t1", "ACD"}, {"P1;B", "", "EF"}},
         ""},
        {"pir '>' inside a line is skipped",
         false,
         ">P1;A x\nt\nA>C*\n",
         {{"P1;A", "t", "AC"}},
         ""},
        {"pir CR LF", false, ">P1;A\r\nt\r\nAC\r\n*\r\n", {{"P1;A", "t", "AC"}}, ""},
        {"pir text after the star",
         false,
         ">P1;A\nt\nAC*junk\n>P1;B\nu\nD*\n",
         {{"P1;A", "t", "AC"}, {"P1;B", "u", "D"}},
         ""},
        {"pir missing title",
         false,
         ">P1;A\nt\nA*\n>P1;B",
         {{"P1;A", "t", "A"}},
         "End of file found before title line: Success\nIDENT:P1;B\n"},
        {"pir missing star at the end",
         false,
         ">P1;A\nt\nA*\n>P1;B\nu\nCD\n",
         {{"P1;A", "t", "A"}},
         "End of file found before sequence terminating star: Success\nIDENT:P1;B\n"},
        // A record without its star ends at the next header and is dropped;
        // every later record is read.
        {"pir missing star mid-file",
         false,
         ">P1;A\nt\nA*\n>P1;B\nu\nCD\n>P1;C\nv\nE*\n>P1;D\nw\nF*\n",
         {{"P1;A", "t", "A"}, {"P1;C", "v", "E"}, {"P1;D", "w", "F"}},
         "Missing sequence terminating star: Success\nIDENT:P1;B\n"},
        {"pir first two records without their stars",
         false,
         ">P1;A\nt\nAC\n>P1;B\nu\n>P1;C\nv\nD*\n",
         {{"P1;C", "v", "D"}},
         "Missing sequence terminating star: Success\nIDENT:P1;A\n"
         "Missing sequence terminating star: Success\nIDENT:P1;B\n"},
        {"pir header right after the star",
         false,
         ">P1;A\nt\nAC*>P1;B x\nu\nD\n*\n",
         {{"P1;A", "t", "AC"}, {"P1;B", "u", "D"}},
         ""},
    };
    // One RunParams serves every case; read_all sets DB_FILE and DB_FORMAT again on each call.
    RunParams p;
    for (const ReaderCase& c : cases) {
        for (const Reader reader : kReaders) {
            SCOPED_TRACE(std::string(c.name) + ", " + reader_name(reader));
            // A new Capture for each case and reader, so err_text holds only the messages of this
            // read.
            Capture cap;
            std::vector<Read> got = read_all(p, c.text, c.fasta, reader);
            // ASSERT ends this case on a count mismatch before the loop below indexes past either
            // vector.
            ASSERT_EQ(got.size(), c.records.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].id, c.records[i].id);
                EXPECT_EQ(got[i].title, c.records[i].title);
                EXPECT_EQ(got[i].residues, c.records[i].residues);
            }
            EXPECT_EQ(cap.err_text(), c.err);
        }
    }
}

// The readers copy runs of upper-case letters eight bytes at a time: every
// byte value, in runs of every length and alignment, must still give exactly
// the letters, upper-cased.
TEST(SeqFiles, ResiduesOfEveryByte) {
    // Fixed seed: every run draws the same 300 bodies, so a failing round can be replayed.
    std::mt19937 rng(2102);
    const std::string runs = "ACDEFGHIKLMNPQRSTVWYZ";
    const std::string edges = "@[`{azAZ\x7f\x80\xc1\xdb\xff";  // next to the letter ranges
    RunParams p;
    // Far above the longest body, at most 39 pieces of at most 19 bytes plus the final 'm', so the
    // length limit never fires here.
    p.MAX_SEQ_LEN = 40000;
    for (int round = 0; round < 300; ++round) {
        std::string body;
        const int pieces = static_cast<int>(rng() % 40);
        for (int k = 0; k < pieces; ++k) {
            if (rng() % 2 == 0) {
                body.append(rng() % 20, runs[rng() % runs.size()]);
            } else {
                auto c =
                    rng() % 2 == 0 ? edges[rng() % edges.size()] : static_cast<char>(rng() % 256);
                // '>' is left out because in FASTA it would start another record and split the
                // body.
                if (c != '>') body += c;
            }
        }
        body += 'm';  // never an empty record
        // The expected residues come from std::isalpha in the default C locale, so only ASCII
        // letters are kept and bytes above 127 are dropped.
        std::string expected;
        for (char c : body)
            if (std::isalpha(static_cast<unsigned char>(c)) != 0)
                expected += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        SCOPED_TRACE(round);
        for (const Reader reader : kReaders) {
            // A second record follows the random body, checking that the reader picks up the next
            // header correctly after its fast copy.
            std::vector<Read> got = read_all(p, ">a t\n" + body + "\n>b u\nW\n", true, reader);
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(got[0].residues, expected);
            EXPECT_EQ(got[1].residues, "W");
        }
    }
}

// gseq_pir reads straight from a FILE*. len counts the leading blank and the trailing NUL, so the
// 6 residues of "ACD EFG*" give 8.
TEST(SeqFiles, PirLengthField) {
    RunParams p;
    FILE* f = std::tmpfile();
    std::fputs(">P1;ABC\ntitle\nACD EFG*\n", f);
    std::rewind(f);
    auto s = gseq_pir(p, f);
    std::fclose(f);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->len, 8);
    // Compared as 8 explicit bytes because the last one is the NUL.
    EXPECT_EQ(std::string(s->seq, 8), std::string(" ACDEFG\0", 8));
}

std::string fasta_of(int residues) {
    return ">long t\n" + std::string(static_cast<size_t>(residues), 'A') + "\n";
}

// With MAX_SEQ_LEN 5000, a record of 4996 residues is read whole and one of 4997 ends the run with
// status -1. Both readers are checked at the same boundary.
TEST(SeqFiles, RecordLengthLimit) {
    RunParams p;
    for (const Reader reader : kReaders) {
        SCOPED_TRACE(reader_name(reader));
        p.MAX_SEQ_LEN = 5000;
        EXPECT_EQ(read_all(p, fasta_of(4996), true, reader).at(0).residues.size(), 4996u);
        // Capture is created after the accepted read, so only the refusal message is compared.
        Capture cap;
        EXPECT_EQ(test::exit_status_of([&] { read_all(p, fasta_of(4997), true, reader); }), -1);
        EXPECT_EQ(cap.err_text(),
                  "Sequence too long: long (> 4997 residues):  Increase MAX_SEQ_LEN\n");
    }
    // A tiny limit refuses the first residue instead of overflowing.
    p.MAX_SEQ_LEN = 2;
    // A single residue is refused when MAX_SEQ_LEN is 2. This uses the PIR path and only the
    // one-by-one reader.
    EXPECT_EQ(test::exit_status_of([&] { read_all(p, ">p\nt\nA*\n", false); }), -1);
}

// The returned params name a file inside d, so the TempDir must outlive them. format 1 is FASTA, 0
// is PIR, and other values are refused.
RunParams query_params(const TempDir& d, const std::string& text, int format) {
    RunParams p;
    p.MAX_SEQ_LEN = 40000;
    VYfilerename(p.QSEQ_FILE, d.file("q.seq", text));
    p.QSEQ_FORMAT = format;
    return p;
}

// get_query_seq takes only the first record; "AC" gives len 4, counting the blank and the NUL.
// With VERBOSE 1 it prints the progress line to std_err.
TEST(SeqFiles, QueryReader) {
    TempDir d;
    RunParams p = query_params(d, ">q first\nAC\n>r second\nDE\n", 1);
    p.VERBOSE = 1;
    Capture cap;
    SeqRecord q = get_query_seq(p);
    EXPECT_EQ(q.id, "q");
    EXPECT_EQ(q.len, 4);
    EXPECT_EQ(cap.err_text(), "Getting query sequence and converting to integer\n");
    EXPECT_NE(p.QSEQ_FILE.get(), nullptr);  // the stream stays open

    // 15998 residues give len 16000, the largest accepted. 15999 residues give len 16001 and are
    // refused against MP_LEN 16000 in QueryRefusals.
    RunParams big = query_params(d, fasta_of(15998), 1);
    EXPECT_EQ(get_query_seq(big).len, 16000);
}

// Every case must end the run with status -1 and exactly the given message; a failed PIR read is
// followed by "No Query".
TEST(SeqFiles, QueryRefusals) {
    struct Case {
        const char* name;
        std::string text;
        int format;
        std::string err;
    } cases[] = {
        {"too long for the scan tables", fasta_of(15999), 1,
         "Error:  Sequence length (16001) is > MP_LEN (16000)\nYou must recompile KORVEX with "
         "MP_LEN set > 16001\n"
         "Alternatively, use KORVEX compiled for a single processor\ni.e. with MP_LEN undefined in "
         "the makefile\n"},
        {"zero length", ">q t\n\n", 1,
         "Error:  Query sequence appears to have zero length!\nPlease check the query sequence "
         "file format.\n"
         "ID:q\nTITLE:t\nSEQ: \n"},
        {"no record", "nothing\n", 1, "No Query\n"},
        {"damaged pir record", ">P1;q\nt\nAC\n", 0,
         "End of file found before sequence terminating star: Success\nIDENT:P1;q\nNo Query\n"},
        // The query is the file's first record: a damaged one is not skipped.
        {"pir query without its star", ">P1;q\nt\nAC\n>P1;r\nu\nD*\n", 0,
         "Missing sequence terminating star: Success\nIDENT:P1;q\nNo Query\n"},
        {"unknown format", ">q\nA\n", 3, "Format:3 is not supported\n"},
    };
    // A fresh directory per case keeps each query file apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        RunParams p = query_params(d, c.text, c.format);
        Capture cap;
        EXPECT_EQ(test::exit_status_of([&] { get_query_seq(p); }), -1);
        EXPECT_EQ(cap.err_text(), c.err);
    }
}

// The second record has a header but no residues. After the first record is read, that record ends
// the run. The message shows the "-" given as its missing title.
TEST(SeqFiles, DatabaseReader) {
    TempDir d;
    RunParams p;
    VYfilerename(p.DB_FILE, d.file("db.seq", ">a\nAC\n>b\n\n>c\nD\n"));
    VYfileopen(p.DB_FILE, "r", 1);
    auto a = get_db_seq(p);
    ASSERT_TRUE(a);
    Capture cap;
    EXPECT_EQ(test::exit_status_of([&] { get_db_seq(p); }), -1);
    EXPECT_EQ(cap.err_text(),
              "Error:  Database sequence appears to have zero length!\nPlease check the database "
              "sequence file format.\n"
              "ID:b\nTITLE:-\nSEQ: \n");
    // A format that is neither FASTA nor PIR also ends the run; the message is not compared.
    p.DB_FORMAT = 2;
    EXPECT_EQ(test::exit_status_of([&] { get_db_seq(p); }), -1);
}

// Read whole, a database stops at the same record with the same messages:
// an empty record ends the run after the records before it were read, and
// a missing title is reported (VERBOSE above 10) where it is met.
TEST(SeqFiles, WholeDatabaseMessagesInFileOrder) {
    // VERBOSE above 10 turns on the "Title missing" lines, which must come in file order before
    // the zero-length error for record c.
    RunParams p;
    p.VERBOSE = 11;
    Capture cap;
    EXPECT_EQ(test::exit_status_of(
                  [&] { read_all(p, ">a t\nAC\n>b\nD\n>c\n\n>d\nE\n", true, Reader::Whole); }),
              -1);
    EXPECT_EQ(cap.err_text(),
              "Title missing in FASTA file - Inserting dummy: >b\n"
              "Title missing in FASTA file - Inserting dummy: >c\n"
              "Error:  Database sequence appears to have zero length!\nPlease check the database "
              "sequence file format.\n"
              "ID:c\nTITLE:-\nSEQ: \n");
}

// A database that is not a regular file (a pipe) is read whole too, in
// pieces, past the first buffer's size.
TEST(SeqFiles, WholeDatabaseFromAPipe) {
    // Builds at least 3 MiB (3 << 20 bytes) of FASTA with records of 1 to 300 residues, larger
    // than a single first read buffer.
    TempDir d;
    std::string text;
    for (int i = 0; text.size() < (size_t{3} << 20); ++i)
        text += ">s" + std::to_string(i) + " title " + std::to_string(i) + "\n" +
                std::string(static_cast<size_t>(i % 300 + 1), "ACDEFGHIKLMNPQRSTVWY"[i % 20]) +
                "\n";
    const std::string fifo = d.name("db.pipe");
    // Opening a FIFO blocks until both ends are open, and the pipe holds far less than 3 MiB. The
    // writer therefore runs on its own thread while this thread reads.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The temporary ofstream closes once it has written, which gives the reader end of file.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
    RunParams p;
    p.DB_FORMAT = 1;
    VYfilerename(p.DB_FILE, fifo);
    VYfileopen(p.DB_FILE, "r", 1);
    FileBytes bytes;
    const std::vector<Read> got = records_of(read_db_records(p, bytes));
    writer.join();
    RunParams q;
    // The reference is the same text read one by one from a regular file, with separate params.
    const std::vector<Read> want = read_all(q, text, true);
    ASSERT_EQ(got.size(), want.size());
    // Every 997th record plus the last are compared, which covers the whole span of the file with
    // few checks.
    for (size_t i = 0; i < got.size(); i += 997) {
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].title, want[i].title);
        EXPECT_EQ(got[i].residues, want[i].residues);
    }
    EXPECT_EQ(got.back().residues, want.back().residues);
}

// MAX_NSEQ is 5 but the file has 20 records; load_flat_database opens DB_FILE itself and must keep
// all 20. totres is 1+2+...+20 = 210. The record s19 holds 20 W's at seq[1..20].
TEST(SeqFiles, FlatDatabaseGrowsPastMaxNseq) {
    TempDir d;
    std::string text;
    for (int i = 0; i < 20; ++i)
        text +=
            ">s" + std::to_string(i) + " t\n" + std::string(static_cast<size_t>(i + 1), 'W') + "\n";
    RunParams p;
    p.MAX_NSEQ = 5;
    VYfilerename(p.DB_FILE, d.file("db.seq", text));
    p.VERBOSE = 1;
    Capture cap;
    std::vector<SeqRecord> db = load_flat_database(p);
    ASSERT_EQ(db.size(), 20u);
    EXPECT_EQ(db[19].id, "s19");
    EXPECT_EQ(db[19].seq[20], 'W');
    ASSERT_TRUE(p.BINFO);
    EXPECT_EQ(p.BINFO->nseq, 20);
    EXPECT_EQ(p.BINFO->totres, 210);
    EXPECT_EQ(cap.err_text(), "Opening database\nLoading database\n");
}

// Loads BLOSUM62 from the source tree's setup/matrices and returns a copy of the matrix getmat
// gives back.
PairscoreMatrix blosum62() {
    RunParams p;
    p.MATRIX_DIR = test::source_dir() + "/setup/matrices";
    VYfilerename(p.MATRIX_FILE, "BLOSUM62");
    return *getmat(p);
}

// seqtoi replaces each byte with its matrix index in place, keeping the trailing NUL. O, U and
// bytes above 127 all become the X index, so decoding gives 'X'. B, J and Z keep their own
// letters. With 10 letters, len is 12. itoseq2 writes the 11 decoded bytes and leaves the twelfth
// '#' untouched, while itoseq decodes in place and keeps the NUL.
TEST(SeqFiles, CodingRoundTrip) {
    PairscoreMatrix m = blosum62();
    SeqRecord s;
    std::string letters = "ACDOUJBZ\x85W";
    s.set_residues(letters.data(), static_cast<int32_t>(letters.size()));
    seqtoi(s, m);
    EXPECT_EQ(s.seq[0], 24);  // the blank codes as the gap symbol
    EXPECT_EQ(s.seq[4], 23);  // O: X
    EXPECT_EQ(s.seq[9], 23);  // a byte above 127: X
    EXPECT_EQ(s.seq[s.len - 1], '\0');
    std::string copy(static_cast<size_t>(s.len), '#');
    itoseq2(copy.data(), s.seq, s.len, m);
    EXPECT_EQ(copy, " ACDXXJBZXW#");
    itoseq(s.seq, s.len, m);
    EXPECT_EQ(std::string(s.seq), " ACDXXJBZXW");
}

// The lengths sit around 70, the residues per written line. Each record is written twice and the
// second copy is checked, showing that a written record ends cleanly before the next header.
TEST(SeqFiles, WrittenLayoutsReadBack) {
    PairscoreMatrix m = blosum62();
    RunParams p;
    for (int n : {1, 69, 70, 71, 140}) {
        SCOPED_TRACE(n);
        std::string residues;
        for (int i = 0; i < n; ++i) residues.push_back("ARNDCQEGHILKMFPSTWYV"[i % 20]);
        SeqRecord s;
        s.id = "P1;ID";
        s.title = "a title";
        s.set_residues(residues.data(), n);
        seqtoi(s, m);
        for (bool fasta : {true, false}) {
            FILE* f = std::tmpfile();
            (fasta ? write_fasta_seq : write_pir_seq)(f, s, &m);
            std::string text = Capture::text_of(f);
            std::fclose(f);
            std::vector<Read> back = read_all(p, text + text, fasta);
            ASSERT_EQ(back.size(), 2u);
            EXPECT_EQ(back[1].id, "P1;ID");
            EXPECT_EQ(back[1].title, "a title");
            EXPECT_EQ(back[1].residues, residues);
            // When n is a multiple of 70, the last full line must be followed only by a blank line
            // (FASTA) or by a line with "*" (PIR), not by an empty residue line.
            if (n % 70 == 0) {
                std::string tail = fasta
                                       ? std::string(residues.end() - 70, residues.end()) + "\n\n"
                                       : std::string(residues.end() - 70, residues.end()) + "\n*\n";
                EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
            }
        }
    }
}

// freeseqs releases seq to nullptr and empties id. Calling it again on the released record ends
// the run with a nonzero status and the NULL-pointer message.
TEST(SeqFiles, FreeseqsReleasesMembers) {
    SeqRecord s;
    s.id = "x";
    s.set_residues("AC", 2);
    freeseqs(s);
    EXPECT_EQ(s.seq, nullptr);
    EXPECT_TRUE(s.id.empty());
    Capture cap;
    EXPECT_NE(test::exit_status_of([&] { freeseqs(s); }), 0);
    EXPECT_EQ(cap.err_text(), "Attempt to free NULL pointer: Success\n");
}

}  // namespace
}  // namespace korvex
