/*
 * Turns one pass's scan scores into length-dependent probabilities, with the record carrying state
 * from call to call. setup_tarno copies scores (divided by PRECISION) and lengths into a record.
 * do_tarno fits coefficients with probxtry_func. apply_tarno shifts those coefficients in place
 * and gives -ln P per entry through prob_returnLINB_LIMITED. get_tarno_probs and
 * get_single_tarno_prob exponentiate that and scale it by the PROB_TYPE factor.
 */
#include "stats/tarno.hpp"

#include <cmath>
#include <cstdio>

#include "control/convert.hpp"
#include "control/run_params.hpp"
#include "stats/fits/evfit.hpp"

namespace korvex {

namespace {

// The scale of a reported probability chosen by PROB_TYPE.
double prob_type_factor(const RunParams& p, int32_t target_residues) {
    // PROB_TYPE 2 scales by total residues over the target's residues (totres 1,000,000 and 250
    // residues give 4000), and 3 scales by the sequence count. A missing BINFO or any other type
    // gives NaN.
    switch (p.PROB_TYPE) {
        case 0: return 1.0;
        case 1: return p.SEARCH_SPACE_FACTOR;
        case 2:
            return p.BINFO
                       ? static_cast<double>(p.BINFO->totres) / static_cast<double>(target_residues)
                       : std::nan("");
        case 3: return p.BINFO ? static_cast<double>(p.BINFO->nseq) : std::nan("");
        default: return std::nan("");
    }
}

}  // namespace

std::unique_ptr<TarnoRecord> setup_tarno(int32_t query_residues, std::span<const SeqRecord> db,
                                         std::span<const int32_t> scores, int32_t n,
                                         const RunParams& p) {
    auto t = std::make_unique<TarnoRecord>();
    // A negative n gives empty vectors. db and scores must hold at least n entries.
    const auto count = static_cast<size_t>(n < 0 ? 0 : n);
    t->score.resize(count);
    t->lenA.assign(count, query_residues);
    t->lenB.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // Each sequence counts as len less 2, the same residue count zstats uses.
        t->lenB[i] = db[i].len - 2;
        // The division is in single precision: 1234 with PRECISION 100 gives 12.34.
        t->score[i] = static_cast<float>(scores[i]) / static_cast<float>(p.PRECISION);
    }
    t->n = n;
    t->lplbucketwidth = static_cast<float>(p.TARNO_LPLBUCKETWIDTH);
    t->minbuck = p.TARNO_MINBUCK;
    t->minrange = p.TARNO_MINRANGE;
    if (p.VERBOSE != 0) {
        std::fprintf(stderr, "p->TARNO_MINBUCK:%d\n", p.TARNO_MINBUCK);
        std::fprintf(stderr, "p->TARNO_MINRANGE:%d\n", p.TARNO_MINRANGE);
        std::fprintf(stderr, "p->TARNO_LPLBUCKETWIDTH:%g\n", p.TARNO_LPLBUCKETWIDTH);
    }
    // Any TARNO_PRINT other than 1 turns all four print flags off.
    const int32_t print = p.TARNO_PRINT == 1 ? 1 : 0;
    t->printproc = t->printhists = t->printfreqtab = t->printstats = print;
    if (p.VERBOSE == 1000) {
        std::fprintf(stdout, "##START DUMP OF TARNO INPUT\n");
        std::fprintf(stdout, "##tarno->n: %d\n", t->n);
        std::fprintf(stdout, "##tarno->minbuck: %d\n", t->minbuck);
        std::fprintf(stdout, "##tarno->minrange: %d\n", t->minrange);
        std::fprintf(stdout, "##tarno->lplbucketwidth: %f\n",
                     static_cast<double>(t->lplbucketwidth));
        for (size_t i = 0; i < count; ++i)
            std::fprintf(stdout, "#!%d %d %f\n", t->lenA[i], t->lenB[i],
                         static_cast<double>(t->score[i]));
        std::fprintf(stdout, "##END DUMP OF TARNO INPUT\n");
        std::fflush(stdout);
    }
    return t;
}

int32_t do_tarno(TarnoRecord& t) {
    // The return value overwrites whatever probxtry_func wrote through &t.error.
    t.error = probxtry_func(t.paramA.data(), t.paramB.data(), t.score.data(), t.lenA.data(),
                            t.lenB.data(), t.n, &t.error, &t.exporlin, t.minbuck, t.minrange,
                            t.printproc, t.printhists, t.printfreqtab, t.printstats,
                            t.lplbucketwidth, &t.minparamB, &t.maxparamB);
    return t.error;
}

std::vector<double> apply_tarno(TarnoRecord& t) {
    // In place, [0]←[1], [1]←[2] and [2]←[3], so {0, A1, A2, A3} becomes {A1, A2, A3, A3}. A
    // second call would shift again.
    for (auto* param : {&t.paramA, &t.paramB}) {
        (*param)[0] = (*param)[1];
        (*param)[1] = (*param)[2];
        (*param)[2] = (*param)[3];
    }
    std::vector<double> lnp(t.score.size());
    for (size_t i = 0; i < lnp.size(); ++i)
        lnp[i] =
            -prob_returnLINB_LIMITED(t.paramA.data(), t.paramB.data(), to_int32(t.score[i]),
                                     t.lenA[i], t.lenB[i], t.exporlin, t.minparamB, t.maxparamB);
    return lnp;
}

std::vector<double> get_tarno_probs(std::span<const double> lnp, std::span<const SeqRecord> db,
                                    int32_t n, const RunParams& p) {
    std::vector<double> prob(static_cast<size_t>(n < 0 ? 0 : n));
    for (size_t i = 0; i < prob.size(); ++i)
        prob[i] = std::exp(-lnp[i]) * prob_type_factor(p, db[i].len - 2);
    return prob;
}

double get_single_tarno_prob(int32_t score, int32_t query_residues, int32_t target_residues,
                             const TarnoRecord& t, const RunParams& p) {
    // PRECISION is divided out in single precision, as in setup_tarno, so one score matches the
    // batch path.
    const int32_t s = to_int32(static_cast<float>(score) / static_cast<float>(p.PRECISION));
    const double v = prob_returnLINB_LIMITED(t.paramA.data(), t.paramB.data(), s, query_residues,
                                             target_residues, t.exporlin, t.minparamB, t.maxparamB);
    // v is ln P here, not negated, so exp(v) equals get_tarno_probs' exp(-lnp).
    return std::exp(v) * prob_type_factor(p, target_residues);
}

int32_t freeup_tarno(std::unique_ptr<TarnoRecord> tarno) {
    tarno.reset();
    return 0;
}

}  // namespace korvex
