#pragma once
// Process timers: one process-wide clock measuring CPU time (own and waited-for
// children) and real time, since the clock started and since the previous
// reading. Every reading, whoever takes it, ends an interval.
#include <cstdio>
#include <string>

namespace korvex {

// Starts the clock; does nothing while it runs (the first start is kept).
void VY_init_times();
// Takes a reading and prints it in layout 0..3 (other layouts print nothing but
// still end the interval).
void VY_show_times(FILE* f, int layout);
// Takes a reading and returns layout 0..3 as numbers "%7.1f" separated by blanks.
std::string VY_get_times(int layout);
// Stops the clock; the next VY_init_times starts a new one.
void VY_reset_times();
void VY_start_clock();
// Prints the cumulative line (layout 3), then stops the clock.
void VY_stop_clock(FILE* f);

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

}  // namespace korvex
