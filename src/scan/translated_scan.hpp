#pragma once
// The scan of the translated searches (MODE 12, 20, 22): every database
// sequence scored by a translated kernel into the score array, in database
// order, on one of three roads.
#include <cstdint>
#include <span>

#include "control/kernel_road.hpp"
#include "data/lookup.hpp"
#include "scan/kernels/translated_kernels.hpp"

namespace korvex {

struct SeqRecord;

// The fastest road of this build on this processor, whatever KORVEX_KERNELS
// says (the tests and benchmarks ask what they can run).
KernelRoad fastest_road();

// scores[i] := translated_score(kernel, ..., db[i], ...) for every i. On a
// lane road, when the table and the penalties fit 16 bits (else the whole
// scan is plain), the sequences go to the lanes in groups of
// similar length (an index by length; scores stay in database order), or,
// for npswl and npswli2 on sixteen lanes with every penalty >= 0, in blocks
// whose lanes may run several sequences (translated_x16_packed). The
// sixteen-lane road takes the four-lane one when a residue code is 32 or
// more. Returns the lanes used: 16, 4, or 0 for the plain kernel alone.
int translated_scan(TranslatedKernel kernel, KernelRoad road, const char* query, int32_t qlen,
                    const LookupTable& lookup, const TranslatedPens& pen,
                    std::span<const SeqRecord> db, std::span<int32_t> scores);

}  // namespace korvex
