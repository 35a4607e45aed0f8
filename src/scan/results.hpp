#pragma once
// Result order and score lists. After a scan every database sequence has a
// score and, in most modes, statistics held in parallel arrays by database
// position. An order (`sortidx`) is a permutation of 0..n-1 with the best
// entry last; every reader walks it from the end.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

namespace korvex {

struct RunParams;
struct SeqRecord;
struct PairscoreMatrix;
struct ScanTimes;

// Order by score (DO_SORT 1, n >= 2), else database order; the identity at
// once under SPECIAL. Takes `sort_time`, clamps MAX_NOUT and sets MIN_ASCORE.
std::vector<int32_t> do_result_sort(const SeqRecord& query, std::span<const SeqRecord> db,
                                    std::span<const int32_t> scores, int n, ScanTimes& times,
                                    RunParams& p);
// Order by z-score (DO_SORT 1, n >= 2), else database order.
std::vector<int32_t> do_zs_sort(std::span<const SeqRecord> db, std::span<const int32_t> zscores,
                                int n, const RunParams& p);
// Order by -ln P (or by probability, reversed, under PROB_TYPE 2): best last.
std::vector<int32_t> do_pv_sort(std::span<const SeqRecord> db, std::span<const double> keys,
                                int n, const RunParams& p);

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
