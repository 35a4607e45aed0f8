// The binary database drivers: makedb (MODE 99) builds one from DB_FILE,
// subset_db (MODE 667) writes a length-stratified subset of a flat file.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/vytimes.hpp"
#include "control/vyutil.hpp"
#include "data/bdb.hpp"
#include "data/matrix.hpp"
#include "data/message.hpp"
#include "data/seqio.hpp"
#include "modes/drivers.hpp"

namespace korvex {

namespace {

// Reads DB_FILE whole (the records may borrow from `text`); a coded database
// gets its residues as matrix codes.
std::vector<SeqRecord> read_source_db(RunParams& p, const PairscoreMatrix& matrix, bool coded,
                                      bool timing, FileBytes& text) {
    verbose(p, "Opening database\n");
    VYfileopen(p.DB_FILE, "r", 1);
    verbose(p, "Loading database\n");
    std::vector<SeqRecord> db = read_db_records(p, text);
    check_read_error(p.DB_FILE);
    // Checked before the files are opened: an empty database is never written.
    refuse_empty_database(p.DB_FILE, db.size());
    if (timing) {
        std::fputs("Have read database\n", std_err);
        VY_show_times(std_err, 1);
    }
    if (coded) {
        verbose(p, "Indexing sequence data\n");
        for (SeqRecord& s : db) seqtoi(s, matrix);
    }
    if (timing) {
        std::fputs("Time to index sequences\n", std_err);
        VY_show_times(std_err, 1);
    }
    return db;
}

}  // namespace

void makedb(RunParams& p) {
    const bool timing = p.TIME == 1;
    if (timing) VY_init_times();
    verbose(p, "Getting matrix\n");
    std::shared_ptr<PairscoreMatrix> matrix = getmat(p);
    // Only a coded database is flagged as coded, whatever else APPLY_INDEX holds.
    const bool coded = p.APPLY_INDEX == 1;
    FileBytes text;
    const std::vector<SeqRecord> db = read_source_db(p, *matrix, coded, timing, text);
    write_bdb(p, *matrix, coded, db, length_order(db, p.DO_SORT == 1));
    if (timing) VY_show_times(std_err, 1);
}

void subset_db(RunParams& p) {
    VYfileopen(p.DB_FILE, "r", 1);
    FileBytes text;
    std::vector<SeqRecord> db = read_db_records(p, text);
    check_read_error(p.DB_FILE);
    refuse_empty_database(p.DB_FILE, db.size());
    const auto n = static_cast<int64_t>(db.size());
    // A step must be at least 1 to reach the shortest records and end.
    if (p.NSUBSET < 1 || p.NSUBSET > n)
        fatal_exit(-1, format_message(
                           "NSUBSET must be between 1 and the number of sequences (%lld), not %d\n",
                           static_cast<long long>(n), p.NSUBSET));
    std::vector<int32_t> order = length_order(db, true);
    const int64_t step = n / p.NSUBSET;
    for (int64_t pos = n - 1; pos > 0; pos -= step) {
        const SeqRecord& s = db[static_cast<size_t>(order[static_cast<size_t>(pos)])];
        std::fprintf(std_out, ">%s %s\n", s.id.c_str(), s.title.c_str());
        std::fwrite(s.seq + 1, 1, static_cast<size_t>(s.len - 2), std_out);
        std::fputc('\n', std_out);
    }
}

}  // namespace korvex
