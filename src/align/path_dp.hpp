#pragma once
// Protein path dynamic programming: the whole local-alignment matrix of one
// query and one target, its trace, and every path that reaches MIN_SCORE
// (one per start cell), kept in per-column lists.
#include <cstdint>
#include <vector>

#include "align/paths.hpp"
#include "control/run_params.hpp"
#include "data/lookup.hpp"
#include "data/records.hpp"

namespace korvex {

// Simple gaps: LD_PEN per gap position (MODE 210: the lookup table's
// GAP_CHARACTER row, entry k-1 for column k). Ownership order diagonal, up,
// left. `lists` must hold at least qlen lists; `trace` tlen rows by qlen
// columns. Returns the highest cell value, -1 when no cell is computed.
int32_t swpathl(const char* query, int32_t qlen, const char* target, int32_t tlen,
                const LookupTable& lookup, int32_t pen, std::vector<PathList>& lists,
                int32_t& npaths, TraceMatrix& trace, const PairscoreMatrix& matrix,
                const RunParams& p);

// Flag-model affine gaps: extension `ext` when the source cell carries the
// flag of the same direction, else opening `open` (MODE 212: the GAP_ and
// IGAP_CHARACTER rows). Ownership order up, left, diagonal.
int32_t swpathli(const char* query, int32_t qlen, const char* target, int32_t tlen,
                 const LookupTable& lookup, int32_t ext, int32_t open, std::vector<PathList>& lists,
                 int32_t& npaths, TraceMatrix& trace, const PairscoreMatrix& matrix,
                 const RunParams& p);

}  // namespace korvex
