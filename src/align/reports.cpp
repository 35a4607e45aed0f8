#include "align/reports.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "align/path_dp.hpp"
#include "align/paths.hpp"
#include "align/printal.hpp"
#include "align/profile.hpp"
#include "align/threshold.hpp"
#include "align/translated_path_dp.hpp"
#include "control/mode_table.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"

namespace korvex {

namespace {

struct SectionHit {
    size_t rank;       // 0 for the best
    int32_t db_index;  // position in the database
    int32_t threshold;
    int32_t longest;  // the longest target of the section list
};

// Makes the trace a matrix for the target (zeroed by uchararr_into; shaped
// only by npchararr_shape, for routines that write every byte) in a block
// that also holds the longest target's, so one block serves every hit
// without growing.
template <class Matrix, class Reshape>
void trace_for(Matrix& trace, const SectionHit& hit, int32_t rows, int32_t cols, size_t margin,
               Reshape&& reshape) {
    const size_t row = static_cast<size_t>(std::max(cols, 0)) + margin;
    const size_t block = static_cast<size_t>(std::max({hit.longest, rows, 0})) * row;
    if (trace.data.capacity() < block) {
        trace.data.reserve(block);
        back_with_memory(trace.data.data(), block);
    }
    reshape(trace, rows, cols);
}

// The sections of one report. `paths_of(hit, target, head)` computes the
// paths of the hit of rank hit.rank (0 first) with MIN_SCORE set, calls
// head(count) and prints the paths.
template <class PathsOf>
void write_sections(const SeqRecord& query, std::span<const SeqRecord> db,
                    std::span<const int32_t> scores, std::span<const int32_t> sortidx, int32_t nseq,
                    const ThresholdRule& rule, bool translated, RunParams& p, PathsOf&& paths_of) {
    MinScoreGuard guard(p);
    p.MIN_SCORE = p.MIN_ASCORE;
    FILE* out = std_out;
    if (translated) {
        std::fputs("# ", out);
        VYpline(out, '-', 67);
    }
    const RankedHits hits = best_hits(db, scores, sortidx, nseq, p.MAX_AOUT);
    const std::vector<int32_t> threshold =
        hit_thresholds(hits.scores, hits.residues, query.residues(), rule, p);
    int32_t longest = 0;
    for (const int32_t index : hits.index)
        longest = std::max(longest, db[static_cast<size_t>(index)].len);
    for (size_t i = 0; i < hits.index.size(); ++i) {
        const int rank = static_cast<int>(i) + 1;
        const SeqRecord& target = db[static_cast<size_t>(hits.index[i])];
        p.MIN_SCORE = threshold[i];
        paths_of(SectionHit{i, hits.index[i], threshold[i], longest}, target, [&](int32_t count) {
            std::fprintf(
                out,
                translated ? "# Start_Alignments_Rank: %d\n" : "\n# Start_Alignments_Rank: %d\n",
                rank);
            std::fprintf(out, "# Query: %s Target: %s ", query.id.c_str(), target.id.c_str());
            std::fprintf(out, "Number_of_Alignments: %d\n", count);
            std::fputs("# Target_Title: ", out);
            VYpstring(out, target.title, p.SHOW_TITLES_WIDTH);
            std::fputs("\n", out);
        });
        std::fprintf(out, "# End_Alignments_Rank: %d\n", rank);
        p.MIN_SCORE = p.MIN_ASCORE;
    }
}

// A translated report: the path routine fills lists from the vector's third
// entry on and the trace with margin columns; every list is gathered.
template <class Route>
void write_translated(const SeqRecord& query, std::span<const SeqRecord> db,
                      std::span<const int32_t> scores, const char* dna,
                      std::span<const int32_t> sortidx, int32_t nseq, const PairscoreMatrix& matrix,
                      RunParams& p, Route&& route) {
    const int32_t bases = query.residues();
    MarginByteMatrix trace;  // one block for every hit (trace_for)
    write_sections(query, db, scores, sortidx, nseq, {false, 0, true}, true, p,
                   [&](const SectionHit& hit, const SeqRecord& target, auto&& head) {
                       std::vector<PathList> lists(static_cast<size_t>(std::max(query.len, 0)) + 2);
                       trace_for(trace, hit, target.len, query.len, 2, npchararr_shape);
                       int32_t npaths = 0;
                       route(target, lists, npaths, trace);
                       const std::vector<PathRecord> sorted =
                           dosort(std::move(lists), bases + 2, npaths);
                       head(npaths);
                       if (npaths > 0)
                           npprintal2(query, target, dna, matrix, trace, sorted,
                                      std::max(query.len, target.len), npaths, p);
                   });
}

}  // namespace

void print_alignments_pp(const SeqRecord& query, std::span<const SeqRecord> db,
                         std::span<const int32_t> scores, std::span<const int32_t> sortidx,
                         int32_t nseq, const PairscoreMatrix& matrix, const LookupTable& lookup,
                         const TarnoRecord& tarno, RunParams& p, ProfileHits* profile) {
    const bool affine = mode_traits(p.MODE).gaps == GapModel::Affine;
    TraceMatrix trace;  // one block for every hit
    write_sections(
        query, db, scores, sortidx, nseq, {p.DO_STATS == 2, matrix.maxval, true}, false, p,
        [&](const SectionHit& hit, const SeqRecord& target, auto&& head) {
            std::vector<PathList> lists(static_cast<size_t>(std::max(query.len, 0)));
            trace_for(trace, hit, target.len, query.len, 0, uchararr_into);
            int32_t npaths = 0;
            if (affine)
                swpathli(query.seq, query.len, target.seq, target.len, lookup, p.LD_PEN, p.LI_PEN,
                         lists, npaths, trace, matrix, p);
            else
                swpathl(query.seq, query.len, target.seq, target.len, lookup, p.LD_PEN, lists,
                        npaths, trace, matrix, p);
            const std::vector<PathRecord> sorted = dosort(std::move(lists), query.len, npaths);
            head(npaths);
            // The profile builder takes the traced paths of a hit it would
            // align the same way.
            std::vector<AlignedPath>* keep =
                profile != nullptr ? profile->slot(hit.rank, hit.db_index, lookup, hit.threshold)
                                   : nullptr;
            if (npaths > 0)
                printal2(query, target, matrix, trace, sorted, std::max(query.len, target.len),
                         npaths, &tarno, p, keep);
        });
}

void print_alignments_dp(const SeqRecord& query, std::span<const SeqRecord> db,
                         std::span<const int32_t> scores, const char* dna,
                         std::span<const int32_t> sortidx, int32_t nseq,
                         const PairscoreMatrix& matrix, const LookupTable& lookup, RunParams& p) {
    // The frameshift penalty of these paths is FSE_PEN (the scan used FS_PEN).
    write_translated(query, db, scores, dna, sortidx, nseq, matrix, p,
                     [&](const SeqRecord& target, std::vector<PathList>& lists, int32_t& npaths,
                         MarginByteMatrix& trace) {
                         npswpathl(query.seq, query.residues(), target.seq, target.len, lookup,
                                   p.LD_PEN, p.FSE_PEN, lists, npaths, trace, p);
                     });
}

void print_alignments_dpi2(const SeqRecord& query, std::span<const SeqRecord> db,
                           std::span<const int32_t> scores, const char* dna,
                           std::span<const int32_t> sortidx, int32_t nseq,
                           const PairscoreMatrix& matrix, const LookupTable& lookup, RunParams& p) {
    write_translated(query, db, scores, dna, sortidx, nseq, matrix, p,
                     [&](const SeqRecord& target, std::vector<PathList>& lists, int32_t& npaths,
                         MarginByteMatrix& trace) {
                         npswpathli2(query.seq, query.residues(), target.seq, target.len, lookup,
                                     p.LD_PEN, p.LI_PEN, p.FS_PEN, lists, npaths, trace, p);
                     });
}

}  // namespace korvex
