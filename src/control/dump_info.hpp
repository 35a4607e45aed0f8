#pragma once
// The two text blocks that frame a report: the run header in front of every
// score list, and the times trailer at the end of a scanning run.
#include <cstdio>
#include <string>

namespace korvex {

struct RunParams;
struct SeqRecord;
struct PairscoreMatrix;

// Phase times of a run, each a VY_get_times(1) string ("%7.1f" x 4: CPU since
// last, CPU since start, elapsed since last, elapsed since start). An empty
// string is a phase not taken.
struct ScanTimes {
    std::string setup_time;     // matrix, query and lookup table
    std::string database_time;  // loading and coding the database
    std::string scan_time;      // scoring every database sequence
    std::string sort_time;      // ordering the results
    std::string scores_time;    // writing the score rows
    std::string align_time;     // alignments, extraction, release
};

// The run header, ending with the "# Start_Scores: " line. Statistics lines
// whose record the run has not made are left out.
void dump_info(FILE* stream, const SeqRecord& query, const PairscoreMatrix& matrix,
               const RunParams& p);
// The four lines of the full parameter dump (no leading '#').
void FullParameterDump(FILE* stream, const RunParams& p);
// The times trailer; the scan speed comes from `scan_time`.
void print_times2(FILE* stream, const ScanTimes& times, int query_residues, int db_residues);

}  // namespace korvex
