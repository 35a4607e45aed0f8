#pragma once
// Sixteen-lane twins of the plain score kernels (vector build, on processors
// with AVX2): sixteen database sequences per call, one per 16-bit lane,
// against the same query. As with the four-lane kernels, result slot k
// receives exactly what the plain twin returns for sequence k as long as the
// table and penalties fit 16 bits (fits_lanes): a lane whose best passes
// 32000 is scored again by the twin, and a lane whose sequence is longer than
// the rows run in the lanes is finished in 32 bits.
#include <array>
#include <cstdint>
#include <vector>

#include "control/vector_config.hpp"
#include "data/lookup.hpp"
#include "scan/kernels/profiles.hpp"
#include "scan/kernels/wide_lanes.hpp"

#if KORVEX_VECTOR

namespace korvex {

struct PairscoreMatrix;
struct RunParams;
struct SeqRecord;

// Sixteen database sequences; a null slot is an unused lane whose result slot
// is left alone.
using WideGroup = std::array<const SeqRecord*, 16>;

// The profile of the sixteen-lane kernels, rebuilt every pass. Query columns
// whose table entries agree for every residue code the database uses form
// one class (in a first pass, one class per query letter); each database row
// gathers one sixteen-lane vector per class, not one per column. Where the
// classes are nearly as many as the columns (a profile), the lanes look each
// column's scores up from its class's table as they sweep instead.
struct WideProfile {
    int32_t nclasses = 0;
    int32_t nslices = 0;                // sixteen-code slices covering the codes in use
    std::vector<int32_t> column_class;  // column j (1..m) -> class; entry 0 unused
    std::vector<int32_t> column_table;  // column j (1..m) -> its class's offset in `classes`
    // Class c at 64 c: the low bytes of the entries (their low 16 bits) of
    // codes 0..31, then their high bytes.
    std::vector<uint8_t> classes;
    int32_t max_entry = 0;  // the largest entry of the classes (as 16 bits, at least 0)
    std::vector<kernels::LaneWord<16>> gap_row, open_row;  // entry j-1 for column j, in every lane
    bool gap_row_nonnegative = true;                       // every entry of gap_row is >= 0
    bool open_row_nonnegative = true;                      // every entry of open_row is >= 0
};

// Rebuilds `wide` from the table for a query of stored length `qlen`;
// gap_row and open_row come from the table rows of the codes of
// GAP_CHARACTER and IGAP_CHARACTER. `codes_in_use` lists the residue codes of
// the database (every code the kernels will see must be listed); false (and
// `wide` unusable) when one of them is 32 or more or has no table row.
bool build_wide_profile(const LookupTable& lookup, int32_t qlen,
                        const std::vector<uint8_t>& codes_in_use, const PairscoreMatrix& matrix,
                        const RunParams& p, WideProfile& wide);
// The same without the gap rows (left as they were): the column classes alone.
bool build_wide_classes(const LookupTable& lookup, int32_t qlen,
                        const std::vector<uint8_t>& codes_in_use, WideProfile& wide);

// The lane run of a group over `rows` rows (n[k]: the residues of lane k's
// sequence, 0 for an unused lane): the codes, lanes past their sequence
// padded with kPadCode, the profile's fields and the class work space. The
// caller sets the penalties and the working rows.
kernels::WideRows wide_run(const WideGroup& db, const std::array<int32_t, 16>& n, int32_t m,
                           int32_t rows, const WideProfile& wide);
// The same without rows or codes: the profile's fields and the class work
// space alone.
kernels::WideRows wide_profile_run(int32_t m, const WideProfile& wide);

void swl_x16(const char* query, int32_t qlen, const WideGroup& db, const LookupTable& lookup,
             int32_t ld_pen, int32_t* results, const WideProfile& wide);
void swli_x16(const char* query, int32_t qlen, const WideGroup& db, const LookupTable& lookup,
              int32_t ext_pen, int32_t open_pen, int32_t* results, const WideProfile& wide);
void swlv_x16(const char* query, int32_t qlen, const WideGroup& db, const LookupTable& lookup,
              const PairscoreMatrix& matrix, int32_t* results, const WideProfile& wide,
              const RunParams& p);
void swliv_x16(const char* query, int32_t qlen, const WideGroup& db, const LookupTable& lookup,
               const PairscoreMatrix& matrix, int32_t* results, const WideProfile& wide,
               const RunParams& p);

}  // namespace korvex

#endif
