#pragma once
// The scan of one pass of the protein search (MODE 200, 202, 210, 212): every
// database sequence scored by the kernel of the MODE into the score array,
// in database order.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "control/vector_config.hpp"
#include "data/lookup.hpp"
#include "scan/by_length.hpp"
#include "scan/kernels/profiles.hpp"
#include "scan/kernels/vector_kernels.hpp"
#include "scan/kernels/wide_kernels.hpp"

#if KORVEX_VECTOR
#include "control/kernel_road.hpp"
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
    LaneClasses lane_classes;
    // The kernels of the process (a test may choose another road).
    KernelRoad road = kernel_road();
    WideProfile wide;
    // The index of the database the passes scan, made with it and owned
    // beside it by the caller; null: each pass makes one of its own.
    const LengthIndex* index = nullptr;
#endif
};

// scores[i] := the score of db[i] for `mode` (0/200 swl with pen; 2/202 swli
// with pen as extension and pen1 as opening penalty; 210 swlv and 212 swliv
// with the table's gap rows). The vector build, when every table entry and
// penalty fits 16 bits, walks the database by length (profiles.index, or an
// index made for the pass; scores stay in database order) and scores empty sequences with
// the plain kernel (-1), the others in groups of similar length:
// - on the sixteen-lane road (and with residue codes below 32), groups of
//   sixteen with the sixteen-lane twin, from a rebuilt sixteen-lane profile;
// - otherwise on a lane road, groups of four with the four-lane twin, from
//   the rebuilt four-lane profiles and column classes; the last group is filled up with its
//   longest sequence (a database under four is scored by the plain kernel).
// The plain road, and a table entry or penalty beyond 16 bits, send the
// whole pass to the plain kernels. Returns the lanes of the kernels used:
// 16, 4, or 0 for the plain kernels alone. Any other mode ends the run
// ("Sorry but MODE:%d is not available").
int scan_pass(int mode, const char* query, int32_t qlen, const LookupTable& lookup,
              const PairscoreMatrix& matrix, const RunParams& p, int32_t pen, int32_t pen1,
              std::span<const SeqRecord> db, std::span<int32_t> scores, ScanProfiles& profiles);

}  // namespace korvex
