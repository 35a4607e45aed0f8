#pragma once
// The binary database (ROOT.bix index and ROOT.bsq sequences): write_bdb
// writes it (for makedb, MODE 99), loadbdb loads it whole.
#include <cstdint>
#include <vector>

#include "data/records.hpp"

namespace korvex {

struct RunParams;

// Loads BDB_INDEX_FILE and BDB_SEQ_FILE: the records in database order, their
// `seq` pointing into one buffer held by the summary hung on p.BINFO (never
// freeseqs them). Sets APPLY_INDEX to the stored flag. Damaged files are
// refused with exit status -1.
std::vector<SeqRecord> loadbdb(RunParams& p, const PairscoreMatrix& matrix, int& nseq);

// Database order: by length field, shortest first (heap-sort ties), or file
// order when not `sorted`.
std::vector<int32_t> length_order(const std::vector<SeqRecord>& db, bool sorted);

// Writes db, in `order`, to BDB_INDEX_FILE and BDB_SEQ_FILE, the residues
// flagged as matrix codes when `coded`; both files are renamed into place only
// once written whole. A database whose
// counts do not fit the files' 32-bit fields is refused before either file is
// opened; a failed write ends the run with status -1.
void write_bdb(RunParams& p, const PairscoreMatrix& matrix, bool coded,
               const std::vector<SeqRecord>& db, const std::vector<int32_t>& order);

// makedb (MODE 99) and subset_db (MODE 667) are in modes/binary_db.cpp.

}  // namespace korvex
