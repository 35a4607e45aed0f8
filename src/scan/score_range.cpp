/*
 * Gathers what a scan can meet in a database (its longest length field and which residue codes
 * occur) and checks, before a scan, an upper bound on any local score against INT32_MAX.
 * database_reach reads a loaded database, while any_database marks every code reachable for a
 * database that is only streamed. check_score_range combines that reach with the query's lookup
 * table and the scan's penalties. When the bound passes 32 bits, it ends the run through
 * fatal_exit with a message that blames either the worst gap penalty or the largest score entry.
 */
#include "scan/score_range.hpp"

#include <algorithm>
#include <limits>

#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "data/message.hpp"
#include "data/records.hpp"

namespace korvex {

DatabaseReach database_reach(std::span<const SeqRecord> db) {
    // Counts the codes first, then takes the same path as the second form.
    return database_reach(db, count_codes(db));
}

DatabaseReach database_reach(std::span<const SeqRecord> db, const CodeCounts& counts) {
    DatabaseReach reach;
    // longest starts at 0, so an empty database reaches length 0.
    for (const SeqRecord& d : db) reach.longest = std::max(reach.longest, d.len);
    for (size_t c = 0; c < counts.size(); ++c) reach.codes[c] = counts[c] > 0;
    return reach;
}

DatabaseReach any_database(int32_t longest) {
    DatabaseReach reach;
    // Records are not seen before the scan, so every code has to count as reachable.
    reach.codes.fill(true);
    reach.longest = longest;
    return reach;
}

void check_score_range(const LookupTable& lookup, int32_t qlen, const DatabaseReach& db,
                       std::span<const NamedPenalty> penalties, const PairscoreMatrix& matrix,
                       const RunParams& p) {
    using Wide = __int128;
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    // Query columns 1..m (m = qlen - 2) read table entries 1..m and penalty
    // entries 0..m-1.
    const int64_t columns = std::max(qlen - 2, 0);

    // The largest gain of one step of each kind.
    int64_t gap_gain = 0;
    const NamedPenalty* worst_penalty = nullptr;
    for (const NamedPenalty& pen : penalties) {
        int64_t lowest = pen.value;
        if (pen.column != nullptr) {
            // Starting at kLimit, a column with no entries gives a gain of -kLimit and is never
            // the worst.
            lowest = kLimit;
            for (int64_t j = 0; j < columns && j < static_cast<int64_t>(pen.column->size()); ++j)
                lowest = std::min<int64_t>(lowest, (*pen.column)[static_cast<size_t>(j)]);
        }
        // Only a strictly larger gain replaces the worst one, so the first of equal penalties is
        // named. Penalties of 0 or more leave gap_gain at 0 and worst_penalty null.
        if (-lowest > gap_gain) {
            gap_gain = -lowest;
            worst_penalty = &pen;
        }
    }
    int64_t best_entry = 0;
    int64_t best_code = -1;
    Wide column_sum = 0;
    std::vector<int32_t> column_best(static_cast<size_t>(columns), 0);
    for (size_t k = 0; k < lookup.size() && k < db.codes.size(); ++k) {
        if (!db.codes[k]) continue;
        const std::vector<int32_t>& row = lookup[k];
        // A row read as a column penalty is not a score entry.
        if (std::any_of(penalties.begin(), penalties.end(),
                        [&](const NamedPenalty& pen) { return pen.column == &row; }))
            continue;
        for (int64_t j = 1; j <= columns && j < static_cast<int64_t>(row.size()); ++j) {
            const int32_t v = row[static_cast<size_t>(j)];
            // column_best starts at 0, so a column whose entries are all negative adds nothing.
            column_best[static_cast<size_t>(j - 1)] =
                std::max(column_best[static_cast<size_t>(j - 1)], v);
            if (v > best_entry) {
                best_entry = v;
                best_code = static_cast<int64_t>(k);
            }
        }
    }
    for (int32_t v : column_best) column_sum += v;

    const int64_t query = columns;
    // Two positions of the length field are taken off, as for the query.
    const int64_t longest = std::max(db.longest - 2, 0);
    const Wide diagonal =
        std::min<Wide>(column_sum, static_cast<Wide>(std::min(query, longest)) * best_entry);
    const Wide gaps = static_cast<Wide>(query + longest) * gap_gain;
    // Continuing: a gap gain of 3 gives gaps (100 + 50) × 3 = 450, so reach = 500 + 450 + max(10,
    // 3) = 960.
    const Wide reach = diagonal + gaps + std::max(best_entry, gap_gain);
    if (reach <= kLimit) return;

    const auto shown =
        static_cast<long long>(std::min<Wide>(reach, std::numeric_limits<long long>::max()));
    // The gaps are blamed when they make up at least half the bound and some penalty gains.
    // Otherwise the score entries are blamed.
    if (gaps >= diagonal && worst_penalty != nullptr)
        fatal_exit(-1,
                   format_message(
                       "Error:  Scores could exceed 32 bits (up to %lld): gap penalty %s of %lld "
                       "over a query of %lld and database sequences of up to %lld residues\n",
                       shown, worst_penalty->name.c_str(), static_cast<long long>(-gap_gain),
                       static_cast<long long>(query), static_cast<long long>(longest)));
    // The message says STOP_WEIGHT when the best entry came from code matrix.inlen - 1.
    const bool stop = best_code == matrix.inlen - 1;
    fatal_exit(
        -1,
        format_message(
            "Error:  Scores could exceed 32 bits (up to %lld): %s %lld with PRECISION %d "
            "over a query of %lld and database sequences of up to %lld residues\n",
            shown, stop ? "STOP_WEIGHT" : "score entries up to", static_cast<long long>(best_entry),
            p.PRECISION, static_cast<long long>(query), static_cast<long long>(longest)));
}

}  // namespace korvex
