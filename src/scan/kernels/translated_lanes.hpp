#pragma once
// Lane twins of the translated score kernels (vector build): four database
// sequences per call in the 16-bit lanes of an SSE2 register, or sixteen
// with AVX2, against the same query. Result slot k receives exactly what the
// plain kernel returns for sequence k (its length argument the stored
// length), provided the table and the penalties fit 16 bits
// (translated_lanes_usable); a null slot is an unused lane whose result is
// left alone.
//
// With every penalty >= 0, every lane runs as many rows as the longest
// sequence of its group; a lane whose sequence has ended runs on over rows
// that score 0 against every column. Such a row cannot raise the lane's
// best: each of its cells is the largest of 0, a cell of an earlier row plus
// 0, and cells of earlier rows or to its left minus a penalty >= 0, so by
// induction along the row and down the rows no cell exceeds the largest cell
// of the sequence's own rows, which the best already covers (and nothing can
// saturate). With a negative penalty a gap step or frameshift gains, so the
// lanes stop at the shortest sequence and the longer ones continue in 32
// bits from their lane's rows. A lane whose best passes 32000 is scored again
// by the plain kernel: every saturating operation has an operand of at least
// 0 on the left and can only saturate upward, leaving 32767 in the best.
// The sixteen lanes with every penalty >= 0 add the diagonal term wrapping,
// so there the bound is 32767 - (largest profile entry) where that is lower.
#include <cstdint>
#include <span>
#include <vector>

#include "scan/kernels/profiles.hpp"
#include "scan/kernels/translated_kernels.hpp"
#include "scan/kernels/vector_kernels.hpp"
#include "scan/kernels/wide_kernels.hpp"

#if KORVEX_VECTOR

namespace korvex {

// Whether the table and the penalties `kernel` reads fit the lanes.
bool translated_lanes_usable(TranslatedKernel kernel, const LookupTable& lookup, int32_t qlen,
                             const TranslatedPens& pen);

// `word` and `lane` from build_profiles; `wide` from build_wide_classes over
// every residue code of the sequences.
void translated_x4(TranslatedKernel kernel, const char* query, int32_t qlen, const LaneGroup& db,
                   const LookupTable& lookup, const TranslatedPens& pen, int32_t* results,
                   const WordProfile& word, const LaneProfile& lane);
void translated_x16(TranslatedKernel kernel, const char* query, int32_t qlen, const WideGroup& db,
                    const LookupTable& lookup, const TranslatedPens& pen, int32_t* results,
                    const WideProfile& wide);

// Whether translated_x16_packed takes the scan: npswl and npswli2 with every
// penalty >= 0.
bool translated_x16_packs(TranslatedKernel kernel, const TranslatedPens& pen);

// The sixteen-lane scan of the whole database (scores[i] for db[i]; by_length
// the index by length) where a lane may run several sequences one after the
// other. From the longest sequence down, a block takes sixteen sequences, one
// a lane, and its rows are the first one's; then each next sequence that fits
// in the rows left in a lane follows that lane's last one (from an even row),
// until one does not fit. Where a lane's sequence ends, the lane's best is
// its score and the lane's working cells are cleared for the next: the
// padding a group of lengths far apart (the longest of a database) would run
// is mostly filled with work.
void translated_x16_packed(TranslatedKernel kernel, const char* query, int32_t qlen,
                           std::span<const SeqRecord> db, const std::vector<int32_t>& by_length,
                           const LookupTable& lookup, const TranslatedPens& pen,
                           std::span<int32_t> scores, const WideProfile& wide);

}  // namespace korvex

#endif
