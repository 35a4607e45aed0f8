/*
 * Checks the protein and translated alignment reports by capturing what the printers write to
 * std_out and matching it against exact text or regular expressions. Search wraps the small
 * protein search with a long title on the relative. DnaSearch builds a DNA query translated in all
 * frames against two protein targets with fixed scan scores, and prints through either the simple
 * or the affine routine. The cases cover section order best first, empty and missing sections, the
 * cap on hits, the choice of affine routine, the banner of the translated reports, and that
 * MIN_SCORE is the same after printing as before.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "../support/matrices.hpp"
#include "align/path_dp.hpp"
#include "align/reports.hpp"
#include "collection_fixture.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"
#include "data/codon.hpp"
#include "data/lookup.hpp"
#include "data/seqio.hpp"
#include "search_fixture.hpp"
#include "stats/tarno.hpp"

using namespace korvex;
using namespace korvex::testing;

namespace {

// The small search with a long title on the distant relative, shown 12
// columns wide.
struct Search : SmallSearch {
    TarnoRecord tarno;

    // With titles held to 12 columns, "close" gains 7 spaces and the relative's title prints as "a
    // distant re".
    Search() : SmallSearch("a distant relative of the query") { p.SHOW_TITLES_WIDTH = 12; }
    std::string report() {
        StreamCapture out(std_out);
        // The fixture's order lists best last, {1, 0, 2}, so rank 1 is near, rank 2 far and rank 3
        // junk; 3 is the number of order entries.
        print_alignments_pp(query, db, scores, order, 3, m, lookup, tarno, p);
        return out.text();
    }
};

// The section lines of a report (everything but the path printer's lines).
std::string section_lines(const std::string& text) {
    // Keeps section headers and footers, query and title lines, the dashed banner and empty lines,
    // and drops each path's N and block lines; static, so the pattern is built once.
    static const std::regex keep(
        "^(# (Start|End)_Alignments_Rank|# Query|# Target_Title|# -).*|^$");
    std::string out, line;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        line = text.substr(at, nl - at);
        at = nl + 1;
        if (std::regex_match(line, keep)) out += line + "\n";
    }
    return out;
}

}  // namespace

TEST(reportProtein, SectionsBestFirstWithPaths) {
    Search s;
    s.p.MAX_AOUT = 2;
    s.p.MIN_SCORE = 123;
    const std::string text = s.report();
    EXPECT_EQ(s.p.MIN_SCORE, 123);
    // Each protein section starts with an empty line; [^] matches any character including
    // newlines, so it skips each section's path lines.
    const std::regex shape(
        "\n# Start_Alignments_Rank: 1\n# Query: query Target: near Number_of_Alignments: "
        "[1-9][0-9]*\n"
        "# Target_Title: close       \n# N: 1 Raw_Score: [^]*# End_Alignments_Rank: 1\n"
        "\n# Start_Alignments_Rank: 2\n# Query: query Target: far Number_of_Alignments: "
        "[1-9][0-9]*\n"
        "# Target_Title: a distant re\n# N: 1 Raw_Score: [^]*# End_Alignments_Rank: 2\n");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

TEST(reportProtein, HitCountAndEmptySections) {
    struct Case {
        const char* name;
        int max_aout;
        int top_only;
        int min_ascore;
        std::string sections;
    };
    const std::string near0 =
        "\n# Start_Alignments_Rank: 1\n# Query: query Target: near Number_of_Alignments: 0\n"
        "# Target_Title: close       \n# End_Alignments_Rank: 1\n";
    // A MAX_AOUT of 0 or below prints nothing at all. With TOP_ONLY 0 the path threshold is
    // MIN_ASCORE, so 1000000 keeps no path, yet the best target still gets a section with a count
    // of 0.
    const Case cases[] = {
        {"no hits", 0, 1, 0, ""},
        {"negative count", -4, 1, 0, ""},
        {"threshold above every path: count 0", 1, 0, 1000000, near0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Search s;
        s.p.MAX_AOUT = c.max_aout;
        s.p.TOP_ONLY = c.top_only;
        s.p.MIN_ASCORE = c.min_ascore;
        s.p.MIN_SCORE = 55;
        EXPECT_EQ(s.report(), c.sections);
        EXPECT_EQ(s.p.MIN_SCORE, 55);
    }
    // More hits asked for than sequences: every sequence, ranks 1 to 3.
    Search s;
    s.p.MAX_AOUT = 10;
    // Only section lines are searched, so "Rank: 4" cannot match inside a path's lines.
    const std::string lines = section_lines(s.report());
    EXPECT_NE(lines.find("# Query: query Target: junk Number_of_Alignments: "), std::string::npos);
    EXPECT_NE(lines.find("# End_Alignments_Rank: 3\n"), std::string::npos);
    // Ten asked for, three printed: ranks stop at the number of ordered sequences.
    EXPECT_EQ(lines.find("Rank: 4"), std::string::npos);
}

TEST(reportProtein, AffineModesUseTheAffineRoutine) {
    // With a gap-opening penalty far above the extension, only the affine
    // routine misses the gapped alignment of the relative with a deletion.
    Search simple, affine;
    for (Search* s : {&simple, &affine}) {
        // The relative now has six extra G residues after ISF, so it aligns to the query only with
        // a six-position gap; the fixture's scan scores and order are kept.
        s->db[0] = coded_seq(s->m, "far", "x", "MKTAYIAKQRQISFGGGGGGVKSHFSRQLEERLGLIEVQ");
        s->p.MAX_AOUT = 3;
        s->p.TOP_ONLY = 0;
        s->p.MIN_ASCORE = 10000;
        s->p.LI_PEN = 5000;
    }
    affine.p.MODE = 202;
    // The affine mode gets a lookup whose gap rows are built from extension 800 and opening 5000,
    // in line with LI_PEN.
    affine.lookup = mlookgap(affine.query.seq, affine.query.len, affine.m, 800, 5000, affine.p);
    EXPECT_NE(simple.report(), affine.report());
}

namespace {

// A DNA query: the bases of kSearchQuery's first residues, translated in all frames.
struct DnaSearch {
    RunParams p;
    PairscoreMatrix m;
    SeqRecord query;
    dnabuf dna;
    std::vector<SeqRecord> db;
    // Scan scores indexed like db; order lists best last, so prot (3000) is rank 1 and junk rank
    // 2.
    std::vector<int32_t> scores = {3000, 200};
    std::vector<int32_t> order = {1, 0};
    LookupTable lookup;

    DnaSearch() {
        p.MODE = 20;
        m = blosum62(p);
        p.MATRIX = std::make_shared<PairscoreMatrix>(m);
        p.GENERAL_DIR = KORVEX_SOURCE_DIR "/setup";
        const auto table = getcodon(p);
        // 51 bases, 17 codons in the first frame, coding the first 17 residues of kSearchQuery.
        const std::string bases = "ATGAAAACCGCGTATATTGCGAAACAGCGCCAGATTAGCTTTGTGAAAAGC";
        query.id = "dna";
        query.title = "dna query";
        query.set_residues(bases.data(), static_cast<int32_t>(bases.size()));
        // setup_dnaseq turns query into its translation in all frames and returns the DNA buffer
        // the printers take; seqtoi then codes the translated letters for the matrix.
        dna = setup_dnaseq({}, query, table, 0);
        seqtoi(query, m);
        db.push_back(coded_seq(m, "prot", "protein hit", "GGMKTAYIAKQRQISFVKSGG"));
        db.push_back(coded_seq(m, "junk", "unrelated", "PPGGPPGGSS"));
        lookup = mlook(query.seq, query.len, m);
    }
    std::string report(bool affine) {
        StreamCapture out(std_out);
        if (affine)
            print_alignments_dpi2(query, db, scores, dna.data(), order, 2, m, lookup, p);
        else
            print_alignments_dp(query, db, scores, dna.data(), order, 2, m, lookup, p);
        return out.text();
    }
};

// The translated printers write this line before any section, even when no hit is printed.
const std::string kBanner = "# " + std::string(67, '-') + "\n";

}  // namespace

TEST(reportTranslated, BannerAlsoWithoutHits) {
    for (bool affine : {false, true}) {
        SCOPED_TRACE(affine);
        DnaSearch s;
        s.p.MAX_AOUT = 0;
        EXPECT_EQ(s.report(affine), kBanner);
    }
}

TEST(reportTranslated, SectionsWithoutEmptyLines) {
    for (bool affine : {false, true}) {
        SCOPED_TRACE(affine);
        DnaSearch s;
        s.p.MAX_AOUT = 2;
        s.p.TOP_ONLY = 0;
        s.p.MIN_SCORE = 9;
        const std::string text = s.report(affine);
        EXPECT_EQ(s.p.MIN_SCORE, 9);
        // Unlike the protein report, sections follow the banner and each other with no empty line
        // between; "protein hit" is padded to 30 columns.
        const std::regex shape(
            "# -{67}\n# Start_Alignments_Rank: 1\n# Query: dna Target: prot Number_of_Alignments: "
            "[1-9][0-9]*\n# Target_Title: protein hit                   \n# N: 1 Raw_Score: [^]*"
            "# End_Alignments_Rank: 1\n# Start_Alignments_Rank: 2\n[^]*# End_Alignments_Rank: 2\n");
        EXPECT_TRUE(std::regex_match(text, shape)) << text;
    }
}

TEST(reportTranslated, TopOnlyKeepsPathsReachingTheScanScore) {
    // The scan score given for the hit is above every path: no path is kept.
    DnaSearch s;
    s.p.MAX_AOUT = 1;
    s.scores[0] = 1000000;
    // The section is still printed, with a count of 0 and no path lines; the 11-letter title plus
    // 19 spaces fills 30 columns.
    EXPECT_EQ(s.report(false), kBanner +
                                   "# Start_Alignments_Rank: 1\n# Query: dna Target: prot "
                                   "Number_of_Alignments: 0\n# Target_Title: protein hit" +
                                   std::string(19, ' ') + "\n# End_Alignments_Rank: 1\n");
}
