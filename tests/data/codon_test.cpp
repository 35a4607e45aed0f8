/*
 * Tests the codon-table reader getcodon, the lookup findcodon, the ambiguity resolver
 * loose_ambiguity, and the DNA setup in dna_complement and setup_dnaseq. Helpers build a reference
 * genetic code on their own and write tables as codo.tst in a temporary directory named by
 * GENERAL_DIR. run_fatal catches ExitRequest while capturing stderr, so a test can compare both
 * the exit status and the exact message. Sequence buffers are compared in the record layout these
 * tests expect: a blank at position 0, the residues from 1 to len-2, and a NUL at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "data/codon.hpp"

using namespace korvex;

namespace {

// The standard genetic code, written independently of the shipped file:
// codons in TCAG order, stops as '!'.
std::map<std::string, char> standard_code() {
    const std::string bases = "TCAG";
    const std::string aas = "FFLLSSSSYY!!CC!WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
    std::map<std::string, char> code;
    // i runs through the three nested loops in TCAG order, so each codon's index is 16*a + 4*b + c
    // over base positions: TTT gets entry 0, TTC entry 1 and GGG entry 63.
    int i = 0;
    for (char a : bases)
        for (char b : bases)
            for (char c : bases) code[std::string{a, b, c}] = aas[i++];
    return code;
}

// std::map iterates its keys in byte order, so this table comes out sorted from AAA to TTT, which
// is the order getcodon insists on.
std::vector<CodonEntry> standard_table() {
    std::vector<CodonEntry> t;
    for (const auto& [codon, aa] : standard_code()) t.push_back({codon, aa});
    return t;
}

// Writes one "codon letter" line per entry, six bytes each with the newline, which is the plain
// layout the reader accepts.
std::string table_text(const std::vector<CodonEntry>& t) {
    std::string s;
    for (const auto& e : t) s += e.codon + " " + e.aa + "\n";
    return s;
}

struct Outcome {
    // Stays 0 when f returns normally instead of raising ExitRequest.
    int status = 0;  // 0: no fatal exit
    std::string err;
};

template <class F>
Outcome run_fatal(F&& f) {
    Outcome out;
    // Capture starts before f runs, so any message written before the ExitRequest unwinds is
    // included in err.
    testing::internal::CaptureStderr();
    try {
        f();
    } catch (const ExitRequest& e) {
        out.status = e.status;
    }
    out.err = testing::internal::GetCapturedStderr();
    return out;
}

class TempDir {
public:
    TempDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "korvex_codon_XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so it needs the string's own writable buffer; a
        // failure to create the directory throws instead of leaving path_ empty.
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = tmpl;
    }
    // Removes the whole tree, so files written by a test vanish with the TempDir at the end of
    // each loop iteration.
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }
    void write(const std::string& name, const std::string& text) const {
        // Binary mode keeps "\r\n" and other bytes exactly as given, which the CRLF case depends
        // on.
        std::ofstream(path_ + "/" + name, std::ios::binary) << text;
    }

private:
    std::string path_;
};

// Run parameters whose codon file is text, written under dir.
RunParams params_with_table(const TempDir& dir, const std::string& text) {
    // getcodon finds codo.tst under GENERAL_DIR without being told the file name, as the
    // shipped-table test shows.
    dir.write("codo.tst", text);
    RunParams p;
    p.GENERAL_DIR = dir.path();
    return p;
}

// A record holding DNA letters, as the sequence readers leave it.
SeqRecord dna_record(const std::string& bases) {
    SeqRecord r;
    r.set_residues(bases.data(), static_cast<int32_t>(bases.size()));
    return r;
}

// Copies exactly len bytes, including the leading blank and the trailing NUL, so layout errors
// show in comparisons.
std::string buffer_text(const char* b, int32_t len) { return std::string(b, b + len); }

}  // namespace

TEST(getcodon, ShippedTableIsTheStandardCode) {
    RunParams p;
    // String-literal concatenation with the build-supplied source directory gives the path of the
    // table kept in the source tree.
    p.GENERAL_DIR = KORVEX_SOURCE_DIR "/setup";
    const auto table = getcodon(p);
    EXPECT_EQ(p.CODON_FILE.name, KORVEX_SOURCE_DIR "/setup/codo.tst");
    // getcodon leaves CODON_FILE open after reading, and this checks that it does.
    EXPECT_NE(p.CODON_FILE.get(), nullptr);  // left open
    ASSERT_EQ(table.size(), 64u);
    const auto code = standard_code();
    for (const auto& e : table) {
        // SCOPED_TRACE names the codon, so a mismatch reports which entry was wrong.
        SCOPED_TRACE(e.codon);
        ASSERT_TRUE(code.count(e.codon));
        EXPECT_EQ(e.aa, code.at(e.codon));
    }
}

TEST(getcodon, AcceptsLooseLineLayouts) {
    const auto good = standard_table();
    struct Case {
        const char* name;
        std::string text;
    };
    std::string crlf;
    for (const auto& e : good) crlf += e.codon + " " + e.aa + "\r\n";
    std::string spaced;
    for (const auto& e : good) spaced += " " + e.codon + "\t " + e.aa + "\n";
    std::string no_final_newline = table_text(good);
    // Replacing the final newline with a blank and adding three more makes the last line "TTT F"
    // plus four blanks: nine characters and no newline, the longest last line accepted.
    no_final_newline.back() = ' ';  // "TTT F    " would also fit: 9 characters
    no_final_newline += "   ";
    const Case cases[] = {
        {"CRLF lines", crlf},
        {"tabs and leading blanks", spaced},
        {"nine-character last line without newline", no_final_newline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunParams p = params_with_table(dir, c.text);
        const auto table = getcodon(p);
        ASSERT_EQ(table.size(), 64u);
        // The parsed table must match the sorted reference entry by entry, not just as a set.
        for (size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(table[i].codon, good[i].codon);
            EXPECT_EQ(table[i].aa, good[i].aa);
        }
    }
}

TEST(getcodon, RefusesBadTables) {
    const auto good = standard_table();
    const std::string all = table_text(good);
    std::string first63;
    // First63 holds entries 0 to 62, so TTT is the only codon missing.
    for (size_t i = 0; i < 63; ++i) first63 += good[i].codon + " " + good[i].aa + "\n";
    // 63 lines plus one line of 10 characters: read in 9-byte pieces it would
    // make 64 "lines", the last a garbage entry.
    std::string long_line = first63 + "TTT F    \n";
    std::string blank = all;
    blank.insert(blank.find("AAT"), "\n");
    // Dropping the final TTT line brings the count back to 64, so only the blank-line fault is
    // left to report.
    blank.erase(blank.rfind("TTT"));  // keep 64 lines
    std::string one_word = first63 + "TTT\n";
    std::string long_word = first63 + "TTTT F\n";
    std::string unsorted = all;  // AAC before AAA
    // Swapping the first two six-byte lines puts AAC ahead of AAA while keeping every line well
    // formed.
    std::swap_ranges(unsorted.begin(), unsorted.begin() + 6, unsorted.begin() + 6);

    struct Case {
        const char* name;
        std::string text;
        std::string message;  // first line
    };
    // The count check comes first: an empty file or an overlong line is reported as a wrong count,
    // not as malformed. Each message ends with the errno text for no error, followed by a line
    // naming the file.
    const Case cases[] = {
        {"63 lines", first63, "Codon table does not have 64 codons: Success\n"},
        {"65 lines", all + "TTT F\n", "Codon table does not have 64 codons: Success\n"},
        {"trailing blank line", all + "\n", "Codon table does not have 64 codons: Success\n"},
        {"line over 9 characters", long_line, "Codon table does not have 64 codons: Success\n"},
        {"empty file", "", "Codon table does not have 64 codons: Success\n"},
        {"blank line", blank, "Codon table line 4 is malformed: Success\n"},
        {"codon without letter", one_word, "Codon table line 64 is malformed: Success\n"},
        {"codon over 3 characters", long_word, "Codon table line 64 is malformed: Success\n"},
        {"unsorted", unsorted, "Codon table is not in sorted codon order: Success\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunParams p = params_with_table(dir, c.text);
        const auto out = run_fatal([&] { getcodon(p); });
        // Every refusal in getcodon exits with status -1.
        EXPECT_EQ(out.status, -1);
        EXPECT_EQ(out.err, c.message + "Check file: " + dir.path() + "/codo.tst\n");
    }
}

TEST(getcodon, MissingFile) {
    TempDir dir;
    RunParams p;
    p.GENERAL_DIR = dir.path();
    // A bare file name is joined to GENERAL_DIR, as the path in the expected message shows.
    p.CODON_FILE.name = "nothere.tst";
    const auto out = run_fatal([&] { getcodon(p); });
    EXPECT_EQ(out.status, -1);
    EXPECT_EQ(out.err, "Cannot open file: No such file or directory\nFile: " + dir.path() +
                           "/nothere.tst\n");
}

TEST(findcodon, FindsEveryEntryByBisection) {
    // Distinct letters, so a hit on a neighbouring entry shows.
    auto table = standard_table();
    // Letters '0' + i for i from 0 to 63 are all distinct, so a bisection that stops one entry off
    // returns the wrong letter.
    for (size_t i = 0; i < table.size(); ++i) table[i].aa = static_cast<char>('0' + i);
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].codon);
        EXPECT_EQ(findcodon(table, 64, table[i].codon), '0' + static_cast<int>(i));
    }
    EXPECT_EQ(findcodon(table, 64, "AAA"), '0');
    EXPECT_EQ(findcodon(table, 64, "TTT"), '0' + 63);
    // Wrong letters, lower case, the wrong length and the empty string all give -1.
    for (const char* absent : {"NNN", "AAN", "TTU", "aaa", "AA", "ZZZ", ""}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(findcodon(table, 64, absent), -1);
    }
    // With a table length of 0, nothing is searched and any codon is absent.
    EXPECT_EQ(findcodon(table, 0, "AAA"), -1);
}

TEST(findcodon, StopLetterAndHighBytes) {
    auto table = standard_table();
    EXPECT_EQ(findcodon(table, 64, "TGA"), '!');
    table[0].aa = static_cast<char>(0xff);  // never confused with "absent"
    // The byte 0xff comes back as 255, not as a negative char, so it cannot be mistaken for the -1
    // that means absent.
    EXPECT_EQ(findcodon(table, 64, "AAA"), 0xff);
}

// Each letter in a group resolves to the base paired with it, and n counts 15 letters so that no
// group is skipped unnoticed.
TEST(codonAmbiguity, ResolvesIupacLetters) {
    const std::pair<const char*, char> cases[] = {
        {"A", 'A'}, {"BCMSY", 'C'}, {"DHNRVW", 'A'}, {"GK", 'G'}, {"T", 'T'},
    };
    int n = 0;
    for (const auto& [letters, base] : cases)
        for (const char* l = letters; *l != '\0'; ++l, ++n) {
            SCOPED_TRACE(*l);
            EXPECT_EQ(loose_ambiguity(*l), base);
        }
    EXPECT_EQ(n, 15);
}

TEST(codonAmbiguity, RefusesOtherLetters) {
    for (char c : {'U', 'a', 'X', '-'}) {
        SCOPED_TRACE(c);
        // The message still ends with the no-error errno text although errno was ENOENT
        // beforehand, so errno is cleared before reporting.
        errno = ENOENT;  // whatever an earlier call left
        const auto out = run_fatal([&] { loose_ambiguity(c); });
        EXPECT_EQ(out.status, kFatalStatus);
        EXPECT_EQ(out.err, std::string("Error - character unrecognised: ") + c +
                               "\nUnrecognised ambiguity base code: Success\n");
    }
}

TEST(translation, ComplementResolvesInputInPlace) {
    SeqRecord r = dna_record("ACGTNRYK");
    const dnabuf rc = dna_complement(r.seq, r.len);
    // Input resolved: ACGTAACG; reverse complement: CGTTACGT.
    EXPECT_EQ(buffer_text(r.seq, r.len), std::string(" ACGTAACG") + '\0');
    EXPECT_EQ(buffer_text(rc.data(), static_cast<int32_t>(rc.size())),
              std::string(" CGTTACGT") + '\0');
}

TEST(translation, SetupDnaseqTable) {
    const auto table = standard_table();
    struct Case {
        const char* name;
        std::string bases;
        int complement;
        std::string translated;  // positions 1..len-2
        // The copy holds the DNA as it stood before translation; for the complement cases it is
        // the reverse complement.
        std::string copy;        // positions 1..len-2
    };
    // Forward ATGGCC reads ATG, TGG, GGC and GCC as M, W, G and A, and the last two positions keep
    // C and C, giving MWGACC. The reverse complement GGCCAT gives G, A, P and H, then A and T.
    const Case cases[] = {
        {"forward", "ATGGCC", 0, "MWGACC", "ATGGCC"},
        {"reverse complement", "ATGGCC", 1, "GAPHAT", "GGCCAT"},
        // ATN is unknown: resolved to ATA (I); the next codon reads the
        // resolved base (TAG, stop); the copy keeps the N.
        {"ambiguity resolved in place", "ATNGCC", 0, "I!SACC", "ATNGCC"},
        {"ambiguity in complement", "ATGGCN", 1, "CAPHAT", "TGCCAT"},
        // GCN is in the table: no resolution; CNG is not: resolved to CAG,
        // and AGC reads the resolved base.
        {"known codon with N looked up as read", "GCNGC", 0, "AQSGC", "GCNGC"},
        {"no bases", "", 0, "", ""},
        {"one base", "A", 0, "A", "A"},
        {"two bases", "AT", 0, "AT", "AT"},
        {"three bases", "ATG", 0, "MTG", "ATG"},
        {"stop codons", "TAATGA", 0, "!NM!GA", "TAATGA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CodonEntry> t = table;
        // Renaming GCT to GCN puts a codon containing N into the table, so that N is looked up
        // without being resolved.
        for (auto& e : t)  // GCG < GCN < GCT keeps the order
            if (e.codon == "GCT") e.codon = "GCN";
        SeqRecord r = dna_record(c.bases);
        const int32_t len = r.len;
        const dnabuf copy = setup_dnaseq({}, r, t, c.complement);
        // Translation is written in place and the record length does not change: sequences shorter
        // than three bases keep every base.
        EXPECT_EQ(r.len, len);
        EXPECT_EQ(buffer_text(r.seq, r.len), " " + c.translated + '\0');
        EXPECT_EQ(buffer_text(copy.data(), static_cast<int32_t>(copy.size())), " " + c.copy + '\0');
    }
}

TEST(translation, ReusesPreviousBuffer) {
    const auto table = standard_table();
    SeqRecord r = dna_record("ATGGCC");
    dnabuf previous(100, 'Z');
    // A handed-back buffer of 100 'Z' is reused, but the result holds only this record's bases
    // with no leftover bytes.
    const dnabuf copy = setup_dnaseq(std::move(previous), r, table, 0);
    EXPECT_EQ(buffer_text(copy.data(), static_cast<int32_t>(copy.size())),
              std::string(" ATGGCC") + '\0');
}

TEST(translation, RandomDnaInAllFrames) {
    std::mt19937 rng(20261214);
    const auto code = standard_code();
    RunParams p;
    p.GENERAL_DIR = KORVEX_SOURCE_DIR "/setup";
    const auto table = getcodon(p);
    for (int complement : {0, 1}) {
        SCOPED_TRACE(complement);
        std::string dna(300, 'A');
        // Uniform random bases, so all 64 codons are likely to occur across the 300 positions.
        for (char& b : dna) b = "ACGT"[rng() % 4];
        std::string expected_dna = dna;
        if (complement) {
            std::reverse(expected_dna.begin(), expected_dna.end());
            // Complementing the reversed string gives the strand that setup_dnaseq should
            // translate when complement is 1.
            for (char& b : expected_dna) b = b == 'A' ? 'T' : b == 'T' ? 'A' : b == 'G' ? 'C' : 'G';
        }
        SeqRecord r = dna_record(dna);
        const dnabuf copy = setup_dnaseq({}, r, table, complement);
        EXPECT_EQ(std::string(copy.data() + 1, 300), expected_dna);
        for (int i = 1; i <= 298; ++i)
            ASSERT_EQ(r.seq[i], code.at(expected_dna.substr(static_cast<size_t>(i - 1), 3))) << i;
        // The last two positions cannot start a codon and keep the bases, followed by the NUL.
        EXPECT_EQ(r.seq[299], expected_dna[298]);
        EXPECT_EQ(r.seq[300], expected_dna[299]);
        EXPECT_EQ(r.seq[301], '\0');
    }
}

TEST(translation, RefusesUntranslatableDna) {
    struct Case {
        const char* name;
        std::string bases;
        bool drop_atg;
        std::string err;
    };
    // U and lower case are not resolvable letters, so they end the run. With ATG removed, both ATG
    // and ATK (K resolves to G) have no entry, which gives the translation error instead.
    const Case cases[] = {
        {"U in a codon", "AUGC", false,
         "Error - character unrecognised: U\nUnrecognised ambiguity base code: Success\n"},
        {"lower case", "atgc", false,
         "Error - character unrecognised: a\nUnrecognised ambiguity base code: Success\n"},
        {"codon missing from the table", "ATGC", true,
         "Something weird happened when translating: Success\n"},
        {"ambiguity resolves to the missing codon", "ATKC", true,
         "Something weird happened when translating: Success\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = standard_table();
        if (c.drop_atg) std::erase_if(table, [](const CodonEntry& e) { return e.codon == "ATG"; });
        SeqRecord r = dna_record(c.bases);
        const auto out = run_fatal([&] { setup_dnaseq({}, r, table, 0); });
        EXPECT_EQ(out.status, kFatalStatus);
        EXPECT_EQ(out.err, c.err);
    }
}

// Translation reads a codon index built from the table: with a distinct
// letter per entry (so a neighbouring entry shows) and ambiguity codes among
// the bases, every position holds what findcodon gives for its resolved codon.
TEST(translation, AgreesWithFindcodonForEveryEntry) {
    auto table = standard_table();
    for (size_t i = 0; i < table.size(); ++i) table[i].aa = static_cast<char>('0' + i);
    std::mt19937 rng(1808);
    std::string dna(3000, 'A');
    // The four plain bases are weighted three times over the ambiguity letters, so both found and
    // resolved codons occur often.
    for (char& b : dna) b = "ACGTACGTACGTNRYKMSWBDHV"[rng() % 23];
    SeqRecord r = dna_record(dna);
    setup_dnaseq({}, r, table, 0);
    std::string resolved = dna;  // a base resolved for one codon stays resolved for the next two
    for (int i = 1; i <= 2998; ++i) {
        std::string codon = resolved.substr(static_cast<size_t>(i - 1), 3);
        // Resolution happens only when the codon as read is not found; its three bases are then
        // replaced in resolved, and the next two windows see them.
        if (findcodon(table, 64, codon) < 0)
            for (size_t m = 0; m < 3; ++m)
                resolved[static_cast<size_t>(i - 1) + m] = loose_ambiguity(codon[m]);
        ASSERT_EQ(r.seq[i], findcodon(table, 64, resolved.substr(static_cast<size_t>(i - 1), 3)))
            << i;
    }
}
