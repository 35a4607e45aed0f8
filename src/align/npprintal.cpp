// The DNA-query path printer: seven-line blocks with the codons, the
// translation and the target.
#include <algorithm>
#include <cstdio>

#include "align/printal.hpp"
#include "control/vyutil.hpp"
#include "data/seqio.hpp"

namespace korvex {

void npprintal2(const SeqRecord& query, const SeqRecord& target, const char* dna,
                const PairscoreMatrix& matrix, const MarginByteMatrix& trace,
                const std::vector<PathRecord>& paths, int32_t /*n*/, int32_t npaths,
                const RunParams& p) {
    require_output_length(p);
    FILE* out = std_out;
    // The query is copied and turned into letters for npaliseq, leaving the caller's codes
    // unchanged.
    SeqRecord letters = copy_seq(query);
    if (letters.seq != nullptr) itoseq(letters.seq, letters.len, matrix);
    // Stored lengths include two extra positions, so the residue counts are len - 2.
    const int32_t qres = query.len - 2;
    const int32_t tres = target.len - 2;
    // Prints at most npaths paths and never reads past the list.
    const int count = std::min<int64_t>(npaths, static_cast<int64_t>(paths.size()));
    std::vector<CodonColumn> cols;
    std::vector<char> trow;
    for (int i = 0; i < count; ++i) {
        const PathRecord& path = paths[static_cast<size_t>(i)];
        const TraceResult r =
            npaliseq(letters.seq, target.seq, dna, path, trace, cols, trow, matrix, p);
        const int alen = r.n;
        // A short path is skipped, but later paths keep their number i + 1.
        if (alen < p.MIN_LEN) continue;
        // The translated column letters get a terminating 0 and become codes so that nsdentq can
        // compare them with trow. trow is then turned back into letters for printing.
        std::vector<char> aa(static_cast<size_t>(alen) + 1, 0);
        for (int c = 0; c < alen; ++c) aa[static_cast<size_t>(c)] = cols[static_cast<size_t>(c)].aa;
        seqtoi(aa.data(), alen + 1, matrix);
        const std::string marks = nsdentq(aa.data(), trow.data(), alen, matrix, '*', '.', p);
        itoseq(trow.data(), alen + 1, matrix);
        path_header(out, i + 1, path.score, qres, tres, p);
        std::fprintf(out, "ln()_Score: %d\n", ln_score(path.score, qres, tres, p));
        // The DNA, query and target counters start at the walk's first positions.
        int32_t dna_count = r.qfirst, qcount = r.qfirst, tcount = r.tfirst;
        print_blocks(out, i + 1, alen, p.OUTPUT_LENGTH, [&](int from, int to) {
            nprintbitb(out, qcount, qcount, cols.data(), from, to, dna_count);
            printbid(out, marks.data(), from, to);
            printbit(out, tcount, tcount, trow.data(), from, to);
            ++qcount;
            ++tcount;
        });
    }
}

}  // namespace korvex
