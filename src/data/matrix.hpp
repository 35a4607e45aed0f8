#pragma once
// Pair-score matrices: the PIR and NCBI readers, the stop-symbol scores, the
// extremes, the dump, and the database residue frequencies kept in the matrix.
#include <cstdio>
#include <memory>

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

// Adds the codes of the residues of nseq coded database sequences to
// p.MATRIX->dbcount and sets dbfreq from p.BINFO->totres.
void GetDBFreqs(const SeqRecord* db, int nseq, RunParams& p);
void DumpDBFreqs(FILE* f, const RunParams& p);

}  // namespace korvex
