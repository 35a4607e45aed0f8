#pragma once
// Vector twins of the plain score kernels (vector build only): four database
// sequences per call, one per 16-bit lane, against the same query. Result
// slot k receives exactly what the plain twin returns for sequence k, as long
// as the profiles and penalties fit 16 bits (see fits_lanes): a lane whose
// best passes 32000 is scored again by the twin, and the rows of a sequence
// beyond the shortest of its group are finished in 32 bits.
#include <array>
#include <cstdint>

#include "control/vector_config.hpp"
#include "data/lookup.hpp"
#include "scan/kernels/profiles.hpp"

#if KORVEX_VECTOR

namespace korvex {

struct PairscoreMatrix;
struct RunParams;
struct SeqRecord;

using LaneGroup = std::array<const SeqRecord*, 4>;

void swl_mmx(const char* query, int32_t qlen, const LaneGroup& db, const LookupTable& lookup,
             int32_t ld_pen, int32_t* results, const WordProfile& word, const LaneProfile& lane);
void swli_mmx(const char* query, int32_t qlen, const LaneGroup& db, const LookupTable& lookup,
              int32_t ext_pen, int32_t open_pen, int32_t* results, const WordProfile& word,
              const LaneProfile& lane);
void swlv_mmx(const char* query, int32_t qlen, const LaneGroup& db, const LookupTable& lookup,
              const PairscoreMatrix& matrix, int32_t* results, const WordProfile& word,
              const LaneProfile& lane, const RunParams& p);
void swliv_mmx(const char* query, int32_t qlen, const LaneGroup& db, const LookupTable& lookup,
               const PairscoreMatrix& matrix, int32_t* results, const WordProfile& word,
               const LaneProfile& lane, const RunParams& p);

}  // namespace korvex

#endif
