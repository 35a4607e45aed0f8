#pragma once
// Traceback: one kept path and the trace of its hit back into aligned rows,
// one entry per alignment column, from the start cell to the best cell.
#include <array>
#include <cstdint>
#include <vector>

#include "align/paths.hpp"
#include "control/run_params.hpp"
#include "data/records.hpp"

namespace korvex {

// One alignment column of a DNA query: three letters (bases, or bases and
// GAP_CHARACTER filler in a frameshift column, or three GAP_CHARACTERs in a
// query gap; the fourth byte is unused) and the translated letter
// (GAP_CHARACTER for a query gap, FGAP_CHARACTER for a frameshift).
struct CodonColumn {
    std::array<char, 4> codon{};
    char aa = 0;
};

// What a walk produced. `qfirst`/`tfirst` are the positions the first column
// starts at (the path's qstart/tstart for every walk that reaches its start
// cell); `complete` is false when the walk met a cell without a move it
// follows and ended the alignment there (a warning line was written).
struct TraceResult {
    int32_t n = 0;
    int32_t qfirst = 0;
    int32_t tfirst = 0;
    bool complete = true;
};

// Rows after a walk: entries 0..n-1 hold the columns, entry n a 0 byte; a gap
// is the code of GAP_CHARACTER. `aliseq` follows the trace of `swpathl`
// (diagonal, up, left); `ialiseq` that of `swpathli` (up, left, diagonal).
TraceResult aliseq(const char* query, const char* target, const PathRecord& path,
                   const TraceMatrix& trace, std::vector<char>& qrow, std::vector<char>& trow,
                   const PairscoreMatrix& matrix, const RunParams& p);
TraceResult ialiseq(const char* query, const char* target, const PathRecord& path,
                    const TraceMatrix& trace, std::vector<char>& qrow, std::vector<char>& trow,
                    const PairscoreMatrix& matrix, const RunParams& p);

// DNA query: `qletters` is the translated query as letters (by DNA position),
// `dna` the DNA letters (bases 1..), `target` the target codes. Order up,
// left, two-base shift, one-base shift, diagonal. `cols` gets n columns; the
// target row n entries and a 0 byte (FGAP_CHARACTER's code in shift columns).
TraceResult npaliseq(const char* qletters, const char* target, const char* dna,
                     const PathRecord& path, const MarginByteMatrix& trace,
                     std::vector<CodonColumn>& cols, std::vector<char>& trow,
                     const PairscoreMatrix& matrix, const RunParams& p);

// The warning line of a protein walk that stopped short (complete false), as
// the walk wrote it: for a caller handing on a walk made earlier.
void warn_short_walk(const PathRecord& path, const TraceResult& walk);

// Reverse entries first..last in place; return 1.
int reval(char* row, int first, int last);
int nreval(CodonColumn* cols, int first, int last);

}  // namespace korvex
