// The translated-DNA searches: a protein query against DNA translated in all
// three frames (MODE 10 streamed, MODE 12 loaded whole), and a translated DNA
// query against a protein database (MODE 20 linear gaps, MODE 22 flag-model
// gaps).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "align/printal.hpp"
#include "align/reports.hpp"
#include "control/fatal.hpp"
#include "control/gapdefs.hpp"
#include "control/kernel_road.hpp"
#include "control/run_params.hpp"
#include "control/vytimes.hpp"
#include "control/vyutil.hpp"
#include "data/bdb.hpp"
#include "data/codon.hpp"
#include "data/extract.hpp"
#include "data/lookup.hpp"
#include "data/matrix.hpp"
#include "data/message.hpp"
#include "data/seqio.hpp"
#include "modes/drivers.hpp"
#include "modes/dump_info.hpp"
#include "modes/score_lists.hpp"
#include "scan/kernels/translated_kernels.hpp"
#include "scan/results.hpp"
#include "scan/score_range.hpp"
#include "scan/translated_scan.hpp"
#include "stats/zstats.hpp"

namespace korvex {
namespace {

// The query as read (translated in MODE 20 and 22), letters from position 1.
void show_query(const RunParams& p, const SeqRecord& query) {
    if (p.VERBOSE != 0)
        std::fprintf(std_err, "Query:\n%s\n%s\n%s\n", query.id.c_str(), query.title.c_str(),
                     query.seq + 1);
}

// A timing line on the error stream when TIME is above 5.
void timing_line(const RunParams& p, const char* label) {
    if (p.TIME <= 5) return;
    std::fputs(label, std_err);
    VY_show_times(std_err, 1);
}

enum class Search {
    DnaDatabase,  // MODE 12: protein query, translated DNA database, nswli
    LinearQuery,  // MODE 20: translated DNA query, protein database, npswl
    AffineQuery,  // MODE 22: translated DNA query, protein database, npswli2
};

// The database of MODE 12, 20 and 22, coded: from the binary database or the
// sequence file, translated in MODE 12. DO_STATS drops to 0 below MIN_NSTATS.
// MODE 12 with EXTRACT_SEQ above 0 also fills dna with every record's bases
// as the database holds them, for the extract.
std::vector<SeqRecord> load_database(RunParams& p, Search search, const PairscoreMatrix& matrix,
                                     const std::vector<CodonEntry>& codons,
                                     std::vector<dnabuf>& dna) {
    std::vector<SeqRecord> db;
    if (p.USE_BDB != 0) {
        int nseq = 0;
        db = loadbdb(p, matrix, nseq);
        db.resize(static_cast<size_t>(nseq));
    } else {
        db = load_flat_database(p);
    }
    const auto n = static_cast<int64_t>(db.size());
    const bool coded = p.USE_BDB != 0 && p.APPLY_INDEX != 0;
    if (search == Search::DnaDatabase) {
        if (coded) {
            std::fputs("For DNA, the binary database must not be built with APPLY_INDEX\n",
                       std_err);
            fatal_exit(-1, "Sorry...\n");
        }
        // The records become the interleaved translation (of the reverse
        // complement with COMPLEMENT_QUERY), which exists in no file: the
        // extract writes the bases as read, so they are copied first, and only
        // when an extract is asked for. The copies are owned here, also for a
        // binary database, whose records stay in its buffer.
        const bool keep_dna = p.EXTRACT_SEQ > 0;
        if (keep_dna) dna.reserve(db.size());
        for (SeqRecord& rec : db) {
            if (keep_dna) dna.emplace_back(rec.seq, rec.seq + std::max(rec.len, 0));
            setup_dnaseq({}, rec, codons, p.COMPLEMENT_QUERY);
        }
        if (n < p.MIN_NSTATS) p.DO_STATS = 0;
    }
    if (!coded) {
        verbose(p, "Converting database sequences\n");
        for (SeqRecord& rec : db) seqtoi(rec, matrix);
        timing_line(p, "Convert database ");
    }
    return db;
}

TranslatedKernel kernel_of(Search search) {
    switch (search) {
        case Search::DnaDatabase: return TranslatedKernel::Nswli;
        case Search::LinearQuery: return TranslatedKernel::Npswl;
        case Search::AffineQuery: break;
    }
    return TranslatedKernel::Npswli2;
}

// The penalties the kernel of `search` subtracts.
std::vector<NamedPenalty> kernel_penalties(Search search, const RunParams& p) {
    std::vector<NamedPenalty> pens{{"LD_PEN", p.LD_PEN}, {"FS_PEN", p.FS_PEN}};
    if (search != Search::LinearQuery) pens.push_back({"LI_PEN", p.LI_PEN});
    return pens;
}

// Z-score statistics are defined for E-values (FIT_TYPE 0) and P-values (1)
// only: any other value is refused before the scan, not left without values.
void check_fit_type(const RunParams& p) {
    if (p.DO_STATS == 1 && p.FIT_TYPE != 0 && p.FIT_TYPE != 1)
        fatal_exit(-1, format_message("Error:  FIT_TYPE %d is not available with DO_STATS 1 "
                                      "(0: E-values, 1: P-values)\n",
                                      p.FIT_TYPE));
}

void translated_search(RunParams& p, Search search) {
    ScanTimes times;
    VY_init_times();
    if (p.MAX_NOUT == -1 && p.MIN_SCORE == -p.PRECISION)
        fatal_exit(-1, "Error:  Both min_score and max_nout are set to -1\n");
    // Refused before anything is loaded or written, not after the list.
    if (search != Search::DnaDatabase) require_output_length(p);
    setgapdefs(p);

    verbose(p, "Getting codon table\n");
    const std::vector<CodonEntry> codons = getcodon(p);
    verbose(p, "Getting matrix\n");
    const std::shared_ptr<const PairscoreMatrix> held = getmat(p);
    const PairscoreMatrix& matrix = *held;

    SeqRecord query = get_query_seq(p);
    dnabuf query_dna;
    if (search != Search::DnaDatabase)
        query_dna = setup_dnaseq({}, query, codons, p.COMPLEMENT_QUERY);
    show_query(p, query);
    seqtoi(query, matrix);
    verbose(p, "Building lookup table\n");
    LookupTable lookup = mlook(query.seq, query.len, matrix);
    times.setup_time = VY_get_times(1);

    std::vector<dnabuf> db_dna;
    std::vector<SeqRecord> db = load_database(p, search, matrix, codons, db_dna);
    const int n = static_cast<int>(db.size());
    times.database_time = VY_get_times(1);
    if (search != Search::DnaDatabase && n < p.MIN_NSTATS) p.DO_STATS = 0;
    check_fit_type(p);

    check_score_range(lookup, query.len, database_reach(db), kernel_penalties(search, p), matrix,
                      p);
    if (p.VERBOSE != 0) std::fprintf(std_err, "Scanning database of %d sequences\n", n);
    timing_line(p, "");
    std::vector<int32_t> scores(db.size());
    // MODE 12 scans the last two positions too (they hold bases, scored as
    // residue letters): every kernel reads the stored length.
    translated_scan(kernel_of(search), kernel_road(), query.seq, query.len, lookup,
                    TranslatedPens{p.LD_PEN, p.LI_PEN, p.FS_PEN}, db, scores);
    times.scan_time = VY_get_times(1);
    timing_line(p, "Scan database  ");

    std::vector<int32_t> sortidx = do_result_sort(query, db, scores, n, times, p);
    std::shared_ptr<LengthStats> stats;
    if (p.DO_STATS == 1) {
        stats = do_stats(query, db, scores, sortidx, n, p);
        // A line that cannot make z-scores (lengths too alike for enough
        // well-filled buckets) would list nothing: the run goes on as with
        // DO_STATS 0, as it does below MIN_NSTATS sequences.
        if (!check_fit(*stats)) {
            std::fputs("Warning: listing the scores without z-scores, as with DO_STATS 0\n",
                       std_err);
            p.DO_STATS = 0;
            p.LENGTH_STATS.reset();
        }
    }
    int rows = 0;
    if (p.DO_STATS == 1) {
        const std::vector<int32_t> zscores = get_zscores(db, n, scores, *stats, p);
        sortidx = do_zs_sort(db, zscores, n, p);
        const std::vector<double> ev =
            p.FIT_TYPE == 0 ? get_e(zscores, n, stats->nval, p) : get_p(zscores, n, stats->nval, p);
        rows = print_score_list2(query, db, scores, ev, zscores, sortidx, n, matrix, times, p);
    } else {
        print_score_list(query, db, scores, sortidx, n, matrix, times, p);
    }
    if (p.DO_STATS == 1 && p.PROBCUT < 1) p.MAX_AOUT = rows;

    if (search == Search::LinearQuery)
        print_alignments_dp(query, db, scores, query_dna.data(), sortidx, n, matrix, lookup, p);
    else if (search == Search::AffineQuery)
        print_alignments_dpi2(query, db, scores, query_dna.data(), sortidx, n, matrix, lookup, p);

    // The best hits, after the alignments and before the database is released.
    // MODE 12 writes the kept DNA of each hit, as MODE 100 on this report would.
    if (search == Search::DnaDatabase)
        extract_seqs(p, sortidx, db, n, db_dna);
    else
        extract_seqs(p, sortidx, db, n);

    FreeLookup(lookup, matrix.inlen);
    // A binary database's records point into its buffer, which stays loaded.
    if (p.USE_BDB == 0) db.clear();
    db_dna.clear();
    times.align_time = VY_get_times(1);
    timing_line(p, "Write results ");
    VY_reset_times();
    if (p.SHOW_BLURB != 0) print_times2(std_out, times, query.len - 2, p.BINFO->totres);
}

// The records of MODE 10 waiting for their score lines. A record's length
// field is cut by two as it joins, so that the scan stops at its last full
// codon.
class StreamBatch {
public:
    StreamBatch(const SeqRecord& query, const LookupTable& lookup, const RunParams& p)
        : query_(query),
          lookup_(lookup),
          pen_{p.LD_PEN, p.LI_PEN, p.FS_PEN},
          precision_(p.PRECISION) {}

    void add(SeqRecord rec) {
        rec.len -= 2;
        residues_ += static_cast<size_t>(std::max(rec.len, 0));
        records_.push_back(std::move(rec));
        if (residues_ >= kResidues || records_.size() >= kRecords) flush();
    }

    // Scores the records waiting and writes their lines in read order.
    void flush() {
        if (records_.empty()) return;
        scores_.resize(records_.size());
        translated_scan(TranslatedKernel::Nswli, kernel_road(), query_.seq, query_.len, lookup_,
                        pen_, records_, scores_);
        for (size_t i = 0; i < records_.size(); ++i)
            std::fprintf(std_out, "%d %s\n", scores_[i] / precision_, records_[i].id.c_str());
        records_.clear();
        residues_ = 0;
    }

private:
    // Enough records for the lanes to find groups of like length, in a few
    // megabytes whatever the database.
    static constexpr size_t kResidues = size_t{4} << 20;
    static constexpr size_t kRecords = 16384;

    const SeqRecord& query_;
    const LookupTable& lookup_;
    TranslatedPens pen_;
    int32_t precision_;
    std::vector<SeqRecord> records_;
    std::vector<int32_t> scores_;
    size_t residues_ = 0;
};

}  // namespace

void swipd(RunParams& p) {
    if (p.TIME == 1) VY_start_clock();

    verbose(p, "Getting codon table\n");
    const std::vector<CodonEntry> codons = getcodon(p);
    verbose(p, "Getting pairscore matrix\n");
    const std::shared_ptr<const PairscoreMatrix> held = getmat(p);
    const PairscoreMatrix& matrix = *held;
    SeqRecord query = get_query_seq(p);
    show_query(p, query);
    seqtoi(query, matrix);
    verbose(p, "Building lookup table\n");
    const LookupTable lookup = mlook(query.seq, query.len, matrix);

    // Records arrive one at a time: any code, up to the longest record read.
    const std::vector<NamedPenalty> pens{
        {"LD_PEN", p.LD_PEN}, {"LI_PEN", p.LI_PEN}, {"FS_PEN", p.FS_PEN}};
    check_score_range(lookup, query.len, any_database(p.MAX_SEQ_LEN), pens, matrix, p);

    // DB_FILE whatever USE_BDB says; no gap-penalty defaults here.
    verbose(p, "Opening database\n");
    VYfileopen(p.DB_FILE, "r", 1);
    verbose(p, "Scanning\n");
    if (p.VERBOSE != 0)
        std::fprintf(std_err, "Penalties: ld_pen: %d li_pen: %d fs_pen %d\n", p.LD_PEN, p.LI_PEN,
                     p.FS_PEN);

    // Records are read, translated and coded one at a time, and scored in
    // batches on the lanes, their lines written in read order. The last two
    // positions hold untranslated bases and are not scanned.
    StreamBatch batch(query, lookup, p);
    size_t nseq = 0;
    for (;;) {
        std::optional<SeqRecord> rec;
        try {
            rec = get_db_seq(p);
            if (rec)
                translate_frames(rec->seq, rec->len, codons,
                                 "Something weird happened when translating (swipd)");
        } catch (const ExitRequest&) {
            // A record that ends the run (too long, empty, untranslatable):
            // the records read before it get their lines first, as when each
            // line was written as soon as its record was read.
            batch.flush();
            throw;
        }
        if (!rec) break;
        ++nseq;
        seqtoi(*rec, matrix);
        batch.add(std::move(*rec));
    }
    batch.flush();
    check_read_error(p.DB_FILE);
    refuse_empty_database(p.DB_FILE, nseq);

    if (p.TIME == 1) VY_stop_clock(std_err);
}

void swaipd2(RunParams& p) { translated_search(p, Search::DnaDatabase); }
void swadp(RunParams& p) { translated_search(p, Search::LinearQuery); }
void swaidp2(RunParams& p) { translated_search(p, Search::AffineQuery); }

}  // namespace korvex
