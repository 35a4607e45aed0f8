// The iterative protein search (MODE 200, 202, 210, 212): load the matrix,
// the query, its lookup table and the whole database once; then, pass after
// pass, scan every database sequence, fit the length-dependent statistics to
// all scores, order the results, write the score list and the changes since
// the previous pass, until NITER passes are done or a pass feeds the profile
// with the same hits as the pass before (converged) or as an earlier one (a
// cycle).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "align/aldat.hpp"
#include "align/iter_hist.hpp"
#include "align/printal.hpp"
#include "align/profile.hpp"
#include "align/reports.hpp"
#include "control/fatal.hpp"
#include "control/gapdefs.hpp"
#include "control/mode_table.hpp"
#include "control/run_params.hpp"
#include "control/staged_file.hpp"
#include "control/vytimes.hpp"
#include "control/vyutil.hpp"
#include "data/bdb.hpp"
#include "data/extract.hpp"
#include "data/lookup.hpp"
#include "data/matrix.hpp"
#include "data/message.hpp"
#include "data/records.hpp"
#include "data/seqio.hpp"
#include "modes/drivers.hpp"
#include "modes/dump_info.hpp"
#include "modes/score_lists.hpp"
#include "scan/results.hpp"
#include "scan/scan_pass.hpp"
#include "scan/score_range.hpp"
#include "stats/fits/evfit.hpp"
#include "stats/tarno.hpp"

namespace korvex {

namespace {

// A timing line on the run's error stream after its label.
void phase_line(const RunParams& p, const char* label) {
    if (p.TIME <= 5) return;
    std::fputs(label, std_err);
    VY_show_times(std_err, 1);
}

// Everything the search loads once and keeps for all passes.
struct Search {
    ScanTimes times;
    std::shared_ptr<PairscoreMatrix> matrix;
    SeqRecord query;
    LookupTable lookup;
    std::vector<SeqRecord> db;
    LengthIndex index;  // made with db once it is coded (vector kernels only)
    int nseq = 0;
    std::vector<int32_t> scores;
    int32_t pen = 0;        // simple-gap penalty (and affine extension)
    int32_t pen1 = 0;       // affine opening penalty
    ScanProfiles profiles;  // 16-bit profiles of the vector kernels
    DatabaseReach reach;    // the codes and the longest sequence of the database
};

void load(Search& s, RunParams& p) {
    if (p.DO_STATS != 2)
        std::fputs("Error:  for iterative searching you must set do_stats = 2\n", std_err);
    setgapdefs(p);

    verbose(p, "Getting matrix\n");
    s.matrix = getmat(p);
    verbose(p, "Getting query\n");
    s.query = get_query_seq(p);
    if (p.VERBOSE != 0)
        std::fprintf(std_err, "Query:\n%s\n%s\n%s\n", s.query.id.c_str(), s.query.title.c_str(),
                     s.query.seq + 1);
    seqtoi(s.query, *s.matrix);

    if (p.VERBOSE != 0)
        std::fprintf(std_err, "Building lookup table (pen = %d, pen1 = %d)\n", p.LD_PEN, p.LI_PEN);
    s.lookup = mlookgap(s.query.seq, s.query.len, *s.matrix, p.LD_PEN, p.LI_PEN, p);
    s.times.setup_time = VY_get_times(1);
    phase_line(p, "Read matrix, query and build lookup table ");

    if (p.USE_BDB != 0)
        s.db = loadbdb(p, *s.matrix, s.nseq);
    else
        s.db = load_flat_database(p);
    s.nseq = static_cast<int>(s.db.size());
    s.scores.assign(s.db.size(), 0);
    phase_line(p, "Load database ");

    if (!(p.USE_BDB != 0 && p.APPLY_INDEX != 0)) {
        verbose(p, "Converting database sequences\n");
        for (SeqRecord& seq : s.db) seqtoi(seq, *s.matrix);
        phase_line(p, "Convert database ");
    }
    // One reading of the residues gives the codes the scans meet, the
    // database frequencies and the codes of the kernels' profiles.
    const CodeCounts counts = count_codes(s.db);
    s.reach = database_reach(s.db, counts);
    GetDBFreqs(counts, p);
#if KORVEX_VECTOR
    if (s.profiles.road != KernelRoad::Plain) {
        s.index = index_database(s.db, &s.reach.codes);
        s.profiles.index = &s.index;
    }
#endif
    if (p.VERBOSE != 0) DumpDBFreqs(std_err, p);

    s.times.database_time = VY_get_times(1);
    if (p.VERBOSE != 0) std::fprintf(std_err, "Scanning database of %d sequences\n", s.nseq);
    phase_line(p, "");

    p.SEARCH_SPACE_FACTOR =
        static_cast<double>(p.BINFO->totres) / static_cast<double>(s.query.len - 2);
    s.pen = p.LD_PEN;
    s.pen1 = p.LI_PEN;
    if (p.VERBOSE > 10) {
        std::fprintf(stderr, "Penalties: pen = %d pen1 = %d\n", s.pen, s.pen1);
        std::fputs("Lookup table for first search\n", stderr);
        PrintLookup2(s.query.seq, s.query.len, s.lookup, *s.matrix, stderr, p);
    }
}

// The results of one pass, kept until the pass ends; `sortidx` outlives it
// (the last pass's order serves the end of the run).
struct Pass {
    std::unique_ptr<TarnoRecord> tarno;  // also in p.TARNO while the pass runs
    std::vector<double> lnp;
    std::vector<double> prob;
    std::vector<int32_t> sortidx;  // best entry last
    int totn = 0;                  // rows of the score list
};

// Refuses a pass whose scores could leave 32 bits, with the penalties its
// kernel subtracts: the gap rows of the table (which the profile of an
// earlier pass may have rewritten) in MODE 210 and 212, else the fixed ones.
void check_pass_scores(const Search& s, const RunParams& p) {
    std::vector<NamedPenalty> pens;
    const ModeTraits& traits = mode_traits(p.MODE);
    const bool affine = traits.gaps == GapModel::Affine;
    if (traits.column_gaps) {
        pens.push_back({"in the gap row", 0,
                        &s.lookup[static_cast<size_t>(xlat_code(*s.matrix, p.GAP_CHARACTER))]});
        if (affine)
            pens.push_back(
                {"in the opening gap row", 0,
                 &s.lookup[static_cast<size_t>(xlat_code(*s.matrix, p.IGAP_CHARACTER))]});
    } else {
        pens.push_back({"LD_PEN", s.pen});
        if (affine) pens.push_back({"LI_PEN", s.pen1});
    }
    check_score_range(s.lookup, s.query.len, s.reach, pens, *s.matrix, p);
}

// The line after a failed fit's code that says why, where the code alone
// does not: scores spread so wide that the fit's tables (one entry per
// score) would be out of all proportion come from the matrix's entries.
std::string fit_failure_cause(const Search& s, const RunParams& p, int code) {
    if (code != kFitScoreRangeTooWide || s.scores.empty()) return {};
    const auto [low, high] = std::ranges::minmax(s.scores);
    return format_message(
        "The scores span %d to %d: too wide a range for the fit's score tables; matrix %s has "
        "entries up to %d (times PRECISION %d)\n",
        low / p.PRECISION, high / p.PRECISION, p.MATRIX_FILE.name.c_str(),
        s.matrix->maxval / p.PRECISION, p.PRECISION);
}

// One pass up to its score list: scan, fit, -ln P and probabilities, order,
// list.
Pass scan_and_list(Search& s, RunParams& p, int it) {
    check_pass_scores(s, p);
    scan_pass(p.MODE, s.query.seq, s.query.len, s.lookup, *s.matrix, p, s.pen, s.pen1, s.db,
              s.scores, s.profiles);
    s.times.scan_time = VY_get_times(1);
    phase_line(p, "Scan database");

    if (p.NPRINT_TO_THRESHOLD == 1) p.MAX_NOUT = s.nseq;

    Pass pass;
    verbose(p, "About to call setup_tarno\n");
    pass.tarno = setup_tarno(s.query.len - 2, s.db, s.scores, s.nseq, p);
    p.TARNO = pass.tarno.get();
    verbose(p, "About to call do_tarno\n");
    do_tarno(*pass.tarno);
    if (pass.tarno->error > 0) {
        int code = pass.tarno->error;
        p.TARNO = nullptr;
        fatal_exit(-1,
                   format_message("Failure in fitting routines - exiting with Error: %d\n", code) +
                       fit_failure_cause(s, p, code));
    }
    verbose(p, "About to call apply_tarno\n");
    pass.lnp = apply_tarno(*pass.tarno);
    pass.prob = get_tarno_probs(pass.lnp, s.db, s.nseq, p);
    pass.sortidx = do_pv_sort(s.db, p.PROB_TYPE == 2 ? pass.prob : pass.lnp, s.nseq, p);

    if (p.VERBOSE == 1002) {
        for (int j = 0; j < s.nseq; ++j) {
            int pos = pass.sortidx[j];
            std::fprintf(stdout, "After cpv: %s %d %d %d %g %g\n", s.db[pos].id.c_str(), j, pos,
                         s.scores[pos], pass.lnp[pos], pass.prob[pos]);
        }
    }
    verbose(p, "About to call print_score_list3\n");
    p.ITERATION = it;
    pass.totn = print_score_list3(s.query, s.db, s.scores, pass.lnp, pass.prob, pass.sortidx,
                                  s.nseq, *s.matrix, s.times, p);
    if (p.VERBOSE != 0) std::fprintf(std_err, "totn: %d\n", pass.totn);
    return pass;
}

// Releases the pass's statistics; its order stays with the caller.
void end_pass(Pass& pass, RunParams& p) {
    pass.lnp.clear();
    pass.prob.clear();
    freeup_tarno(std::move(pass.tarno));
    p.TARNO = nullptr;
}

// After the score list: the hit history and the changes since the previous
// pass. Returns the number of changes (-1 in pass 0, 0 when converged).
int changes_of_pass(const Search& s, std::vector<IterHistory>& history, const Pass& pass,
                    const RunParams& p, int it) {
    verbose(p, "About to call iter_hist\n");
    // One slot per pass run, so a large NITER costs nothing until it is used.
    history.resize(static_cast<size_t>(it) + 1);
    iter_hist(history, s.scores, pass.lnp, pass.prob, pass.sortidx, s.nseq, it, p.NPROFILE_HITS, p);
    verbose(p, "About to print_changes\n");
    return print_changes(history, s.db, it, std_out, p);
}

// After the changes: the alignments of the best hits, then the pass's
// aligned-hit collection, the profile that replaces the lookup table, the
// multiple alignment and the block and fragment file sections.
void align_and_profile(Search& s, const Pass& pass, RunParams& p, int it) {
    if (p.VERBOSE != 0)
        std::fprintf(std_err, "PROBCUT: %f MAX_AOUT: %d\n", static_cast<double>(p.PROBCUT),
                     p.MAX_AOUT);
    if (p.APRINT_TO_THRESHOLD == 1) p.MAX_AOUT = pass.totn;
    if (p.VERBOSE != 0)
        std::fprintf(std_err, "About to call print_alignments_pp\ntotn: %d\np->MAX_AOUT: %d\n",
                     pass.totn, p.MAX_AOUT);
    // The hits the profile is built from; those the report aligns the same
    // way are aligned once.
    ProfileHits profile_hits_of_pass = profile_hits(s.query, s.db, s.scores, pass.sortidx, s.nseq,
                                                    *s.matrix, s.lookup, p.NPROFILE_HITS, p);
    print_alignments_pp(s.query, s.db, s.scores, pass.sortidx, s.nseq, *s.matrix, s.lookup,
                        *pass.tarno, p, &profile_hits_of_pass);

    if (p.VERBOSE != 0) std::fprintf(std_err, "About to call initialise_aldat: Iteration %d\n", it);
    Aldat aldat = initialise_aldat(s.query);
    if (p.VERBOSE != 0) std::fprintf(std_err, "About to call build_profile: Iteration %d\n", it);
    build_profile(s.query, s.db, s.scores, pass.sortidx, s.nseq, *s.matrix, s.lookup, *pass.tarno,
                  p.NPROFILE_HITS, aldat, p, &profile_hits_of_pass);
    if (p.VERBOSE != 0)
        std::fprintf(std_err, "About to call print_multiple_alignment Iteration %d\n", it);
    print_multiple_alignment(aldat, p);
    if (p.VERBOSE != 0) std::fprintf(std_err, "About to call print_frag_file Iteration %d\n", it);
    print_frag_file(aldat, p);
    if (p.VERBOSE != 0) std::fprintf(std_err, "About to call destroy_aldat: Iteration %d\n", it);
    destroy_aldat(aldat);
}

// Settings that would stop a pass half-way (a block loop that never ends, an
// unknown weighting) are refused before anything is loaded.
void check_search_params(const RunParams& p) {
    // Without a pass there would be no result order and no scan times.
    if (p.NITER < 1) fatal_exit(-1, "NITER must be at least 1\n");
    check_profile_params(p);
    require_output_length(p);
}

// After the last pass: release the lookup table, the database and the scores,
// take the last phase time, stop the clock and write the trailer.
void finish(Search& s, RunParams& p) {
    FreeLookup(s.lookup, s.matrix->inlen);
    s.lookup.rows.clear();
    s.db.clear();
    s.scores.clear();
    s.times.align_time = VY_get_times(1);
    phase_line(p, "Write results ");
    VY_reset_times();
    if (p.SHOW_BLURB != 0) print_times2(std_out, s.times, s.query.len - 2, p.BINFO->totres);
}

}  // namespace

void swpp2_iter(RunParams& p) {
    check_search_params(p);

    std::vector<IterHistory> history;  // grows by one slot per pass
    Search s;
    VY_init_times();
    load(s, p);

    // Each written whole or not at all: a failed pass leaves an earlier file.
    StagedFile block_file;
    StagedFile frag_file;
    if (p.PRINT_BLOCK_FILE == 1) block_file.open(p.BLOCK_FILE_OUT, 1);
    if (p.PRINT_FRAG_FILE == 1) frag_file.open(p.FRAG_FILE_OUT, 1);
    std::vector<int32_t> last_order;  // the result order of the last pass
    for (int it = 0;;) {
        Pass pass = scan_and_list(s, p, it);
        const int changes = changes_of_pass(s, history, pass, p, it);
        // A pass that feeds the profile with the set of a pass before the
        // previous one starts the same cycle of passes again, for ever.
        const int cycle_from = changes > 0 ? earlier_pass_with_same_hits(history, it) : -1;
        align_and_profile(s, pass, p, it);

        if (p.VERBOSE != 0) std::fprintf(std_err, "Done with  build_profile: Iteration %d\n", it);
        end_pass(pass, p);
        // This pass's order replaces the previous one and outlives the loop.
        last_order = std::move(pass.sortidx);

        if (changes == 0)
            std::fputs("#\n# Have converged - skipping any remaining iterations.\n#\n", std_out);
        if (cycle_from >= 0)
            std::fprintf(std_out,
                         "#\n# Same hits as iteration %d: cycling - skipping any remaining "
                         "iterations.\n#\n",
                         cycle_from);
        // MIXED_MODE: the first pass with affine gaps, the later ones with
        // simple gaps of MM_LD_PEN; every later reader of MODE sees 200.
        if (it == 0 && p.MODE == 202 && p.MIXED_MODE == 1) {
            p.MODE = 200;
            p.LD_PEN = p.MM_LD_PEN;
            s.pen = p.MM_LD_PEN;
        }
        ++it;
        if (it >= p.NITER || changes == 0 || cycle_from >= 0) break;
    }

    block_file.commit();
    frag_file.commit();
    extract_seqs(p, last_order, s.db, s.nseq);
    last_order.clear();
    finish(s, p);
}

}  // namespace korvex
