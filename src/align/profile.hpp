#pragma once
// Profile building: between two passes of the iterative search the lookup
// table is rewritten from the aligned hits of the pass.
//
// Query codes are the coded residue buffer of the query (position 0 the
// sentinel, 1..len-2 the residues); len is its stored length. Tables are
// rewritten at positions 0..len-2 of every row.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "align/aldat.hpp"
#include "align/threshold.hpp"

#include "data/records.hpp"

#include "data/lookup.hpp"

namespace korvex {

struct RunParams;
struct TarnoRecord;

// The hits build_profile aligns in a pass, best first, with the keep
// threshold of each, and the traced paths of those that the alignment report
// of the same pass has already aligned with the same table (`table`) at the
// same threshold, so that each hit is aligned once. Only hits the profile
// needs are held, and of them only what the collection reads.
struct ProfileHits {
    const LookupTable* table = nullptr;
    RankedHits hits;
    std::vector<int32_t> threshold;
    std::vector<std::optional<std::vector<AlignedPath>>> aligned;

    // Where the report aligning hit `db_index` at rank `rank` (0 first) with
    // `with` at `threshold` puts the hit's traced paths; null when the
    // profile builder would align it otherwise.
    std::vector<AlignedPath>* slot(size_t rank, int32_t db_index, const LookupTable& with,
                                   int32_t threshold);
};
ProfileHits profile_hits(const SeqRecord& query, std::span<const SeqRecord> db,
                         std::span<const int32_t> scores, std::span<const int32_t> sortidx,
                         int32_t nseq, const PairscoreMatrix& matrix, const LookupTable& lookup,
                         int32_t nprofile_hits, const RunParams& p);

// Aligns the best nprofile_hits of the pass (order best last) once more,
// collects their accepted alignments in aldat, prints the frequency table,
// rewrites the lookup table with the profile of PROFILE_WEIGHT_METHOD and
// prints it. MIN_SCORE is the same on return. A hit whose traced paths
// `done` holds (made by profile_hits with the same arguments, filled by the
// report) is collected from them instead of being aligned again.
void build_profile(const SeqRecord& query, std::span<const SeqRecord> db,
                   std::span<const int32_t> scores, std::span<const int32_t> sortidx, int32_t nseq,
                   const PairscoreMatrix& matrix, LookupTable& lookup, const TarnoRecord& tarno,
                   int32_t nprofile_hits, Aldat& aldat, RunParams& p,
                   const ProfileHits* done = nullptr);

// Refuses (exit -1) a PROFILE_WEIGHT_METHOD outside 0..2 or a
// MULTIPLE_OUTPUT_LENGTH below 1: nothing could be computed or printed.
void check_profile_params(const RunParams& p);

// A frequency table: inlen rows of len counts, entries 0..len-2 zero.
LookupTable simple_look(int32_t len, const PairscoreMatrix& matrix);

// Frequency table dump, positions 1..len-2.
void PrintLookup3(int32_t len, const LookupTable& freq, const PairscoreMatrix& matrix,
                  FILE* stream);
// Profile dump, positions 1..len-2, then its smallest and largest entry.
void PrintLookup4(const char* query, int32_t len, const LookupTable& lookup,
                  const std::vector<int32_t>& poscount, const PairscoreMatrix& matrix,
                  FILE* stream);

// Method 0: adds the query to freq, averages the matrix scores of every
// position's residues, scores gaps by their share, rescales to the matrix's
// range. Returns poscount (members per position).
std::vector<int32_t> calc_profile(const char* query, int32_t len, const PairscoreMatrix& matrix,
                                  LookupTable& lookup, LookupTable& freq, const RunParams& p);

// Methods 1 and 2: position-based sequence weights over the stretch every hit
// covers, log-odds against that stretch's background and weighted matrix
// scores; in MODE 210 and 212 the gap rows become penalties. Reads the rows
// of aldat as codes. Returns poscount.
std::vector<int32_t> calc_profile2(const char* query, int32_t len, const PairscoreMatrix& matrix,
                                   LookupTable& lookup, const Aldat& aldat, const RunParams& p);

// Clears the active flag of every active entry from `first` on whose codes
// over lo..hi equal the reference's (gaps aside) at a share of at least
// threshold, lowering nactive for each.
void pidfilter(const char* reference, const Aldat& aldat, int32_t first, std::vector<int>& active,
               int32_t lo, int32_t hi, int32_t width, int32_t& nactive, char gapcode,
               double threshold);

}  // namespace korvex
