/*
 * Records the profile hits of each pass into its history slot, reports the hits that left or
 * joined the set between two consecutive passes, and finds an earlier pass with the same hit set.
 * iter_hist must have filled slots it-1 and it before print_changes compares them. print_changes
 * rewrites the match field of every entry of slot it-1 and of each slot-it entry it pairs, linking
 * the two entries that share a dbindex. earlier_pass_with_same_hits compares only the sorted
 * database indices, so the order and the scores of the hits do not matter.
 */
#include "align/iter_hist.hpp"

#include <algorithm>

#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"
#include "data/message.hpp"

namespace korvex {

void iter_hist(std::vector<IterHistory>& history, std::span<const int32_t> scores,
               std::span<const double> lnp, std::span<const double> prob,
               std::span<const int32_t> order, int32_t nseq, int32_t it, int32_t nprofile_hits,
               const RunParams& p) {
    // At most NITER passes, each with its slot; anything else is a driver fault.
    // It ends the run like every fatal error, never with status 0.
    if (it > p.NITER - 1 || it < 0 || static_cast<size_t>(it) >= history.size()) {
        VYerror("Strange error in iter_hist - iteration exceeds max allowed");
        std::fflush(std_err);
        fatal_exit_on(p.STDERR, kFatalStatus,
                      format_message("it = %d, p->NITER = %d\n", it, p.NITER));
    }
    // The profile hit count never exceeds the list; the entries read stay
    // inside the order whatever the caller passes.
    const int32_t n =
        std::clamp(nprofile_hits, 0, std::min<int32_t>(nseq, static_cast<int32_t>(order.size())));
    IterHistory& slot = history[static_cast<size_t>(it)];
    slot.entries.assign(static_cast<size_t>(n), IterHistoryEntry{});
    for (int32_t k = 0; k < n; ++k) {
        // The order ends with the best hit, so k = 0 reads order[nseq-1] and the slot comes out
        // best first. With nseq 5 and n 2, it reads order[4] and then order[3].
        const int32_t d = order[static_cast<size_t>(nseq - 1 - k)];
        IterHistoryEntry& e = slot.entries[static_cast<size_t>(k)];
        e.dbindex = d;
        e.score = scores[static_cast<size_t>(d)];
        e.lnp = lnp[static_cast<size_t>(d)];
        e.prob = prob[static_cast<size_t>(d)];
        // Stays -1 until print_changes pairs the entry.
        e.match = -1;
    }
}

namespace {

std::vector<int32_t> hit_set(const IterHistory& slot) {
    std::vector<int32_t> ids;
    ids.reserve(slot.entries.size());
    for (const IterHistoryEntry& e : slot.entries) ids.push_back(e.dbindex);
    // Sorting makes the comparison independent of rank. Duplicate indices are kept, so they must
    // occur equally often in both sets.
    std::ranges::sort(ids);
    return ids;
}

}  // namespace

int32_t earlier_pass_with_same_hits(const std::vector<IterHistory>& history, int32_t it) {
    // Pass it-1 is left to print_changes, so the search starts at it-2. Any it below 2 has no such
    // pass.
    if (it < 2 || static_cast<size_t>(it) >= history.size()) return -1;
    const std::vector<int32_t> now = hit_set(history[static_cast<size_t>(it)]);
    for (int32_t j = it - 2; j >= 0; --j) {
        const IterHistory& slot = history[static_cast<size_t>(j)];
        // Comparing sizes first means no set of a different size is sorted.
        if (slot.entries.size() == now.size() && hit_set(slot) == now) return j;
    }
    return -1;
}

namespace {

// The number columns shared by both kinds of row: optional rank, score,
// -ln P and probability as recorded in the entry's own pass.
void print_numbers(FILE* stream, const IterHistoryEntry& e, int32_t rank, const RunParams& p) {
    if (p.SHOW_TITLES != 0) std::fprintf(stream, "%4d ", rank);
    // The score is divided by PRECISION in integers and truncates: 1234 with PRECISION 100 prints
    // 12.
    std::fprintf(stream, "%4d %-6.2f %-8.3g ", e.score / p.PRECISION, e.lnp, e.prob);
}

}  // namespace

int32_t print_changes(std::vector<IterHistory>& history, std::span<const SeqRecord> db, int32_t it,
                      FILE* stream, const RunParams& p) {
    if (it == 0) return -1;
    std::vector<IterHistoryEntry>& prev = history[static_cast<size_t>(it - 1)].entries;
    std::vector<IterHistoryEntry>& cur = history[static_cast<size_t>(it)].entries;

    // prev's matches are reset here, while cur's still hold iter_hist's -1. A cur entry left at -1
    // after this loop therefore joined the set. Each scan stops at the first equal dbindex.
    for (size_t i = 0; i < prev.size(); ++i) {
        prev[i].match = -1;
        for (size_t m = 0; m < cur.size(); ++m) {
            if (cur[m].dbindex == prev[i].dbindex) {
                prev[i].match = static_cast<int32_t>(m);
                cur[m].match = static_cast<int32_t>(i);
                break;
            }
        }
    }

    int32_t rows = 0;
    std::fprintf(stream,
                 "#\n# Reported in iteration %d but below the threshold in this iteration (%d)\n",
                 it - 1, it);
    std::fprintf(stream, "#\n");
    // Lists the hits that left, with their rank and numbers from pass it-1.
    for (size_t i = 0; i < prev.size(); ++i) {
        if (prev[i].match != -1) continue;
        const SeqRecord& s = db[static_cast<size_t>(prev[i].dbindex)];
        print_numbers(stream, prev[i], static_cast<int32_t>(i) + 1, p);
        VYpstring(stream, s.id, p.SHOW_IDENT_WIDTH);
        std::fputc(' ', stream);
        if (p.SHOW_TITLES != 0) VYpstring(stream, s.title, p.SHOW_TITLES_WIDTH);
        std::fputc('\n', stream);
        ++rows;
    }

    std::fprintf(stream,
                 "# Reported in this iteration (%d) but not in the previous iteration (%d)\n", it,
                 it - 1);
    std::fprintf(stream, "#\n");
    // Lists the hits that joined. Here the identifier is printed in full and the title is cut to
    // 50 columns.
    for (size_t m = 0; m < cur.size(); ++m) {
        if (cur[m].match != -1) continue;
        const SeqRecord& s = db[static_cast<size_t>(cur[m].dbindex)];
        print_numbers(stream, cur[m], static_cast<int32_t>(m) + 1, p);
        std::fprintf(stream, "%s ", s.id.c_str());
        if (p.SHOW_TITLES != 0) VYpstring(stream, s.title, 50);
        std::fputc('\n', stream);
        ++rows;
    }
    // 0 means both passes have the same hits.
    return rows;
}

}  // namespace korvex
