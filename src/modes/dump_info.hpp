#pragma once
// The two text blocks that frame a report: the run header in front of every
// score list, and the times trailer at the end of a scanning run.
#include <cstdio>

#include "control/vytimes.hpp"

namespace korvex {

struct RunParams;
struct SeqRecord;
struct PairscoreMatrix;

// The run header, ending with the "# Start_Scores: " line. Statistics lines
// whose record the run has not made are left out.
void dump_info(FILE* stream, const SeqRecord& query, const PairscoreMatrix& matrix,
               const RunParams& p);
// The four lines of the full parameter dump (no leading '#').
void FullParameterDump(FILE* stream, const RunParams& p);
// The times trailer; the scan speed comes from `scan_time`.
void print_times2(FILE* stream, const ScanTimes& times, int query_residues, int db_residues);

}  // namespace korvex
