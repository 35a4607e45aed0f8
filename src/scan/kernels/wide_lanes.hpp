#pragma once
// The lane loop of the sixteen-lane kernels, compiled for AVX2 in its own
// file and entered only after the run-time processor check. The caller
// prepares everything it reads and finishes every lane (recompute, 32-bit
// continuation) in plain code, so no code shared with other files is
// compiled with the wider instruction set.
#include <cstdint>

#include "control/vector_config.hpp"
#include "scan/kernels/profiles.hpp"

#if KORVEX_VECTOR

namespace korvex::kernels {

using Word16 = LaneWord<16>;

// A lane code of 32 or more scores 0 against every column: the padding of a
// lane whose sequence has ended (see wide_kernels.cpp for why it cannot
// raise the lane's best).
inline constexpr uint8_t kPadCode = 0x80;

// The protein models, then the translated kernels: nswli (DbFrames), npswl
// (QueryFrames) and npswli2 (QueryFramesFlags). Linear32: the linear model
// with a fixed penalty >= 0 in 32-bit lanes (lanes 0..7 and 8..15 in two
// registers), cell for cell the plain kernel's as long as no cell passes the
// 32-bit range, which the caller guarantees; `values` holds 2 (m + 1)
// entries and each lane's best (from 0) goes to best32.
enum class WideModel {
    Linear,
    Linear32,
    LinearColumns,
    Flags,
    FlagsColumns,
    DbFrames,
    QueryFrames,
    QueryFramesFlags
};

struct WideRows {
    int32_t m = 0;                          // query columns
    int32_t rows = 0;                       // database rows run in the lanes
    const uint8_t* codes = nullptr;         // lane k of row i (1-based) at 16 (i - 1) + k
    const uint8_t* classes = nullptr;       // class c at 64 c: the low bytes of the entries of
                                            // codes 0..31, then their high bytes
    const int32_t* column_class = nullptr;  // column j (1..m) -> class
    const int32_t* column_table = nullptr;  // column j (1..m) -> 64 class: its class in `classes`
    int32_t nclasses = 0;
    int32_t nslices = 0;                 // codes in use are below 16 nslices (1 or 2)
    int16_t ext = 0, open = 0;           // fixed penalties (Linear, Flags, the translated models)
    int16_t shift = 0;                   // frameshift penalty (the translated models)
    bool nonnegative_penalties = false;  // every penalty the model reads is >= 0
    const Word16* gap_row = nullptr;     // entry j-1 for column j (LinearColumns, FlagsColumns)
    const Word16* open_row = nullptr;    // entry j-1 for column j (FlagsColumns)
    Word16* values = nullptr;      // entries 0..m, cleared by the caller; receives the last row
                                   // (DbFrames: four such rows, the last in slot rows mod 4)
    Word16* flags = nullptr;       // entries 0..m, cleared by the caller (flag models): the up bit
                                   // of each cell as a lane mask (all ones where set); four rows
                                   // for DbFrames
    Word16* class_rows = nullptr;  // 3 nclasses entries of work space (three rows' profiles)
    int32_t* best32 = nullptr;     // Linear32: sixteen entries, each lane's best
};

// Runs rows 1..rows in the lanes and returns each lane's best (from -1).
Word16 wide_rows_avx2(WideModel model, const WideRows& run);

}  // namespace korvex::kernels

#endif
