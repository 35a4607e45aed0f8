/*
 * Writes chosen database sequences to EXTRACT_FILE and finds records by identifier. Each
 * extract_seqs passes write_best a lambda per record: write_best opens the staged file, walks the
 * result order from its best end and commits the file, while the lambda checks the position and
 * writes the record (or a copy carrying its DNA) through save_seq. ReadIdListFromScanFile pulls
 * identifiers from a saved score list, and shsort must sort the reference array before findid
 * bisects it.
 */
#include "data/extract.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/staged_file.hpp"
#include "control/vyutil.hpp"
#include "data/bdb.hpp"
#include "data/matrix.hpp"
#include "data/message.hpp"
#include "data/seqio.hpp"

namespace korvex {

namespace {

// A database position taken from a result order, checked against the arrays.
size_t checked_position(int32_t pos, size_t count) {
    // A negative position, or one at or past count, ends the run with status -1 before either
    // array is read.
    if (pos < 0 || static_cast<size_t>(pos) >= count)
        fatal_exit(-1, format_message(
                           "Result order holds position %d outside the database of %zu sequences\n",
                           pos, count));
    return static_cast<size_t>(pos);
}

// Walks order[n-1] down to order[n-k], k = min(EXTRACT_SEQ, n), handing each
// database position to write.
template <class Write>
void write_best(RunParams& p, std::span<const int32_t> order, int n, Write write) {
    if (p.EXTRACT_SEQ <= 0) return;
    StagedFile out;
    FILE* f = open_extract_file(p, out);
    // Example: 10 entries, n 10, EXTRACT_SEQ 3 give last 10 and k 3, so order[9], order[8] and
    // order[7] are written, in that order. With n of 0 or less nothing is written and an empty
    // file is committed.
    const int last = std::min(n, static_cast<int>(order.size()));
    const int k = std::min(p.EXTRACT_SEQ, last);
    for (int i = last - 1; i >= last - k; --i) write(f, order[static_cast<size_t>(i)]);
    // Commit comes only after every record is written; a fatal exit inside a record leaves the
    // file uncommitted.
    out.commit();
}

bool id_less(const SeqRecord* a, const SeqRecord* b) {
    return std::strcmp(a->id.c_str(), b->id.c_str()) < 0;
}

}  // namespace

void save_seq(FILE* f, const SeqRecord& s, const RunParams& p) {
    if (p.EXTRACT_SEQ_FORMAT == 0)
        SavePirSeq(f, s, p);
    else if (p.EXTRACT_SEQ_FORMAT == 1)
        SaveFastaSeq(f, s, p);
}

FILE* open_extract_file(RunParams& p, StagedFile& out) {
    out.open(p.EXTRACT_FILE, 1);
    if (p.EXTRACT_SEQ_FORMAT != 0 && p.EXTRACT_SEQ_FORMAT != 1)
        std::fprintf(
            std_err,
            "Warning: EXTRACT_SEQ_FORMAT:%d is neither 0 (PIR) nor 1 (FASTA) - %s left empty\n",
            p.EXTRACT_SEQ_FORMAT, p.EXTRACT_FILE.name.c_str());
    return p.EXTRACT_FILE.get();
}

std::string shown(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return std::string(text);
}

void SavePirSeq(FILE* f, const SeqRecord& s, const RunParams& p) {
    write_pir_seq(f, s, p.MATRIX.get());
}

void SaveFastaSeq(FILE* f, const SeqRecord& s, const RunParams& p) {
    write_fasta_seq(f, s, p.MATRIX.get());
}

void extract_seqs(RunParams& p, std::span<const int32_t> order, std::span<const SeqRecord> db,
                  int n) {
    write_best(p, order, n,
               [&](FILE* f, int32_t pos) { save_seq(f, db[checked_position(pos, db.size())], p); });
}

void extract_seqs(RunParams& p, std::span<const int32_t> order, std::span<const SeqRecord> db,
                  int n, std::span<const dnabuf> dna) {
    write_best(p, order, n, [&](FILE* f, int32_t pos) {
        // Bounded by the shorter array, so a position with a record but no DNA copy is refused.
        const size_t at = checked_position(pos, std::min(db.size(), dna.size()));
        const dnabuf& bases = dna[at];
        // A copy of the record with the DNA, coded like every database record.
        SeqRecord s;
        s.id = db[at].id;
        s.idlen = db[at].idlen;
        s.title = db[at].title;
        s.titlelen = db[at].titlelen;
        // The blank at 0 and the terminator at the end are dropped: a 12-byte buffer gives 10
        // residues starting at byte 1, and a buffer under 2 bytes gives none.
        s.set_residues(bases.data() + 1,
                       static_cast<int32_t>(std::max<size_t>(bases.size(), 2) - 2));
        if (p.MATRIX) seqtoi(s, *p.MATRIX);
        save_seq(f, s, p);
    });
}

ScoreListIds ReadIdListFromScanFile(FILE* in, RunParams& p) {
    ScoreListIds list;
    std::string line;
    bool with_stats = false;
    for (;;) {
        if (!read_text_line(in, line)) fatal_exit(-1, "No # Start_Scores in file\n");
        // The FIT test runs before the Start_Scores test, so a FIT marker anywhere up to and
        // including that line selects the wider rows.
        if (line.find("# FIT") != std::string::npos) with_stats = true;
        if (line.find("# Start_Scores") != std::string::npos) break;
    }
    // Rows begin with the row number and the score; with statistics two more
    // columns come before the identifier.
    const size_t id_token = with_stats ? 4 : 2;
    for (int i = 0; i < p.EXTRACT_SEQ; ++i) {
        if (!read_text_line(in, line)) fatal_exit(-1, "No # End_Scores in file\n");
        if (line.find("# End_Scores") != std::string::npos) {
            // i counts skipped bad rows too, so EXTRACT_SEQ can exceed the number of identifiers
            // returned.
            p.EXTRACT_SEQ = i;
            break;
        }
        TokenList tokens = VYgettokens(" ", line);
        if (tokens.tok.size() <= id_token) {
            // A row without the identifier is skipped; it still counts as a row.
            std::fprintf(std_err, "Score list line has no identifier: %s\n", shown(line).c_str());
            ++list.bad_lines;
            continue;
        }
        // Nothing but the line end where the identifier belongs: the rows
        // start with the score, not the rank, so no row can be read.
        if (shown(tokens.tok[id_token]).empty())
            fatal_exit(-1,
                       "The score list has no identifier column (written with SHOW_TITLES 0)\n");
        list.ids.push_back(std::move(tokens.tok[id_token]));
    }
    return list;
}

// Sorted by the same strcmp order findid bisects by, so a sorted array and the search agree.
void shsort(int n, std::span<const SeqRecord*> refs) { heap_sort1(refs.data(), n, id_less); }

const SeqRecord* findid(std::span<const SeqRecord* const> refs, int n, const std::string& id) {
    auto cmp = [&](int k) {
        return std::strcmp(id.c_str(), refs[static_cast<size_t>(k)]->id.c_str());
    };
    int lo = 0;
    int hi = n - 1;
    // lo and hi move onto mid, not past it, so both stay candidates; bisection stops once at most
    // six remain, which are scanned. Example: n 20 gives mid 9, and an id above refs[9] sets lo to
    // 9, then mid 14. With n 0 there is nothing to scan and null is returned.
    while (hi - lo > 5) {
        const int mid = (lo + hi) / 2;
        const int c = cmp(mid);
        if (c == 0) return refs[static_cast<size_t>(mid)];
        if (c > 0)
            lo = mid;
        else
            hi = mid;
    }
    for (int k = lo; k <= hi; ++k)
        if (cmp(k) == 0) return refs[static_cast<size_t>(k)];
    return nullptr;
}

}  // namespace korvex
