#pragma once
// The length-dependent statistics of one pass of the iterative search: the
// record of the fit's input, options and results, and the operations that run
// the fit and turn scores into -ln P and probabilities.
//
// Calling order in a pass: setup_tarno, store in p.TARNO, do_tarno (stop on a
// positive code), apply_tarno, get_tarno_probs, any number of
// get_single_tarno_prob, freeup_tarno (and clear p.TARNO).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "data/records.hpp"

namespace korvex {

struct RunParams;

struct TarnoRecord {
    std::vector<float> score;   // best scan score / PRECISION, single precision
    std::vector<int32_t> lenA;  // query residues, the same in every entry
    std::vector<int32_t> lenB;  // residues of each database sequence
    int32_t n = 0;
    // {0, A1, A2, A3} after do_tarno; {A1, A2, A3, A3} after apply_tarno.
    std::array<double, 4> paramA{0.0, -2.0, 1.0, -1.0};
    // {0, 0, B2, ...} after do_tarno; {0, B2, ...} after apply_tarno.
    std::array<double, 4> paramB{0.0, -2.0, 1.0, -1.0};
    int32_t error = 0;     // result code of the fit
    int32_t exporlin = 0;  // 1 when the location curve is the line
    int32_t minbuck = 0;
    int32_t minrange = 0;
    int32_t printproc = 0;
    int32_t printhists = 0;
    int32_t printfreqtab = 0;
    int32_t printstats = 0;
    float lplbucketwidth = 0.0f;  // handed to the fit, which does not use it
    double minparamB = 0.0;
    double maxparamB = 0.0;
};

// Gathers the scan results: scores (times PRECISION) and db by database
// position, n entries.
std::unique_ptr<TarnoRecord> setup_tarno(int32_t query_residues, std::span<const SeqRecord> db,
                                         std::span<const int32_t> scores, int32_t n,
                                         const RunParams& p);
// Runs the fit; its code (0 success) is stored in tarno.error and returned.
int32_t do_tarno(TarnoRecord& tarno);
// Moves the coefficients down one position (once per record) and returns
// -ln P for every entry.
std::vector<double> apply_tarno(TarnoRecord& tarno);
// P scaled by PROB_TYPE for every sequence (not a number for a PROB_TYPE
// outside 0 to 3).
std::vector<double> get_tarno_probs(std::span<const double> lnp, std::span<const SeqRecord> db,
                                    int32_t n, const RunParams& p);
// The same value for one alignment score (times PRECISION).
double get_single_tarno_prob(int32_t score, int32_t query_residues, int32_t target_residues,
                             const TarnoRecord& tarno, const RunParams& p);
// Releases the record; returns 0.
int32_t freeup_tarno(std::unique_ptr<TarnoRecord> tarno);

}  // namespace korvex
