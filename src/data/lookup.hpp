#pragma once
// The lookup table (query profile): one row of `len` ints per residue code;
// entry (k, j) is the score of a database residue of code k against query
// position j. Entries 0..len-2 are set; entry len-1 is value-initialised and
// never read.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace korvex {

struct PairscoreMatrix;
struct RunParams;

struct LookupTable {
    std::vector<std::vector<int32_t>> rows;  // [code][query position]

    std::vector<int32_t>& operator[](size_t k) { return rows[k]; }
    const std::vector<int32_t>& operator[](size_t k) const { return rows[k]; }
    size_t size() const { return rows.size(); }
};

// The code of a special character through the matrix's `xlat`, which covers
// the 7-bit characters only: the run refuses a special character above 127
// before any matrix is read, and the matrix reader refuses such an alphabet.
int32_t xlat_code(const PairscoreMatrix& matrix, char c);

// Table of `matrix.inlen` rows of `len` entries: entry (k, j) =
// scores[query[j]][k] for j = 0..len-2.
LookupTable mlook(const char* query, int32_t len, const PairscoreMatrix& matrix);

// As mlook, then the GAP_CHARACTER row holds `ext_pen` and the IGAP_CHARACTER
// row `open_pen` at every position 0..len-2.
LookupTable mlookgap(const char* query, int32_t len, const PairscoreMatrix& matrix, int32_t ext_pen,
                     int32_t open_pen, const RunParams& p);

// Releases rows 0..nrows-1; the row array itself stays (empty rows).
void FreeLookup(LookupTable& table, int32_t nrows);

// Debugging dump: a header of the alphabet letters, then one line per query
// position 0..len-2 with every entry divided by PRECISION; flushed per line.
void PrintLookup2(const char* query, int32_t len, const LookupTable& table,
                  const PairscoreMatrix& matrix, FILE* stream, const RunParams& p);

}  // namespace korvex
