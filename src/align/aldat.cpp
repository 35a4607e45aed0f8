/*
 * Collects the rows of a multiple alignment laid over a query and writes them as blocked text on
 * standard output, with an optional transposed block file and an optional fragment file.
 * initialise_aldat binds an Aldat to a query, and addseq_to_aldat appends one row per target, as
 * long as the query's coded buffer and filled with a gap code; the caller then fills the row,
 * probability and target range. print_multiple_alignment turns every row from codes into letters
 * in place, so it must follow all additions. print_frag_file reads only each entry's target and
 * range. Aldat holds pointers to the query and targets, which must outlive it.
 */
#include "align/aldat.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"
#include "data/seqio.hpp"

namespace korvex {

namespace {

void put(FILE* f, std::string_view text) { std::fwrite(text.data(), 1, text.size(), f); }

// Letters of codes[first..last] (1-based positions of a coded buffer).
void put_letters(FILE* f, const std::vector<char>& letters, int64_t first, int64_t last) {
    for (int64_t j = first; j <= last; ++j) std::fputc(letters[static_cast<size_t>(j)], f);
}

// The letters of positions 0..len-2 of a coded buffer; len-1 is 0.
std::vector<char> letters_of(const char* codes, int32_t len, const PairscoreMatrix& matrix) {
    // The size is at least 1, so a zero length still yields a buffer for itoseq2 to fill.
    std::vector<char> out(static_cast<size_t>(std::max(len, 1)), '\0');
    itoseq2(out.data(), codes, len, matrix);
    return out;
}

// Probability left-aligned in 9 characters in %g form, then start, end and length right-aligned in
// 5 each; e.g. 1e-05, 3, 120, 350 gives " 1e-05         3   120   350: ".
void number_field(FILE* f, double prob, int32_t start, int32_t end, int32_t residues) {
    std::fprintf(f, " %-9.3g %5d %5d %5d: ", prob, start, end, residues);
}

// A title of 2000 characters or more is written as its first 2000 characters
// followed by blanks up to its own length.
void block_title(FILE* f, std::string_view title) {
    // A longer title keeps its written width: 2500 characters become the first 2000 plus 500
    // blanks.
    constexpr size_t kWhole = 2000;
    if (title.size() < kWhole) {
        put(f, title);
        return;
    }
    put(f, title.substr(0, kWhole));
    for (size_t i = kWhole; i < title.size(); ++i) std::fputc(' ', f);
}

void write_block_file(FILE* f, const Aldat& aldat, const std::vector<char>& qletters, int32_t n,
                      const RunParams& p) {
    const SeqRecord& query = *aldat.query;
    const int w = p.SHOW_IDENT_WIDTH;
    std::fprintf(f, "# Alignment from ikorvex iteration:%d\n", p.ITERATION);
    put(f, "# The first sequence is the query - all other sequences may be fragments\n#\n");
    put(f, ">");
    VYpstring(f, query.id, w);
    number_field(f, 0.0, 1, n, n);
    block_title(f, query.title);
    put(f, "\n");
    for (const AldatEntry& e : aldat.entries) {
        put(f, ">");
        VYpstring(f, e.target->id, w);
        number_field(f, e.prob, e.tstart, e.tend, e.target->residues());
        block_title(f, e.target->title);
        put(f, "\n");
    }
    std::fprintf(f, "*Iteration: %d\n", p.ITERATION);
    // One line per query position: the query letter, then each entry's letter in that column. The
    // alignment is thus written transposed, and the rows must already hold letters, as
    // print_multiple_alignment leaves them.
    for (int32_t j = 1; j <= n; ++j) {
        std::fputc(qletters[static_cast<size_t>(j)], f);
        for (const AldatEntry& e : aldat.entries) std::fputc(e.row[static_cast<size_t>(j)], f);
        put(f, "\n");
    }
    put(f, "*\n");
}

// One fragment record: header, title (its own line unless FRAG_FILE_FORMAT is
// 1), the letters first..last, and the record end.
void fragment(FILE* f, const SeqRecord& seq, const std::vector<char>& letters, int32_t first,
              int32_t last, const RunParams& p) {
    put(f, ">");
    put(f, seq.id);
    std::fprintf(f, "(%d-%d:%d)", first, last, seq.residues());
    if (p.FRAG_FILE_FORMAT == 1) {
        put(f, " ");
        put(f, seq.title);
        put(f, "\n");
    } else {
        put(f, "\n");
        put(f, seq.title);
        put(f, "\n");
    }
    // Positions outside the sequence are never read.
    put_letters(f, letters, std::max(first, 1), std::min(last, seq.residues()));
    // Format 1 ends the record with a newline, any other format with "*" and a newline.
    put(f, p.FRAG_FILE_FORMAT == 1 ? "\n" : "*\n");
}

}  // namespace

Aldat initialise_aldat(const SeqRecord& query) {
    Aldat aldat;
    aldat.query = &query;
    aldat.entries.reserve(10);
    return aldat;
}

// The returned reference points into entries, so it stays valid only until the next entry is
// added.
AldatEntry& addseq_to_aldat(Aldat& aldat, const SeqRecord& target, char gapcode) {
    const int32_t len = aldat.query->len;
    AldatEntry& e = aldat.entries.emplace_back();
    // Positions 1..residues hold the alignment; the last byte is a terminator, and the size of at
    // least 1 keeps back() valid for a zero length.
    e.row.assign(static_cast<size_t>(std::max(len, 1)), gapcode);
    e.row.back() = '\0';
    e.target = &target;
    return e;
}

int destroy_aldat(Aldat& aldat) {
    // Releases the capacity as well as the entries; the result is 0 in every case.
    aldat.entries.clear();
    aldat.entries.shrink_to_fit();
    return 0;
}

void print_multiple_alignment(Aldat& aldat, const RunParams& p) {
    // The block loop advances by this width: refuse what would never end.
    if (p.MULTIPLE_OUTPUT_LENGTH < 1) fatal_exit(-1, "MULTIPLE_OUTPUT_LENGTH must be at least 1\n");
    const PairscoreMatrix& matrix = *p.MATRIX;
    const SeqRecord& query = *aldat.query;
    const int32_t n = query.residues();
    const int w = p.SHOW_IDENT_WIDTH;
    const int64_t m = p.MULTIPLE_OUTPUT_LENGTH;
    FILE* out = std_out;

    std::fprintf(out, "# \n# Multiple alignment Start for iteration: %d\n", p.ITERATION);
    std::fprintf(out, "# Format: Simple\n# Residues_per_line: %d\n", p.MULTIPLE_OUTPUT_LENGTH);

    const std::vector<char> qletters = letters_of(query.seq, query.len, matrix);
    // From here on the rows hold letters, which both the blocks below and write_block_file read.
    for (AldatEntry& e : aldat.entries) itoseq(e.row.data(), query.len, matrix);

    // Blocks of m columns over 1..n; e.g. n = 250, m = 60 gives 1-60, 61-120, 121-180, 181-240 and
    // a short last block 241-250.
    for (int64_t first = 1; first <= n; first += m) {
        const int64_t last = std::min<int64_t>(first + m - 1, n);
        put(out, "#\n");
        VYpstring(out, "# ID", w);
        put(out,
            p.PROB_TYPE == 0 ? " Pvalue   Start   End   Len\n" : " Evalue   Start   End   Len\n");
        VYpstring(out, "#   ", w);
        // The number of the block's first column, printed above its letters.
        std::fprintf(out, "                             %-10d\n", static_cast<int>(first));
        VYpstring(out, query.id, w);
        number_field(out, 0.0, 1, n, n);
        put_letters(out, qletters, first, last);
        put(out, "\n");
        for (const AldatEntry& e : aldat.entries) {
            VYpstring(out, e.target->id, w);
            number_field(out, e.prob, e.tstart, e.tend, e.target->residues());
            put_letters(out, e.row, first, last);
            put(out, "\n");
        }
    }
    std::fprintf(out, "#\n# Multiple alignment End for iteration: %d\n#\n", p.ITERATION);

    // A block file that was never opened is not written.
    if (p.PRINT_BLOCK_FILE == 1 && p.BLOCK_FILE_OUT.get() != nullptr)
        write_block_file(p.BLOCK_FILE_OUT.get(), aldat, qletters, n, p);
}

void print_frag_file(const Aldat& aldat, const RunParams& p) {
    FILE* f = p.FRAG_FILE_OUT.get();
    // A fragment file that was never opened is not written.
    if (p.PRINT_FRAG_FILE != 1 || f == nullptr) return;
    const PairscoreMatrix& matrix = *p.MATRIX;
    const SeqRecord& query = *aldat.query;
    // The query is written whole, from 1 to its residue count; each target only over its own
    // tstart..tend.
    fragment(f, query, letters_of(query.seq, query.len, matrix), 1, query.residues(), p);
    for (const AldatEntry& e : aldat.entries)
        fragment(f, *e.target, letters_of(e.target->seq, e.target->len, matrix), e.tstart, e.tend,
                 p);
}

}  // namespace korvex
