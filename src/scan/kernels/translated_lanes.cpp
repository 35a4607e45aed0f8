// Four- and sixteen-lane translated kernels: the preparation of a group, the
// four-lane rows and the plain-code finish of every lane.
#include "scan/kernels/translated_lanes.hpp"

#if KORVEX_VECTOR

#include <algorithm>
#include <array>

#include "data/records.hpp"
#include "scan/kernels/lanes_x86.hpp"
#include "scan/kernels/recurrence.hpp"
#include "scan/kernels/translated_recurrence.hpp"

namespace korvex {

// npswl reads no opening penalty, so only its gap and frameshift penalties are checked against the
// 16-bit range.
bool translated_lanes_usable(TranslatedKernel kernel, const LookupTable& lookup, int32_t qlen,
                             const TranslatedPens& pen) {
    if (kernel == TranslatedKernel::Npswl) return fits_lanes(lookup, qlen, {pen.ext, pen.shift});
    return fits_lanes(lookup, qlen, {pen.ext, pen.open, pen.shift});
}

namespace {

using kernels::Scalar32;
using kernels::scratch_row;
using kernels::ScratchRow;
// A 16-bit lane best above this value may have been capped at 32767, so that lane is scored again
// by the plain kernel.
constexpr int32_t kRecomputeAbove = 32000;

// Scratch tags apart from the other kernels' rows.

bool nonnegative(TranslatedKernel kernel, const TranslatedPens& pen) {
    // npswl ignores `open`, so a negative opening penalty does not stop its lanes from padding.
    return pen.ext >= 0 && pen.shift >= 0 && (kernel == TranslatedKernel::Npswl || pen.open >= 0);
}

// Residues of each lane's sequence (0 for an unused lane) and the rows to
// run in the lanes: the longest sequence's with padding, else the shortest's.
template <size_t W>
int32_t lane_rows(const std::array<const SeqRecord*, W>& db, bool padding,
                  std::array<int32_t, W>& n) {
    // `shortest` stays -1 until a present slot is seen. Stored lengths 12, 7, (null), 5 give n =
    // 10, 5, 0, 3: 10 rows with padding, else 3. An all-null group gives 0 through the max below.
    int32_t shortest = -1, longest = 0;
    for (size_t k = 0; k < W; ++k) {
        n[k] = db[k] ? std::max(db[k]->len - 2, 0) : 0;
        if (!db[k]) continue;
        shortest = shortest < 0 ? n[k] : std::min(shortest, n[k]);
        longest = std::max(longest, n[k]);
    }
    return padding ? longest : std::max(shortest, 0);
}

// Working rows of one group, cleared: four rows for nswli, one otherwise.
size_t working_cells(TranslatedKernel kernel, int32_t m) {
    // Nswli keeps the current row and the three before it (its steps reach three rows back); the
    // query-frame kernels keep one row.
    return (kernel == TranslatedKernel::Nswli ? 4 : 1) * (static_cast<size_t>(m) + 1);
}

// Rows rows+1..n of `seq` in 32 bits from lane k of the working rows,
// continuing from the lane's best.
template <int W>
int32_t continue_lane(TranslatedKernel kernel, const SeqRecord& seq, int32_t rows, int32_t n,
                      int32_t m, const LookupTable& lookup, const TranslatedPens& pen,
                      const kernels::LaneWord<W>* values, const kernels::LaneWord<W>* masks, int k,
                      int32_t best) {
    // Lane k's column is copied out into 32-bit rows under scratch tags other than those of the
    // lane rows it reads. Masks collapse to 0/1 because a lane mask may hold any nonzero word.
    const size_t cells = working_cells(kernel, m);
    int32_t* scalar = scratch_row<int32_t, ScratchRow::TranslatedLaneTailValues>(cells);
    uint8_t* scalar_masks = scratch_row<uint8_t, ScratchRow::TranslatedLaneTailFlags>(cells);
    for (size_t c = 0; c < cells; ++c) {
        scalar[c] = values[c].v[k];
        scalar_masks[c] = masks[c].v[k] != 0 ? 1 : 0;
    }
    const auto row_score = [&lookup, &seq](int32_t i) {
        const int32_t* score = lookup[static_cast<unsigned char>(seq.seq[i])].data();
        return [score](int32_t j) { return score[j]; };
    };
    // Npswl passes its gap penalty as both pens, as npswl does.
    const kernels::ShiftPen<Scalar32> scalar_pen{
        pen.ext, kernel == TranslatedKernel::Npswl ? pen.ext : pen.open, pen.shift};
    switch (kernel) {
        case TranslatedKernel::Nswli:
            return kernels::db_frames_rows<Scalar32>(row_score, rows + 1, n, m, scalar_pen, scalar,
                                                     scalar_masks, best);
        // The query-frame continuations use the same template arguments as the plain kernels in
        // translated_kernels.cpp, so the rows continue with the plain recurrence.
        case TranslatedKernel::Npswl:
            return kernels::query_frames_rows<false, true, Scalar32>(
                row_score, rows + 1, n, m, scalar_pen, scalar, scalar_masks, best);
        case TranslatedKernel::Npswli2: break;
    }
    return kernels::query_frames_rows<true, true, Scalar32>(row_score, rows + 1, n, m, scalar_pen,
                                                            scalar, scalar_masks, best);
}

// Each lane's best (or -1 without residues); the plain score where the best
// passes `recompute_above`; the 32-bit continuation of a sequence longer than
// the rows.
template <int W>
void finish(TranslatedKernel kernel, const char* query, int32_t qlen,
            const std::array<const SeqRecord*, W>& db, const std::array<int32_t, W>& n,
            int32_t rows, const LookupTable& lookup, const TranslatedPens& pen,
            const kernels::LaneWord<W>& lane_best, const kernels::LaneWord<W>* values,
            const kernels::LaneWord<W>* masks, int32_t recompute_above, int32_t* results) {
    // Order matters: an empty sequence or query gives -1; a possibly saturated best is rescored
    // from scratch rather than continued; only then does a sequence longer than the lane rows
    // continue in 32 bits. Null slots keep whatever `results` held.
    const int32_t m = qlen - 2;
    for (int k = 0; k < W; ++k) {
        if (!db[k]) continue;
        if (n[k] == 0 || m <= 0)
            results[k] = -1;
        else if (lane_best.v[k] > recompute_above)
            results[k] = translated_score(kernel, query, qlen, *db[k], lookup, pen);
        else if (n[k] > rows)
            results[k] = continue_lane<W>(kernel, *db[k], rows, n[k], m, lookup, pen, values, masks,
                                          k, lane_best.v[k]);
        else
            results[k] = lane_best.v[k];
    }
}

// The penalties of a sixteen-lane run of `kernel` (npswl has one gap
// penalty) and the recurrence it runs.
kernels::WideModel set_wide_pens(kernels::WideRows& run, TranslatedKernel kernel,
                                 const TranslatedPens& pen, bool nonnegative_penalties) {
    // The narrowing to 16 bits relies on translated_lanes_usable having found that the penalties
    // fit.
    run.ext = static_cast<int16_t>(pen.ext);
    run.open = static_cast<int16_t>(kernel == TranslatedKernel::Npswl ? pen.ext : pen.open);
    run.shift = static_cast<int16_t>(pen.shift);
    run.nonnegative_penalties = nonnegative_penalties;
    return kernel == TranslatedKernel::Nswli   ? kernels::WideModel::DbFrames
           : kernel == TranslatedKernel::Npswl ? kernels::WideModel::QueryFrames
                                               : kernels::WideModel::QueryFramesFlags;
}

// The best above which a sixteen-lane score is taken again by the plain
// kernel. With every penalty >= 0 the lanes add the diagonal term without
// saturation (wide_lanes_avx2.cpp): below 32767 - (largest profile entry) no
// such addition can carry, as for the protein lanes.
int32_t wide_recompute_above(bool nonnegative_penalties, const WideProfile& wide) {
    // With a largest profile entry of 1000 this gives min(32000, 31767) = 31767; with a negative
    // penalty the plain 32000 bound holds.
    return nonnegative_penalties ? std::min(kRecomputeAbove, 32767 - wide.max_entry)
                                 : kRecomputeAbove;
}

}  // namespace

void translated_x4(TranslatedKernel kernel, const char* query, int32_t qlen, const LaneGroup& db,
                   const LookupTable& lookup, const TranslatedPens& pen, int32_t* results,
                   const WordProfile& word, const LaneProfile& lane) {
    using V4 = kernels::Lanes4x16;
    using Word4 = kernels::LaneWord<4>;
    // Clamping m to 0 keeps working_cells at a positive size; with m == 0 the rows are 0 and every
    // present lane finishes as -1.
    const int32_t m = std::max(qlen - 2, 0);
    std::array<int32_t, 4> n{};
    const bool padding = nonnegative(kernel, pen);
    const int32_t rows = m == 0 ? 0 : lane_rows(db, padding, n);
    const size_t cells = working_cells(kernel, m);
    Word4* values = scratch_row<Word4, ScratchRow::TranslatedLaneValues>(cells);
    Word4* masks = scratch_row<Word4, ScratchRow::TranslatedLaneFlags>(cells);
    std::fill_n(values, cells, Word4{});
    std::fill_n(masks, cells, Word4{});
    V4::Value best = V4::splat(-1);
    if (rows > 0) {
        Word4* gathered =
            scratch_row<Word4, ScratchRow::TranslatedLaneGathered>(static_cast<size_t>(m) + 9);
        // A lane past its sequence reads this zero row, the row scoring 0 against every column
        // that the padding argument relies on.
        int16_t* zeros =
            scratch_row<int16_t, ScratchRow::TranslatedLaneZeros>(static_cast<size_t>(word.stride));
        std::fill_n(zeros, word.stride, int16_t{0});
        // Row i's profile: the lane profile row when the four codes agree,
        // else gathered from the word profile (a zero row past a sequence).
        const auto row_score = [&](int32_t i) {
            std::array<int32_t, 4> c{};
            for (size_t k = 0; k < 4; ++k)
                c[k] = i <= n[k] ? static_cast<unsigned char>(db[k]->seq[i]) : -1;
            // The accessor points into `gathered` unless all four codes agree, so a row's accessor
            // stays valid only until the next call builds another gathered row.
            const Word4* score = gathered;
            if (c[0] >= 0 && c[0] == c[1] && c[0] == c[2] && c[0] == c[3]) {
                score = lane.row(c[0]);
            } else {
                const int16_t* const from[4] = {
                    c[0] < 0 ? zeros : word.row(c[0]), c[1] < 0 ? zeros : word.row(c[1]),
                    c[2] < 0 ? zeros : word.row(c[2]), c[3] < 0 ? zeros : word.row(c[3])};
                for (int32_t j = 1; j <= m; j += 8) V4::gather8(from, j, gathered + j);
            }
            return [score](int32_t j) { return V4::load(score + j); };
        };
        const kernels::ShiftPen<V4> lane_pen{V4::splat(static_cast<int16_t>(pen.ext)),
                                             V4::splat(static_cast<int16_t>(pen.open)),
                                             V4::splat(static_cast<int16_t>(pen.shift))};
        switch (kernel) {
            case TranslatedKernel::Nswli:
                best = kernels::db_frames_rows<V4>(row_score, 1, rows, m, lane_pen, values, masks,
                                                   best);
                break;
            case TranslatedKernel::Npswl:
                best = padding ? kernels::query_frames_rows<false, true, V4>(
                                     row_score, 1, rows, m, lane_pen, values, masks, best)
                               : kernels::query_frames_rows<false, false, V4>(
                                     row_score, 1, rows, m, lane_pen, values, masks, best);
                break;
            case TranslatedKernel::Npswli2:
                best = kernels::query_frames_rows<true, false, V4>(row_score, 1, rows, m, lane_pen,
                                                                   values, masks, best);
                break;
        }
    }
    // The finish reads the lane rows after the last row run, which is what continue_lane resumes
    // from.
    finish<4>(kernel, query, qlen, db, n, rows, lookup, pen, V4::lanes(best), values, masks,
              kRecomputeAbove, results);
}

void translated_x16(TranslatedKernel kernel, const char* query, int32_t qlen, const WideGroup& db,
                    const LookupTable& lookup, const TranslatedPens& pen, int32_t* results,
                    const WideProfile& wide) {
    using kernels::Word16;
    const int32_t m = std::max(qlen - 2, 0);
    std::array<int32_t, 16> n{};
    const bool padding = nonnegative(kernel, pen);
    const int32_t rows = m == 0 ? 0 : lane_rows(db, padding, n);
    const size_t cells = working_cells(kernel, m);
    // wide_run fills the group's codes and profile into `run`; set_wide_pens then adds the
    // penalties and picks the recurrence.
    kernels::WideRows run = wide_run(db, n, m, rows, wide);
    const kernels::WideModel model = set_wide_pens(run, kernel, pen, padding);
    run.values = scratch_row<Word16, ScratchRow::TranslatedWideValues>(cells);
    run.flags = scratch_row<Word16, ScratchRow::TranslatedWideFlags>(cells);
    std::fill_n(run.values, cells, Word16{});
    std::fill_n(run.flags, cells, Word16{});
    Word16 lane_best;
    // Without a run every lane keeps -1. Without padding, a group with one empty sequence gives
    // rows = 0, and each longer lane then continues in 32 bits from row 1 over the cleared rows
    // with best -1.
    std::fill(std::begin(lane_best.v), std::end(lane_best.v), int16_t{-1});
    if (rows > 0) lane_best = kernels::wide_rows_avx2(model, run);
    finish<16>(kernel, query, qlen, db, n, rows, lookup, pen, lane_best, run.values, run.flags,
               wide_recompute_above(padding, wide), results);
}

bool translated_x16_packs(TranslatedKernel kernel, const TranslatedPens& pen) {
    // Packing is limited to the one-row query-frame kernels whose penalties are all at least 0.
    return kernel != TranslatedKernel::Nswli && nonnegative(kernel, pen);
}

namespace {

// A sequence in a lane of a block: db index, first row (0-based) and
// residues.
struct Placed {
    // `start` is the first block row (0-based) the sequence occupies in its lane; `n` is its
    // residue count.
    int32_t index = 0, start = 0, n = 0;
};

// `rows` is the residue count of the block's first sequence, and each lane holds its sequences in
// row order.
struct Block {
    int32_t rows = 0;
    std::array<std::vector<Placed>, 16> lanes;
};

int32_t residues(const SeqRecord& d) { return std::max(d.len - 2, 0); }

// The next block from by_length[first..next), taken from the top; lowers
// `next` past the sequences it takes.
Block next_block(std::span<const SeqRecord> db, const std::vector<int32_t>& by_length, size_t first,
                 size_t& next) {
    // take pops from the end of by_length, the end the scan works down from, and lowers `next`
    // past the sequence it takes.
    const auto take = [&] {
        const int32_t i = by_length[--next];
        return Placed{i, 0, residues(db[static_cast<size_t>(i)])};
    };
    // Rounds up to an even row: 7 gives 8 and 8 stays 8, so each following sequence starts on an
    // even row.
    const auto even = [](int32_t r) { return r + (r & 1); };
    Block b;
    std::array<int32_t, 16> used{};
    for (size_t k = 0; k < 16 && next > first; ++k) {
        b.lanes[k].push_back(take());
        used[k] = even(b.lanes[k].back().n);
    }
    // The caller loops only while next > first, so lane 0 always has its first sequence here.
    b.rows = b.lanes[0].front().n;
    while (next > first) {
        const int32_t n = residues(db[static_cast<size_t>(by_length[next - 1])]);
        // min_element picks the lane with the fewest rows used, the first such lane on a tie.
        const auto lane = std::ranges::min_element(used);  // the most rows left
        // Filling stops at the first sequence that does not fit, even if shorter ones further down
        // would. With rows 100 and a lane using 40, a next sequence of 50 fits: it starts at 40
        // and the lane then uses 90.
        if (*lane + n > b.rows) break;
        Placed p = take();
        p.start = *lane;
        b.lanes[static_cast<size_t>(lane - used.begin())].push_back(p);
        *lane = even(p.start + n);
    }
    return b;
}

}  // namespace

void translated_x16_packed(TranslatedKernel kernel, const char* query, int32_t qlen,
                           std::span<const SeqRecord> db, const std::vector<int32_t>& by_length,
                           const LookupTable& lookup, const TranslatedPens& pen,
                           std::span<int32_t> scores, const WideProfile& wide) {
    using kernels::Word16;
    const auto plain = [&](int32_t i) {
        scores[static_cast<size_t>(i)] =
            translated_score(kernel, query, qlen, db[static_cast<size_t>(i)], lookup, pen);
    };
    const int32_t m = qlen - 2;
    // With no query columns every sequence is scored by the plain kernel, which returns -1.
    if (m <= 0) {
        for (const int32_t i : by_length) plain(i);
        return;
    }
    // The sequences without residues come first in by_length; each is scored plainly and left out
    // of the blocks.
    size_t first = 0;  // sequences without residues first
    for (; first < by_length.size() && residues(db[static_cast<size_t>(by_length[first])]) == 0;
         ++first)
        plain(by_length[first]);
    kernels::WideRows run = wide_profile_run(m, wide);
    // Nonnegative penalties are passed as given: translated_x16_packs admits only that case.
    const kernels::WideModel model = set_wide_pens(run, kernel, pen, true);
    const auto width = static_cast<size_t>(m) + 1;
    // Only npswl and npswli2 reach this scan, so one working row of m + 1 cells serves every
    // block.
    run.values = scratch_row<Word16, ScratchRow::TranslatedWideValues>(width);
    run.flags = scratch_row<Word16, ScratchRow::TranslatedWideFlags>(width);
    const int32_t recompute_above = wide_recompute_above(true, wide);
    const auto finish = [&](const Placed& p, int32_t best) {
        if (best > recompute_above)
            plain(p.index);
        else
            scores[static_cast<size_t>(p.index)] = best;
    };
    size_t next = by_length.size();
    while (next > first) {
        const Block b = next_block(db, by_length, first, next);
        uint8_t* codes =
            scratch_row<uint8_t, ScratchRow::TranslatedWideCodes>(16 * static_cast<size_t>(b.rows));
        std::fill_n(codes, 16 * static_cast<size_t>(b.rows), kernels::kPadCode);
        std::vector<int32_t> starts;
        for (size_t k = 0; k < 16; ++k)
            for (const Placed& p : b.lanes[k]) {
                // The + 1 skips the stored position before the residues, placing residue t at
                // block row start + t.
                const char* seq = db[static_cast<size_t>(p.index)].seq + 1;
                for (int32_t t = 0; t < p.n; ++t)
                    codes[16 * static_cast<size_t>(p.start + t) + k] = static_cast<uint8_t>(seq[t]);
                // Every row where some lane begins a later sequence becomes a boundary. Starts 40,
                // 52, 52 with 100 rows give 40, 52, 100, so the segments run 0-40, 40-52 and
                // 52-100.
                if (p.start > 0) starts.push_back(p.start);
            }
        std::ranges::sort(starts);
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        starts.push_back(b.rows);
        std::fill_n(run.values, width, Word16{});
        std::fill_n(run.flags, width, Word16{});
        std::array<size_t, 16> at{};  // each lane's sequence now
        std::array<int32_t, 16> best;
        best.fill(-1);
        int32_t from = 0;
        // Each segment is one wide_rows_avx2 call over its slice of the codes; the working rows
        // carry over to the next segment for every lane whose sequence goes on.
        for (const int32_t to : starts) {
            run.codes = codes + 16 * static_cast<size_t>(from);
            run.rows = to - from;
            const Word16 lane_best = kernels::wide_rows_avx2(model, run);
            for (size_t k = 0; k < 16; ++k) {
                const std::vector<Placed>& lane = b.lanes[k];
                if (lane.empty()) continue;
                // The lane's score is the largest of its bests over the segments its sequence
                // spans.
                best[k] = std::max<int32_t>(best[k], lane_best.v[k]);
                // When the lane's next sequence begins at this boundary, the current one ended
                // inside the segment. It is scored, and the lane's cells are cleared so the next
                // sequence starts from a zero row.
                if (at[k] + 1 < lane.size() && lane[at[k] + 1].start == to) {
                    finish(lane[at[k]], best[k]);
                    best[k] = -1;
                    ++at[k];
                    for (size_t j = 0; j < width; ++j) {
                        run.values[j].v[k] = 0;
                        run.flags[j].v[k] = 0;
                    }
                }
            }
            from = to;
        }
        // After the last segment, each lane's current sequence is still open, and its accumulated
        // best is its score.
        for (size_t k = 0; k < 16; ++k)
            if (!b.lanes[k].empty()) finish(b.lanes[k][at[k]], best[k]);
    }
}

}  // namespace korvex

#endif
