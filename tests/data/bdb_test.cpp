/*
 * Builds binary databases with makedb from small text databases and checks the index and sequence
 * files byte by byte. It then loads them with loadbdb and compares the records with those of the
 * flat read. It covers sorting by length, letter or code storage under APPLY_INDEX, growth past
 * MAX_NSEQ, and the match between the stored index string and the matrix. It also covers the
 * refusal of damaged files, of index and sequence files from two different builds, and of
 * out-of-range codes, including in large files read piece by piece. makedb writes staged outputs,
 * so each test commits them with commit_staged_outputs before reading the files. The Subset tests
 * check which records subset_db writes to standard output and which NSUBSET values it refuses.
 */
#include "data/bdb.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "control/run_params.hpp"
#include "control/staged_file.hpp"
#include "data/matrix.hpp"
#include "data/seqio.hpp"
#include "modes/drivers.hpp"
#include "support.hpp"

namespace korvex {
namespace {

using test::Capture;
using test::TempDir;

// Letter i is entry (i*7+seed) mod 21 of a 21-letter string, so only three letters recur: seed 0
// gives AGPAGP…, seed 3 gives DLWDLW….
std::string residues(int n, int seed = 0) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back("ARNDCQEGHILKMFPSTWYVO"[(i * 7 + seed) % 21]);
    return s;
}

// A run record with BLOSUM62, DB_FILE and the two database files in d.
RunParams bdb_params(const TempDir& d, const std::string& db_text) {
    // TIME 0 keeps the phase timing lines off std_err; only the database text is written, and the
    // two output files are merely named.
    RunParams p;
    p.TIME = 0;
    p.MATRIX_DIR = test::source_dir() + "/setup/matrices";
    VYfilerename(p.MATRIX_FILE, "BLOSUM62");
    VYfilerename(p.DB_FILE, d.file("db.seq", db_text));
    VYfilerename(p.BDB_INDEX_FILE, d.name("ex.bix"));
    VYfilerename(p.BDB_SEQ_FILE, d.name("ex.bsq"));
    return p;
}

// The records are 30, 10 and 20 residues long in that order, so sorting by length visibly reorders
// them.
const std::string kThree = ">c thirty\n" + residues(30) + "\n>a ten\n" + residues(10) +
                           "\n>b twenty\n" + residues(20) + "\n";

// Reads four native-order bytes through memcpy, which needs no alignment of the string data.
int32_t i32_at(const std::string& bytes, size_t at) {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

TEST(BinaryDatabase, IndexAndSequenceFilesByteByByte) {
    TempDir d;
    RunParams p = bdb_params(d, kThree);
    makedb(p);
    commit_staged_outputs();
    std::string bix = test::read_file(d.name("ex.bix"));
    std::string bsq = test::read_file(d.name("ex.bsq"));
    // Index layout: the int32 index flag at 0, the int32 length 25 at 4, the 25-character index
    // string at 8, so the counts start at byte 33.
    EXPECT_EQ(i32_at(bix, 0), 0);   // letters
    EXPECT_EQ(i32_at(bix, 4), 25);  // 24 letters and the gap symbol
    EXPECT_EQ(bix.substr(8, 25), "ARNDCQEGHILKMFPSTWYVBJZX ");
    size_t at = 33;
    // At 33 come the record count, the residue count (10+20+30 = 60) and the total character count
    // of the sequence file.
    EXPECT_EQ(i32_at(bix, at), 3);
    EXPECT_EQ(i32_at(bix, at + 4), 60);
    const int32_t totchar = i32_at(bix, at + 8);
    // Both files end with the same mark of the pair: a tag and a checksum.
    ASSERT_EQ(bsq.size(), static_cast<size_t>(totchar) + 16);
    EXPECT_EQ(bsq.substr(static_cast<size_t>(totchar), 8), "KVXPAIR1");
    EXPECT_EQ(bix.substr(bix.size() - 16), bsq.substr(static_cast<size_t>(totchar)));
    // A date length of 26: 24 characters of ctime-style text, a newline and a NUL.
    EXPECT_EQ(i32_at(bix, at + 12), 26);
    std::string date = bix.substr(at + 16, 26);
    EXPECT_TRUE(std::regex_match(
        date.substr(0, 24),
        std::regex(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})")))
        << date;
    EXPECT_EQ(date.substr(24), std::string("\n\0", 2));
    // 16 bytes of counts and the 26-byte date bring the offset to at+42, where the source name's
    // length, NUL included, and then the name itself follow.
    at += 42;
    const std::string name = p.DB_FILE.name;
    EXPECT_EQ(i32_at(bix, at), static_cast<int32_t>(name.size() + 1));
    EXPECT_EQ(bix.substr(at + 4, name.size() + 1), name + '\0');
    at += 4 + name.size() + 1;
    // Three offset records of six int32 each (24 bytes) and the 16-byte mark follow the name.
    ASSERT_EQ(bix.size(), at + 3 * 24 + 16);
    // Shortest first: a (10), b (20), c (30).
    struct {
        std::string id, title;
        int n;
    } want[] = {{"a", "ten", 10}, {"b", "twenty", 20}, {"c", "thirty", 30}};
    int32_t pos = 0;
    for (const auto& w : want) {
        SCOPED_TRACE(w.id);
        const int32_t idlen = static_cast<int32_t>(w.id.size()),
                      tlen = static_cast<int32_t>(w.title.size());
        // Each record holds the id offset and length, title offset and length, sequence offset,
        // and sequence length n+2 for the blank and the terminator; for a: 0, 1, 2, 3, 6, 12.
        const int32_t expect[6] = {pos,    idlen, pos + idlen + 1, tlen, pos + idlen + tlen + 2,
                                   w.n + 2};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(i32_at(bix, at + 4 * static_cast<size_t>(k)), expect[k]);
        EXPECT_EQ(bsq.substr(static_cast<size_t>(pos), static_cast<size_t>(idlen + tlen + w.n + 4)),
                  w.id + '\0' + w.title + '\0' + ' ' + residues(w.n) + '\0');
        // A record takes id, NUL, title, NUL, blank, residues, NUL: for a 1+1+3+1+1+10+1 = 18
        // bytes, so b starts at 18.
        pos += idlen + tlen + w.n + 4;
        at += 24;
    }
    // 18 + 31 + 41 = 90 bytes, the total character count stored in the index.
    EXPECT_EQ(pos, totchar);
}

TEST(BinaryDatabase, FileOrderWithoutSort) {
    TempDir d;
    RunParams p = bdb_params(d, kThree);
    p.DO_SORT = 0;
    makedb(p);
    commit_staged_outputs();
    std::string bsq = test::read_file(d.name("ex.bsq"));
    // With DO_SORT 0 the records stay in file order, so c, 30 residues long, comes first.
    EXPECT_EQ(bsq.substr(0, 9), std::string("c\0thirty\0", 9));
}

TEST(BinaryDatabase, OnlyApplyIndexOneStoresCodes) {
    for (int apply : {1, 2}) {
        SCOPED_TRACE(apply);
        TempDir d;
        RunParams p = bdb_params(d, ">a t\nAWO\n");
        p.APPLY_INDEX = apply;
        makedb(p);
        commit_staged_outputs();
        std::string bix = test::read_file(d.name("ex.bix"));
        std::string bsq = test::read_file(d.name("ex.bsq"));
        EXPECT_EQ(i32_at(bix, 0), apply == 1 ? 1 : 0);
        // The four bytes a\0t\0 come before the sequence and the 16-byte mark after it.
        std::string seq = bsq.substr(4, bsq.size() - 4 - 16);  // before the pair's mark
        EXPECT_EQ(seq,
                  apply == 1 ? std::string("\x18\x00\x11\x17\x00", 5) : std::string(" AWO\0", 5));
    }
}

TEST(BinaryDatabase, TimeOneWritesThePhaseLines) {
    TempDir d;
    RunParams p = bdb_params(d, kThree);
    p.TIME = 1;
    Capture cap;
    makedb(p);
    commit_staged_outputs();
    const std::string cpu =
        R"(CPU\(P[ 0-9.]{14}\)\(C[ 0-9.]{14}\)\(T[ 0-9.]{14}\)\(E[ 0-9.]{14}\)\n)";
    EXPECT_TRUE(std::regex_match(
        cap.err_text(),
        std::regex("Have read database\n" + cpu + "Time to index sequences\n" + cpu + cpu)))
        << cap.err_text();
}

// 600 records against a MAX_NSEQ of 500 make the record array grow; the count at byte 33 must
// still be 600.
TEST(BinaryDatabase, GrowsPastMaxNseq) {
    TempDir d;
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += ">s" + std::to_string(i) + " t\n" + residues(1 + i % 50, i) + "\n";
    RunParams p = bdb_params(d, text);
    p.MAX_NSEQ = 500;
    makedb(p);
    commit_staged_outputs();
    EXPECT_EQ(i32_at(test::read_file(d.name("ex.bix")), 33), 600);
}

// Loading gives the records of the flat file, in the same order and coding.
TEST(BinaryDatabase, LoadEqualsTheFlatRead) {
    for (int apply : {0, 1}) {
        SCOPED_TRACE(apply);
        TempDir d;
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += ">id" + std::to_string(i) + " title " + std::to_string(i) + "\n" +
                    residues(5 + i * 3, i) + "\n";
        RunParams p = bdb_params(d, text);
        p.APPLY_INDEX = apply;
        p.DO_SORT = 0;
        makedb(p);
        commit_staged_outputs();

        RunParams q = bdb_params(d, text);
        auto matrix = getmat(q);
        // The flag stored in the index overrides APPLY_INDEX, and loadbdb writes it back into q.
        q.APPLY_INDEX = 1 - apply;  // the stored flag wins
        int nseq = -1;
        std::vector<SeqRecord> db = loadbdb(q, *matrix, nseq);
        EXPECT_EQ(q.APPLY_INDEX, apply);
        ASSERT_EQ(nseq, 40);
        ASSERT_EQ(db.size(), 40u);
        ASSERT_TRUE(q.BINFO);
        EXPECT_EQ(q.BINFO->nseq, 40);
        EXPECT_EQ(q.BINFO->dbname, p.DB_FILE.name);
        EXPECT_EQ(q.BINFO->indexstr, "ARNDCQEGHILKMFPSTWYVBJZX ");
        EXPECT_EQ(q.BINFO->datelen, 26);

        RunParams r = bdb_params(d, text);
        std::vector<SeqRecord> flat = load_flat_database(r);
        EXPECT_EQ(q.BINFO->totres, r.BINFO->totres);
        for (size_t i = 0; i < flat.size(); ++i) {
            SCOPED_TRACE(i);
            // The flat records hold letters, so for a coded database they are converted with
            // seqtoi before the comparison.
            if (apply == 1) seqtoi(flat[i], *matrix);
            EXPECT_EQ(db[i].id, flat[i].id);
            EXPECT_EQ(db[i].idlen, flat[i].idlen);
            EXPECT_EQ(db[i].title, flat[i].title);
            EXPECT_EQ(db[i].titlelen, flat[i].titlelen);
            ASSERT_EQ(db[i].len, flat[i].len);
            EXPECT_EQ(std::string(db[i].seq, static_cast<size_t>(db[i].len)),
                      std::string(flat[i].seq, static_cast<size_t>(flat[i].len)));
            // Loaded records borrow their bytes from BINFO->buffer instead of owning copies.
            EXPECT_FALSE(db[i].owns());
        }
        // id0 and its NUL take 4 bytes and "title 0" with its NUL 8 more, so the sequence begins
        // at byte 12 of the buffer.
        EXPECT_EQ(db[0].seq, q.BINFO->buffer.data() + 12);  // "id0\0title 0\0" precede it
        // The texts are borrowed from the buffer as well; a copy owns its bytes
        // and outlives the database.
        EXPECT_EQ(db[0].id.c_str(), q.BINFO->buffer.data());
        EXPECT_EQ(db[0].title.c_str(), q.BINFO->buffer.data() + 4);
        // The copy owns its bytes, so it stays valid after the records are cleared and the buffer
        // is freed.
        SeqText kept = db[1].title;
        db.clear();
        q.BINFO.reset();
        EXPECT_EQ(kept, "title 1");
    }
}

TEST(BinaryDatabase, VerboseInformationBlock) {
    TempDir d;
    RunParams p = bdb_params(d, ">a t\nAC\n");
    makedb(p);
    commit_staged_outputs();
    RunParams q = bdb_params(d, "");
    auto matrix = getmat(q);
    q.VERBOSE = 1;
    int nseq = 0;
    Capture cap;
    loadbdb(q, *matrix, nseq);
    std::string err = cap.err_text();
    // The date is taken from BINFO because its text depends on the build; it ends with its own
    // newline, so no separator precedes the name length line.
    std::string date = q.BINFO->date;
    EXPECT_EQ(err,
              "Opening Index file\nOpening database file\nLoading .in preamble\n"
              "\nInformation about this database\nSequence index flag:    0 \nLength of index "
              "string: 25 \n"
              "The index string:ARNDCQEGHILKMFPSTWYVBJZX \nNumber of sequences in database: 1\n"
              "Number of residues in database: 2\nTotal characters in database: 8\n\n"
              "Length of date string: 26\nDatabase created on: " +
                  date + "Length of name string: " + std::to_string(p.DB_FILE.name.size() + 1) +
                  "\nFrom: " + p.DB_FILE.name +
                  "\nNow reading the seq file into buffer\nNow creating seqs array\n");
}

TEST(BinaryDatabase, MatrixMismatchIsRefused) {
    TempDir d;
    RunParams p = bdb_params(d, kThree);
    p.APPLY_INDEX = 1;
    makedb(p);
    commit_staged_outputs();
    // Same letters, J moved to the end.
    std::string other = "t\nARNDCQEGHILKMFPSTWYVBZXJ\n";
    for (int i = 0; i < 24 * 24; ++i) other += "1 ";
    d.file("other.pir", other);
    RunParams q = bdb_params(d, kThree);
    q.MATRIX_DIR = d.path.string();
    VYfilerename(q.MATRIX_FILE, "other.pir");
    q.MATRIX_FORMAT = 0;
    auto matrix = getmat(q);
    int nseq = 0;
    Capture cap;
    EXPECT_EQ(test::exit_status_of([&] { loadbdb(q, *matrix, nseq); }), -1);
    EXPECT_EQ(cap.err_text(),
              "ERROR: Database and Matrix index strings do not match!!\n\n"
              "Database index string:(ARNDCQEGHILKMFPSTWYVBJZX )\n"
              "Matrix index string  :(ARNDCQEGHILKMFPSTWYVBZXJ )\n"
              "If you wish to use this matrix file you can do one of the following:\n"
              "1  modify the matrix so that the index coincides with the databse\n"
              "2  rebuild the database with the APPLY_INDEX flag set to 0 (easiest)\n\n");
    // A letter database is loaded whatever the matrix alphabet.
    RunParams r = bdb_params(d, kThree);
    // Rebuilt without APPLY_INDEX (flag 0), so the same reordered matrix now loads it.
    makedb(r);
    commit_staged_outputs();
    EXPECT_EQ(loadbdb(q, *matrix, nseq).size(), 3u);
}

void put_i32(std::string& bytes, size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// Loads the database files in d and expects them refused with `err`.
void expect_refused(const TempDir& d, const std::string& err) {
    RunParams q = bdb_params(d, "");
    auto matrix = getmat(q);
    int nseq = 0;
    Capture cap;
    EXPECT_EQ(test::exit_status_of([&] { loadbdb(q, *matrix, nseq); }), -1);
    EXPECT_EQ(cap.err_text(), err);
}

TEST(BinaryDatabase, DamagedFilesAreRefused) {
    TempDir d;
    RunParams p = bdb_params(d, ">a t\nAC\n>bb tt\nWWW\n");
    p.APPLY_INDEX = 1;
    p.DO_SORT = 0;
    makedb(p);
    commit_staged_outputs();
    const std::string bix = test::read_file(d.name("ex.bix"));
    const std::string bsq = test::read_file(d.name("ex.bsq"));
    // Start of the two 24-byte offset records, just before the 16-byte mark.
    const size_t offsets = bix.size() - 16 - 48;
    const std::string ix = "Binary database index file " + d.name("ex.bix") + " is damaged: ";
    struct Case {
        const char* name;
        std::string bix, bsq, err;
    };
    std::vector<Case> cases;
    auto edit = [&](const std::string& base, size_t at, int32_t v) {
        std::string s = base;
        put_i32(s, at, v);
        return s;
    };
    // Each case changes one int32 of a good pair: 33 is the record count, 37 the residue count, 41
    // the total character count, and offsets+k is field k/4 of record 1.
    cases.push_back({"empty index", "", bsq, ix + "it ends before the index flag\n"});
    cases.push_back({"flag 7", edit(bix, 0, 7), bsq, ix + "index flag 7 is neither 0 nor 1\n"});
    cases.push_back({"index length beyond the file", edit(bix, 4, 1 << 30), bsq,
                     ix + "index string length 1073741824 does not fit the file\n"});
    cases.push_back({"negative nseq", edit(bix, 33, -1), bsq, ix + "negative counts -1 5 19\n"});
    cases.push_back({"too many sequences", edit(bix, 33, 3), bsq,
                     ix + "it holds fewer than 3 offset records\n"});
    cases.push_back({"id outside the buffer", edit(bix, offsets, 100), bsq,
                     ix + "offset record 1 points outside the sequence file\n"});
    cases.push_back({"title without terminator", edit(bix, offsets + 12, 2), bsq,
                     ix + "offset record 1 points outside the sequence file\n"});
    // A sequence length of 1 cannot hold both the blank and the terminator.
    cases.push_back({"sequence length 1", edit(bix, offsets + 20, 1), bsq,
                     ix + "sequence of offset record 1 is outside the sequence file\n"});
    // Record 2's sequence starts at 14 with length 5; moved to 15 it would end at 20, beyond the
    // 19 characters.
    cases.push_back({"sequence past the end", edit(bix, offsets + 24 + 16, 15), bsq,
                     ix + "sequence of offset record 2 is outside the sequence file\n"});
    std::string bad_code = bsq;
    // Byte 5 is A's code in record 1, after a\0t\0 and the blank's code; 40 is above any code of
    // the matrix.
    bad_code[5] = 40;
    cases.push_back({"code outside the matrix", bix, bad_code,
                     ix + "sequence 1 holds a code outside the matrix\n"});
    cases.push_back(
        {"short sequence file", bix, bsq.substr(0, 10),
         "fread not read all binfo->totchar characters 10 19\nBinary database sequence file " +
             d.name("ex.bsq") +
             " is damaged: it holds fewer than the 19 characters its index names\n"});
    // The whole file is read, 19 characters plus the 16-byte mark, giving 35 bytes.
    cases.push_back(
        {"character count beyond the sequence file", edit(bix, 41, 2000000000), bsq,
         // The whole file is read, the pair's mark included.
         "fread not read all binfo->totchar characters 35 2000000000\nBinary database sequence "
         "file " +
             d.name("ex.bsq") +
             " is damaged: it holds fewer than the 2000000000 characters its index names\n"});
    // What the records do not account for would go unsearched.
    cases.push_back({"sequence count lowered", edit(bix, 33, 1), bsq,
                     ix + "its 1 offset records name 8 of the 19 characters of the sequence "
                          "file\n"});
    // Bytes added go before the file's mark, as a program that knows the
    // format would add them; bytes after the mark unmark the file.
    auto before_mark = [](const std::string& file, const std::string& added) {
        return file.substr(0, file.size() - 16) + added + file.substr(file.size() - 16);
    };
    cases.push_back({"character count raised with bytes appended", edit(bix, 41, 20),
                     before_mark(bsq, "W"),
                     ix + "its 2 offset records name 19 of the 20 characters of the sequence "
                          "file\n"});
    cases.push_back({"residue count lowered", edit(bix, 37, 4), bsq,
                     ix + "its 2 offset records hold 5 residues, not the 4 it counts\n"});
    cases.push_back({"bytes after the offset records", before_mark(bix, "abcd"), bsq,
                     ix + "it holds 4 bytes after its 2 offset records\n"});
    // With the mark no longer at the end, all 4 added bytes plus the 16 of the mark count as
    // extra.
    cases.push_back({"bytes after the index's mark", bix + "abcd", bsq,
                     ix + "it holds 20 bytes after its 2 offset records\n"});
    // A NUL or residue letters appended after the mark make the sequence file longer than its
    // index names.
    for (const std::string& tail : {std::string(1, '\0'), std::string("WWW")})
        cases.push_back({"bytes appended to the sequence file", bix, bsq + tail,
                         "Binary database sequence file " + d.name("ex.bsq") +
                             " is damaged: it holds more than the 19 characters its index "
                             "names\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.file("ex.bix", c.bix);
        d.file("ex.bsq", c.bsq);
        expect_refused(d, c.err);
    }
}

// A database rebuilt over an earlier one whose second rename fails: the new
// sequence file beside the earlier index is refused as a pair from two
// builds, as is any file of one build beside a file of another; a pair
// written before the files carried their mark is read as before.
TEST(BinaryDatabase, PairFromTwoBuildsIsRefused) {
    TempDir d;
    RunParams first = bdb_params(d, kThree);
    makedb(first);
    commit_staged_outputs();
    const std::string old_bix = test::read_file(d.name("ex.bix"));
    const std::string old_bsq = test::read_file(d.name("ex.bsq"));

    RunParams second = bdb_params(d, ">z new\n" + residues(40, 3) + "\n");
    makedb(second);
    int calls = 0;
    Capture cap;
    EXPECT_EQ(test::exit_status_of([&] {
                  commit_staged_outputs([&](const char* from, const char* to) {
                      // The sequence file is renamed first and the index second, so this leaves
                      // the new sequence file beside the old index.
                      if (++calls == 2) return -1;  // the index, renamed second
                      return std::rename(from, to);
                  });
              }),
              -1);
    EXPECT_EQ(test::read_file(d.name("ex.bix")), old_bix);
    EXPECT_NE(test::read_file(d.name("ex.bsq")), old_bsq);
    const std::string mixed = "Binary database files " + d.name("ex.bix") + " and " +
                              d.name("ex.bsq") +
                              " are from different builds (one was replaced without the "
                              "other): run MODE 99 again\n";
    expect_refused(d, mixed);

    // Marked against unmarked either way round; the earlier pair loads again.
    const std::string unmarked_bix = old_bix.substr(0, old_bix.size() - 16);
    const std::string unmarked_bsq = old_bsq.substr(0, old_bsq.size() - 16);
    d.file("ex.bix", unmarked_bix);
    d.file("ex.bsq", old_bsq);
    expect_refused(d, mixed);
    d.file("ex.bix", old_bix);
    d.file("ex.bsq", unmarked_bsq);
    expect_refused(d, mixed);
    // A marked pair and a pair with both marks removed both load all three records.
    for (const auto& [bix, bsq] : {std::pair{old_bix, old_bsq}, {unmarked_bix, unmarked_bsq}}) {
        d.file("ex.bix", bix);
        d.file("ex.bsq", bsq);
        RunParams q = bdb_params(d, "");
        auto matrix = getmat(q);
        int nseq = 0;
        EXPECT_EQ(loadbdb(q, *matrix, nseq).size(), 3u);
    }
}

// A sequence file of several read pieces and an index of several blocks of
// offset records: records that straddle the piece and block boundaries load
// whole, a damaged record far into the file is found, and a file cut short is
// still refused as short before any damaged record.
TEST(BinaryDatabase, LargeFilesAreCheckedPieceByPiece) {
    TempDir d;
    std::string text;
    for (int i = 0; i < 4500; ++i)
        text += ">id" + std::to_string(i) + " title " + std::to_string(i) + "\n" +
                residues(150 + (i * 37) % 250, i) + "\n";
    RunParams p = bdb_params(d, text);
    p.APPLY_INDEX = 1;
    p.DO_SORT = 0;
    makedb(p);
    commit_staged_outputs();
    const std::string bix = test::read_file(d.name("ex.bix"));
    const std::string bsq = test::read_file(d.name("ex.bsq"));
    // More than twice 512 KiB, so reading the sequence file takes at least three pieces.
    ASSERT_GT(bsq.size(), 2u * 512 * 1024);              // three pieces or more
    // 4500 records of 24 bytes lie between the name and the 16-byte mark.
    const size_t offsets = bix.size() - 16 - 24 * 4500;  // before the pair's mark
    // The sequence offset field (+16) of 0-based record k.
    const auto seq_of = [&](size_t k) {
        return static_cast<size_t>(i32_at(bix, offsets + 24 * k + 16));
    };

    {
        RunParams q = bdb_params(d, text);
        auto matrix = getmat(q);
        int nseq = 0;
        std::vector<SeqRecord> db = loadbdb(q, *matrix, nseq);
        RunParams r = bdb_params(d, text);
        std::vector<SeqRecord> flat = load_flat_database(r);
        ASSERT_EQ(db.size(), flat.size());
        for (size_t i = 0; i < flat.size(); ++i) {
            seqtoi(flat[i], *matrix);
            ASSERT_EQ(db[i].id, flat[i].id);
            ASSERT_EQ(db[i].title, flat[i].title);
            ASSERT_EQ(std::string(db[i].seq, static_cast<size_t>(db[i].len)),
                      std::string(flat[i].seq, static_cast<size_t>(flat[i].len)));
        }
    }
    std::string bad = bsq;
    // Code 100 is outside the matrix; record 300 is reported 1-based as sequence 301, and record
    // 4096 as 4097.
    bad[seq_of(300) + 10] = 100;
    std::string bad_late = bsq;
    bad_late[seq_of(4096) + 10] = 100;
    const std::string ix = "Binary database index file " + d.name("ex.bix") + " is damaged: ";
    // The file is cut at the start of record 350's sequence, so the short-file error is reported
    // before record 301's bad code.
    const std::string cut = bad.substr(0, seq_of(350));
    struct Case {
        const char* name;
        std::string bsq, err;
    };
    const Case cases[] = {
        {"bad code in record 301", bad, ix + "sequence 301 holds a code outside the matrix\n"},
        {"bad code in record 4097", bad_late,
         ix + "sequence 4097 holds a code outside the matrix\n"},
        {"bad code and the file cut short", cut,
         "fread not read all binfo->totchar characters " + std::to_string(cut.size()) + " " +
             std::to_string(bsq.size() - 16) + "\nBinary database sequence file " +
             d.name("ex.bsq") + " is damaged: it holds fewer than the " +
             std::to_string(bsq.size() - 16) + " characters its index names\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.file("ex.bsq", c.bsq);
        expect_refused(d, c.err);
    }
}

// The codes of a coded database are checked eight bytes at a time, four
// words a step: a code out of range is found in every word of a step, in the
// words after the last step and in the tail; the largest code of the matrix
// passes.
TEST(BinaryDatabase, EveryCodeIsCheckedAgainstTheMatrix) {
    TempDir d;
    RunParams p = bdb_params(d, ">a t\n" + residues(40) + "\n");
    p.APPLY_INDEX = 1;
    makedb(p);
    commit_staged_outputs();
    const std::string bix = test::read_file(d.name("ex.bix"));
    const std::string bsq = test::read_file(d.name("ex.bsq"));
    // The sequence starts at byte 4 after a\0t\0, with the blank's code at 0, the residues at 1 to
    // 40 and the terminator at 41.
    const size_t seq = 4;  // after "a\0t\0"; the blank's code, 40 residues, the terminator
    RunParams r = bdb_params(d, "");
    const int inlen = getmat(r)->inlen;
    // Offsets 0, 1, 7, 8, 17, 31, 33 and 40 reach the first and later bytes of the eight-byte
    // steps, bytes after the last step and the tail.
    for (size_t at : {seq, seq + 1, seq + 7, seq + 8, seq + 17, seq + 31, seq + 33, seq + 40}) {
        // inlen-1 is the largest accepted code; inlen and above, including bytes with the high bit
        // set, are refused.
        for (int code : {inlen - 1, inlen, 0x7f, 0x80, 0xff}) {
            SCOPED_TRACE(std::to_string(at - seq) + " holds " + std::to_string(code));
            std::string changed = bsq;
            changed[at] = static_cast<char>(code);
            d.file("ex.bsq", changed);
            RunParams q = bdb_params(d, "");
            auto matrix = getmat(q);
            int nseq = 0;
            Capture cap;
            if (code < inlen) {
                EXPECT_EQ(loadbdb(q, *matrix, nseq).at(0).seq[at - seq], static_cast<char>(code));
            } else {
                EXPECT_EQ(test::exit_status_of([&] { loadbdb(q, *matrix, nseq); }), -1);
                EXPECT_EQ(cap.err_text(),
                          "Binary database index file " + d.name("ex.bix") +
                              " is damaged: sequence 1 holds a code outside the matrix\n");
            }
        }
    }
}

// Splits the captured standard output into lines without their newlines.
std::vector<std::string> subset_lines(RunParams& p) {
    Capture cap;
    subset_db(p);
    std::vector<std::string> lines;
    std::string out = cap.out_text();
    for (size_t at = 0; at < out.size();) {
        size_t nl = out.find('\n', at);
        lines.push_back(out.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

TEST(Subset, EveryStepFromTheLongest) {
    struct {
        int n, nsubset, max_nseq;
        std::vector<int> lengths;
    } cases[] = {
        {100, 10, 500, {100, 90, 80, 70, 60, 50, 40, 30, 20, 10}},
        {105, 10, 500, {105, 95, 85, 75, 65, 55, 45, 35, 25, 15, 5}},
        {100, 10, 5, {100, 90, 80, 70, 60, 50, 40, 30, 20, 10}},  // the array grows
        {7, 7, 500, {7, 6, 5, 4, 3, 2}},                          // the shortest is never written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        TempDir d;
        std::string text;
        for (int i = c.n; i >= 1; --i)
            text +=
                ">r" + std::to_string(i) + " len " + std::to_string(i) + "\n" + residues(i) + "\n";
        RunParams p = bdb_params(d, text);
        p.NSUBSET = c.nsubset;
        p.MAX_NSEQ = c.max_nseq;
        std::vector<std::string> lines = subset_lines(p);
        // Each written record gives a header line and a sequence line.
        ASSERT_EQ(lines.size(), 2 * c.lengths.size());
        for (size_t k = 0; k < c.lengths.size(); ++k) {
            std::string n = std::to_string(c.lengths[k]);
            EXPECT_EQ(lines[2 * k], ">r" + n + " len " + n);
            EXPECT_EQ(lines[2 * k + 1], residues(c.lengths[k]));
        }
    }
}

TEST(Subset, NsubsetOutsideTheRecordCountIsRefused) {
    // NSUBSET must lie from 1 to the record count, 3 here; 0, -2 and 4 all end the run before
    // anything reaches standard output.
    for (int nsubset : {0, -2, 4}) {
        SCOPED_TRACE(nsubset);
        TempDir d;
        RunParams p = bdb_params(d, kThree);
        p.NSUBSET = nsubset;
        Capture cap;
        EXPECT_EQ(test::exit_status_of([&] { subset_db(p); }), -1);
        EXPECT_EQ(cap.err_text(),
                  "NSUBSET must be between 1 and the number of sequences (3), not " +
                      std::to_string(nsubset) + "\n");
        EXPECT_EQ(cap.out_text(), "");
    }
}

}  // namespace
}  // namespace korvex
