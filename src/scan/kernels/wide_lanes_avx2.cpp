// Lane loop of the sixteen-lane kernels (compiled with AVX2). Everything
// here has internal linkage or is instantiated on the sixteen-lane type, so
// no AVX2 copy of a shared inline function can reach the other kernels
// (ctest's check.avx2_exports reads the library's symbols to keep it so).
#include "scan/kernels/wide_lanes.hpp"

#if KORVEX_VECTOR

#include <type_traits>

#include "scan/kernels/lanes_x86.hpp"
#include "scan/kernels/recurrence.hpp"
#include "scan/kernels/translated_recurrence.hpp"

namespace korvex::kernels {
namespace {

using V16 = Lanes16x16;

// Linear gaps with penalties >= 0: the same cell as Linear with the floor at
// 0 folded into the gap terms. Every cell is >= 0, so max(up - p, 0) is the
// unsigned saturating up - p, and max(0, d, up - p, left - p) =
// max(d, max(up - p, 0), max(left - p, 0)): one operation less per cell.
struct FlooredLinear {
    static constexpr bool kFlags = false;
    template <class C, class Pen>
    static typename C::Value cell(typename C::Value diag, typename C::Value up,
                                  typename C::Value left, typename C::Value s, const Pen& pen,
                                  int32_t j) {
        const auto p = pen.ext_at(j);
        return C::max(C::max(C::adds(diag, s), C::subs_floor(up, p)), C::subs_floor(left, p));
    }
};

// A row of a linear model: sw_row_by's loop, unrolled (the loop's own
// instructions are a good part of so short a cell).
template <class Gap, class Pen>
void linear_row(const int32_t* column_class, const Word16* class_rows, Word16* values, int32_t m,
                const Pen& pen, V16::Value& best) {
    V16::Value diag = V16::zero();
    V16::Value left = V16::zero();
#pragma GCC unroll 4
    for (int32_t j = 1; j <= m; ++j) {
        const V16::Value up = V16::load(values + j);
        const V16::Value h = Gap::template cell<V16>(
            diag, up, left, V16::load(class_rows + column_class[j]), pen, j);
        V16::store(values + j, h);
        best = V16::max(best, h);
        diag = up;
        left = h;
    }
}

// The flag model in the lanes: the recurrence of FlagAffine, cell for cell,
// arranged for the wider unit.
// - Of the flags of a cell, only the up bit is ever read again (by the cell
//   below, here or in the 32-bit continuation); the diagonal bit is never
//   read and the left bit only by the next cell of the row. So the flag row
//   keeps the up bit alone, as a lane mask (all ones where h equals the up
//   term), and the continuation turns it back into kFlagUp.
// - The left bit is "h equals the left term w", and h = max(z, w) with z the
//   larger of 0, the diagonal and the up term, so it is "not z > w"; the
//   comparison no longer waits for h.
// - The penalty choice is e + (mask AND (o - e)) in wrapping 16-bit
//   arithmetic, which is exactly o or e, with two cheap operations.
struct FlagLanes {
    template <class Pen>
    static void row(const int32_t* column_class, const Word16* class_rows, Word16* values,
                    Word16* up_bits, int32_t m, const Pen& pen, V16::Value& best) {
        const V16::Value zero = V16::zero();
        V16::Value diag = zero;
        V16::Value left = zero;
        V16::Value left_open = V16::eq(zero, zero);  // column 0 carries no flags: opening
#pragma GCC unroll 2
        for (int32_t j = 1; j <= m; ++j) {
            const V16::Value e = pen.ext_at(j);
            const V16::Value o = pen.open_at(j);
            const V16::Value diff = V16::sub(o, e);
            const V16::Value up = V16::load(values + j);
            const V16::Value up_ext = V16::load(up_bits + j);
            const V16::Value d = V16::adds(diag, V16::load(class_rows + column_class[j]));
            const V16::Value u = V16::subs(up, V16::sub(o, V16::and_(up_ext, diff)));
            const V16::Value w = V16::subs(left, V16::add(e, V16::and_(left_open, diff)));
            const V16::Value z = V16::max(V16::max(zero, d), u);
            const V16::Value h = V16::max(z, w);
            left_open = V16::gt(z, w);
            V16::store(values + j, h);
            V16::store(up_bits + j, V16::eq(h, u));
            best = V16::max(best, h);
            diag = up;
            left = h;
        }
    }
};

// The profile of row i (0-based): one gathered vector per column class.
void gather_classes(const WideRows& r, int32_t i) {
    const V16::CodeIndex index = V16::code_index(r.codes + 16 * static_cast<ptrdiff_t>(i));
    for (int32_t c = 0; c < r.nclasses; ++c)
        V16::store(r.class_rows + c,
                   V16::look_up(r.classes + 32 * static_cast<ptrdiff_t>(c), index, r.nslices));
}

template <class Gap, class Pen>
Word16 run_rows(const WideRows& r, const Pen& pen) {
    V16::Value best = V16::splat(-1);
    const int32_t* column_class = r.column_class;
    const Word16* class_rows = r.class_rows;
    for (int32_t i = 0; i < r.rows; ++i) {
        gather_classes(r, i);
        if constexpr (std::is_same_v<Gap, FlagLanes>) {
            FlagLanes::row(column_class, class_rows, r.values, r.flags, r.m, pen, best);
        } else {
            linear_row<Gap>(column_class, class_rows, r.values, r.m, pen, best);
        }
    }
    return V16::lanes(best);
}

FixedPen<V16> fixed(int16_t ext, int16_t open) { return {V16::splat(ext), V16::splat(open)}; }

// The translated models: rows 1..rows (1-based) over the recurrences of
// translated_recurrence.hpp, each row's score read through its class vectors.
Word16 translated_rows(WideModel model, const WideRows& r) {
    const ShiftPen<V16> pen{V16::splat(r.ext), V16::splat(r.open), V16::splat(r.shift)};
    const auto row_score = [&r](int32_t i) {
        gather_classes(r, i - 1);
        return [column_class = r.column_class, class_rows = r.class_rows](int32_t j) {
            return V16::load(class_rows + column_class[j]);
        };
    };
    const V16::Value start = V16::splat(-1);
    switch (model) {
        case WideModel::DbFrames:
            return V16::lanes(
                db_frames_rows<V16>(row_score, 1, r.rows, r.m, pen, r.values, r.flags, start));
        case WideModel::QueryFrames:
            if (r.nonnegative_penalties)
                return V16::lanes(query_frames_rows<false, true, V16>(
                    row_score, 1, r.rows, r.m, pen, r.values, r.flags, start));
            return V16::lanes(query_frames_rows<false, false, V16>(row_score, 1, r.rows, r.m, pen,
                                                                   r.values, r.flags, start));
        default: break;
    }
    return V16::lanes(query_frames_rows<true, false, V16>(row_score, 1, r.rows, r.m, pen, r.values,
                                                          r.flags, start));
}

}  // namespace

Word16 wide_rows_avx2(WideModel model, const WideRows& r) {
    switch (model) {
        case WideModel::Linear:
            if (r.nonnegative_penalties) return run_rows<FlooredLinear>(r, fixed(r.ext, r.ext));
            return run_rows<Linear>(r, fixed(r.ext, r.ext));
        case WideModel::LinearColumns:
            if (r.nonnegative_penalties)
                return run_rows<FlooredLinear>(r, ColumnPen<V16>{r.gap_row, r.gap_row});
            return run_rows<Linear>(r, ColumnPen<V16>{r.gap_row, r.gap_row});
        case WideModel::Flags: return run_rows<FlagLanes>(r, fixed(r.ext, r.open));
        case WideModel::FlagsColumns: break;
        case WideModel::DbFrames:
        case WideModel::QueryFrames:
        case WideModel::QueryFramesFlags: return translated_rows(model, r);
    }
    return run_rows<FlagLanes>(r, ColumnPen<V16>{r.gap_row, r.open_row});
}

}  // namespace korvex::kernels

#endif
