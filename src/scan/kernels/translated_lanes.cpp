// Four- and sixteen-lane translated kernels: the preparation of a group, the
// four-lane rows and the plain-code finish of every lane.
#include "scan/kernels/translated_lanes.hpp"

#if KORVEX_VECTOR

#include <algorithm>
#include <array>

#include "data/records.hpp"
#include "scan/kernels/lanes_x86.hpp"
#include "scan/kernels/translated_recurrence.hpp"

namespace korvex {

bool translated_lanes_usable(TranslatedKernel kernel, const LookupTable& lookup, int32_t qlen,
                             const TranslatedPens& pen) {
    const auto nonnegative16 = [](int32_t v) { return v >= 0 && v <= 32767; };
    const bool reads_open = kernel != TranslatedKernel::Npswl;
    return nonnegative16(pen.ext) && (!reads_open || nonnegative16(pen.open)) && nonnegative16(pen.shift) &&
           fits_lanes(lookup, qlen, {});
}

namespace {

using kernels::scratch_row;
constexpr int32_t kRecomputeAbove = 32000;

// Scratch tags apart from the other kernels' rows.
constexpr int kTagValues = 20;
constexpr int kTagMasks = 21;
constexpr int kTagGathered = 22;
constexpr int kTagZeros = 23;

// Residues of each lane's sequence (0 for an unused lane) and the rows to run.
template <size_t W>
int32_t lane_lengths(const std::array<const SeqRecord*, W>& db, std::array<int32_t, W>& n) {
    for (size_t k = 0; k < W; ++k) n[k] = db[k] ? std::max(db[k]->len - 2, 0) : 0;
    return *std::max_element(n.begin(), n.end());
}

// Working rows of one group, cleared: four rows for nswli, one otherwise.
size_t working_cells(TranslatedKernel kernel, int32_t m) {
    return (kernel == TranslatedKernel::Nswli ? 4 : 1) * (static_cast<size_t>(m) + 1);
}

// Each lane's best (or -1 without residues), or the plain score where the
// best passes 32000.
template <size_t W, class Best>
void finish(TranslatedKernel kernel, const char* query, int32_t qlen, const std::array<const SeqRecord*, W>& db,
            const std::array<int32_t, W>& n, const LookupTable& lookup, const TranslatedPens& pen,
            const Best& lane_best, int32_t* results) {
    for (size_t k = 0; k < W; ++k) {
        if (!db[k]) continue;
        if (n[k] == 0 || qlen - 2 <= 0)
            results[k] = -1;
        else if (lane_best.v[k] > kRecomputeAbove)
            results[k] = translated_score(kernel, query, qlen, *db[k], lookup, pen);
        else
            results[k] = lane_best.v[k];
    }
}

}  // namespace

void translated_x4(TranslatedKernel kernel, const char* query, int32_t qlen, const LaneGroup& db,
                   const LookupTable& lookup, const TranslatedPens& pen, int32_t* results, const WordProfile& word,
                   const LaneProfile& lane) {
    using V4 = kernels::Lanes4x16;
    using Word4 = kernels::LaneWord<4>;
    const int32_t m = std::max(qlen - 2, 0);
    std::array<int32_t, 4> n{};
    const int32_t rows = m == 0 ? 0 : lane_lengths(db, n);
    Word4 lane_best{{-1, -1, -1, -1}};
    if (rows > 0) {
        const size_t cells = working_cells(kernel, m);
        Word4* values = scratch_row<Word4, kTagValues>(cells);
        Word4* masks = scratch_row<Word4, kTagMasks>(cells);
        Word4* gathered = scratch_row<Word4, kTagGathered>(static_cast<size_t>(m) + 9);
        int16_t* zeros = scratch_row<int16_t, kTagZeros>(static_cast<size_t>(word.stride));
        std::fill_n(values, cells, Word4{});
        std::fill_n(masks, cells, Word4{});
        std::fill_n(zeros, word.stride, int16_t{0});
        // Row i's profile: the lane profile row when the four codes agree,
        // else gathered from the word profile (a zero row past a sequence).
        const auto row_score = [&](int32_t i) {
            std::array<int32_t, 4> c{};
            for (size_t k = 0; k < 4; ++k) c[k] = i <= n[k] ? static_cast<unsigned char>(db[k]->seq[i]) : -1;
            const Word4* score = gathered;
            if (c[0] >= 0 && c[0] == c[1] && c[0] == c[2] && c[0] == c[3]) {
                score = lane.row(c[0]);
            } else {
                const int16_t* const from[4] = {c[0] < 0 ? zeros : word.row(c[0]), c[1] < 0 ? zeros : word.row(c[1]),
                                                c[2] < 0 ? zeros : word.row(c[2]), c[3] < 0 ? zeros : word.row(c[3])};
                for (int32_t j = 1; j <= m; j += 8) V4::gather8(from, j, gathered + j);
            }
            return [score](int32_t j) { return V4::load(score + j); };
        };
        const kernels::ShiftPen<V4> lane_pen{V4::splat(static_cast<int16_t>(pen.ext)),
                                             V4::splat(static_cast<int16_t>(pen.open)),
                                             V4::splat(static_cast<int16_t>(pen.shift))};
        V4::Value best = V4::splat(-1);
        switch (kernel) {
            case TranslatedKernel::Nswli:
                best = kernels::db_frames_rows<V4>(row_score, rows, m, lane_pen, values, masks, best);
                break;
            case TranslatedKernel::Npswl:
                best = kernels::query_frames_rows<false, V4>(row_score, rows, m, lane_pen, values, masks, best);
                break;
            case TranslatedKernel::Npswli2:
                best = kernels::query_frames_rows<true, V4>(row_score, rows, m, lane_pen, values, masks, best);
                break;
        }
        lane_best = V4::lanes(best);
    }
    finish(kernel, query, qlen, db, n, lookup, pen, lane_best, results);
}

void translated_x16(TranslatedKernel kernel, const char* query, int32_t qlen, const WideGroup& db,
                    const LookupTable& lookup, const TranslatedPens& pen, int32_t* results, const WideProfile& wide) {
    using kernels::Word16;
    const int32_t m = std::max(qlen - 2, 0);
    std::array<int32_t, 16> n{};
    const int32_t rows = m == 0 ? 0 : lane_lengths(db, n);
    Word16 lane_best{};
    if (rows > 0) {
        const size_t cells = working_cells(kernel, m);
        kernels::WideRows run = wide_run(db, n, m, rows, wide);
        run.ext = static_cast<int16_t>(pen.ext);
        run.open = static_cast<int16_t>(pen.open);
        run.shift = static_cast<int16_t>(pen.shift);
        run.values = scratch_row<Word16, kTagValues>(cells);
        run.flags = scratch_row<Word16, kTagMasks>(cells);
        std::fill_n(run.values, cells, Word16{});
        std::fill_n(run.flags, cells, Word16{});
        const kernels::WideModel model = kernel == TranslatedKernel::Nswli   ? kernels::WideModel::DbFrames
                                         : kernel == TranslatedKernel::Npswl ? kernels::WideModel::QueryFrames
                                                                             : kernels::WideModel::QueryFramesFlags;
        lane_best = kernels::wide_rows_avx2(model, run);
    }
    finish(kernel, query, qlen, db, n, lookup, pen, lane_best, results);
}

}  // namespace korvex

#endif
