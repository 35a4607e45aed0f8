#pragma once
// Path dynamic programming of a DNA query translated in all three frames
// (interleaved: the codon at column k continues the frame of the codon at
// k-3) against a protein target, with one-base frameshifts of the query.
//
// Columns are translated positions 1..n-2 (n = number of bases); the row
// buffers, lists and trace also address the margin columns -2..0, which hold
// 0 and are never computed. Moves into (j, k): diagonal from (j-1, k-3), up
// from (j-1, k), left from (j, k-3), frameshift from (j, k-1) minus F.
// Ownership order up, left, frameshift, diagonal; a tie moves the best cell
// for up and diagonal only.
#include <cstdint>
#include <vector>

#include "align/paths.hpp"
#include "control/run_params.hpp"
#include "data/lookup.hpp"

namespace korvex {

// `lists` is the caller's whole vector (at least n+4 lists, i.e. the query's
// length field + 2): column i uses entry i+2. Lists -2..n-2 are set empty and
// filled; gather them all with dosort(std::move(lists), n + 2, npaths), which
// also holds the paths a negative frameshift penalty can keep in the last two
// columns. `trace` has tlen rows and n+2 columns (npchararr, or
// npchararr_shape: the routines write every byte of the trace's rows, those
// no cell reaches 0). The keep
// threshold is MIN_SCORE. Returns the highest cell value, -1 when no cell is
// computed (n <= 2 or tlen <= 2).

// One gap penalty E for up and left moves; the caller passes FSE_PEN as F.
int32_t npswpathl(const char* query, int32_t n, const char* target, int32_t tlen,
                  const LookupTable& lookup, int32_t ext, int32_t shift,
                  std::vector<PathList>& lists, int32_t& npaths, MarginByteMatrix& trace,
                  const RunParams& p);

// Flag-model gaps: an up (left) move pays E when its source cell carries
// FLAG_UP (FLAG_LEFT), else O; the caller passes FS_PEN as F.
int32_t npswpathli2(const char* query, int32_t n, const char* target, int32_t tlen,
                    const LookupTable& lookup, int32_t ext, int32_t open, int32_t shift,
                    std::vector<PathList>& lists, int32_t& npaths, MarginByteMatrix& trace,
                    const RunParams& p);

}  // namespace korvex
