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

// The working state of one group of four: the lengths, the working rows
// (entries 0..m: values and flags of the last row run), the class tables of
// up to four gathered rows, the best so far and the next row to run.
struct GroupRows {
    int32_t m = 0;               // query columns
    std::array<int32_t, 4> n{};  // database rows of each lane
    int32_t nmin = 0;            // rows every lane has
    int32_t i = 1;               // the next row to run
    Word4* values = nullptr;
    // The flag row is passed to the linear pair loops too, which never read it.
    Word4* flags = nullptr;
    std::array<const char*, 4> seq{};
    const LaneClasses* classes = nullptr;
    const int32_t* column_class = nullptr;
    // Class tables: the upper and lower row of a pair, and the pair below.
    std::array<Word4*, 4> tables{};
    V4::Value best = V4::splat(-1);

    // The profile of database row i by class into `out` (entries 0..nclasses-1).
    const Word4* class_row(int32_t row, Word4* out) const {
        const int16_t* const rows[4] = {
            classes->by_class.row(static_cast<unsigned char>(seq[0][row])),
            classes->by_class.row(static_cast<unsigned char>(seq[1][row])),
            classes->by_class.row(static_cast<unsigned char>(seq[2][row])),
            classes->by_class.row(static_cast<unsigned char>(seq[3][row]))};
        for (int32_t c = 0; c < classes->nclasses; c += 8) V4::gather8(rows, c, out + c);
        return out;
    }
};

// The lengths, the cleared working rows (flags only where the model keeps
// them) and the class tables of one group.
template <class Gap>
GroupRows start_group(int32_t qlen, const LaneGroup& db, const LaneClasses& classes) {
    GroupRows g;
    g.m = std::max(qlen - 2, 0);
    for (int k = 0; k < 4; ++k) g.n[k] = std::max(db[k]->len - 2, 0);
    g.nmin = *std::min_element(g.n.begin(), g.n.end());
    const auto width = static_cast<size_t>(g.m) + 1;
    g.values = scratch_row<Word4, ScratchRow::LaneValues>(width);
    g.flags = scratch_row<Word4, ScratchRow::LaneFlags>(width);
    std::fill_n(g.values, width, Word4{});
    if constexpr (Gap::kFlags) std::fill_n(g.flags, width, Word4{});
    g.seq = {db[0]->seq, db[1]->seq, db[2]->seq, db[3]->seq};
    g.classes = &classes;
    g.column_class = classes.column_class.data();
    const auto class_width = static_cast<size_t>(classes.nclasses) + 8;
    g.tables = {scratch_row<Word4, ScratchRow::LaneGathered>(class_width),
                scratch_row<Word4, ScratchRow::LaneGatheredBelow>(class_width),
                scratch_row<Word4, ScratchRow::LaneGatheredThird>(class_width),
                scratch_row<Word4, ScratchRow::LaneGatheredFourth>(class_width)};
    return g;
}

// The sweeps of SplitRows over the query cut in two halves of `half`
// columns: their working rows and what one sweep hands the next.
template <class Chain>
struct SplitPass {
    int32_t half = 0;
    SplitRows::Entry* values = nullptr;
    SplitRows::Entry* bits = nullptr;
    RowPairs::Fixed pen;
    SplitRows::Carry<Chain> carry{};
    V4::Value tail;
};

template <class Chain>
SplitPass<Chain> start_split(int32_t m, const RowPairs::Fixed& pen) {
    using Entry = SplitRows::Entry;
    SplitPass<Chain> s{};
    s.half = (m + 1) / 2;
    const auto entries = static_cast<size_t>(s.half) + 1;
    s.values = scratch_row<Entry, ScratchRow::LaneSplitValues>(entries);
    s.bits = scratch_row<Entry, ScratchRow::LaneSplitFlags>(entries);
    std::fill_n(s.values, entries, Entry{});
    std::fill_n(s.bits, entries, Entry{});
    s.pen = pen;
    s.tail = m % 2 == 0 ? V4::all_set() : Lanes8x16::low_half();
    return s;
}

// One sweep: chain X over the class tables x_low (first half) and x_high
// (second half), chain Y one row below over y_low and y_high.
template <SplitRows::Sweep kSweep, class Chain>
void split_sweep(GroupRows& g, SplitPass<Chain>& s, const Word4* x_low, const Word4* x_high,
                 const Word4* y_low, const Word4* y_high) {
    SplitRows::sweep<kSweep, Chain>({x_low, x_high}, {y_low, y_high}, g.column_class, s.half,
                                    s.values, s.bits, s.pen, s.carry, s.tail, g.best);
}

// Columns from..to of the split rows (entries 1.. of the split working rows;
// `offset` 0 for the low halves, 4 for the high ones) into the working rows.
template <class Gap, class Chain>
void unpack_split(GroupRows& g, const SplitPass<Chain>& s, int32_t from, int32_t to, int offset) {
    for (int32_t j = from; j <= to; ++j) {
        const auto e = static_cast<size_t>(j - from + 1);
        std::copy_n(s.values[e].v + offset, 4, g.values[j].v);
        if constexpr (Gap::kFlags) std::copy_n(s.bits[e].v + offset, 4, g.flags[j].v);
    }
}

// Fixed penalties: the rows by sweeps of SplitRows, two a sweep, while two
// are left. The working rows are then laid out as for the rows below.
template <class Gap, class Chain>
void split_rows(GroupRows& g, const RowPairs::Fixed& pen) {
    using Sweep = SplitRows::Sweep;
    SplitPass<Chain> s = start_split<Chain>(g.m, pen);
    // Class tables: [0], [1] the low rows of a sweep, [2], [3] its high rows.
    std::array<Word4*, 4> tables = g.tables;
    // Rows 1 and 2 over the first half (the high halves are rows -1, 0).
    g.class_row(1, tables[0]);
    g.class_row(2, tables[1]);
    split_sweep<Sweep::First>(g, s, tables[0], tables[0], tables[1], tables[1]);
    for (g.i = 3; g.i + 1 <= g.nmin; g.i += 2) {
        std::swap(tables[0], tables[2]);
        std::swap(tables[1], tables[3]);
        g.class_row(g.i, tables[0]);
        g.class_row(g.i + 1, tables[1]);
        split_sweep<Sweep::Middle>(g, s, tables[0], tables[2], tables[1], tables[3]);
    }
    // Rows i-2 and i-1 over the second half; the first half is done.
    unpack_split<Gap>(g, s, 1, s.half, 0);
    split_sweep<Sweep::Last>(g, s, tables[0], tables[0], tables[1], tables[1]);
    unpack_split<Gap>(g, s, s.half + 1, g.m, 4);
}

// The rows by fours (RowPairs::quad), then a pair.
template <class Chain, class PairPen>
void quad_rows(GroupRows& g, const PairPen& pen) {
    const auto& t = g.tables;
    for (; g.i + 3 <= g.nmin; g.i += 4) {
        const RowPairs::ClassScores a{g.class_row(g.i, t[0]), g.class_row(g.i + 1, t[1]),
                                      g.column_class};
        const RowPairs::ClassScores b{g.class_row(g.i + 2, t[2]), g.class_row(g.i + 3, t[3]),
                                      g.column_class};
        RowPairs::quad<Chain>(a, b, g.values, g.flags, g.m, pen, g.best);
    }
    for (; g.i < g.nmin; g.i += 2) {
        const RowPairs::ClassScores a{g.class_row(g.i, t[0]), g.class_row(g.i + 1, t[1]),
                                      g.column_class};
        RowPairs::pair<Chain>(a, g.values, g.flags, g.m, pen, g.best);
    }
}

// The rows two or more at a time with the chain `Chain`: by SplitRows
// sweeps where the penalties are fixed and two rows are left, else by fours
// and pairs.
template <class Gap, class Chain, class PairPen>
void rows_in_pairs(GroupRows& g, const PairPen& pen) {
    if constexpr (std::is_same_v<PairPen, RowPairs::Fixed>) {
        if (g.nmin >= 2) {
            split_rows<Gap, Chain>(g, pen);
            return;
        }
    }
    quad_rows<Chain>(g, pen);
}

// The chain of the gap model (linear gaps floored when `floored`).
template <class Gap, class PairPen>
void common_rows(GroupRows& g, const PairPen& pen, bool floored) {
    if constexpr (Gap::kFlags) {
        rows_in_pairs<Gap, RowPairs::FlagChain>(g, pen);
    } else if (floored) {
        rows_in_pairs<Gap, RowPairs::LinearChain<true>>(g, pen);
    } else {
        rows_in_pairs<Gap, RowPairs::LinearChain<false>>(g, pen);
    }
}

// The common rows left after the pairs (an odd last one), one at a time
// with the recurrence itself.
template <class Gap, class LanePen>
void single_rows(GroupRows& g, const LanePen& lane_pen) {
    V4::Value best = g.best;
    const int32_t* column_class = g.column_class;
    for (; g.i <= g.nmin; ++g.i) {
        const Word4* row = g.class_row(g.i, g.tables[0]);
        sw_row_by<Gap, V4>([&](int32_t j) { return V4::load(row + column_class[j]); }, g.values,
                           g.flags, g.m, lane_pen, best);
    }
    g.best = best;
}

// Lane by lane: a best above kRecomputeAbove is scored again by `twin`; a
// lane longer than the common rows continues in 32 bits from the working
// rows.
template <class Gap, class ScalarPen, class Twin>
void finish_lanes(const GroupRows& g, const LaneGroup& db, const LookupTable& lookup,
                  const ScalarPen& scalar_pen, const Twin& twin, int32_t* results) {
    const auto width = static_cast<size_t>(g.m) + 1;
    const Word4 lane_best = V4::lanes(g.best);
    for (int k = 0; k < 4; ++k) {
        results[k] = lane_best.v[k];
        if (results[k] > kRecomputeAbove) {
            results[k] = twin(*db[k]);
        } else if (g.n[k] > g.nmin) {
            const ScalarRows rows = scalar_rows(g.m);
            for (size_t j = 0; j < width; ++j) {
                rows.values[j] = g.values[j].v[k];
                rows.flags[j] = static_cast<uint8_t>(g.flags[j].v[k] & 0xff);
            }
            results[k] = sw_rows<Gap>(lookup, g.seq[k], g.nmin + 1, g.n[k], g.m, scalar_pen,
                                      rows.values, rows.flags, results[k]);
        }
    }
}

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
    GroupRows g = start_group<Gap>(qlen, db, classes);
    if (g.m > 0) common_rows<Gap>(g, pair_pen, floored);
    g.best = RowPairs::fold(g.best);
    single_rows<Gap>(g, lane_pen);
    finish_lanes<Gap>(g, db, lookup, scalar_pen, twin, results);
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
