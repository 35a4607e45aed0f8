#pragma once
// Vector twins of the plain score kernels (vector build only): four database
// sequences per call, one per 16-bit lane, against the same query. Result
// slot k receives exactly what the plain twin returns for sequence k, as long
// as the profiles and penalties fit 16 bits (see fits_lanes): a lane whose
// best passes 32000 is scored again by the twin, and the rows of a sequence
// beyond the shortest of its group are finished in 32 bits.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "control/vector_config.hpp"
#include "data/lookup.hpp"
#include "scan/kernels/profiles.hpp"

#if KORVEX_VECTOR

namespace korvex {

struct PairscoreMatrix;
struct RunParams;
struct SeqRecord;

using LaneGroup = std::array<const SeqRecord*, 4>;

// The query columns of a pass grouped by their profile entries: columns whose
// entries agree for every residue code the database uses form one class (in
// a first pass, one class per query letter), so a database row gathers its
// lane vectors once per class, not once per column.
struct LaneClasses {
    int32_t nclasses = 0;
    std::vector<int32_t> column_class;  // column j (1..m) -> class; entry 0 unused
    WordProfile by_class;  // row k, entry c: class c's entry for code k (0 for unused codes)
};

// Rebuilds `classes` from the 16-bit profile of a query of stored length
// qlen; `codes_in_use` lists every residue code of the database (codes
// beyond the profile's rows are left out).
void build_lane_classes(const WordProfile& word, int32_t qlen,
                        std::span<const uint8_t> codes_in_use, LaneClasses& classes);

// `classes` supplies the profile values; `lane` (build_profiles) the gap rows
// of the kernels with per-column gaps.
void swl_mmx(const char* query, int32_t qlen, const LaneGroup& db, const LookupTable& lookup,
             int32_t ld_pen, int32_t* results, const LaneClasses& classes);
void swli_mmx(const char* query, int32_t qlen, const LaneGroup& db, const LookupTable& lookup,
              int32_t ext_pen, int32_t open_pen, int32_t* results, const LaneClasses& classes);
void swlv_mmx(const char* query, int32_t qlen, const LaneGroup& db, const LookupTable& lookup,
              const PairscoreMatrix& matrix, int32_t* results, const LaneProfile& lane,
              const LaneClasses& classes, const RunParams& p);
void swliv_mmx(const char* query, int32_t qlen, const LaneGroup& db, const LookupTable& lookup,
               const PairscoreMatrix& matrix, int32_t* results, const LaneProfile& lane,
               const LaneClasses& classes, const RunParams& p);

}  // namespace korvex

#endif
