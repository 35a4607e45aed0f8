#pragma once
// The binary database (ROOT.bix index and ROOT.bsq sequences): MODE 99 builds
// it, loadbdb loads it whole; MODE 667 writes a length-stratified subset of a
// flat sequence file.
#include <vector>

#include "data/records.hpp"

namespace korvex {

struct RunParams;

// Loads BDB_INDEX_FILE and BDB_SEQ_FILE: the records in database order, their
// `seq` pointing into one buffer held by the summary hung on p.BINFO (never
// freeseqs them). Sets APPLY_INDEX to the stored flag. Damaged files are
// refused with exit status -1.
std::vector<SeqRecord> loadbdb(RunParams& p, const PairscoreMatrix& matrix, int& nseq);

// makedb (MODE 99) and subset_db (MODE 667) are declared in control/drivers.hpp.

}  // namespace korvex
