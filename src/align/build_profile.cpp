// The pass's profile hits aligned once more: their accepted alignments fill
// the collection and the frequency table, from which the next pass's lookup
// table is computed.
#include <algorithm>
#include <cstdio>

#include "align/aldat.hpp"
#include "align/path_dp.hpp"
#include "align/paths.hpp"
#include "align/profile.hpp"
#include "align/threshold.hpp"
#include "align/traceback.hpp"
#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"
#include "stats/tarno.hpp"

namespace korvex {

int32_t profal2(const SeqRecord& query, const SeqRecord& target, const PairscoreMatrix& matrix,
                const TraceMatrix& trace, const std::vector<PathRecord>& paths, int32_t n,
                int32_t npaths, LookupTable& freq, const TarnoRecord& tarno, Aldat& aldat,
                const RunParams& p) {
    const char g = static_cast<char>(xlat_code(matrix, p.GAP_CHARACTER));
    const bool affine = p.MODE == 2 || p.MODE == 202 || p.MODE == 212;
    const size_t room = 2 * static_cast<size_t>(std::max(n, 0));
    int32_t counted = 0;
    for (int32_t i = 0; i < npaths && i < static_cast<int32_t>(paths.size()); ++i) {
        const PathRecord& path = paths[static_cast<size_t>(i)];
        std::vector<char> qrow, trow;
        qrow.reserve(room);
        trow.reserve(room);
        const TraceResult r = affine
            ? ialiseq(query.seq, target.seq, path, trace, qrow, trow, matrix, p)
            : aliseq(query.seq, target.seq, path, trace, qrow, trow, matrix, p);
        if (r.n < p.MIN_LEN) continue;
        ++counted;
        const double prob = get_single_tarno_prob(path.score, query.residues(),
                                                  target.residues(), tarno, p);
        // Not a number is never accepted.
        if (!(static_cast<double>(p.PROBCUT2) >= prob)) continue;
        AldatEntry& e = addseq_to_aldat(aldat, target, g);
        e.qstart = path.qstart;
        e.qend = path.qend;
        e.tstart = path.tstart;
        e.tend = path.tend;
        e.prob = prob;
        // Project onto the query from the first column's position; residues
        // inserted in the hit (query gaps) leave no trace in the row.
        int32_t j = r.qfirst;
        for (int32_t k = 0; k < r.n; ++k) {
            if (qrow[static_cast<size_t>(k)] == g) continue;
            if (j >= 1 && j <= query.residues()) {
                const char c = trow[static_cast<size_t>(k)];
                freq[static_cast<unsigned char>(c)][static_cast<size_t>(j)] += 1;
                e.row[static_cast<size_t>(j)] = c;
            }
            ++j;
        }
    }
    return counted;
}

void build_profile(const SeqRecord& query, std::span<const SeqRecord> db,
                   std::span<const int32_t> scores, std::span<const int32_t> sortidx, int32_t nseq,
                   const PairscoreMatrix& matrix, LookupTable& lookup, const TarnoRecord& tarno,
                   int32_t nprofile_hits, Aldat& aldat, RunParams& p) {
    check_profile_params(p);
    MinScoreGuard guard(p);
    p.MIN_SCORE = p.MIN_ASCORE;
    // The best nprofile_hits of the order, best first; the first may be
    // aligned down to the smallest of their scores.
    const RankedHits hits = best_hits(db, scores, sortidx, nseq, nprofile_hits);
    const std::vector<int32_t> threshold =
        hit_thresholds(hits.scores, hits.residues, query.residues(), {true, matrix.maxval, false}, p);

    LookupTable freq = simple_look(query.len, matrix);
    for (size_t i = 0; i < hits.index.size(); ++i) {
        const SeqRecord& target = db[static_cast<size_t>(hits.index[i])];
        p.MIN_SCORE = threshold[i];
        std::vector<PathList> lists(static_cast<size_t>(std::max(query.len, 0)));
        TraceMatrix trace = uchararr(target.len, query.len);
        int32_t npaths = 0;
        if (p.MODE == 200 || p.MODE == 210) {
            swpathl(query.seq, query.len, target.seq, target.len, lookup, p.LD_PEN, lists, npaths,
                    trace, matrix, p);
        } else if (p.MODE == 202 || p.MODE == 212) {
            swpathli(query.seq, query.len, target.seq, target.len, lookup, p.LD_PEN, p.LI_PEN,
                     lists, npaths, trace, matrix, p);
        } else {
            VYerror("Unrecognised mode in build_profile\n");
            fatal_exit(-1, "");
        }
        const std::vector<PathRecord> sorted = dosort(std::move(lists), query.len, npaths);
        if (npaths > 0)
            profal2(query, target, matrix, trace, sorted, std::max(query.len, target.len), npaths,
                    freq, tarno, aldat, p);
        p.MIN_SCORE = p.MIN_ASCORE;
    }

    if (p.PRINT_FRQ_TABS == 1) {
        std::fprintf(std_out, "# Frequency table derived from iteration: %d\n", p.ITERATION);
        PrintLookup3(query.len, freq, matrix, std_out);
    }
    if (p.VERBOSE != 0) std::fputs("About to call calc_profile\n", std_err);
    const std::vector<int32_t> poscount =
        p.PROFILE_WEIGHT_METHOD == 0
            ? calc_profile(query.seq, query.len, matrix, lookup, freq, p)
            : calc_profile2(query.seq, query.len, matrix, lookup, aldat, p);
    if (p.PRINT_PROFILES == 1) {
        std::fprintf(std_out, "#\n# Lookup table (profile) derived from iteration: %d\n",
                     p.ITERATION);
        PrintLookup4(query.seq, query.len, lookup, poscount, matrix, std_out);
    }
}

}  // namespace korvex
