#pragma once
// The one Smith–Waterman row recurrence behind every protein score kernel.
//
// A row step is written once against a "cell" type that says how a value is
// held and combined: `Scalar32` (one sequence, 32-bit values) here, a lane
// type (several sequences side by side, saturating 16-bit lanes) in
// lanes_x86.hpp. Gap models (`Linear`, `FlagAffine`) and penalty sources
// (`FixedPen`, `ColumnPen`) are independent template arguments, so each named
// kernel is a thin choice of the three. The plain flag-model kernels compute
// the same cells row by row in passes (score_kernels.cpp).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex::kernels {

// Flag bits of a cell: which moves reached its value (ties set several).
inline constexpr int kFlagDiag = 1;
inline constexpr int kFlagUp = 2;
inline constexpr int kFlagLeft = 4;

// One sequence in 32-bit values; flags are bytes in the working row.
struct Scalar32 {
    using Value = int32_t;
    using Flags = int32_t;
    using Mask = bool;
    using Stored = int32_t;
    using StoredFlags = uint8_t;

    static Value load(const Stored* p) { return *p; }
    static void store(Stored* p, Value v) { *p = v; }
    static Flags load_flags(const StoredFlags* p) { return *p; }
    static void store_flags(StoredFlags* p, Flags f) { *p = static_cast<StoredFlags>(f); }
    static Value zero() { return 0; }
    static Value adds(Value a, Value b) { return a + b; }
    static Value subs(Value a, Value b) { return a - b; }
    static Value max(Value a, Value b) { return a > b ? a : b; }
    // `if_set` where f has `bit`, else `if_clear`.
    static Value pick(Flags f, int bit, Value if_set, Value if_clear) {
        return (f & bit) ? if_set : if_clear;
    }
    // `bit` where h equals t, else 0.
    static Flags flag_if_equal(Value h, Value t, int bit) { return h == t ? bit : 0; }
    static Flags or_(Flags a, Flags b) { return a | b; }
    static Mask no_mask() { return false; }
    static Mask equal(Value a, Value b) { return a == b; }
    static Value select(Mask m, Value if_set, Value if_clear) { return m ? if_set : if_clear; }
    static Flags mask_flag(Mask m, int bit) { return m ? bit : 0; }
    static Value splat(int32_t v) { return v; }
    // max(a - b, 0).
    static Value subs_floor(Value a, Value b) { return max(a - b, 0); }
    static Mask greater(Value a, Value b) { return a > b; }
    static Mask all_set() { return true; }
    // A mask kept in a flag row: 1 where set.
    static Mask load_mask(const StoredFlags* p) { return *p != 0; }
    static void store_mask(StoredFlags* p, Mask m) { *p = static_cast<StoredFlags>(m); }
};

// The same penalties in every column: `ext` (LD_PEN), `open` (LI_PEN).
template <class C>
struct FixedPen {
    typename C::Value ext;
    typename C::Value open;
    typename C::Value ext_at(int32_t) const { return ext; }
    typename C::Value open_at(int32_t) const { return open; }
};

// Penalties per query column: column j is charged entry j-1 of the gap row
// (extension) and of the opening row, for the up and the left move alike.
template <class C>
struct ColumnPen {
    const typename C::Stored* gap;
    const typename C::Stored* open;
    typename C::Value ext_at(int32_t j) const { return C::load(gap + j - 1); }
    typename C::Value open_at(int32_t j) const { return C::load(open + j - 1); }
};

// Linear gaps: H = max(0, diag + s, max(up, left) - P). The left term is
// taken last (max(up, left) - P = max(up - P, left - P), saturating or not)
// so that only one subtraction and one max wait for the cell to the left.
struct Linear {
    static constexpr bool kFlags = false;
    template <class C, class Pen>
    static typename C::Value cell(typename C::Value diag, typename C::Value up,
                                  typename C::Value left, typename C::Value s, const Pen& pen,
                                  int32_t j) {
        const auto p = pen.ext_at(j);
        const auto vertical = C::max(C::max(C::adds(diag, s), C::zero()), C::subs(up, p));
        return C::max(vertical, C::subs(left, p));
    }
};

// Flag model (not separate gap-state matrices): one value per cell and the
// bits of the moves that reach it. A gap step costs the extension penalty
// only when the cell it leaves has the bit of the same direction, else the
// opening penalty. Every term equal to the value sets its bit; the floor sets
// none. The left cell's bit 4 is carried as a mask (`left_ext`: its value
// equalled its left term), which keeps the chain from cell to cell short.
struct FlagAffine {
    static constexpr bool kFlags = true;
    template <class C, class Pen>
    static typename C::Value cell(typename C::Value diag, typename C::Value up,
                                  typename C::Value left, typename C::Flags fup,
                                  typename C::Mask& left_ext, typename C::Value s, const Pen& pen,
                                  int32_t j, typename C::Flags& flags) {
        const auto e = pen.ext_at(j);
        const auto o = pen.open_at(j);
        const auto d = C::adds(diag, s);
        const auto u = C::subs(up, C::pick(fup, kFlagUp, e, o));
        const auto w = C::subs(left, C::select(left_ext, e, o));
        const auto h = C::max(C::max(C::max(C::zero(), d), u), w);
        left_ext = C::equal(h, w);
        flags = C::or_(C::or_(C::flag_if_equal(h, d, kFlagDiag), C::flag_if_equal(h, u, kFlagUp)),
                       C::mask_flag(left_ext, kFlagLeft));
        return h;
    }
};

// One database row over query columns 1..m. `row` holds the previous row
// (entries 0..m, entry 0 the boundary) and receives this one; `score(j)` is
// the profile value of the database residue against column j; `best` is
// raised to every cell.
template <class Gap, class C, class Pen, class Score>
inline void sw_row_by(const Score& score, typename C::Stored* row, typename C::StoredFlags* frow,
                      int32_t m, const Pen& pen, typename C::Value& best) {
    auto diag = C::zero();
    auto left = C::zero();
    if constexpr (Gap::kFlags) {
        auto left_ext = C::no_mask();
        for (int32_t j = 1; j <= m; ++j) {
            const auto up = C::load(row + j);
            const auto fup = C::load_flags(frow + j);
            typename C::Flags f;
            const auto h =
                Gap::template cell<C>(diag, up, left, fup, left_ext, score(j), pen, j, f);
            C::store(row + j, h);
            C::store_flags(frow + j, f);
            best = C::max(best, h);
            diag = up;
            left = h;
        }
    } else {
        (void)frow;
        for (int32_t j = 1; j <= m; ++j) {
            const auto up = C::load(row + j);
            const auto h = Gap::template cell<C>(diag, up, left, score(j), pen, j);
            C::store(row + j, h);
            best = C::max(best, h);
            diag = up;
            left = h;
        }
    }
}

// The same with the profile values in a row: entry j for column j.
template <class Gap, class C, class Pen>
inline void sw_row(const typename C::Stored* score, typename C::Stored* row,
                   typename C::StoredFlags* frow, int32_t m, const Pen& pen,
                   typename C::Value& best) {
    sw_row_by<Gap, C>([score](int32_t j) { return C::load(score + j); }, row, frow, m, pen, best);
}

// The working rows of the kernels, one tag per row so that no two users
// share one (each tag is used at one place, with one element type).
enum class ScratchRow {
    ScalarValues,  // plain protein kernels
    ScalarFlags,
    ScalarSettled,
    ScalarLeft,
    ScalarFlagCodes,
    ScalarLinearSettled,
    TranslatedDbValues,  // translated database kernel
    TranslatedDbFlags,
    TranslatedQueryValues,  // translated query kernels
    TranslatedQueryFlags,
    TranslatedLaneValues,  // translated kernels in lanes
    TranslatedLaneFlags,
    TranslatedLaneGathered,
    TranslatedLaneZeros,
    TranslatedLaneTailValues,  // the 32-bit continuation of longer sequences
    TranslatedLaneTailFlags,
    TranslatedWideValues,
    TranslatedWideFlags,
    TranslatedWideCodes,  // the packed sixteen-lane scan
    LaneValues,           // four-lane kernels
    LaneFlags,
    LaneGathered,
    LaneGatheredBelow,
    LaneGatheredThird,
    LaneGatheredFourth,
    LaneSplitValues,
    LaneSplitFlags,
    WideCodes,  // sixteen-lane kernels
    WideValues,
    WideFlags,
    WideClassRows,
    WideValues32,
};

// Working rows reused between calls of one thread: grown to the longest query
// seen, never shrunk, so a scan allocates nothing per call.
template <class T, ScratchRow Tag>
T* scratch_row(std::size_t n) {
    thread_local std::vector<T> buffer;
    if (buffer.size() < n) buffer.resize(n);
    return buffer.data();
}

}  // namespace korvex::kernels
