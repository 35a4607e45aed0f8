// The z-score E-values of the translated searches, read as a user reads them:
// several queries against a generated database in which every hit is a chance
// hit, so the hits listed at E <= 1 summed over the queries should be about
// the number of queries (ten times that at E <= 10). Run with the shipped
// settings of the built program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "support.hpp"

namespace {

std::string program() {
    return std::string(KORVEX_BINARY_DIR) + (KORVEX_VECTOR ? "/korvex" : "/korvex-scalar");
}

// Residues drawn with the background composition of real proteins.
class Composition {
public:
    explicit Composition(uint64_t seed) : rng_(seed), pick_(weights_.begin(), weights_.end()) {}

    std::string protein(int len) {
        std::string s;
        for (int i = 0; i < len; ++i) s += kResidues[static_cast<size_t>(pick_(rng_))];
        return s;
    }
    // A protein of real composition written as codons, one synonym at random.
    std::string coding_dna(int codons) {
        std::string s;
        for (char aa : protein(codons)) {
            const std::string& syn = kCodons[kResidues.find(aa)];
            std::uniform_int_distribution<size_t> which(0, syn.size() / 3 - 1);
            s += syn.substr(which(rng_) * 3, 3);
        }
        return s;
    }
    // Bases with the composition of human genomic DNA (40% G+C).
    std::string genomic_dna(int len) {
        static constexpr std::array<double, 4> w = {0.3, 0.2, 0.2, 0.3};
        std::discrete_distribution<int> base(w.begin(), w.end());
        std::string s;
        for (int i = 0; i < len; ++i) s += "ACGT"[base(rng_)];
        return s;
    }
    int log_uniform(int lo, int hi) {
        std::uniform_real_distribution<double> u(std::log(lo), std::log(hi));
        return static_cast<int>(std::exp(u(rng_)));
    }

private:
    static constexpr std::string_view kResidues = "ARNDCQEGHILKMFPSTWYV";
    static constexpr std::array<double, 20> weights_ = {
        7.805, 5.129, 4.487, 5.364, 1.925, 4.264, 6.295, 7.377, 2.199, 5.142,
        9.019, 5.744, 2.243, 3.856, 5.203, 7.120, 5.841, 1.330, 3.216, 6.441};
    inline static const std::array<std::string, 20> kCodons = {"GCTGCCGCAGCG",
                                                               "CGTCGCAGAAGG",
                                                               "AATAAC",
                                                               "GATGAC",
                                                               "TGTTGC",
                                                               "CAACAG",
                                                               "GAAGAG",
                                                               "GGTGGCGGAGGG",
                                                               "CATCAC",
                                                               "ATTATCATA",
                                                               "CTTCTCCTACTGTTATTG",
                                                               "AAAAAG",
                                                               "ATG",
                                                               "TTTTTC",
                                                               "CCTCCCCCACCG",
                                                               "TCTTCCTCATCGAGTAGC",
                                                               "ACTACCACAACG",
                                                               "TGG",
                                                               "TATTAC",
                                                               "GTTGTCGTAGTG"};
    std::mt19937_64 rng_;
    std::discrete_distribution<int> pick_;
};

void write_fasta(std::ofstream& out, const std::string& name, const std::string& seq) {
    out << '>' << name << " generated\n";
    for (size_t i = 0; i < seq.size(); i += 60) out << seq.substr(i, 60) << '\n';
}

struct Counts {
    int at1 = 0;
    int at10 = 0;
};

// The rows of a DO_STATS 1 list are "score z E id": counts E <= 1 and <= 10.
Counts count_rows(const std::string& out) {
    Counts c;
    std::istringstream in(out);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# Start_Scores", 0) == 0) inside = true;
        if (line.rfind("# End_Scores", 0) == 0) break;
        if (!inside || line.empty() || line[0] == '#') continue;
        double score = 0, z = 0, e = 0;
        if (std::sscanf(line.c_str(), "%lf %lf %lf", &score, &z, &e) != 3) continue;
        c.at1 += e <= 1.0 ? 1 : 0;
        c.at10 += e <= 10.0 ? 1 : 0;
    }
    return c;
}

}  // namespace

TEST(stats_zscore_calibration, chance_hits_match_the_e_values) {
    struct Case {
        int mode;
        bool dna_database;
    };
    constexpr int kQueries = 4;
    constexpr int kDatabase = 3000;
    for (const Case& c : {Case{20, false}, Case{12, true}}) {
        SCOPED_TRACE("MODE " + std::to_string(c.mode));
        korvex::test::InTempDir tmp;
        Composition gen(1234 + c.mode);
        {
            std::ofstream db("db.fa");
            for (int i = 0; i < kDatabase; ++i)
                write_fasta(db, "d" + std::to_string(i),
                            c.dna_database ? gen.genomic_dna(gen.log_uniform(150, 3000))
                                           : gen.protein(gen.log_uniform(30, 1000)));
        }
        Counts total;
        for (int q = 0; q < kQueries; ++q) {
            {
                std::ofstream query("query.fa");
                write_fasta(query, "q" + std::to_string(q),
                            c.dna_database ? gen.protein(120) : gen.coding_dna(120));
            }
            const std::string cmd =
                "KORVEXDIR='" + std::string(KORVEX_BINARY_DIR) + "/setup' '" + program() +
                "' MODE " + std::to_string(c.mode) +
                " s query.fa d db.fa QSEQ_FORMAT 1 DB_FORMAT 1 DO_STATS 1 FIT_TYPE 0 "
                "PROBCUT 1000 MAX_NOUT 100000 MAX_AOUT 0 > out.txt 2> err.txt < /dev/null";
            const int status = std::system(cmd.c_str());
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << korvex::test::read_file("err.txt");
            const Counts n = count_rows(korvex::test::read_file("out.txt"));
            total.at1 += n.at1;
            total.at10 += n.at10;
        }
        // Expected kQueries and 10 * kQueries; a small factor either way
        // allows for chance, an inflated z-score (hits several times too
        // many) does not pass.
        SCOPED_TRACE("E <= 1: " + std::to_string(total.at1) +
                     ", E <= 10: " + std::to_string(total.at10));
        EXPECT_LE(total.at1, 3 * kQueries);
        EXPECT_GE(total.at10, 10 * kQueries / 3);
        EXPECT_LE(total.at10, 3 * 10 * kQueries);
    }
}
