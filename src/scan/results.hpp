#pragma once
// Result order. After a scan every database sequence has a
// score and, in most modes, statistics held in parallel arrays by database
// position. An order (`sortidx`) is a permutation of 0..n-1 with the best
// entry last; every reader (the score lists in modes/score_lists.hpp among
// them) walks it from the end.
#include <cstdint>
#include <span>
#include <vector>

namespace korvex {

struct RunParams;
struct SeqRecord;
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
std::vector<int32_t> do_pv_sort(std::span<const SeqRecord> db, std::span<const double> keys, int n,
                                const RunParams& p);

}  // namespace korvex
