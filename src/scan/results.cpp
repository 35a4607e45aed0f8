/*
 * Turns per-sequence scores, z-scores or probability keys into an order over database positions.
 * All three sorts share one helper, which either returns database order or sorts a 1-based copy of
 * the keys with the heap-sort index routines and shifts the result back to 0-based positions. The
 * score sort also records its time and rewrites MAX_NOUT and MIN_ASCORE in RunParams, so those
 * fields hold their final values only after it has run.
 */
#include "scan/results.hpp"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "control/run_params.hpp"
#include "control/vytimes.hpp"
#include "control/vyutil.hpp"
#include "data/records.hpp"

namespace korvex {

namespace {

std::vector<int32_t> identity_order(int n) {
    // A negative n is clamped to zero and gives an empty order, instead of converting to a huge
    // size_t.
    std::vector<int32_t> order(static_cast<size_t>(std::max(n, 0)));
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// Ascending order of keys[0..n-1] by the heap-sort index (1-based keys, the
// positions reduced by one); database order unless DO_SORT is 1 and n >= 2.
template <class Key>
std::vector<int32_t> key_order(std::span<const Key> keys, int n, const RunParams& p) {
    if (p.DO_SORT != 1 || n < 2) return identity_order(n);
    // Slot 0 is padding so the index routine can work on positions 1..n. For example, keys {7,3}
    // become {_,7,3}, the ascending index {_,2,1} and then order {1,0}, with the higher score
    // last.
    std::vector<Key> keys1(static_cast<size_t>(n) + 1);
    std::copy_n(keys.begin(), n, keys1.begin() + 1);
    std::vector<int32_t> index1(static_cast<size_t>(n) + 1);
    if constexpr (std::is_same_v<Key, double>)
        VYindexxD(keys1.data(), n, index1.data());
    else
        VYindexx(keys1.data(), n, index1.data());
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) order[r] = index1[r + 1] - 1;
    return order;
}

}  // namespace

std::vector<int32_t> do_result_sort(const SeqRecord& /*query*/, std::span<const SeqRecord> /*db*/,
                                    std::span<const int32_t> scores, int n, ScanTimes& times,
                                    RunParams& p) {
    if (p.SPECIAL != 0) return identity_order(n);
    std::vector<int32_t> order = key_order(scores, n, p);
    times.sort_time = VY_get_times(1);
    if (p.TIME > 5) {
        std::fputs("Sort results list  ", std_err);
        VY_show_times(std_err, 1);
    }
    // MAX_NOUT is capped at the number of results and is forced to n when NPRINT_TO_THRESHOLD is
    // 1.
    if (p.MAX_NOUT > n) p.MAX_NOUT = n;
    if (p.NPRINT_TO_THRESHOLD == 1) p.MAX_NOUT = n;
    if (p.VERBOSE > 5)
        std::fprintf(std_err, "p->MIN_ASCORE %d p->MIN_SCORE %d\n", p.MIN_ASCORE, p.MIN_SCORE);
    p.MIN_ASCORE = p.MIN_SCORE;
    return order;
}

std::vector<int32_t> do_zs_sort(std::span<const SeqRecord> /*db*/, std::span<const int32_t> zscores,
                                int n, const RunParams& p) {
    return key_order(zscores, n, p);
}

std::vector<int32_t> do_pv_sort(std::span<const SeqRecord> /*db*/, std::span<const double> keys,
                                int n, const RunParams& p) {
    std::vector<int32_t> order = key_order(keys, n, p);
    // Under PROB_TYPE 2, reversing the ascending order puts the smallest key last.
    if (p.PROB_TYPE == 2) std::reverse(order.begin(), order.end());
    return order;
}

}  // namespace korvex
