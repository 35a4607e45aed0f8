/*
 * Writes the text that frames a report: the run header in front of each score list and the times
 * trailer of a scanning run. dump_info writes fixed identification lines, then calls helpers that
 * pick penalty, statistics, profile and capability lines from the mode table and the run's
 * records, and ends with a dashed rule. Penalties are stored multiplied by PRECISION and divided
 * back for display. print_times2 parses the scan time text to derive the scan speed.
 */
#include "modes/dump_info.hpp"

#include <cstdio>

#include "control/mode_table.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"
#include "data/matrix.hpp"
#include "data/records.hpp"
#include "stats/tarno.hpp"
#include "stats/zstats.hpp"

namespace korvex {

namespace {

// A stored penalty in score units, as the header shows it.
float units(int value, const RunParams& p) {
    // With LD_PEN 1200 and PRECISION 100, the header shows 12.00.
    return static_cast<float>(value) / static_cast<float>(p.PRECISION);
}

// The profile search as it runs: by the time a header is written, MODE 0 and
// 2 have become 200 and 202.
bool iterative_run(const RunParams& p) {
    const ModeTraits& t = mode_traits(p.MODE);
    // Before dispatch rewrites MODE, a mode whose runs_as differs from its own number fails this
    // test; after the rewrite the same run passes.
    return t.iterative && t.runs_as == p.MODE;
}

void penalty_lines(FILE* out, const RunParams& p) {
    const ModeTraits& t = mode_traits(p.MODE);
    const bool affine = t.gaps == GapModel::Affine;
    const bool dna_query = t.translated == Translation::Query;
    // Fixed gap penalties are shown for iterative runs without column gaps and for
    // translated-query modes. The LI line also needs affine gaps. Column-gap runs get the VARIABLE
    // line instead.
    const bool fixed_gaps = (iterative_run(p) && !t.column_gaps) || dna_query;
    if (fixed_gaps) std::fprintf(out, "# LD penalty: %6.2f\n", units(p.LD_PEN, p));
    if (fixed_gaps && affine) std::fprintf(out, "# LI penalty: %6.2f\n", units(p.LI_PEN, p));
    if (iterative_run(p) && t.column_gaps) {
        std::fputs("# VARIABLE ", out);
        std::fputs(affine ? "affine " : "simple ", out);
        std::fputs("gap penalties\n", out);
    }
    if (dna_query) std::fprintf(out, "# FS  penalty: %6.2f\n", units(p.FS_PEN, p));
}

// Statistics lines. A line is written only when the run has made the record
// it reads: the z-score fit of a single-pass mode, or the length-dependent
// fit of the current pass. The iterative modes always use the latter, so its
// lines appear there whatever DO_STATS says (their "# FIT" marker also tells
// a reader of the saved list where the identifier stands).
void statistics_lines(FILE* out, const RunParams& p) {
    // The LENGTH_STATS record must also exist, so DO_STATS 1 alone writes nothing.
    if (p.DO_STATS == 1 && p.LENGTH_STATS) {
        const LengthStats& s = *p.LENGTH_STATS;
        std::fprintf(out, "# FIT: m: %f c: %f var: %f nval: %d\n", s.m, s.c, s.sd, s.nval);
        std::fprintf(out, "# PROBCUT:                         %f\n", p.PROBCUT);
    }
    if ((p.DO_STATS == 2 || iterative_run(p)) && p.TARNO != nullptr) {
        const TarnoRecord& t = *p.TARNO;
        // The same PROBCUT is printed under either label; PROB_TYPE only chooses the label.
        if (p.PROB_TYPE != 0)
            std::fprintf(out, "# Eval Cutoff:                     %g\n", p.PROBCUT);
        else
            std::fprintf(out, "# Pval Cutoff:                     %g\n", p.PROBCUT);
        // The Tarno fit has three A parameters and two B parameters, printed with %g.
        std::fprintf(out, "# FIT_A: %g %g %g\n", t.paramA[0], t.paramA[1], t.paramA[2]);
        std::fprintf(out, "# FIT_B: %g %g \n", t.paramB[0], t.paramB[1]);
    }
}

void profile_lines(FILE* out, const RunParams& p) {
    // Profile settings exist only in iterative runs.
    if (!iterative_run(p)) return;
    if (p.PROB_TYPE != 0)
        std::fprintf(out, "# Eval Cutoff for profile:       %g\n", p.PROBCUT2);
    else
        std::fprintf(out, "# Pval Cutoff for profile:       %g\n", p.PROBCUT2);
    std::fprintf(out, "# Number of iterations:            %d\n", p.NITER);
    std::fprintf(out, "# Profile Weight Method:           %d\n", p.PROFILE_WEIGHT_METHOD);
    std::fprintf(out, "# Pos Weight Factor:               %f\n", p.POSWGTFAC);
    std::fprintf(out, "# Pid Threshold:                   %f\n", p.PIDTHRESH);
    // The penalty factor is written only for column-gap modes, the ones that print VARIABLE gap
    // penalties.
    if (mode_traits(p.MODE).column_gaps)
        std::fprintf(out, "# Penalty Factor:                  %f\n", p.PEN_FACTOR);
}

#if KORVEX_VECTOR
void capability_lines(FILE* out, const RunParams& p) {
    std::fputs("#\n", out);
    // CPU_FEATURES values other than 1, 3, 5 and 9 leave only the two bare "#" lines.
    switch (p.CPU_FEATURES) {
        case 1: std::fputs("# Intel MMX instructions supported by chip.\n", out); break;
        case 3: std::fputs("# Cyrix MMX instructions supported by chip.\n", out); break;
        case 5: std::fputs("# AMD MMX instructions supported by chip.\n", out); break;
        case 9: std::fputs("# Intel MMX and SSE instructions supported by chip.\n", out); break;
        default: break;
    }
    std::fputs("#\n", out);
}
#endif

}  // namespace

void dump_info(FILE* out, const SeqRecord& query, const PairscoreMatrix& matrix,
               const RunParams& p) {
    std::fprintf(out, "# KORVEX Scan:    %s", VYlocaltime().c_str());
    std::fprintf(out, "# KORVEX Version: %s", p.VERSION.c_str());
    std::fprintf(out, "# Query file:     %s\n", p.QSEQ_FILE.name.c_str());
    std::fprintf(out, "# Query ID:       %s\n", query.id.c_str());
    std::fputs("# Query Title:    ", out);
    VYpstring(out, query.title, 61);
    std::fputc('\n', out);
    // The stored length counts two positions beyond the residues: a len of 102 is shown as 100.
    std::fprintf(out, "# Query Length:   %d\n", query.len - 2);
    std::fprintf(out, "# KORVEX MODE:    %d\n", p.MODE);
    if (p.MIXED_MODE == 1) {
        std::fputs("# KORVEX MIXED MODE ENABLED: MODE 202 on iteration 0, mode 200 afterwards\n",
                   out);
        std::fprintf(out, "# MM_LD_PEN: %6.2f\n", units(p.MM_LD_PEN, p));
    }
    std::fprintf(out, "# Matrix file:    %s\n", p.MATRIX_FILE.name.c_str());
    // A nonzero SHOW_PMATRIX prints the whole matrix in place of the title line.
    if (p.SHOW_PMATRIX != 0)
        PrintPairscoreMatrix(out, matrix, p);
    else
        std::fprintf(out, "# Matrix title:   %s\n", matrix.title.c_str());
    penalty_lines(out, p);
    if (p.BINFO) {
        const DatabaseInfo& b = *p.BINFO;
        // Name, date and count appear only for a binary database; the residue total appears
        // whenever BINFO is set.
        if (p.USE_BDB != 0) {
            std::fprintf(out, "# Database name:                   %s\n", b.dbname.c_str());
            std::fprintf(out, "# Created on:                      %s", b.date.c_str());
            std::fprintf(out, "# Number of sequences:             %d\n", b.nseq);
        }
        std::fprintf(out, "# Number of residues/bases in database: %d\n", b.totres);
    }
    statistics_lines(out, p);
    profile_lines(out, p);
#if KORVEX_VECTOR
    capability_lines(out, p);
#endif
    // Only VERBOSE exactly 1 adds the dump; higher verbose levels do not.
    if (p.VERBOSE == 1) {
        std::fputs("# FULL parameter dump\n", out);
        FullParameterDump(out, p);
    }
    if (iterative_run(p)) std::fprintf(out, "# Iteration: %d\n", p.ITERATION);
    std::fputs("# Start_Scores: ", out);
    VYpline(out, '-', 52);
}

// Only MODE, SUCCESS, VERBOSE and TIME are dumped.
void FullParameterDump(FILE* out, const RunParams& p) {
    std::fprintf(out, "MODE : %d\n", p.MODE);
    std::fprintf(out, "SUCCESS : %d\n", p.SUCCESS);
    std::fprintf(out, "VERBOSE : %d\n", p.VERBOSE);
    std::fprintf(out, "TIME : %d\n", p.TIME);
}

void print_times2(FILE* out, const ScanTimes& times, int query_residues, int db_residues) {
    float cpu_f = 0, cpu_total = 0, elapsed = 0, elapsed_total = 0;
    // The scan time text holds four numbers; the first is CPU seconds and the third is elapsed
    // seconds.
    std::sscanf(times.scan_time.c_str(), "%f %f %f %f", &cpu_f, &cpu_total, &elapsed,
                &elapsed_total);
    double cpu = 0;
    std::sscanf(times.scan_time.c_str(), "%lf", &cpu);
    // For example, a 300-residue query against 1,000,000 database residues gives 3e8 cells; with
    // 2.0 CPU seconds the CPU rate is 150.00 million updates per second.
    const double cells = static_cast<double>(query_residues) * static_cast<double>(db_residues);
    const double cpu_rate = cells / cpu / 1000000.0;
    const float elapsed_rate = static_cast<float>(cells / elapsed) / 1000000.0f;

    std::fputs("# ", out);
    VYpline(out, '-', 54);
    std::fprintf(out, "# Scan Completed at: %s", VYlocaltime().c_str());
    std::fputs("# \n", out);
    std::fputs("# Times:                              (Seconds)\n", out);
    std::fprintf(out, "# Load matrix, query and index:    %s\n", times.setup_time.c_str());
    std::fprintf(out, "# Load database:                   %s\n", times.database_time.c_str());
    std::fprintf(out, "# Scan database:                   %s\n", times.scan_time.c_str());
    std::fprintf(out, "# Output scores:                   %s\n", times.scores_time.c_str());
    std::fprintf(out, "# Generate and write alignments:   %s\n", times.align_time.c_str());
    std::fprintf(out, "# Millions of cell updates/sec in scan (CPU): %6.2f (Elapsed): %6.2f\n",
                 cpu_rate, elapsed_rate);
}

}  // namespace korvex
