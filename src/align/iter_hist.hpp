#pragma once
// Iteration history: the hits that fed the profile in every pass of the
// iterative search, and the comparison of consecutive passes that tells the
// driver when the search has converged.
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "data/records.hpp"

namespace korvex {

struct RunParams;

// One profile hit of one pass. `match` is the index of the entry with the
// same dbindex in the other list of the latest comparison, or -1.
struct IterHistoryEntry {
    int32_t dbindex = 0;
    int32_t score = 0;  // times PRECISION
    double lnp = 0.0;
    double prob = 0.0;
    int32_t match = -1;
};

// The profile hits of one pass, best first.
struct IterHistory {
    std::vector<IterHistoryEntry> entries;

    int32_t count() const { return static_cast<int32_t>(entries.size()); }
};

// Fills slot `it` of the history with the nprofile_hits best entries of the
// pass's order (best last), each with its score, -ln P and probability. The
// driver adds the slot before the pass; an iteration beyond NITER - 1 or
// without its slot is a fatal error (status 1).
void iter_hist(std::vector<IterHistory>& history, std::span<const int32_t> scores,
               std::span<const double> lnp, std::span<const double> prob,
               std::span<const int32_t> order, int32_t nseq, int32_t it, int32_t nprofile_hits,
               const RunParams& p);

// Compares slots it-1 and it, writes the hits that left and joined the profile
// set on `stream` and returns how many rows it wrote (0: converged); -1 and
// nothing written for iteration 0.
int32_t print_changes(std::vector<IterHistory>& history, std::span<const SeqRecord> db, int32_t it,
                      FILE* stream, const RunParams& p);

// The latest pass before it-1 whose profile hits are the same database
// sequences as those of pass `it` (in any order), or -1. A search whose
// passes come back to an earlier set cycles and would never converge.
int32_t earlier_pass_with_same_hits(const std::vector<IterHistory>& history, int32_t it);

}  // namespace korvex
