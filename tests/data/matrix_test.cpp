/*
 * Checks that getmat reads substitution matrices in PIR (format 0) and NCBI (format 1) layouts
 * into scores scaled by PRECISION. The blank and the characters ^, : and ! are appended to the
 * file's alphabet, and a letter outside it takes X's code. The shipped files are read from the
 * source tree's setup/matrices, and the edge cases from small files written into a TempDir.
 * Refusals are observed through exit_status_of, which sees status -1, and through Capture, which
 * holds the stderr text, including the verbose dump. The last tests code records with the matrix
 * and count their residues with GetDBFreqs, which keeps its counts and frequencies in the matrix
 * held by the run parameters.
 */
#include "data/matrix.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "control/run_params.hpp"
#include "support.hpp"

namespace korvex {
namespace {

using test::Capture;
using test::TempDir;

// Points MATRIX_DIR at the shipped matrices and names one of them; getmat joins the two, as the
// stored MATRIX_FILE name checked below shows.
RunParams shipped(const std::string& name, int format) {
    RunParams p;
    p.MATRIX_DIR = test::source_dir() + "/setup/matrices";
    VYfilerename(p.MATRIX_FILE, name);
    p.MATRIX_FORMAT = format;
    return p;
}

// The cast keeps a byte above 127 from indexing xlat with a negative value.
int code(const PairscoreMatrix& m, char c) { return m.xlat[static_cast<unsigned char>(c)]; }
int score(const PairscoreMatrix& m, char a, char b) { return m.scores[code(m, a)][code(m, b)]; }

TEST(Matrix, Blosum62NcbiLayout) {
    RunParams p = shipped("BLOSUM62", 1);
    auto m = getmat(p);
    // getmat also stores the matrix it returns in p.MATRIX.
    EXPECT_EQ(p.MATRIX, m);
    EXPECT_EQ(p.MATRIX_FILE.name, test::source_dir() + "/setup/matrices/BLOSUM62");
    EXPECT_EQ(m->title, "NCBI Matrix - see file for type");
    // The file's 24 letters are followed by the blank, ^, : and !, giving inlen 28; the blank is
    // code 24 and ! is code 27.
    EXPECT_EQ(m->indx, "ARNDCQEGHILKMFPSTWYVBJZX ^:!");
    EXPECT_EQ(m->inlen, 28);
    EXPECT_EQ(code(*m, 'O'), 23);  // not in the alphabet: the code of X
    EXPECT_EQ(code(*m, ' '), 24);
    EXPECT_EQ(code(*m, '!'), 27);
    // Scores are the file's values times PRECISION 100, so W/W 11 gives 1100.
    EXPECT_EQ(score(*m, 'W', 'W'), 1100);
    EXPECT_EQ(score(*m, 'A', 'R'), -100);
    EXPECT_EQ(score(*m, 'X', 'X'), -100);
    // The ! row and column score -3000 against every code, while the blank row and the : column
    // score 0 against all but !; so maxval is W/W and minval is the stop score.
    for (int i = 0; i < 28; ++i) {
        EXPECT_EQ(m->scores[27][i], -3000);
        EXPECT_EQ(m->scores[i][27], -3000);
        if (i < 27) {
            EXPECT_EQ(m->scores[24][i], 0);
            EXPECT_EQ(m->scores[i][26], 0);
        }
    }
    EXPECT_EQ(m->maxval, 1100);
    EXPECT_EQ(m->minval, -3000);
    // Counts and frequencies stay zero until GetDBFreqs fills them.
    EXPECT_EQ(m->dbcount, std::vector<int32_t>(28, 0));
    EXPECT_EQ(m->dbfreq, std::vector<double>(28, 0.0));
}

TEST(Matrix, PirCopyOfBlosum62GivesTheSameScores) {
    RunParams pn = shipped("BLOSUM62", 1);
    RunParams pp = shipped("BLOSUM62.pir", 0);
    auto n = getmat(pn);
    auto r = getmat(pp);
    EXPECT_EQ(r->indx, n->indx);
    EXPECT_EQ(r->scores, n->scores);
    EXPECT_EQ(r->xlat, n->xlat);
    EXPECT_EQ(r->title, "BLOSUM62 at a scale of ln(2)/2.0 (NCBI BLOSUM62 in PIR layout)");
}

TEST(Matrix, EveryShippedMatrixReads) {
    for (const char* name : {"BLOSUM45", "BLOSUM50", "BLOSUM62", "BLOSUM80", "BLOSUM90", "PAM30",
                             "PAM70", "PAM250", "md.mat"}) {
        SCOPED_TRACE(name);
        RunParams p = shipped(name, 1);
        auto m = getmat(p);
        // Each shipped file has 24 letters, and the stop score fixes the minimum at -3000.
        EXPECT_EQ(m->inlen, 28);
        EXPECT_EQ(m->minval, -3000);
    }
    RunParams a = shipped("md.mat", 1), b = shipped("PAM250", 1);
    EXPECT_EQ(getmat(a)->scores, getmat(b)->scores);
}

// A three-letter PIR matrix shows the scaling and the dump layout.
TEST(Matrix, SmallPirMatrixDump) {
    TempDir d;
    // PIR layout is a title line, an index line, then the n*n scores read in row order across line
    // breaks; words after the ninth number are not read.
    d.file("m.pir", "tiny matrix\nACX\n 11 -4 0\n-4 5\n -1 0 -1 2 trailing words are not read\n");
    RunParams p;
    p.MATRIX_DIR = d.path.string();
    VYfilerename(p.MATRIX_FILE, "m.pir");
    p.MATRIX_FORMAT = 0;
    p.VERBOSE = 1;
    Capture cap;
    auto m = getmat(p);
    // -4 and -1 are scaled by 100; row and column follow the index letters A, C, X.
    EXPECT_EQ(m->scores[0][1], -400);
    EXPECT_EQ(m->scores[1][2], -100);
    // VERBOSE=1 makes getmat print the matrix divided by PRECISION; the maximum 1100 is A/A's 11
    // scaled, and the minimum is the stop score.
    EXPECT_EQ(cap.err_text(),
              "#Title: tiny matrix\n"
              "#Index: (ACX ^:!) Length:7\n"
              "#     A   C   X       ^   :   !\n"
              "#A   11  -4   0   0   0   0 -30\n"
              "#C   -4   5  -1   0   0   0 -30\n"
              "#X    0  -1   2   0   0   0 -30\n"
              "#     0   0   0   0   0   0 -30\n"
              "#^    0   0   0   0   0   0 -30\n"
              "#:    0   0   0   0   0   0 -30\n"
              "#!  -30 -30 -30 -30 -30 -30 -30\n"
              "# Max Value in PairMatrix: 1100\n"
              "# Min Value in PairMatrix: -3000\n");
}

TEST(Matrix, RepeatedCharacterTakesItsLastPosition) {
    TempDir d;
    // A file letter given twice keeps its last position.
    d.file("m.pir", "t\nXAA\n1 2 3\n4 5 6\n7 8 9\n");
    RunParams p;
    p.MATRIX_DIR = d.path.string();
    VYfilerename(p.MATRIX_FILE, "m.pir");
    p.MATRIX_FORMAT = 0;
    auto m = getmat(p);
    EXPECT_EQ(m->indx, "XAA ^:!");
    // Q is outside the alphabet, so it takes X's code, 0.
    EXPECT_EQ(code(*m, 'A'), 2);
    EXPECT_EQ(code(*m, 'Q'), 0);
}

// A file letter that is also a special character would lose its code to the
// special one (every such residue scored as a gap or a stop): refused.
TEST(Matrix, SpecialCharacterAmongTheLettersIsRefused) {
    TempDir d;
    // The index X^ puts ^ among the letters; getmat stops with -1 and names both the file and the
    // clash.
    d.file("m.pir", "t\nX^\n1 2\n3 4\n");
    RunParams p;
    p.MATRIX_DIR = d.path.string();
    VYfilerename(p.MATRIX_FILE, "m.pir");
    p.MATRIX_FORMAT = 0;
    Capture cap;
    EXPECT_EQ(test::exit_status_of([&] { getmat(p); }), -1);
    EXPECT_EQ(cap.err_text(), "Matrix file: " + d.name("m.pir") +
                                  "\nFGAP_CHARACTER '^' is a letter of the matrix alphabet; a "
                                  "special character must not be one\n");
}

TEST(Matrix, NcbiRowsAfterTheHeaderAreReadWhateverTheyHold) {
    TempDir d;
    // The comment line after the header is the first row; "x" reads as 0; the
    // '*' column and the '*' row are ignored; a tab in the header is a letter.
    d.file("m.ncbi", "# comment\n\n   A  X  *\n# 7 8 9\nX 1 x -4\n* -4 -4 1\n");
    // The header can be the first line; its tab makes a three-letter alphabet of A, tab and X, so
    // row C's last score, 9, is X/X.
    d.file("t.ncbi", " A\tX\nA 1 2 3\nB 4 5 6\nC 7 8 9\n");
    RunParams p;
    p.MATRIX_DIR = d.path.string();
    VYfilerename(p.MATRIX_FILE, "m.ncbi");
    auto m = getmat(p);
    EXPECT_EQ(m->indx, "AX ^:!");
    // Row "# 7 8 9" is A's: A/A 7 and A/X 8, with its 9 under * dropped; row X gives X/A 1, and
    // X/X 0 from "x".
    EXPECT_EQ(m->scores[0][0], 700);
    EXPECT_EQ(m->scores[0][1], 800);
    EXPECT_EQ(m->scores[1][0], 100);
    EXPECT_EQ(m->scores[1][1], 0);
    RunParams q;
    q.MATRIX_DIR = d.path.string();
    VYfilerename(q.MATRIX_FILE, "t.ncbi");
    auto t = getmat(q);
    EXPECT_EQ(t->indx, "A\tX ^:!");
    EXPECT_EQ(t->scores[2][2], 900);
}

TEST(Matrix, StopCharacterMismatchIsRefused) {
    RunParams p = shipped("BLOSUM62", 1);
    auto m = getmat(p);
    // SetStopCodonWeight compares STOP_CHARACTER with the last alphabet character, !, and exits
    // when the two differ.
    p.STOP_CHARACTER = '*';
    Capture cap;
    EXPECT_EQ(test::exit_status_of([&] { SetStopCodonWeight(*m, p); }), -1);
    EXPECT_EQ(cap.err_text(),
              "Error in SetStopCodonWeight:  Stop characters do not match\n"
              "p->STOP_CHARACTER: *\n matrix->indx[matrix->inlen-1] !\n");
}

// One refused file: its trace name, MATRIX_FORMAT, contents and the expected stderr text.
struct BadMatrix {
    const char* name;
    int format;
    const char* text;     // nullptr: no file at all
    const char* message;  // "%s" stands for the joined path
};

TEST(Matrix, DamagedFilesAreRefused) {
    // For the score limits, 30000000 times 100 is 3000000000, past the 2147483647 of a signed
    // 32-bit value; the NCBI number too large to parse is reported as the largest 64-bit value.
    const BadMatrix cases[] = {
        {"missing file", 1, nullptr, "Error opening File: No such file or directory\n%s\n"},
        {"pir empty file", 0, "", "Missing Title line in matrix file: Success\nFile:%s\n"},
        {"pir title only", 0, "title\n", "Missing index line in matrix file: Success\nFile:%s\n"},
        {"pir hash", 0, "# x\nAX\n",
         "Matrix file: %s\nThis does not look like a PIR format matrix file\n"
         "I don't expect to see a # in the first column\nAre you sure it is not an NCBI format "
         "file???\n"
         "If it is NCBI, then set MATRIX_TYPE to 1\n"},
        {"pir without X", 0, "t\nAC\n1 2 3 4\n",
         "Pairscore Matrix MUST include an X character\nIndex:AC ^:!\n"},
        {"pir few numbers", 0, "t\nAX\n1 2 3\n",
         "Matrix file: %s\nFewer than 4 scores for the 2 letters of the matrix\n"},
        {"pir not a number", 0, "t\nAX\n1 2 z 4\n",
         "Matrix file: %s\nFewer than 4 scores for the 2 letters of the matrix\n"},
        {"pir empty title", 0, "\nAX\n1 2 3 4\n",
         "Matrix file: %s\nThe title line of the matrix file is empty\n"},
        {"pir empty index", 0, "t\n\n1 2 3 4\n",
         "Matrix file: %s\nThe index line of the matrix file is empty\n"},
        {"pir byte above 127", 0, "t\nA\xc3\x85X\n1 2 3 4 5 6 7 8 9\n",
         "Matrix file: %s\nThe matrix alphabet holds a character above 127\n"},
        {"pir score beyond 32 bits", 0, "t\nAX\n1 2 3 30000000\n",
         "Matrix file: %s\nScore 30000000 times PRECISION 100 does not fit in 32 bits\n"},
        {"ncbi first line", 1, "A X\n A X\n",
         "Matrix file: %s\nFor an NCBI format matrix file I expect a # in the first column of the "
         "first line\n"
         "Are you sure this file is NCBI format???\nLook at MATRIX_FILE command\n"},
        {"ncbi no header", 1, "# only comments\n",
         "Matrix file: %s\nNo column header line (a line beginning with a blank) in the matrix "
         "file\n"},
        {"ncbi empty file", 1, "",
         "Matrix file: %s\nNo column header line (a line beginning with a blank) in the matrix "
         "file\n"},
        {"ncbi empty header", 1, "#\n  *  \n",
         "Matrix file: %s\nThe column header line of the matrix file is empty\n"},
        {"ncbi premature end", 1, "#\n A X\nA 1 2\n", "Premature end to matrix file at line 1\n"},
        {"ncbi short row", 1, "#\n A X\nA 1 2\nX 3\n",
         "Matrix file: %s\nFewer than 4 scores for the 2 letters of the matrix\n"},
        {"ncbi score beyond 32 bits", 1, "#\n A X\nA 1 2\nX 3 99999999999999999999\n",
         "Matrix file: %s\nScore 9223372036854775807 times PRECISION 100 does not fit in 32 "
         "bits\n"},
        {"unknown format", 7, "", "ERROR: Unrecognised MATRIX_FORMAT:7\n"},
        // Refused before 20000 x 20000 scores are made.
        {"pir alphabet of 20000 letters", 0, nullptr,
         "Matrix file: %s\nThe matrix alphabet has 20000 letters (at most 128)\n"},
        {"ncbi row missing", 1, "#\n A R X\nA 1 2 3\nX 4 5 6\nZ 7 8 9\n",
         "Matrix file: %s\nRow 2 is labelled X, not R: a row is missing or out of order\n"},
    };
    for (const BadMatrix& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh TempDir for each case keeps one case's file from reaching the next.
        TempDir d;
        if (c.text != nullptr) d.file("bad.mat", c.text);
        // The only format-0 case without text gets an index of X and 19999 As, 20000 letters in
        // all, so the refusal comes from the alphabet size check before any score is needed.
        if (c.text == nullptr && c.format == 0)
            d.file("bad.mat", "t\nX" + std::string(19999, 'A') + "\n1\n");
        RunParams p;
        p.MATRIX_DIR = d.path.string();
        VYfilerename(p.MATRIX_FILE, "bad.mat");
        p.MATRIX_FORMAT = c.format;
        Capture cap;
        EXPECT_EQ(test::exit_status_of([&] { getmat(p); }), -1);
        // The expected text names the file as the directory joined to bad.mat.
        std::string path = d.path.string() + "/bad.mat";
        std::string expected = c.message;
        if (size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
        EXPECT_EQ(cap.err_text(), expected);
    }
}

// Records of the given residues, coded with m, and a database summary of
// `totres` residues in p.
std::vector<SeqRecord> coded_records(std::initializer_list<const char*> residues,
                                     const PairscoreMatrix& m, RunParams& p, int32_t totres) {
    // set_residues stores a blank, the residues and a terminator; positions 0 to len-2, the blank
    // included, are replaced by their matrix codes, which leaves the terminator.
    std::vector<SeqRecord> db;
    for (const char* r : residues) {
        SeqRecord& s = db.emplace_back();
        s.set_residues(r, static_cast<int32_t>(std::strlen(r)));
        for (int32_t i = 0; i <= s.len - 2; ++i)
            s.seq[i] = static_cast<char>(m.xlat[static_cast<unsigned char>(s.seq[i])]);
    }
    // GetDBFreqs reads the total residue count from BINFO to check its counts and to divide them.
    p.BINFO = std::make_shared<DatabaseInfo>();
    p.BINFO->totres = totres;
    return db;
}

TEST(Matrix, DatabaseFrequencies) {
    RunParams p = shipped("BLOSUM62", 1);
    auto m = getmat(p);
    // There are 5 residues in all (A 2, W 2, X 1), which matches totres.
    std::vector<SeqRecord> db = coded_records({"AAW", "WO"}, *m, p, 5);  // O codes as X
    FILE* err = std::tmpfile();
    // Warnings go to this temporary file so the test can read them back.
    p.STDERR = err;
    GetDBFreqs(db.data(), 2, p);
    EXPECT_EQ(m->dbcount[code(*m, 'A')], 2);
    EXPECT_EQ(m->dbcount[code(*m, 'W')], 2);
    EXPECT_EQ(m->dbcount[code(*m, 'X')], 1);
    EXPECT_EQ(m->dbcount[24], 0);  // the blank at position 0 is not counted
    // W's frequency is its count over totres: 2/5.
    EXPECT_DOUBLE_EQ(m->dbfreq[code(*m, 'W')], 0.4);
    EXPECT_EQ(Capture::text_of(err), "");

    // A summary that disagrees with the residues: both checks warn, the counts
    // (now added to the first ones) stay.
    p.BINFO->totres = 11;
    GetDBFreqs(db.data(), 2, p);
    EXPECT_EQ(m->dbcount[code(*m, 'A')], 4);
    // Counts now total 10 against totres 11, so fchk is 10/11 = 0.909091 and cchk is 10; A's
    // frequency becomes 4/11 = 0.363636.
    EXPECT_EQ(Capture::text_of(err),
              "# Warning: GetDBFreqs fchk = 0.909091\n# Warning: GetDBFreqs cchk = 10\n");
    std::fclose(err);

    Capture cap;
    DumpDBFreqs(std_err, p);
    std::string dump = cap.err_text();
    // Only the first three lines, up to the A row, are compared.
    EXPECT_EQ(dump.substr(0, dump.find('\n', dump.find('\n', dump.find('\n') + 1) + 1) + 1),
              "# Frequency Table for database\n"
              "# Residue            counts         Frequency\n"
              "#   A                     4               0.363636\n");
}

// Counts over longer records: every residue of 1..len-2 once, whatever its
// place in the record (runs of one residue, a tail after whole groups of
// four), and no byte outside them.
TEST(Matrix, DatabaseFrequenciesLongRecords) {
    RunParams p = shipped("BLOSUM62", 1);
    auto m = getmat(p);
    // The residues are W 9, then A to L one each, then A 8 and C, 28 in all, so no warning is
    // given; A totals 1 + 8 = 9 and C 1 + 1 = 2.
    std::vector<SeqRecord> db = coded_records({"WWWWWWWWW", "ACDEFGHIKL", "AAAAAAAAC"}, *m, p, 28);
    FILE* err = std::tmpfile();
    p.STDERR = err;
    GetDBFreqs(db.data(), 3, p);
    EXPECT_EQ(m->dbcount[code(*m, 'W')], 9);
    EXPECT_EQ(m->dbcount[code(*m, 'A')], 9);
    EXPECT_EQ(m->dbcount[code(*m, 'C')], 2);
    EXPECT_EQ(m->dbcount[code(*m, 'L')], 1);
    EXPECT_EQ(m->dbcount[code(*m, 'M')], 0);
    EXPECT_EQ(Capture::text_of(err), "");
    std::fclose(err);
}

}  // namespace
}  // namespace korvex
