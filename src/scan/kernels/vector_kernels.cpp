// Four-lane score kernels, their profiles and the 16-bit check.
#include "scan/kernels/vector_kernels.hpp"

#if KORVEX_VECTOR

#include <algorithm>
#include <limits>
#include <map>
#include <type_traits>

#include "control/run_params.hpp"
#include "data/records.hpp"
#include "scan/kernels/lanes_x86.hpp"
#include "scan/kernels/score_kernels.hpp"

namespace korvex {

namespace {
int32_t padded_stride(int32_t qlen) { return (std::max(qlen, 0) + 8 + 7) / 8 * 8; }
bool fits16(int32_t v) {
    return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}
}  // namespace

void build_profiles(const LookupTable& lookup, int32_t qlen, WordProfile& word, LaneProfile& lane) {
    const auto nrows = static_cast<int32_t>(lookup.size());
    const int32_t stride = padded_stride(qlen);
    const auto cells = static_cast<size_t>(nrows) * static_cast<size_t>(stride);
    word.nrows = lane.nrows = nrows;
    word.stride = lane.stride = stride;
    word.data.assign(cells, 0);
    lane.data.assign(cells, kernels::LaneWord<4>{});
    for (int32_t k = 0; k < nrows; ++k) {
        const auto& src = lookup[static_cast<size_t>(k)];
        const int32_t npos = std::min<int32_t>(qlen - 1, static_cast<int32_t>(src.size()));
        const size_t base = static_cast<size_t>(k) * static_cast<size_t>(stride);
        for (int32_t j = 0; j < npos; ++j) {
            const auto v = static_cast<int16_t>(src[static_cast<size_t>(j)]);  // low 16 bits
            word.data[base + static_cast<size_t>(j)] = v;
            lane.data[base + static_cast<size_t>(j)] = {{v, v, v, v}};
        }
    }
}

void build_lane_classes(const WordProfile& word, int32_t qlen,
                        std::span<const uint8_t> codes_in_use, LaneClasses& classes) {
    const int32_t m = std::max(qlen - 2, 0);
    std::vector<int32_t> codes;
    for (const uint8_t c : codes_in_use)
        if (c < word.nrows) codes.push_back(c);
    // Entry m + 1: a padding column of the split-query sweeps.
    classes.column_class.assign(static_cast<size_t>(m) + 2, 0);
    std::map<std::vector<int16_t>, int32_t> class_of;
    std::vector<int32_t> first_column;  // class -> a column of it
    std::vector<int16_t> column(codes.size());
    for (int32_t j = 1; j <= m; ++j) {
        for (size_t k = 0; k < codes.size(); ++k) column[k] = word.row(codes[k])[j];
        const auto [it, added] =
            class_of.try_emplace(column, static_cast<int32_t>(first_column.size()));
        if (added) first_column.push_back(j);
        classes.column_class[static_cast<size_t>(j)] = it->second;
    }
    classes.nclasses = static_cast<int32_t>(first_column.size());
    // Rows padded so that a gather of eight entries from any class stays inside.
    WordProfile& out = classes.by_class;
    out.nrows = word.nrows;
    out.stride = (classes.nclasses + 7) / 8 * 8 + 8;
    out.data.assign(static_cast<size_t>(out.nrows) * static_cast<size_t>(out.stride), 0);
    for (const int32_t k : codes)
        for (int32_t c = 0; c < classes.nclasses; ++c)
            out.data[static_cast<size_t>(k) * static_cast<size_t>(out.stride) +
                     static_cast<size_t>(c)] = word.row(k)[first_column[static_cast<size_t>(c)]];
}

bool fits_lanes(const LookupTable& lookup, int32_t qlen, std::initializer_list<int32_t> penalties) {
    if (!std::all_of(penalties.begin(), penalties.end(), fits16)) return false;
    for (const auto& row : lookup.rows) {
        const auto end =
            row.begin() + std::clamp<ptrdiff_t>(qlen - 1, 0, static_cast<ptrdiff_t>(row.size()));
        if (!std::all_of(row.begin(), end, fits16)) return false;
    }
    return true;
}

namespace kernels {
namespace {

constexpr int32_t kRecomputeAbove = 32000;
using V4 = Lanes4x16;
using Word4 = LaneWord<4>;

// One group of four: the common rows in the lanes, then lane by lane the
// recompute or the 32-bit continuation. `twin` scores one whole sequence
// with the plain kernel. The rows run by fours, then a pair (RowPairs,
// penalties `pair_pen`; linear gaps floored when `floored`), an odd last
// row alone. Each row's profile is gathered once per column class
// (`classes`).
template <class Gap, class LanePen, class ScalarPen, class Twin, class PairPen>
void sw_group(int32_t qlen, const LaneGroup& db, const LookupTable& lookup, int32_t* results,
              const LaneClasses& classes, const LanePen& lane_pen, const ScalarPen& scalar_pen,
              const Twin& twin, const PairPen& pair_pen, bool floored = false) {
    const int32_t m = std::max(qlen - 2, 0);
    std::array<int32_t, 4> n{};
    for (int k = 0; k < 4; ++k) n[k] = std::max(db[k]->len - 2, 0);
    const int32_t nmin = *std::min_element(n.begin(), n.end());

    const auto width = static_cast<size_t>(m) + 1;
    Word4* values = scratch_row<Word4, ScratchRow::LaneValues>(width);
    // The flag row is passed to the linear pair loops too, which never read it.
    Word4* flags = scratch_row<Word4, ScratchRow::LaneFlags>(width);
    std::fill_n(values, width, Word4{});
    if constexpr (Gap::kFlags) std::fill_n(flags, width, Word4{});

    const std::array<const char*, 4> seq = {db[0]->seq, db[1]->seq, db[2]->seq, db[3]->seq};
    const int32_t* column_class = classes.column_class.data();
    // The profile of database row i by class into `out` (entries 0..nclasses-1).
    const auto class_row = [&](int32_t i, Word4* out) -> const Word4* {
        const int16_t* const rows[4] = {
            classes.by_class.row(static_cast<unsigned char>(seq[0][i])),
            classes.by_class.row(static_cast<unsigned char>(seq[1][i])),
            classes.by_class.row(static_cast<unsigned char>(seq[2][i])),
            classes.by_class.row(static_cast<unsigned char>(seq[3][i]))};
        for (int32_t c = 0; c < classes.nclasses; c += 8) V4::gather8(rows, c, out + c);
        return out;
    };
    const auto class_width = static_cast<size_t>(classes.nclasses) + 8;
    Word4* upper = scratch_row<Word4, ScratchRow::LaneGathered>(class_width);
    Word4* lower = scratch_row<Word4, ScratchRow::LaneGatheredBelow>(class_width);
    V4::Value best = V4::splat(-1);
    int32_t i = 1;
    Word4* third = scratch_row<Word4, ScratchRow::LaneGatheredThird>(class_width);
    Word4* fourth = scratch_row<Word4, ScratchRow::LaneGatheredFourth>(class_width);
    // Fixed penalties: the rows by sweeps of SplitRows, two a sweep, while
    // two are left. The working rows are then laid out as below.
    const auto run_split = [&]<class Chain>(const RowPairs::Fixed& pen) {
        const int32_t half = (m + 1) / 2;
        const auto entries = static_cast<size_t>(half) + 1;
        using Entry = SplitRows::Entry;
        Entry* split_values = scratch_row<Entry, ScratchRow::LaneSplitValues>(entries);
        Entry* split_bits = scratch_row<Entry, ScratchRow::LaneSplitFlags>(entries);
        std::fill_n(split_values, entries, Entry{});
        std::fill_n(split_bits, entries, Entry{});
        const V4::Value tail = m % 2 == 0 ? V4::all_set() : Lanes8x16::low_half();
        SplitRows::Carry<Chain> carry{};
        // Class tables: [0], [1] the low rows of a sweep, [2], [3] its high rows.
        std::array<Word4*, 4> tables = {upper, lower, third, fourth};
        using Sweep = SplitRows::Sweep;
        const auto sweep = [&]<Sweep kSweep>(const Word4* x_low, const Word4* x_high,
                                             const Word4* y_low, const Word4* y_high) {
            SplitRows::sweep<kSweep, Chain>({x_low, x_high}, {y_low, y_high}, column_class, half,
                                            split_values, split_bits, pen, carry, tail, best);
        };
        // Rows 1 and 2 over the first half (the high halves are rows -1, 0).
        class_row(1, tables[0]);
        class_row(2, tables[1]);
        sweep.template operator()<Sweep::First>(tables[0], tables[0], tables[1], tables[1]);
        for (i = 3; i + 1 <= nmin; i += 2) {
            std::swap(tables[0], tables[2]);
            std::swap(tables[1], tables[3]);
            class_row(i, tables[0]);
            class_row(i + 1, tables[1]);
            sweep.template operator()<Sweep::Middle>(tables[0], tables[2], tables[1], tables[3]);
        }
        // Rows i-2 and i-1 over the second half; the first half is done.
        const auto unpack = [&](int32_t from, int32_t to, int offset) {
            for (int32_t j = from; j <= to; ++j) {
                const auto e = static_cast<size_t>(j - from + 1);
                std::copy_n(split_values[e].v + offset, 4, values[j].v);
                if constexpr (Gap::kFlags) std::copy_n(split_bits[e].v + offset, 4, flags[j].v);
            }
        };
        unpack(1, half, 0);
        sweep.template operator()<Sweep::Last>(tables[0], tables[0], tables[1], tables[1]);
        unpack(half + 1, m, 4);
    };
    // Rows by fours, then a pair.
    const auto run_rows = [&]<class Chain>() {
        if constexpr (std::is_same_v<PairPen, RowPairs::Fixed>) {
            if (nmin >= 2) {
                run_split.template operator()<Chain>(pair_pen);
                return;
            }
        }
        for (; i + 3 <= nmin; i += 4) {
            const RowPairs::ClassScores a{class_row(i, upper), class_row(i + 1, lower),
                                          column_class};
            const RowPairs::ClassScores b{class_row(i + 2, third), class_row(i + 3, fourth),
                                          column_class};
            RowPairs::quad<Chain>(a, b, values, flags, m, pair_pen, best);
        }
        for (; i < nmin; i += 2) {
            const RowPairs::ClassScores a{class_row(i, upper), class_row(i + 1, lower),
                                          column_class};
            RowPairs::pair<Chain>(a, values, flags, m, pair_pen, best);
        }
    };
    if (m > 0) {
        if constexpr (Gap::kFlags) {
            run_rows.template operator()<RowPairs::FlagChain>();
        } else if (floored) {
            run_rows.template operator()<RowPairs::LinearChain<true>>();
        } else {
            run_rows.template operator()<RowPairs::LinearChain<false>>();
        }
    }
    best = RowPairs::fold(best);
    for (; i <= nmin; ++i) {
        const Word4* row = class_row(i, upper);
        sw_row_by<Gap, V4>([&](int32_t j) { return V4::load(row + column_class[j]); }, values,
                           flags, m, lane_pen, best);
    }

    const Word4 lane_best = V4::lanes(best);
    for (int k = 0; k < 4; ++k) {
        results[k] = lane_best.v[k];
        if (results[k] > kRecomputeAbove) {
            results[k] = twin(*db[k]);
        } else if (n[k] > nmin) {
            const ScalarRows rows = scalar_rows(m);
            for (size_t j = 0; j < width; ++j) {
                rows.values[j] = values[j].v[k];
                rows.flags[j] = static_cast<uint8_t>(flags[j].v[k] & 0xff);
            }
            results[k] = sw_rows<Gap>(lookup, seq[k], nmin + 1, n[k], m, scalar_pen, rows.values,
                                      rows.flags, results[k]);
        }
    }
}

FixedPen<V4> lane_pen(int32_t ext, int32_t open) {
    return {V4::splat(static_cast<int16_t>(ext)), V4::splat(static_cast<int16_t>(open))};
}

struct GapCodes {
    int32_t gap, open;
};
GapCodes gap_codes(const PairscoreMatrix& matrix, const RunParams& p) {
    return {xlat_code(matrix, p.GAP_CHARACTER), xlat_code(matrix, p.IGAP_CHARACTER)};
}

}  // namespace
}  // namespace kernels

void swl_mmx(const char* query, int32_t qlen, const LaneGroup& db, const LookupTable& lookup,
             int32_t ld_pen, int32_t* results, const LaneClasses& classes) {
    using namespace kernels;
    sw_group<Linear>(
        qlen, db, lookup, results, classes, lane_pen(ld_pen, ld_pen),
        FixedPen<Scalar32>{ld_pen, ld_pen},
        [&](const SeqRecord& d) { return swl(query, qlen, d.seq, d.len, lookup, ld_pen); },
        RowPairs::Fixed{V4::splat(static_cast<int16_t>(ld_pen)),
                        V4::splat(static_cast<int16_t>(ld_pen))},
        static_cast<int16_t>(ld_pen) >= 0);
}

void swli_mmx(const char* query, int32_t qlen, const LaneGroup& db, const LookupTable& lookup,
              int32_t ext_pen, int32_t open_pen, int32_t* results, const LaneClasses& classes) {
    using namespace kernels;
    sw_group<FlagAffine>(
        qlen, db, lookup, results, classes, lane_pen(ext_pen, open_pen),
        FixedPen<Scalar32>{ext_pen, open_pen},
        [&](const SeqRecord& d) {
            return swli(query, qlen, d.seq, d.len, lookup, ext_pen, open_pen);
        },
        RowPairs::Fixed{V4::splat(static_cast<int16_t>(ext_pen)),
                        V4::splat(static_cast<int16_t>(open_pen))});
}

void swlv_mmx(const char* query, int32_t qlen, const LaneGroup& db, const LookupTable& lookup,
              const PairscoreMatrix& matrix, int32_t* results, const LaneProfile& lane,
              const LaneClasses& classes, const RunParams& p) {
    using namespace kernels;
    const GapCodes g = gap_codes(matrix, p);
    sw_group<Linear>(
        qlen, db, lookup, results, classes, ColumnPen<V4>{lane.row(g.gap), lane.row(g.gap)},
        ColumnPen<Scalar32>{lookup[g.gap].data(), lookup[g.gap].data()},
        [&](const SeqRecord& d) { return swlv(query, qlen, d.seq, d.len, lookup, matrix, p); },
        RowPairs::Columns{lane.row(g.gap), lane.row(g.gap)});
}

void swliv_mmx(const char* query, int32_t qlen, const LaneGroup& db, const LookupTable& lookup,
               const PairscoreMatrix& matrix, int32_t* results, const LaneProfile& lane,
               const LaneClasses& classes, const RunParams& p) {
    using namespace kernels;
    const GapCodes g = gap_codes(matrix, p);
    sw_group<FlagAffine>(
        qlen, db, lookup, results, classes, ColumnPen<V4>{lane.row(g.gap), lane.row(g.open)},
        ColumnPen<Scalar32>{lookup[g.gap].data(), lookup[g.open].data()},
        [&](const SeqRecord& d) { return swliv(query, qlen, d.seq, d.len, lookup, matrix, p); },
        RowPairs::Columns{lane.row(g.gap), lane.row(g.open)});
}

}  // namespace korvex

#endif
