#pragma once
// Pair-score matrices: the PIR and NCBI readers, the stop-symbol scores, the
// extremes, the dump, and the database residue frequencies kept in the matrix.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "data/records.hpp"

namespace korvex {

struct RunParams;

// Reads MATRIX_FILE (under MATRIX_DIR) in the layout MATRIX_FORMAT names,
// completes it and hangs it on p.MATRIX.
std::shared_ptr<PairscoreMatrix> getmat(RunParams& p);
std::shared_ptr<PairscoreMatrix> getmat_pir(RunParams& p);
std::shared_ptr<PairscoreMatrix> getmat_ncbi(RunParams& p);

void SetStopCodonWeight(PairscoreMatrix& matrix, const RunParams& p);
PairscoreMatrix& SetMinMaxMatrixValues(PairscoreMatrix& matrix);
void PrintPairscoreMatrix(FILE* f, const PairscoreMatrix& matrix, const RunParams& p);

// How often each byte value occurs among the residues (positions 1..len-2)
// of the sequences: one reading of the database serves every count of it.
using CodeCounts = std::array<int64_t, 256>;
CodeCounts count_codes(std::span<const SeqRecord> db);

// Adds the codes of the residues of nseq coded database sequences to
// p.MATRIX->dbcount and sets dbfreq from p.BINFO->totres; the second form
// from the database's counts.
void GetDBFreqs(const SeqRecord* db, int nseq, RunParams& p);
void GetDBFreqs(const CodeCounts& counts, RunParams& p);
void DumpDBFreqs(FILE* f, const RunParams& p);

}  // namespace korvex
