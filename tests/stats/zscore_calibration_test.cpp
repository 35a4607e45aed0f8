// The z-score E-values of the translated searches, read as a user reads them:
// several queries against a generated database in which every hit is a chance
// hit, so the hits listed at E <= 1 summed over the queries should be about
// the number of queries (ten times that at E <= 10). Run with the shipped
// settings of the built program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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
    // DNA built like what users search with: an mRNA (untranslated ends
    // around a coding stretch with codon bias, a poly-A tail) or a piece of
    // genomic DNA (non-coding DNA holding a short exon). The non-coding DNA
    // is a chain depleted of CpG with simple repeats and A/T runs in it.
    std::string real_like_dna(int len) {
        std::string s;
        if (coin(0.5)) {
            const int utr5 = uniform(50, 300);
            const int tail = uniform(15, 30);
            const int codons = std::max(40, (len - utr5 - tail) * uniform(40, 80) / 100 / 3);
            s = noncoding(utr5) + "ATG" + biased_coding_dna(codons) + "TAA";
            s += noncoding(std::max(0, len - tail - static_cast<int>(s.size())));
            s += std::string(static_cast<size_t>(tail), 'A');
        } else {
            const int codons = uniform(30, 120);
            const int before = uniform(0, std::max(0, len - 3 * codons));
            s = noncoding(before) + biased_coding_dna(codons);
            s += noncoding(std::max(0, len - static_cast<int>(s.size())));
        }
        return s;
    }
    int log_uniform(int lo, int hi) {
        std::uniform_real_distribution<double> u(std::log(lo), std::log(hi));
        return static_cast<int>(std::exp(u(rng_)));
    }

private:
    bool coin(double p) { return std::bernoulli_distribution(p)(rng_); }
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // Codons of real composition, those ending in G or C twice as likely as
    // their synonyms ending in A or T (the bias of GC-rich human genes).
    std::string biased_coding_dna(int codons) {
        std::string s;
        for (char aa : protein(codons)) {
            const std::string& syn = kCodons[kResidues.find(aa)];
            std::vector<double> w;
            for (size_t k = 2; k < syn.size(); k += 3)
                w.push_back(syn[k] == 'G' || syn[k] == 'C' ? 2 : 1);
            std::discrete_distribution<size_t> which(w.begin(), w.end());
            s += syn.substr(which(rng_) * 3, 3);
        }
        return s;
    }
    // A chain of bases (60% A+T) in which G follows C a quarter as often as
    // elsewhere, broken by simple repeats (units of 1 to 4 bases, 20 to 60
    // long) and A or T runs.
    std::string noncoding(int len) {
        static constexpr std::array<double, 4> w = {0.3, 0.2, 0.2, 0.3};
        static constexpr std::array<double, 4> after_c = {0.3, 0.2, 0.05, 0.3};
        std::discrete_distribution<int> base(w.begin(), w.end());
        std::discrete_distribution<int> base_after_c(after_c.begin(), after_c.end());
        std::string s;
        while (static_cast<int>(s.size()) < len) {
            if (coin(1.0 / 250)) {
                std::string unit;
                for (int k = uniform(1, 4); k > 0; --k) unit += "ACGT"[base(rng_)];
                for (int n = uniform(20, 60); n > 0; n -= static_cast<int>(unit.size())) s += unit;
            } else if (coin(1.0 / 400)) {
                s += std::string(static_cast<size_t>(uniform(10, 25)), coin(0.5) ? 'A' : 'T');
            } else {
                const bool c = !s.empty() && s.back() == 'C';
                s += "ACGT"[c ? base_after_c(rng_) : base(rng_)];
            }
        }
        s.resize(static_cast<size_t>(len));
        return s;
    }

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
    int at01 = 0;
    int at1 = 0;
    int at10 = 0;
};

// The rows of a DO_STATS 1 list are "score z E id": counts E <= 0.1, 1, 10.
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
        c.at01 += e <= 0.1 ? 1 : 0;
        c.at1 += e <= 1.0 ? 1 : 0;
        c.at10 += e <= 10.0 ? 1 : 0;
    }
    return c;
}

}  // namespace

// Queries: back-translated proteins (MODE 20), DNA built like real mRNAs and
// genomic pieces (MODE 20; their scores spread wider in the upper tail, and
// a fit that leaves out the best scores makes them look significant), and
// proteins against genomic DNA (MODE 12).
TEST(stats_zscore_calibration, chance_hits_match_the_e_values) {
    enum class Query { Coding, RealLike, Protein };
    struct Case {
        const char* name;
        int mode;
        Query query;
        int queries;
    };
    constexpr int kDatabase = 3000;
    for (const Case& c : {Case{"back-translated", 20, Query::Coding, 4},
                          Case{"built like real DNA", 20, Query::RealLike, 10},
                          Case{"protein", 12, Query::Protein, 4}}) {
        SCOPED_TRACE(std::string(c.name) + " queries, MODE " + std::to_string(c.mode));
        const bool dna_database = c.query == Query::Protein;
        korvex::test::InTempDir tmp;
        Composition gen(1234 + c.mode + 7 * static_cast<int>(c.query));
        {
            std::ofstream db("db.fa");
            for (int i = 0; i < kDatabase; ++i)
                write_fasta(db, "d" + std::to_string(i),
                            dna_database ? gen.genomic_dna(gen.log_uniform(150, 3000))
                                         : gen.protein(gen.log_uniform(30, 1000)));
        }
        Counts total;
        for (int q = 0; q < c.queries; ++q) {
            {
                std::ofstream query("query.fa");
                write_fasta(query, "q" + std::to_string(q),
                            c.query == Query::Protein ? gen.protein(120)
                            : c.query == Query::Coding
                                ? gen.coding_dna(120)
                                : gen.real_like_dna(gen.log_uniform(400, 1200)));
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
            total.at01 += n.at01;
            total.at1 += n.at1;
            total.at10 += n.at10;
        }
        // Expected: a tenth of the queries, the queries, ten times them (the
        // shipped settings list 0 / 4 / 41, 0 / 9 / 97 and 0 / 5 / 36 at
        // E <= 0.1 / 1 / 10). The bounds allow for chance; a spread taken too
        // small does not pass: leaving the best 2% out of the fit lists 351
        // chance hits at E <= 10 for the queries built like real DNA and 131
        // for the back-translated ones, and even 0.5% lists too many.
        SCOPED_TRACE("E <= 0.1: " + std::to_string(total.at01) + ", E <= 1: " +
                     std::to_string(total.at1) + ", E <= 10: " + std::to_string(total.at10));
        EXPECT_LE(total.at01, std::max(2, c.queries * 3 / 10));
        EXPECT_LE(total.at1, 2 * c.queries);
        EXPECT_GE(total.at10, 10 * c.queries / 3);
        EXPECT_LE(total.at10, 14 * c.queries);
    }
}
