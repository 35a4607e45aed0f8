// The translated-DNA searches: a protein query against DNA translated in all
// three frames (MODE 10 streamed, MODE 12 loaded whole), and a translated DNA
// query against a protein database (MODE 20 linear gaps, MODE 22 flag-model
// gaps).
#include <cstdio>
#include <vector>

#include "control/drivers.hpp"
#include "control/run_params.hpp"
#include "control/vytimes.hpp"
#include "control/vyutil.hpp"
#include "data/codon.hpp"
#include "data/matrix.hpp"
#include "data/seqio.hpp"
#include "scan/kernels/translated_kernels.hpp"
#include "scan/lookup.hpp"

namespace korvex {
namespace {

void progress(const RunParams& p, const char* text) {
    if (p.VERBOSE != 0) std::fputs(text, std_err);
}

// The query as read (translated in MODE 20 and 22), letters from position 1.
void show_query(const RunParams& p, const SeqRecord& query) {
    if (p.VERBOSE != 0) std::fprintf(std_err, "Query:\n%s\n%s\n%s\n", query.id.c_str(), query.title.c_str(), query.seq + 1);
}

}  // namespace

void swipd(RunParams& p) {
    if (p.TIME == 1) VY_start_clock();

    progress(p, "Getting codon table\n");
    const std::vector<CodonEntry> codons = getcodon(p);
    progress(p, "Getting pairscore matrix\n");
    const PairscoreMatrix& matrix = *getmat(p);
    SeqRecord query = get_query_seq(p);
    show_query(p, query);
    seqtoi(query, matrix);
    progress(p, "Building lookup table\n");
    const LookupTable lookup = mlook(query.seq, query.len, matrix);

    // DB_FILE whatever USE_BDB says; no gap-penalty defaults here.
    progress(p, "Opening database\n");
    VYfileopen(p.DB_FILE, "r", 1);
    progress(p, "Scanning\n");
    if (p.VERBOSE != 0)
        std::fprintf(std_err, "Penalties: ld_pen: %d li_pen: %d fs_pen %d\n", p.LD_PEN, p.LI_PEN, p.FS_PEN);

    // One record at a time, its line written as soon as it is scored. The
    // last two positions hold untranslated bases and are not scanned.
    while (std::optional<SeqRecord> rec = get_db_seq(p)) {
        translate_frames(rec->seq, rec->len, codons, "Something weird happened when translating (swipd)");
        seqtoi(*rec, matrix);
        const int32_t score = nswli(query.seq, query.len, rec->seq, rec->len - 2, lookup, p.LD_PEN, p.LI_PEN,
                                    p.FS_PEN);
        std::fprintf(std_out, "%d %s\n", score / p.PRECISION, rec->id.c_str());
        freeseqs(*rec);
    }

    if (p.TIME == 1) VY_stop_clock(std_err);
}

}  // namespace korvex
