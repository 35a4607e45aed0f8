#pragma once
// Alignment reports: after a score list, the best MAX_AOUT hits (best first)
// are aligned to the query once more and written as one section each on
// std_out. Each report sets MIN_SCORE per hit (the keep threshold of the path
// routines) and gives it back its entry value.
#include <cstdint>
#include <span>

#include "data/lookup.hpp"
#include "data/records.hpp"

namespace korvex {

struct ProfileHits;
struct RunParams;
struct TarnoRecord;

// Protein query against protein database: MODE 200, 210 (simple gaps) and
// 202, 212 (affine gaps). Order best last. The traced paths of every hit
// that `profile` (made by profile_hits) would align with this table at the
// same threshold are handed to it.
void print_alignments_pp(const SeqRecord& query, std::span<const SeqRecord> db,
                         std::span<const int32_t> scores, std::span<const int32_t> sortidx,
                         int32_t nseq, const PairscoreMatrix& matrix, const LookupTable& lookup,
                         const TarnoRecord& tarno, RunParams& p, ProfileHits* profile = nullptr);

// Translated DNA query (`dna`: its bases, 1-based) against protein database:
// simple gaps with FSE_PEN frameshifts (MODE 20), affine gaps with FS_PEN
// frameshifts (MODE 22).
void print_alignments_dp(const SeqRecord& query, std::span<const SeqRecord> db,
                         std::span<const int32_t> scores, const char* dna,
                         std::span<const int32_t> sortidx, int32_t nseq,
                         const PairscoreMatrix& matrix, const LookupTable& lookup, RunParams& p);
void print_alignments_dpi2(const SeqRecord& query, std::span<const SeqRecord> db,
                           std::span<const int32_t> scores, const char* dna,
                           std::span<const int32_t> sortidx, int32_t nseq,
                           const PairscoreMatrix& matrix, const LookupTable& lookup, RunParams& p);

}  // namespace korvex
