#pragma once
// Score lists: the rows of a scan's results in a result order (see
// scan/results.hpp), framed by the run header and the "# End_Scores: " line.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

namespace korvex {

struct RunParams;
struct SeqRecord;
struct PairscoreMatrix;
struct ScanTimes;

// Score lists on std_out, between the run header and the "# End_Scores: " line.
// Scores only.
void print_score_list(const SeqRecord& query, std::span<const SeqRecord> db,
                      std::span<const int32_t> scores, std::span<const int32_t> sortidx, int n,
                      const PairscoreMatrix& matrix, ScanTimes& times, const RunParams& p);
// Scores, z-scores and E- or P-values; returns the number of rows written.
int print_score_list2(const SeqRecord& query, std::span<const SeqRecord> db,
                      std::span<const int32_t> scores, std::span<const double> ev,
                      std::span<const int32_t> zscores, std::span<const int32_t> sortidx, int n,
                      const PairscoreMatrix& matrix, ScanTimes& times, const RunParams& p);
// Scores, -ln P and probabilities; returns the number of rows written and
// sets NPROFILE_HITS to the count of prob <= PROBCUT2 over all n entries.
int print_score_list3(const SeqRecord& query, std::span<const SeqRecord> db,
                      std::span<const int32_t> scores, std::span<const double> lnp,
                      std::span<const double> prob, std::span<const int32_t> sortidx, int n,
                      const PairscoreMatrix& matrix, ScanTimes& times, RunParams& p);

// Writes the first `length` characters of text in exactly width columns:
// cut to width, or padded with blanks. A width of 0 or less writes nothing.
void VYpTITLEstring(FILE* stream, std::string_view text, int width, int length);

}  // namespace korvex
