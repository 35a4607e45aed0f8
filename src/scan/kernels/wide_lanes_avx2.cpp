// Lane loop of the sixteen-lane kernels (compiled with AVX2). Everything
// here has internal linkage or is instantiated on the sixteen-lane type, so
// no AVX2 copy of a shared inline function can reach the other kernels.
#include "scan/kernels/wide_lanes.hpp"

#if KORVEX_VECTOR

#include "scan/kernels/lanes_x86.hpp"
#include "scan/kernels/recurrence.hpp"

namespace korvex::kernels {
namespace {

using V16 = Lanes16x16;

template <class Gap, class Pen>
Word16 run_rows(const WideRows& r, const Pen& pen) {
    V16::Value best = V16::splat(-1);
    const int32_t* column_class = r.column_class;
    const Word16* class_rows = r.class_rows;
    for (int32_t i = 0; i < r.rows; ++i) {
        // The row's profile: one gathered vector per column class.
        const V16::CodeIndex index = V16::code_index(r.codes + 16 * static_cast<ptrdiff_t>(i));
        for (int32_t c = 0; c < r.nclasses; ++c)
            V16::store(r.class_rows + c, V16::look_up(r.classes + 32 * static_cast<ptrdiff_t>(c), index, r.nslices));
        sw_row_by<Gap, V16>([column_class, class_rows](int32_t j) { return V16::load(class_rows + column_class[j]); },
                            r.values, r.flags, r.m, pen, best);
    }
    return V16::lanes(best);
}

FixedPen<V16> fixed(int16_t ext, int16_t open) { return {V16::splat(ext), V16::splat(open)}; }

}  // namespace

Word16 wide_rows_avx2(WideModel model, const WideRows& r) {
    switch (model) {
        case WideModel::Linear: return run_rows<Linear>(r, fixed(r.ext, r.ext));
        case WideModel::LinearColumns: return run_rows<Linear>(r, ColumnPen<V16>{r.gap_row, r.gap_row});
        case WideModel::Flags: return run_rows<FlagAffine>(r, fixed(r.ext, r.open));
        case WideModel::FlagsColumns: break;
    }
    return run_rows<FlagAffine>(r, ColumnPen<V16>{r.gap_row, r.open_row});
}

}  // namespace korvex::kernels

#endif
