// Every alignment a real search prints (TOP_ONLY 0, so a hit shows its
// weaker paths too), scored again from its printed
// residues, the matrix file named in the run header and the printed gap
// penalties, with no help from the program's own code: each must carry its
// printed Raw_Score, and the first alignment of every hit the list score.
// Linear searches charge the LD penalty per gap position; affine searches
// charge LI to open a run of gaps in one direction and LD for each further
// position of that run (a gap in the other direction opens a new run).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../stats/support.hpp"

namespace {

std::string program() {
    return std::string(KORVEX_BINARY_DIR) + (KORVEX_VECTOR ? "/korvex" : "/korvex-scalar");
}

// A whitespace matrix file: '#' comments, a row of column letters, then one
// row per letter.
std::map<std::pair<char, char>, int> read_matrix(const std::string& path) {
    std::ifstream in(path);
    std::map<std::pair<char, char>, int> m;
    std::vector<char> cols;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        if (cols.empty()) {
            for (std::string c; row >> c;) cols.push_back(c[0]);
            continue;
        }
        std::string r;
        row >> r;
        int v = 0;
        for (size_t j = 0; j < cols.size() && row >> v; ++j) m[{r[0], cols[j]}] = v;
    }
    return m;
}

std::string after(const std::string& line, const std::string& key) {
    const size_t at = line.find(key);
    return at == std::string::npos ? "" : line.substr(at + key.size());
}

// The residue columns of a block line: from column 8 to the blank before
// the end number.
std::string residues(const std::string& line) {
    std::string s = line.substr(8);
    s.erase(s.find_last_not_of("0123456789") + 1);
    return s;
}

struct RescoreRun {
    const char* name;
    const char* args;  // mode and gap penalties
    bool affine;
};

// The affine run's penalties differ, so a run of gaps charged wrongly (all
// LI, all LD, or opened again on every position) shows as a wrong score.
constexpr RescoreRun kRuns[] = {
    {"linear", "MODE 200", false},
    {"affine", "MODE 202 LI_PEN 12 LD_PEN 2", true},
};

// Runs one search and checks every printed alignment's score.
void rescore_run(const RescoreRun& run) {
    korvex::test::InTempDir tmp;
    const std::string ex = std::string(KORVEX_SOURCE_DIR) + "/examples/";
    const std::string cmd =
        "KORVEXDIR='" + std::string(KORVEX_BINARY_DIR) + "/setup' '" + program() + "' " + run.args +
        " NITER 1 s '" + ex + "query_adk.fasta' d '" + ex +
        "protein_db.fasta' QSEQ_FORMAT 1 DB_FORMAT 1 TARNO_MINBUCK 100 "
        "TARNO_MINRANGE 4 PROBCUT 1000 TOP_ONLY 0 MIN_ASCORE 25 PRINT_BLOCK_FILE 0 "
        "PRINT_FRAG_FILE 0 > out.txt 2> err.txt < /dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << korvex::test::read_file("err.txt");

    std::istringstream in(korvex::test::read_file("out.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    std::map<std::pair<char, char>, int> matrix;
    double gap = 0, open = 0;
    std::vector<int> list_scores;
    bool in_list = false;
    int rank = 0, alignments = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.rfind("# Matrix file:", 0) == 0) {
            std::istringstream f(after(l, "# Matrix file:"));
            std::string path;
            f >> path;
            matrix = read_matrix(path);
        }
        if (l.rfind("# LD penalty:", 0) == 0) gap = std::stod(after(l, "# LD penalty:"));
        if (l.rfind("# LI penalty:", 0) == 0) open = std::stod(after(l, "# LI penalty:"));
        if (l.rfind("# Start_Scores", 0) == 0) in_list = true;
        if (l.rfind("# End_Scores", 0) == 0) in_list = false;
        if (in_list && l[0] != '#') list_scores.push_back(std::stoi(l));
        if (l.rfind("# Start_Alignments_Rank: ", 0) == 0) rank = std::stoi(after(l, "Rank: "));
        if (l.rfind("# N: ", 0) != 0) continue;

        const int n = std::stoi(after(l, "# N: "));
        const int printed = std::stoi(after(l, "Raw_Score: "));
        long score = 0;
        char last = 0;  // 'q' or 't' while in a gap in that line, else 0
        size_t j = i + 1;
        for (; j + 2 < lines.size() && lines[j].rfind("# End_N", 0) != 0; j += 4) {
            const std::string q = residues(lines[j + 1]);
            const std::string t = residues(lines[j + 2]);
            for (size_t k = 0; k < std::max(q.size(), t.size()); ++k) {
                const char a = k < q.size() ? q[k] : ' ';
                const char b = k < t.size() ? t[k] : ' ';
                if (a == ' ' && b == ' ') continue;  // padding after a shorter line
                const char dir = a == ' ' ? 'q' : b == ' ' ? 't' : 0;
                if (dir == 0)
                    score += matrix.at({a, b});
                else if (!run.affine || dir == last)
                    score -= static_cast<long>(gap);
                else
                    score -= static_cast<long>(open);
                last = dir;
            }
        }
        i = j;
        SCOPED_TRACE("rank " + std::to_string(rank) + " alignment " + std::to_string(n));
        ++alignments;
        EXPECT_EQ(score, printed);
        if (n == 1) {
            ASSERT_LE(rank, static_cast<int>(list_scores.size()));
            EXPECT_EQ(printed, list_scores[static_cast<size_t>(rank - 1)]);
        }
    }
    ASSERT_FALSE(matrix.empty());
    EXPECT_GT(gap, 0);
    if (run.affine) {
        EXPECT_NE(open, gap);
    }
    // Hundreds of hits and alignments (those above PROBCUT are not printed).
    EXPECT_GT(rank, 100);
    EXPECT_GT(alignments, 500);
}

}  // namespace

// One test per search, so each has its own time limit.
TEST(align_rescore, printed_alignments_carry_their_scores) { rescore_run(kRuns[0]); }

TEST(align_rescore, printed_affine_alignments_carry_their_scores) { rescore_run(kRuns[1]); }
