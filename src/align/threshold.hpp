#pragma once
// The keep threshold (MIN_SCORE) of the path dynamic programming, chosen per
// hit by the alignment reports and the profile builder, which give MIN_SCORE
// back its entry value on every way out.
#include <cstdint>
#include <span>
#include <vector>

#include "control/run_params.hpp"
#include "data/records.hpp"

namespace korvex {

// Restores MIN_SCORE on scope exit.
class MinScoreGuard {
public:
    explicit MinScoreGuard(RunParams& p) : p_(p), saved_(p.MIN_SCORE) {}
    MinScoreGuard(const MinScoreGuard&) = delete;
    MinScoreGuard& operator=(const MinScoreGuard&) = delete;
    ~MinScoreGuard() { p_.MIN_SCORE = saved_; }

private:
    RunParams& p_;
    int32_t saved_;
};

// The best `count` entries of a result order (best last), best first: their
// database positions, scan scores and residue counts. A count of 0 or below
// gives none; one above nseq gives every sequence.
struct RankedHits {
    std::vector<int32_t> index;
    std::vector<int32_t> scores;
    std::vector<int32_t> residues;
};
RankedHits best_hits(std::span<const SeqRecord> db, std::span<const int32_t> scores,
                     std::span<const int32_t> sortidx, int32_t nseq, int32_t count);

// How a caller picks the threshold of each hit, starting from MIN_ASCORE.
struct ThresholdRule {
    bool lower_first;    // rank 1 starts from the smallest hit score when lower
    int32_t top_margin;  // TOP_ONLY 1: the hit's score less this margin
    bool log_scale;      // divide by ln(query residues) / ln(target residues)
};

// The thresholds of the hits in rank order, given their scan scores and
// residue counts. Rank 1 alone can see the lowered start: every hit after
// the first starts again from MIN_ASCORE. The LOG_SCORES scaling never lifts
// a threshold above its hit's scan score.
std::vector<int32_t> hit_thresholds(std::span<const int32_t> hit_scores,
                                    std::span<const int32_t> hit_residues, int32_t query_residues,
                                    const ThresholdRule& rule, const RunParams& p);

}  // namespace korvex
