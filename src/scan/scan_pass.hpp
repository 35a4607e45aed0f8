#pragma once
// The scan of one pass of the protein search (MODE 200, 202, 210, 212): every
// database sequence scored by the kernel of the MODE into the score array,
// in database order.
#include <cstdint>
#include <span>
#include <vector>

#include "scan/kernels/profiles.hpp"
#include "scan/kernels/wide_kernels.hpp"
#include "scan/lookup.hpp"

#if KORVEX_VECTOR
#include "control/cpuid.hpp"
#endif

namespace korvex {

struct PairscoreMatrix;
struct RunParams;
struct SeqRecord;

// The state of the vector kernels, owned by the search driver for the whole
// search: the 16-bit profiles, rebuilt by every scan_pass, and what the
// first scan_pass learns about the database. Empty in the scalar build.
struct ScanProfiles {
#if KORVEX_VECTOR
    WordProfile word;
    LaneProfile lane;
    // Sixteen-lane kernels where the processor has AVX2 (a test may clear it
    // to take the four-lane road).
    bool wide_lanes = avx2_usable();
    WideProfile wide;
    std::vector<int32_t> by_length;  // database positions, shortest sequence first
    std::vector<uint8_t> codes;      // the residue codes the database uses
    size_t indexed = 0;              // database size by_length was built for (0: not yet)
#endif
};

#if KORVEX_VECTOR
// Once per search (again only when the database size changes): the database
// positions by length into `by_length` (stable, so a database stored by
// length keeps its order) and the residue codes in use into `codes`.
void index_database(std::span<const SeqRecord> db, ScanProfiles& pr);
#endif

// scores[i] := the score of db[i] for `mode` (0/200 swl with pen; 2/202 swli
// with pen as extension and pen1 as opening penalty; 210 swlv and 212 swliv
// with the table's gap rows). The vector build, when every table entry and
// penalty fits 16 bits:
// - with AVX2 (and residue codes below 32), rebuilds the sixteen-lane
//   profile and scores groups of sixteen sequences of similar length (from
//   an index by length built at the first pass; scores stay in database
//   order) with the sixteen-lane twin; empty sequences get the plain -1;
// - otherwise rebuilds the four-lane profiles and scores groups of four
//   consecutive sequences with the four-lane twin, the last nseq mod 4 (and a
//   database under four) with the plain kernel.
// A table entry or penalty beyond 16 bits sends the whole pass to the plain
// kernels. Returns the lanes of the kernels used: 16, 4, or 0 for the plain
// kernels alone. Any other mode ends the run ("Sorry but MODE:%d is not
// available").
int scan_pass(int mode, const char* query, int32_t qlen, const LookupTable& lookup, const PairscoreMatrix& matrix,
               const RunParams& p, int32_t pen, int32_t pen1, std::span<const SeqRecord> db,
               std::span<int32_t> scores, ScanProfiles& profiles);

}  // namespace korvex
