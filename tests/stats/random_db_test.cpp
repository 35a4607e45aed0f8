// One pass of the length-dependent statistics over real local-alignment
// scores: a random query against a generated random database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../support/matrices.hpp"
#include "control/run_params.hpp"
#include "control/staged_file.hpp"
#include "data/lookup.hpp"
#include "scan/kernels/score_kernels.hpp"
#include "stats/tarno.hpp"
#include "support.hpp"

using namespace korvex;

namespace {

std::string random_protein(std::mt19937_64& rng, int len) {
    // Uniform draws over the 20 residue letters, with no FASTA line breaks.
    static constexpr std::string_view aa = "ARNDCQEGHILKMFPSTWYV";
    std::uniform_int_distribution<size_t> pick(0, aa.size() - 1);
    std::string s(static_cast<size_t>(len), 'A');
    for (char& c : s) c = aa[pick(rng)];
    return s;
}

}  // namespace

TEST(stats_tarno, random_database_pass) {
    RunParams p;
    p.TARNO_PRINT = 1;
    p.PROB_TYPE = 3;
    // BINFO gathers nseq and totres in the loop below, for the PROB_TYPE 3 scaling.
    p.BINFO = std::make_shared<DatabaseInfo>();
    const PairscoreMatrix m = korvex::testing::blosum62(p);
    // The query is drawn first. Each database sequence then takes one length draw followed by its
    // residues from the same generator.
    std::mt19937_64 rng(31337);
    const SeqRecord query = korvex::testing::coded(m, random_protein(rng, 150));
    const LookupTable lookup = mlook(query.seq, query.len, m);

    // 5000 sequences, lengths log-uniform from 30 to 1000.
    const int nseq = 5000;
    std::uniform_real_distribution<double> loglen(std::log(30.0), std::log(1000.0));
    std::vector<SeqRecord> db;
    std::vector<int32_t> scores;
    for (int i = 0; i < nseq; ++i) {
        db.push_back(korvex::testing::coded(
            m, random_protein(rng, static_cast<int>(std::exp(loglen(rng))))));
        scores.push_back(
            swli(query.seq, query.len, db.back().seq, db.back().len, lookup, 100, 1100));
        // Residues are counted as len − 2, the same count passed to setup_tarno for the query.
        p.BINFO->totres += db.back().len - 2;
    }
    p.BINFO->nseq = nseq;

    korvex::test::InTempDir tmp;
    // Calls run in the order setup, do_tarno, commit, apply, probabilities, freeup. p.TARNO points
    // at the record while it is alive.
    auto tarno = setup_tarno(query.len - 2, db, scores, nseq, p);
    p.TARNO = tarno.get();
    ASSERT_EQ(do_tarno(*tarno), 0);
    // The diagnostics files only appear on disk after the staged outputs are committed, so the
    // file sizes can only be checked after this call.
    korvex::commit_staged_outputs();  // the diagnostics files, as at the end of a run
    const auto lnp = apply_tarno(*tarno);
    const auto prob = get_tarno_probs(lnp, db, nseq, p);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(tarno->paramA[static_cast<size_t>(i)])) << i;
    EXPECT_TRUE(std::isfinite(tarno->paramB[1]));
    EXPECT_GT(tarno->paramB[1], 0.0);
    EXPECT_TRUE(std::isfinite(tarno->minparamB) && std::isfinite(tarno->maxparamB));
    int significant = 0;
    for (int i = 0; i < nseq; ++i) {
        ASSERT_TRUE(std::isfinite(lnp[static_cast<size_t>(i)])) << i;
        ASSERT_GT(prob[static_cast<size_t>(i)], 0.0) << i;
        if (prob[static_cast<size_t>(i)] < 0.01) ++significant;
    }
    // Random sequences: E-values (PROB_TYPE 3) below 0.01 are rare, and P
    // itself follows the Gumbel tail (P < 0.1 for 1 - exp(-0.1) of them).
    EXPECT_LT(significant, 5);
    const auto tail =
        std::count_if(lnp.begin(), lnp.end(), [](double v) { return v > -std::log(0.1); });
    EXPECT_NEAR(static_cast<double>(tail) / nseq, 1 - std::exp(-0.1), 0.03);
    for (const char* f : {"PROCESSING", "STAT_DATA", "FREQTAB_OUT", "FREQTAB_HISTS"})
        EXPECT_GT(std::filesystem::file_size(f), 0u) << f;
    EXPECT_EQ(freeup_tarno(std::move(tarno)), 0);
    // The record was released by freeup_tarno, so the pointer is cleared.
    p.TARNO = nullptr;
}
