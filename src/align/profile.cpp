/*
 * Builds, checks and prints the frequency and profile tables of the profile step.
 * check_profile_params refuses settings before any work starts, and simple_look makes the zeroed
 * count table. calc_profile adds the query to those counts, turns each position's counts into
 * averaged matrix scores and gap rows into a log share, then rescales the whole table into the
 * matrix's range. PrintLookup3 and PrintLookup4 print the count and profile tables for positions
 * 1..len-2.
 */
#include "align/profile.hpp"

#include <climits>
#include <cmath>
#include <cstdio>

#include "align/profile_scale.hpp"
#include "control/convert.hpp"
#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "data/records.hpp"

namespace korvex {

namespace {
// Goes through unsigned char, so a code above 127 gives a large index rather than a negative one.
size_t code(char c) { return static_cast<unsigned char>(c); }
size_t at(int32_t j) { return static_cast<size_t>(j); }
}  // namespace

void check_profile_params(const RunParams& p) {
    if (p.PROFILE_WEIGHT_METHOD < 0 || p.PROFILE_WEIGHT_METHOD > 2)
        fatal_exit(-1, "PROFILE_WEIGHT_METHOD must be 0, 1 or 2\n");
    if (p.MULTIPLE_OUTPUT_LENGTH < 1) fatal_exit(-1, "MULTIPLE_OUTPUT_LENGTH must be at least 1\n");
}

LookupTable simple_look(int32_t len, const PairscoreMatrix& matrix) {
    LookupTable freq;
    // A negative len gives inlen empty rows instead of an invalid size.
    freq.rows.assign(static_cast<size_t>(matrix.inlen),
                     std::vector<int32_t>(static_cast<size_t>(std::max(len, 0)), 0));
    return freq;
}

void PrintLookup3(int32_t len, const LookupTable& freq, const PairscoreMatrix& matrix,
                  FILE* stream) {
    std::fputs("Posn:", stream);
    for (int32_t k = 0; k < matrix.inlen; ++k) std::fprintf(stream, "%4c", matrix.indx[at(k)]);
    std::fputs("\n", stream);
    for (int32_t j = 1; j <= len - 2; ++j) {
        std::fprintf(stream, "%4d:", j);
        for (int32_t k = 0; k < matrix.inlen; ++k) std::fprintf(stream, "%4d", freq[at(k)][at(j)]);
        std::fputs("\n", stream);
    }
    // Flushed when every row is written (nothing else writes in between).
    if (len > 2) std::fflush(stream);
}

void PrintLookup4(const char* query, int32_t len, const LookupTable& lookup,
                  const std::vector<int32_t>& poscount, const PairscoreMatrix& matrix,
                  FILE* stream) {
    std::fputs("Pos AA Freq:", stream);
    for (int32_t k = 0; k < matrix.inlen; ++k) std::fprintf(stream, "%6c", matrix.indx[at(k)]);
    std::fputs("\n", stream);
    int32_t lo = INT32_MAX;
    int32_t hi = INT32_MIN;
    for (int32_t j = 1; j <= len - 2; ++j) {
        std::fprintf(stream, "%4d %c %4d:", j, matrix.indx[code(query[j])], poscount[at(j)]);
        for (int32_t k = 0; k < matrix.inlen; ++k) {
            const int32_t v = lookup[at(k)][at(j)];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            std::fprintf(stream, "%6d", v);
        }
        std::fputs("\n", stream);
    }
    if (len > 2) std::fflush(stream);
    // A query without residues prints no entry: its range shows as 0.
    if (lo > hi) lo = hi = 0;
    std::fprintf(stream, "# Min Value of Matrix: %d\n", lo);
    std::fprintf(stream, "# Max Value of Matrix: %d\n", hi);
}

std::vector<int32_t> calc_profile(const char* query, int32_t len, const PairscoreMatrix& matrix,
                                  LookupTable& lookup, LookupTable& freq, const RunParams& p) {
    std::vector<int32_t> poscount(at(std::max(len, 0)), 0);
    const size_t ncodes = at(matrix.inlen);
    const size_t g = static_cast<size_t>(xlat_code(matrix, p.GAP_CHARACTER));
    // Covers positions 0..len-2: sentinel position 0 is counted too, and position len-1 is left
    // out.
    for (int32_t j = 0; j + 1 < len; ++j) {
        // The query's own count of one makes members at least 1 when the other counts are not
        // negative, which keeps the division below from dividing by zero.
        freq[code(query[j])][at(j)] += 1;
        int64_t members = 0;
        for (size_t k = 0; k < ncodes; ++k) members += freq[k][at(j)];
        poscount[at(j)] = sat_int32(members);
        // Sums of score x count are kept in 64 bits: at high PRECISION or with
        // many hits they leave the 32-bit range.
        for (size_t k = 0; k < ncodes; ++k) {
            int64_t sum = 0;
            for (size_t l = 0; l < ncodes; ++l)
                sum += static_cast<int64_t>(matrix.scores[k][l]) * freq[l][at(j)];
            // Example: counts of 3 for code a and 1 for code b, with scores 4 and -2 in row k,
            // give (12 - 2) / 4 = 2, the integer division truncating toward zero.
            lookup[k][at(j)] = sat_int32(sum / members);
        }
        const int32_t gaps = freq[g][at(j)];
        // Only positions with gaps have their gap row replaced; the others keep the average just
        // computed. poscount already includes the gaps, so 1 gap among 4 members gives share 1 /
        // (1 + 4) = 0.2, about -1.61 times PRECISION.
        if (gaps > 0) {
            const double share =
                static_cast<double>(gaps) / static_cast<double>(int64_t{gaps} + poscount[at(j)]);
            lookup[g][at(j)] = to_int32(p.PRECISION * std::log(share));
        }
    }
    // The table is both the source and the target. Its smallest and largest entries are found in a
    // full pass before any entry is written, so rescaling in place uses the original extremes.
    rescale_to_matrix(lookup.rows, len, matrix, lookup);
    if (p.VERBOSE != 0) {
        std::fputs("About to return from calc_profile\n", stderr);
        std::fflush(stderr);
    }
    return poscount;
}

}  // namespace korvex
