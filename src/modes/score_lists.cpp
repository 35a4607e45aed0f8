/*
 * Writes a scan's results on std_out as rows of number columns followed by the identifier, the
 * title if shown and, in the plain list only, a length. The three list functions differ only in
 * their columns and their filter. write_window walks sortidx from its last rank downward, so the
 * last MAX_NOUT ranks of the order come out first, and it records scores_time before the end line.
 * print_score_list3 also counts profile hits and stores that count in the parameters once its list
 * is written.
 */
#include "modes/score_lists.hpp"

#include <algorithm>

#include "control/run_params.hpp"
#include "control/vytimes.hpp"
#include "control/vyutil.hpp"
#include "data/records.hpp"
#include "modes/dump_info.hpp"

namespace korvex {

namespace {

// Identifier, title and the newline of one row, after its number columns.
void write_row_tail(FILE* out, const SeqRecord& s, const RunParams& p, bool show_len) {
    VYpTITLEstring(out, s.id, p.SHOW_IDENT_WIDTH, s.idlen);
    std::fputc(' ', out);
    if (p.SHOW_TITLES != 0) VYpTITLEstring(out, s.title, p.SHOW_TITLES_WIDTH, s.titlelen);
    if (show_len && p.SHOW_LEN != 0) std::fprintf(out, "  %d", s.len - 2);
    std::fputc('\n', out);
}

// The frame shared by the lists: header, the window of the last MAX_NOUT
// ranks (a filtered entry still uses its place), row numbers counting written
// rows, `scores_time`, end line. `columns(pos)` writes the number columns,
// `passes(pos)` is the list's filter. Returns the number of rows written.
template <class Columns, class Passes>
int write_window(const SeqRecord& query, std::span<const SeqRecord> db,
                 std::span<const int32_t> sortidx, int n, const PairscoreMatrix& matrix,
                 ScanTimes& times, const RunParams& p, bool show_len, Columns columns,
                 Passes passes) {
    FILE* out = std_out;
    if (p.SHOW_BLURB != 0) dump_info(out, query, matrix, p);
    int written = 0;
    // For n = 100 and MAX_NOUT = 10, lowest is 90, so ranks 99 down to 90 are visited. With
    // MAX_NOUT of n or more, every rank is visited.
    int lowest = p.MAX_NOUT >= n ? 0 : n - p.MAX_NOUT;
    // A MAX_NOUT of 0 or less writes no row, though the header, the timing and the end line still
    // come.
    if (p.MAX_NOUT > 0) {
        for (int r = n - 1; r >= lowest; --r) {
            int pos = sortidx[r];
            if (!passes(pos)) continue;
            ++written;
            if (p.SHOW_TITLES != 0) std::fprintf(out, "%4d ", written);
            columns(pos);
            write_row_tail(out, db[pos], p, show_len);
        }
    }
    times.scores_time = VY_get_times(1);
    if (p.SHOW_BLURB != 0) {
        std::fputs("# End_Scores: ", out);
        VYpline(out, '-', 54);
    }
    return written;
}

}  // namespace

void VYpTITLEstring(FILE* stream, std::string_view text, int width, int length) {
    if (width <= 0) return;
    // A negative length takes no characters, and a length past the text takes all of it. For
    // example, length 10 on "abc" writes "abc" padded to width.
    size_t len =
        static_cast<size_t>(std::clamp<int64_t>(length, 0, static_cast<int64_t>(text.size())));
    VYpstring(stream, text.substr(0, len), width);
}

void print_score_list(const SeqRecord& query, std::span<const SeqRecord> db,
                      std::span<const int32_t> scores, std::span<const int32_t> sortidx, int n,
                      const PairscoreMatrix& matrix, ScanTimes& times, const RunParams& p) {
    FILE* out = std_out;
    // Integer division truncates toward zero, so with PRECISION 10 a score of 257 prints 25 and
    // -257 prints -25.
    auto columns = [&](int pos) { std::fprintf(out, "%d ", scores[pos] / p.PRECISION); };
    // This path lists all n ranks from the first upward, numbered r + 1. It has no MIN_SCORE
    // filter and no MAX_NOUT window, and it leaves scores_time and the end line unwritten.
    if (p.SPECIAL != 0) {
        // Every entry in the order given (database order here), unfiltered.
        if (p.SHOW_BLURB != 0) dump_info(out, query, matrix, p);
        for (int r = 0; r < n; ++r) {
            int pos = sortidx[r];
            if (p.SHOW_TITLES != 0) std::fprintf(out, "%4d ", r + 1);
            columns(pos);
            write_row_tail(out, db[pos], p, true);
        }
        return;
    }
    write_window(query, db, sortidx, n, matrix, times, p, true, columns,
                 [&](int pos) { return scores[pos] >= p.MIN_SCORE; });
}

int print_score_list2(const SeqRecord& query, std::span<const SeqRecord> db,
                      std::span<const int32_t> scores, std::span<const double> ev,
                      std::span<const int32_t> zscores, std::span<const int32_t> sortidx, int n,
                      const PairscoreMatrix& matrix, ScanTimes& times, const RunParams& p) {
    FILE* out = std_out;
    const double cut = p.PROBCUT;
    return write_window(
        query, db, sortidx, n, matrix, times, p, false,
        [&](int pos) {
            // Float division keeps the fraction of the scaled z-score, for example 1234 / 100
            // prints 12.34.
            float z = static_cast<float>(zscores[pos]) / static_cast<float>(p.PRECISION);
            std::fprintf(out, "%4d %6.2f %-8.3g ", scores[pos] / p.PRECISION, z, ev[pos]);
        },
        [&](int pos) { return ev[pos] <= cut; });
}

int print_score_list3(const SeqRecord& query, std::span<const SeqRecord> db,
                      std::span<const int32_t> scores, std::span<const double> lnp,
                      std::span<const double> prob, std::span<const int32_t> sortidx, int n,
                      const PairscoreMatrix& matrix, ScanTimes& times, RunParams& p) {
    FILE* out = std_out;
    const double cut = p.PROBCUT;
    const double cut2 = p.PROBCUT2;
    int profile_hits = 0;
    // The count runs over database positions, so entries outside the MAX_NOUT window or above
    // PROBCUT still count when their prob is at most PROBCUT2.
    for (int i = 0; i < n; ++i)
        if (prob[i] <= cut2) ++profile_hits;
    int written = write_window(
        query, db, sortidx, n, matrix, times, p, false,
        [&](int pos) {
            std::fprintf(out, "%4d %-6.2f %-8.3g ", scores[pos] / p.PRECISION, lnp[pos], prob[pos]);
        },
        [&](int pos) { return prob[pos] <= cut; });
    // This is assigned only after the list is written, so the list is written while p still holds
    // its earlier NPROFILE_HITS.
    p.NPROFILE_HITS = profile_hits;
    return written;
}

}  // namespace korvex
