// Sixteen-lane score kernels: their profile, the preparation of a group and
// the plain-code finish of every lane around the AVX2 lane loop.
#include "scan/kernels/wide_kernels.hpp"

#if KORVEX_VECTOR

#include <algorithm>
#include <limits>
#include <map>

#include "control/run_params.hpp"
#include "data/records.hpp"
#include "scan/kernels/lanes_x86.hpp"
#include "scan/kernels/score_kernels.hpp"
#include "scan/kernels/wide_lanes.hpp"

namespace korvex {

namespace {
constexpr int32_t kMaxCodes = 32;

// Entries 0..m-1 of `src` in every lane; whether all of them are >= 0.
bool splat_row(const std::vector<int32_t>& src, int32_t m,
               std::vector<kernels::LaneWord<16>>& out) {
    bool nonneg = true;
    out.assign(static_cast<size_t>(m), {});
    for (int32_t j = 0; j < m; ++j) {
        const int32_t v = src[static_cast<size_t>(j)];
        nonneg = nonneg && v >= 0;
        std::fill(std::begin(out[static_cast<size_t>(j)].v),
                  std::end(out[static_cast<size_t>(j)].v), static_cast<int16_t>(v));
    }
    return nonneg;
}
}  // namespace

bool build_wide_classes(const LookupTable& lookup, int32_t qlen,
                        const std::vector<uint8_t>& codes_in_use, WideProfile& wide) {
    if (std::any_of(codes_in_use.begin(), codes_in_use.end(),
                    [&](uint8_t c) { return c >= kMaxCodes || c >= lookup.size(); }))
        return false;
    const int32_t m = std::max(qlen - 2, 0);
    const int32_t top =
        codes_in_use.empty() ? 0 : *std::max_element(codes_in_use.begin(), codes_in_use.end()) + 1;
    wide.nslices = std::max(1, (top + 15) / 16);
    wide.column_class.assign(static_cast<size_t>(m) + 1, 0);
    wide.classes.clear();
    wide.max_entry = 0;
    std::map<std::vector<int16_t>, int32_t> class_of;
    std::vector<int16_t> column(kMaxCodes);
    for (int32_t j = 1; j <= m; ++j) {
        std::fill(column.begin(), column.end(), int16_t{0});
        for (const uint8_t c : codes_in_use)
            column[c] = static_cast<int16_t>(lookup[c][static_cast<size_t>(j)]);
        const auto [it, added] =
            class_of.try_emplace(column, static_cast<int32_t>(class_of.size()));
        if (added) {
            // The low bytes, then the high bytes.
            for (const int shift : {0, 8})
                for (const int16_t v : column)
                    wide.classes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> shift));
            wide.max_entry = std::max<int32_t>(wide.max_entry, *std::ranges::max_element(column));
        }
        wide.column_class[static_cast<size_t>(j)] = it->second;
    }
    wide.nclasses = static_cast<int32_t>(class_of.size());
    wide.column_table.resize(wide.column_class.size());
    std::ranges::transform(wide.column_class, wide.column_table.begin(),
                           [](int32_t c) { return 64 * c; });
    return true;
}

bool build_wide_profile(const LookupTable& lookup, int32_t qlen,
                        const std::vector<uint8_t>& codes_in_use, const PairscoreMatrix& matrix,
                        const RunParams& p, WideProfile& wide) {
    if (!build_wide_classes(lookup, qlen, codes_in_use, wide)) return false;
    const int32_t m = std::max(qlen - 2, 0);
    wide.gap_row_nonnegative =
        splat_row(lookup[static_cast<size_t>(xlat_code(matrix, p.GAP_CHARACTER))], m, wide.gap_row);
    wide.open_row_nonnegative = splat_row(
        lookup[static_cast<size_t>(xlat_code(matrix, p.IGAP_CHARACTER))], m, wide.open_row);
    return true;
}

kernels::WideRows wide_run(const WideGroup& db, const std::array<int32_t, 16>& n, int32_t m,
                           int32_t rows, const WideProfile& wide) {
    using namespace kernels;
    // Blocks of sixteen rows, transposed from the sequences (a lane with fewer
    // than sixteen residues left in the block reads a padded copy).
    const int32_t blocks = (rows + 15) / 16;
    uint8_t* codes = scratch_row<uint8_t, ScratchRow::WideCodes>(static_cast<size_t>(blocks) * 256);
    std::array<std::array<uint8_t, 16>, 16> tails;
    for (int32_t first = 0; first < rows; first += 16) {
        const uint8_t* block[16];
        for (int k = 0; k < 16; ++k) {
            const int32_t own = std::min(n[k], rows) - first;
            const auto* seq =
                own > 0 ? reinterpret_cast<const uint8_t*>(db[k]->seq) + 1 + first : nullptr;
            if (own >= 16) {
                block[k] = seq;
                continue;
            }
            tails[k].fill(kPadCode);
            if (own > 0) std::copy_n(seq, own, tails[k].begin());
            block[k] = tails[k].data();
        }
        transpose_bytes_16x16(block, codes + 16 * static_cast<size_t>(first));
    }
    WideRows run = wide_profile_run(m, wide);
    run.rows = rows;
    run.codes = codes;
    return run;
}

kernels::WideRows wide_profile_run(int32_t m, const WideProfile& wide) {
    using namespace kernels;
    WideRows run;
    run.m = m;
    run.classes = wide.classes.data();
    run.column_class = wide.column_class.data();
    run.column_table = wide.column_table.data();
    run.nclasses = wide.nclasses;
    run.nslices = wide.nslices;
    run.gap_row = wide.gap_row.data();
    run.open_row = wide.open_row.data();
    run.class_rows = scratch_row<Word16, ScratchRow::WideClassRows>(
        3 * static_cast<size_t>(std::max(wide.nclasses, 1)));
    return run;
}

namespace kernels {
namespace {

constexpr int32_t kRecomputeAbove = 32000;

// The best above which a lane is scored again: 32000, or lower where a
// profile entry above 767 could carry a diagonal term past 32767 from a cell
// at or below the threshold (the kernels with penalties >= 0 add it without
// saturation, wide_lanes_avx2.cpp). Below it every cell of the lane is exact.
int32_t recompute_above(const WideProfile& wide) {
    return std::min(kRecomputeAbove, 32767 - wide.max_entry);
}

// One group of sixteen. The lanes run `rows` rows: the longest sequence of
// the group when every penalty is >= 0, else the shortest. A lane whose
// sequence has ended runs on over kPadCode rows, which score 0 against every
// column. Such a row cannot raise the lane's best: each of its cells is the
// largest of 0, the cell above-left plus 0, and the cells above and to the
// left minus a penalty >= 0, so by induction along the row and down the
// rows no cell exceeds the largest cell of the sequence's last row, which
// the best already covers (and nothing can saturate). With a negative
// penalty a gap step gains, so then no lane is padded. After the lane loop:
// a best above 32000 (or recompute_above's lower bound) is scored again by
// `twin`, and a sequence longer than `rows` continues in 32 bits from the
// lane's row.
template <class Gap, class ScalarPen, class Twin>
void wide_group(WideModel model, int32_t qlen, const WideGroup& db, const LookupTable& lookup,
                int32_t* results, const WideProfile& wide, bool nonnegative, int16_t ext,
                int16_t open, const ScalarPen& scalar_pen, const Twin& twin) {
    const int32_t m = std::max(qlen - 2, 0);
    std::array<int32_t, 16> n{};
    int32_t nmin = -1, nmax = 0;
    for (int k = 0; k < 16; ++k) {
        if (!db[k]) continue;
        n[k] = std::max(db[k]->len - 2, 0);
        if (n[k] == 0) continue;  // scored -1 below, like the twin
        nmin = nmin < 0 ? n[k] : std::min(nmin, n[k]);
        nmax = std::max(nmax, n[k]);
    }
    const int32_t rows = m == 0 || nmin < 0 ? 0 : nonnegative ? nmax : nmin;

    const auto width = static_cast<size_t>(m) + 1;
    WideRows run = wide_run(db, n, m, rows, wide);
    run.ext = ext;
    run.open = open;
    run.nonnegative_penalties = nonnegative;
    run.values = scratch_row<Word16, ScratchRow::WideValues>(width);
    run.flags = scratch_row<Word16, ScratchRow::WideFlags>(width);
    std::fill_n(run.values, width, Word16{});
    if constexpr (Gap::kFlags) std::fill_n(run.flags, width, Word16{});
    const Word16 lane_best = rows > 0 ? wide_rows_avx2(model, run) : Word16{};
    const auto again = [&](int k) {
        return db[k] && n[k] > 0 && m > 0 && lane_best.v[k] > recompute_above(wide);
    };

    // With the linear model and a penalty >= 0 the lanes to score again run
    // together in 32-bit lanes over the same codes (padded rows cannot raise
    // a best, as above), as long as no cell can pass the 32-bit range: a cell
    // is at most its number of diagonal steps, at most m, times the largest
    // entry. Otherwise the twin scores them one by one, as it does where
    // their rows are too few to pay for sixteen lanes: those run about ten
    // times the twin's cells in the same time, so they need the lanes' rows
    // to add up to more than 1.6 times the rows run.
    std::array<int32_t, 16> best32{};
    bool in_lanes32 = false;
    if (model == WideModel::Linear && nonnegative &&
        int64_t{m} * wide.max_entry <= std::numeric_limits<int32_t>::max()) {
        WideRows run32 = run;
        run32.rows = 0;
        int64_t lane_rows = 0;
        for (int k = 0; k < 16; ++k) {
            if (!again(k)) continue;
            run32.rows = std::max(run32.rows, n[k]);
            lane_rows += n[k];
        }
        if (run32.rows > 0 && 5 * lane_rows > 8 * int64_t{run32.rows}) {
            run32.values = scratch_row<Word16, ScratchRow::WideValues32>(2 * width);
            std::fill_n(run32.values, 2 * width, Word16{});
            run32.best32 = best32.data();
            wide_rows_avx2(WideModel::Linear32, run32);
            in_lanes32 = true;
        }
    }

    for (int k = 0; k < 16; ++k) {
        if (!db[k]) continue;
        if (n[k] == 0 || m == 0) {
            results[k] = -1;
        } else if (again(k)) {
            results[k] = in_lanes32 ? best32[static_cast<size_t>(k)] : twin(*db[k]);
        } else if (n[k] > rows) {
            const ScalarRows scalar = scalar_rows(m);
            for (size_t j = 0; j < width; ++j) {
                scalar.values[j] = run.values[j].v[k];
                // The lanes keep only the up bit, as a mask (wide_lanes_avx2.cpp).
                scalar.flags[j] =
                    run.flags[j].v[k] != 0 ? static_cast<uint8_t>(kFlagUp) : uint8_t{0};
            }
            results[k] = sw_rows<Gap>(lookup, db[k]->seq, rows + 1, n[k], m, scalar_pen,
                                      scalar.values, scalar.flags, lane_best.v[k]);
        } else {
            results[k] = lane_best.v[k];
        }
    }
}

ColumnPen<Scalar32> column_pen(const LookupTable& lookup, const PairscoreMatrix& matrix,
                               const RunParams& p) {
    return {lookup[static_cast<size_t>(xlat_code(matrix, p.GAP_CHARACTER))].data(),
            lookup[static_cast<size_t>(xlat_code(matrix, p.IGAP_CHARACTER))].data()};
}

}  // namespace
}  // namespace kernels

void swl_x16(const char* query, int32_t qlen, const WideGroup& db, const LookupTable& lookup,
             int32_t ld_pen, int32_t* results, const WideProfile& wide) {
    using namespace kernels;
    const auto pen = static_cast<int16_t>(ld_pen);
    wide_group<Linear>(WideModel::Linear, qlen, db, lookup, results, wide, pen >= 0, pen, pen,
                       FixedPen<Scalar32>{ld_pen, ld_pen}, [&](const SeqRecord& d) {
                           return swl(query, qlen, d.seq, d.len, lookup, ld_pen);
                       });
}

void swli_x16(const char* query, int32_t qlen, const WideGroup& db, const LookupTable& lookup,
              int32_t ext_pen, int32_t open_pen, int32_t* results, const WideProfile& wide) {
    using namespace kernels;
    const auto ext = static_cast<int16_t>(ext_pen), open = static_cast<int16_t>(open_pen);
    wide_group<FlagAffine>(WideModel::Flags, qlen, db, lookup, results, wide, ext >= 0 && open >= 0,
                           ext, open, FixedPen<Scalar32>{ext_pen, open_pen},
                           [&](const SeqRecord& d) {
                               return swli(query, qlen, d.seq, d.len, lookup, ext_pen, open_pen);
                           });
}

void swlv_x16(const char* query, int32_t qlen, const WideGroup& db, const LookupTable& lookup,
              const PairscoreMatrix& matrix, int32_t* results, const WideProfile& wide,
              const RunParams& p) {
    using namespace kernels;
    const ColumnPen<Scalar32> pen = column_pen(lookup, matrix, p);
    wide_group<Linear>(
        WideModel::LinearColumns, qlen, db, lookup, results, wide, wide.gap_row_nonnegative, 0, 0,
        ColumnPen<Scalar32>{pen.gap, pen.gap},
        [&](const SeqRecord& d) { return swlv(query, qlen, d.seq, d.len, lookup, matrix, p); });
}

void swliv_x16(const char* query, int32_t qlen, const WideGroup& db, const LookupTable& lookup,
               const PairscoreMatrix& matrix, int32_t* results, const WideProfile& wide,
               const RunParams& p) {
    using namespace kernels;
    wide_group<FlagAffine>(
        WideModel::FlagsColumns, qlen, db, lookup, results, wide,
        wide.gap_row_nonnegative && wide.open_row_nonnegative, 0, 0, column_pen(lookup, matrix, p),
        [&](const SeqRecord& d) { return swliv(query, qlen, d.seq, d.len, lookup, matrix, p); });
}

}  // namespace korvex

#endif
