#pragma once
// Score-only local-alignment kernels of the protein search: the best local
// score (times PRECISION) of the query, through its lookup table, against one
// coded database sequence; -1 when either sequence has no residues.
//
// Lengths are the stored length fields (residues + 2). The query codes are
// not read: the query enters through the lookup table only.
#include <cstdint>

#include "data/lookup.hpp"
#include "scan/kernels/recurrence.hpp"

namespace korvex {

struct PairscoreMatrix;
struct RunParams;

// Linear gaps: every gap position costs `ld_pen`.
int32_t swl(const char* query, int32_t qlen, const char* db, int32_t dblen,
            const LookupTable& lookup, int32_t ld_pen);
// Flag-model gaps: `ext_pen` (LD_PEN) or `open_pen` (LI_PEN) by the flags of
// the cell a gap step leaves.
int32_t swli(const char* query, int32_t qlen, const char* db, int32_t dblen,
             const LookupTable& lookup, int32_t ext_pen, int32_t open_pen);
// Linear gaps charged per column from the table's GAP_CHARACTER row.
int32_t swlv(const char* query, int32_t qlen, const char* db, int32_t dblen,
             const LookupTable& lookup, const PairscoreMatrix& matrix, const RunParams& p);
// Flag-model gaps charged per column from the GAP_CHARACTER (extension) and
// IGAP_CHARACTER (opening) rows.
int32_t swliv(const char* query, int32_t qlen, const char* db, int32_t dblen,
              const LookupTable& lookup, const PairscoreMatrix& matrix, const RunParams& p);

namespace kernels {

// Database rows `first`..`last` (1-based) over query columns 1..m in 32 bits,
// continuing from the working row (and flags) and best score given; returns
// the new best. The plain kernels run it from row 1; the vector kernels run
// it for the rows of a sequence beyond the shortest of its group. Defined
// for the two gap models with FixedPen or ColumnPen of Scalar32: row by row
// in passes (score_kernels.cpp), with the values and flags of sw_row.
template <class Gap, class Pen>
int32_t sw_rows(const LookupTable& lookup, const char* db, int32_t first, int32_t last, int32_t m,
                const Pen& pen, int32_t* row, uint8_t* frow, int32_t best);

// Working rows of the plain kernels (entries 0..m).
struct ScalarRows {
    int32_t* values;
    uint8_t* flags;
};
ScalarRows scalar_rows(int32_t m);

}  // namespace kernels
}  // namespace korvex
