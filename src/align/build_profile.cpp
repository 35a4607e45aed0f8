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
#include "control/mode_table.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"
#include "stats/tarno.hpp"

namespace korvex {

// Keeps the hit's code for every column whose query side is not the gap code. A column with a
// residue only in the hit leaves nothing, and a column with a residue only in the query keeps the
// hit's gap code. For example, query row A-C against hit row AG- gives the codes A and the gap
// code. Below MIN_LEN columns the codes stay empty, and collect_path also returns early in that
// case.
AlignedPath aligned_path(const PathRecord& path, const TraceResult& walk,
                         const std::vector<char>& qrow, const std::vector<char>& trow,
                         const PairscoreMatrix& matrix, const RunParams& p) {
    AlignedPath a{path, walk, {}};
    if (walk.n < p.MIN_LEN) return a;
    const char g = static_cast<char>(xlat_code(matrix, p.GAP_CHARACTER));
    for (int32_t k = 0; k < walk.n; ++k)
        if (qrow[static_cast<size_t>(k)] != g) a.codes.push_back(trow[static_cast<size_t>(k)]);
    return a;
}

int32_t collect_path(const SeqRecord& query, const SeqRecord& target, const AlignedPath& a,
                     const PairscoreMatrix& matrix, LookupTable& freq, const TarnoRecord& tarno,
                     Aldat& aldat, const RunParams& p) {
    // Returns 0 before any probability is computed, so a short walk is neither counted nor added.
    if (a.walk.n < p.MIN_LEN) return 0;
    const PathRecord& path = a.path;
    const double prob =
        get_single_tarno_prob(path.score, query.residues(), target.residues(), tarno, p);
    // Not a number is never accepted.
    if (!(static_cast<double>(p.PROBCUT2) >= prob)) return 1;
    // The new row is all gap code, so query positions that the codes do not reach stay gaps.
    AldatEntry& e =
        addseq_to_aldat(aldat, target, static_cast<char>(xlat_code(matrix, p.GAP_CHARACTER)));
    e.qstart = path.qstart;
    e.qend = path.qend;
    e.tstart = path.tstart;
    e.tend = path.tend;
    e.prob = prob;
    // Projected onto the query from the first column's position.
    int32_t j = a.walk.qfirst;
    // Codes go to consecutive query positions starting at qfirst. A position outside 1..residues()
    // is skipped but still advances j. For example, qfirst 5 with three codes fills positions 5, 6
    // and 7 of both the row and freq.
    for (const char c : a.codes) {
        if (j >= 1 && j <= query.residues()) {
            // freq counts, for each code and query position, the accepted alignments that put that
            // code there.
            freq[static_cast<unsigned char>(c)][static_cast<size_t>(j)] += 1;
            e.row[static_cast<size_t>(j)] = c;
        }
        ++j;
    }
    return 1;
}

int32_t profal2(const SeqRecord& query, const SeqRecord& target, const PairscoreMatrix& matrix,
                const TraceMatrix& trace, const std::vector<PathRecord>& paths, int32_t n,
                int32_t npaths, LookupTable& freq, const TarnoRecord& tarno, Aldat& aldat,
                const RunParams& p) {
    // Affine modes trace with ialiseq and the others with aliseq. Both fill qrow and trow and
    // return the walk.
    const bool affine = mode_traits(p.MODE).gaps == GapModel::Affine;
    // Reserves 2n columns, where n is the larger stored length, so that a walk advancing only one
    // sequence per column still fits the reservation.
    const size_t room = 2 * static_cast<size_t>(std::max(n, 0));
    int32_t counted = 0;
    std::vector<char> qrow, trow;
    qrow.reserve(room);
    trow.reserve(room);
    // Stops at npaths or at the end of the sorted list, whichever comes first.
    for (int32_t i = 0; i < npaths && i < static_cast<int32_t>(paths.size()); ++i) {
        const PathRecord& path = paths[static_cast<size_t>(i)];
        const TraceResult r =
            affine ? ialiseq(query.seq, target.seq, path, trace, qrow, trow, matrix, p)
                   : aliseq(query.seq, target.seq, path, trace, qrow, trow, matrix, p);
        // qrow and trow are reused for every path. aligned_path copies the codes it needs into its
        // own vector before the next trace overwrites them.
        counted += collect_path(query, target, aligned_path(path, r, qrow, trow, matrix, p), matrix,
                                freq, tarno, aldat, p);
    }
    return counted;
}

std::vector<AlignedPath>* ProfileHits::slot(size_t rank, int32_t db_index, const LookupTable& with,
                                            int32_t at) {
    // Gives a fresh slot only when the table address, rank, database index and threshold all match
    // the plan. emplace replaces whatever the slot held with an empty list.
    if (&with != table || rank >= hits.index.size() || hits.index[rank] != db_index ||
        threshold[rank] != at)
        return nullptr;
    return &aligned[rank].emplace();
}

ProfileHits profile_hits(const SeqRecord& query, std::span<const SeqRecord> db,
                         std::span<const int32_t> scores, std::span<const int32_t> sortidx,
                         int32_t nseq, const PairscoreMatrix& matrix, const LookupTable& lookup,
                         int32_t nprofile_hits, const RunParams& p) {
    ProfileHits h;
    // The table is identified by its address, not its content, both here and in build_profile's
    // reuse check.
    h.table = &lookup;
    // The best nprofile_hits of the order, best first; the first may be
    // aligned down to the smallest of their scores.
    h.hits = best_hits(db, scores, sortidx, nseq, nprofile_hits);
    h.threshold = hit_thresholds(h.hits.scores, h.hits.residues, query.residues(),
                                 {true, matrix.maxval, false}, p);
    // One empty slot per hit; slot fills them.
    h.aligned.resize(h.hits.index.size());
    return h;
}

void build_profile(const SeqRecord& query, std::span<const SeqRecord> db,
                   std::span<const int32_t> scores, std::span<const int32_t> sortidx, int32_t nseq,
                   const PairscoreMatrix& matrix, LookupTable& lookup, const TarnoRecord& tarno,
                   int32_t nprofile_hits, Aldat& aldat, RunParams& p, const ProfileHits* done) {
    check_profile_params(p);
    MinScoreGuard guard(p);
    // MIN_SCORE is MIN_ASCORE while the plan is made and again after every hit. A hit's own
    // threshold replaces it only during that hit's path search.
    p.MIN_SCORE = p.MIN_ASCORE;
    const ProfileHits plan =
        profile_hits(query, db, scores, sortidx, nseq, matrix, lookup, nprofile_hits, p);
    // Paths traced by the report count only where it aligned the same hits
    // with this table at these thresholds.
    if (done != nullptr && (done->table != &lookup || done->hits.index != plan.hits.index ||
                            done->threshold != plan.threshold))
        done = nullptr;

    // freq starts from simple_look's table for this query length. collect_path adds one for each
    // accepted code and position.
    LookupTable freq = simple_look(query.len, matrix);
    TraceMatrix trace;  // one block for every hit
    for (size_t i = 0; i < plan.hits.index.size(); ++i) {
        const SeqRecord& target = db[static_cast<size_t>(plan.hits.index[i])];
        const ModeTraits* traits = find_mode(p.MODE);
        // Only iterative modes may build a profile; any other mode ends the run.
        if (traits == nullptr || !traits->iterative) {
            VYerror("Unrecognised mode in build_profile\n");
            fatal_exit(-1, "");
        }
        // A hit the report already traced reuses its alignments instead of being traced again.
        // collect_path still applies the probability cut and the freq counts to each alignment
        // afresh.
        if (done != nullptr && done->aligned[i]) {
            for (const AlignedPath& a : *done->aligned[i]) {
                // An incomplete walk is still collected, after a warning.
                if (!a.walk.complete) warn_short_walk(a.path, a.walk);
                collect_path(query, target, a, matrix, freq, tarno, aldat, p);
            }
            continue;
        }
        p.MIN_SCORE = plan.threshold[i];
        // One path list per stored query position.
        std::vector<PathList> lists(static_cast<size_t>(std::max(query.len, 0)));
        uchararr_into(trace, target.len, query.len);
        int32_t npaths = 0;
        // Simple gaps use the single penalty LD_PEN; affine gaps add LI_PEN as the second penalty.
        if (traits->gaps == GapModel::Simple)
            swpathl(query.seq, query.len, target.seq, target.len, lookup, p.LD_PEN, lists, npaths,
                    trace, matrix, p);
        else
            swpathli(query.seq, query.len, target.seq, target.len, lookup, p.LD_PEN, p.LI_PEN,
                     lists, npaths, trace, matrix, p);
        // The lists are moved into dosort and must not be read after this call.
        const std::vector<PathRecord> sorted = dosort(std::move(lists), query.len, npaths);
        if (npaths > 0)
            profal2(query, target, matrix, trace, sorted, std::max(query.len, target.len), npaths,
                    freq, tarno, aldat, p);
        // Restored so that a hit reused from the report, which skips this step, still sees
        // MIN_ASCORE.
        p.MIN_SCORE = p.MIN_ASCORE;
    }

    if (p.PRINT_FRQ_TABS == 1) {
        std::fprintf(std_out, "# Frequency table derived from iteration: %d\n", p.ITERATION);
        PrintLookup3(query.len, freq, matrix, std_out);
    }
    if (p.VERBOSE != 0) std::fputs("About to call calc_profile\n", std_err);
    // PROFILE_WEIGHT_METHOD 0 builds the profile from freq, and any other value builds it from the
    // collection's alignments. Either way lookup is handed over to be filled, and poscount is kept
    // for printing.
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
