#include "align/threshold.hpp"

#include <algorithm>
#include <cmath>

#include "control/convert.hpp"

namespace korvex {

RankedHits best_hits(std::span<const SeqRecord> db, std::span<const int32_t> scores,
                     std::span<const int32_t> sortidx, int32_t nseq, int32_t count) {
    RankedHits hits;
    const int32_t n = std::clamp(count, 0, std::max(nseq, 0));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t h = sortidx[static_cast<size_t>(nseq - 1 - i)];
        hits.index.push_back(h);
        hits.scores.push_back(scores[static_cast<size_t>(h)]);
        hits.residues.push_back(db[static_cast<size_t>(h)].residues());
    }
    return hits;
}

std::vector<int32_t> hit_thresholds(std::span<const int32_t> hit_scores,
                                    std::span<const int32_t> hit_residues, int32_t query_residues,
                                    const ThresholdRule& rule, const RunParams& p) {
    std::vector<int32_t> out(hit_scores.size(), p.MIN_ASCORE);
    if (out.empty()) return out;
    if (rule.lower_first)
        for (int32_t s : hit_scores) out[0] = std::min(out[0], s);
    for (size_t i = 0; i < out.size(); ++i) {
        if (p.TOP_ONLY == 1) out[i] = sat_int32(int64_t{hit_scores[i]} - rule.top_margin);
        if (!rule.log_scale || p.LOG_SCORES == 0) continue;
        // A one-residue query makes the divisor 0: the threshold saturates
        // (0 stays 0).
        const int32_t scaled = to_int32(out[i] / (std::log(static_cast<double>(query_residues)) /
                                                  std::log(static_cast<double>(hit_residues[i]))));
        // A target longer than the query scales the threshold up: never above
        // the hit's own score (unless the unscaled one already was), so a
        // listed hit keeps the path that earned it its place.
        out[i] = scaled > hit_scores[i] ? std::max(out[i], hit_scores[i]) : scaled;
    }
    return out;
}

}  // namespace korvex
