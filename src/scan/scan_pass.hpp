#pragma once
// The scan of one pass of the protein search (MODE 200, 202, 210, 212): every
// database sequence scored by the kernel of the MODE into the score array,
// in database order.
#include <cstdint>
#include <span>

#include "scan/kernels/profiles.hpp"
#include "scan/lookup.hpp"

namespace korvex {

struct PairscoreMatrix;
struct RunParams;
struct SeqRecord;

// The 16-bit profiles of the vector kernels: owned by the search driver for
// the whole search, rebuilt by every scan_pass. Empty in the scalar build.
struct ScanProfiles {
#if KORVEX_VECTOR
    WordProfile word;
    LaneProfile lane;
#endif
};

// scores[i] := the score of db[i] for `mode` (0/200 swl with pen; 2/202 swli
// with pen as extension and pen1 as opening penalty; 210 swlv and 212 swliv
// with the table's gap rows). The vector build rebuilds the profiles and
// scores groups of four consecutive sequences with the vector twin, the last
// nseq mod 4 (and a database under four) with the plain kernel; when a table
// entry or a penalty does not fit 16 bits the whole pass uses the plain
// kernels. Returns true when vector kernels were used. Any other mode ends
// the run ("Sorry but MODE:%d is not available").
bool scan_pass(int mode, const char* query, int32_t qlen, const LookupTable& lookup, const PairscoreMatrix& matrix,
               const RunParams& p, int32_t pen, int32_t pen1, std::span<const SeqRecord> db,
               std::span<int32_t> scores, ScanProfiles& profiles);

}  // namespace korvex
