// The protein path printer: every shown path of one hit as a header line,
// numbered blocks of OUTPUT_LENGTH columns and an end line.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "align/aldat.hpp"
#include "align/printal.hpp"
#include "control/mode_table.hpp"
#include "control/vyutil.hpp"
#include "data/seqio.hpp"
#include "stats/tarno.hpp"

namespace korvex {

// Traces every path up to `count`, best first, and prints those that pass the length and
// probability tests. A skipped path still uses its number i+1, so the numbers shown in the headers
// can have gaps.
void printal2(const SeqRecord& query, const SeqRecord& target, const PairscoreMatrix& matrix,
              const TraceMatrix& trace, const std::vector<PathRecord>& paths, int32_t /*n*/,
              int32_t npaths, const TarnoRecord* tarno, const RunParams& p,
              std::vector<AlignedPath>* keep) {
    require_output_length(p);
    FILE* out = std_out;
    const int32_t qres = query.len - 2;
    const int32_t tres = target.len - 2;
    const bool affine = mode_traits(p.MODE).gaps == GapModel::Affine;
    // The count is bounded by both npaths and the vector's size, so an npaths larger than the
    // vector never reads past its end.
    const int count = std::min<int64_t>(npaths, static_cast<int64_t>(paths.size()));
    std::vector<char> qrow, trow;
    for (int i = 0; i < count; ++i) {
        const PathRecord& path = paths[static_cast<size_t>(i)];
        // The affine gap model takes ialiseq and the other models take aliseq; either one refills
        // qrow and trow and returns the column count and the first query and target positions.
        const TraceResult r =
            affine ? ialiseq(query.seq, target.seq, path, trace, qrow, trow, matrix, p)
                   : aliseq(query.seq, target.seq, path, trace, qrow, trow, matrix, p);
        // The path is collected before the MIN_LEN and probability tests, so `keep` also receives
        // paths that are never printed.
        if (keep != nullptr) keep->push_back(aligned_path(path, r, qrow, trow, matrix, p));
        const int alen = r.n;
        if (alen < p.MIN_LEN) continue;
        // The marks are taken while the rows still hold codes, because sdentq indexes the score
        // table by code; itoseq then rewrites both rows as letters in place.
        const std::string marks = sdentq(qrow.data(), trow.data(), alen, matrix.scores, '*', '.');
        itoseq(qrow.data(), alen + 1, matrix);
        itoseq(trow.data(), alen + 1, matrix);
        double prob = std::nan("");
        if (p.DO_STATS == 2) {
            if (tarno != nullptr) prob = get_single_tarno_prob(path.score, qres, tres, *tarno, p);
            // With DO_STATS 2 and no tarno record, prob stays NaN, so every path of the hit is
            // skipped.
            if (!(prob <= static_cast<double>(p.PROBCUT))) continue;  // NaN fails too
        }
        path_header(out, i + 1, path.score, qres, tres, p);
        // The ln()_Score line takes the place of the probability line, but with DO_STATS 2 the
        // probability filter above has already been applied.
        if (p.LOG_SCORES == 1)
            std::fprintf(out, "ln()_Score: %d\n", ln_score(path.score, qres, tres, p));
        else if (p.DO_STATS == 2)
            std::fprintf(out, p.PROB_TYPE == 0 ? "Pvalue: %g\n" : "Evalue: %g\n", prob);
        else
            std::fputc('\n', out);
        // Each counter is passed to printbit as both start and end, so after a block it holds the
        // block's last residue number and the increment makes it the next block's first. For
        // example, 5 with 10 residues gives 14, and the next block starts at 15.
        int32_t qcount = r.qfirst, tcount = r.tfirst;
        print_blocks(out, i + 1, alen, p.OUTPUT_LENGTH, [&](int from, int to) {
            printbid(out, marks.data(), from, to);
            printbit(out, qcount, qcount, qrow.data(), from, to);
            printbit(out, tcount, tcount, trow.data(), from, to);
            ++qcount;
            ++tcount;
        });
    }
}

}  // namespace korvex
