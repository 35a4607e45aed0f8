#pragma once
// The row recurrences of the three translated score kernels, written once
// against a cell type (recurrence.hpp: Scalar32; lanes_x86.hpp: the lane
// types) and instantiated for the plain, four-lane and sixteen-lane kernels.
//
// Of the flags of a cell only the gap bits are ever read again, so only they
// are kept: the up bit of every cell in a flag row, as a mask ("the cell
// equals its up term"), and the left bit of the last cells of the row in
// registers, as "the cell's other terms are larger than its left term"
// (a mask of opening: h = max(z, w) equals w exactly when z is not above w).
// The diagonal and frameshift bits are never read and not computed.
#include <cstddef>
#include <cstdint>

#include "scan/kernels/recurrence.hpp"

namespace korvex::kernels {

// Penalties of the translated kernels: gap extension (LD_PEN, or the linear
// gap penalty), gap opening (LI_PEN) and frameshift (FS_PEN).
template <class C>
struct ShiftPen {
    typename C::Value ext;
    typename C::Value open;
    typename C::Value shift;
};

// A cell of the flag model with a frameshift term (nswli, npswli2): the
// value and the two gap bits kept of its flags.
template <class C>
struct FrameFlagCell {
    typename C::Value h;
    typename C::Mask up_extends;  // h equals its up term: an up move from it extends
    typename C::Mask left_opens;  // h is above its left term: a left move from it opens
};

// The cell from its diagonal term `d`, the value `up` above it and the up
// bit kept there, the value `left` a left move leaves and its opening mask,
// and the frameshift term `s` (already less its penalty). The left term is
// taken last, so that only one subtraction and one max wait for the cell it
// leaves; the floor sets no bit.
template <class C>
inline FrameFlagCell<C> frame_flag_cell(typename C::Value d, typename C::Value up,
                                        typename C::Mask up_extends, typename C::Value left,
                                        typename C::Mask left_opens, typename C::Value s,
                                        const ShiftPen<C>& pen) {
    const auto u = C::subs(up, C::select(up_extends, pen.ext, pen.open));
    const auto w = C::subs(left, C::select(left_opens, pen.open, pen.ext));
    const auto z = C::max(C::max(C::max(C::zero(), d), u), s);
    const auto h = C::max(z, w);
    return {h, C::equal(h, u), C::greater(z, w)};
}

// One row i of nswli (rows: translated database positions; columns: protein
// query columns 1..m). `back1` and `back3` are rows i-1 and i-3 (entries
// 0..m, entry 0 the boundary) with `up_back3` the up masks of row i-3; the
// row is written to `cur` and `up_cur`, which may not alias them.
template <class C, class Score>
inline void db_frames_row(const Score& score, const typename C::Stored* back1,
                          const typename C::Stored* back3, const typename C::StoredFlags* up_back3,
                          typename C::Stored* cur, typename C::StoredFlags* up_cur, int32_t m,
                          const ShiftPen<C>& pen, typename C::Value& best) {
    const auto zero = C::zero();
    auto diag = zero;               // H(i-3, j-1)
    auto left = zero;               // H(i, j-1)
    auto left_open = C::all_set();  // column 0 carries no flags
    for (int32_t j = 1; j <= m; ++j) {
        const auto up = C::load(back3 + j);
        const auto c =
            frame_flag_cell<C>(C::adds(diag, score(j)), up, C::load_mask(up_back3 + j), left,
                               left_open, C::subs(C::load(back1 + j), pen.shift), pen);
        left_open = c.left_opens;
        C::store(cur + j, c.h);
        C::store_mask(up_cur + j, c.up_extends);
        best = C::max(best, c.h);
        diag = up;
        left = c.h;
    }
}

// Rows first..last of nswli in four rows of values and up masks (row i in
// slot i mod 4, m + 1 entries per slot) that hold rows first-3..first-1: from
// row 1, cleared by the caller (the zero rows of the start stand for rows
// -2..0). `row_score(i)` gives the score functor of row i. Returns `best`
// raised to every cell.
template <class C, class RowScore>
inline typename C::Value db_frames_rows(const RowScore& row_score, int32_t first, int32_t last,
                                        int32_t m, const ShiftPen<C>& pen,
                                        typename C::Stored* values,
                                        typename C::StoredFlags* up_masks, typename C::Value best) {
    const auto width = static_cast<size_t>(m) + 1;
    for (int32_t i = first; i <= last; ++i) {
        const size_t cur = static_cast<size_t>(i & 3) * width;
        const size_t back1 = static_cast<size_t>((i + 3) & 3) * width;
        const size_t back3 = static_cast<size_t>((i + 1) & 3) * width;
        db_frames_row<C>(row_score(i), values + back1, values + back3, up_masks + back3,
                         values + cur, up_masks + cur, m, pen, best);
    }
    return best;
}

// One row of npswli2 (kFlags) or npswl (rows: protein database positions;
// columns: translated query columns 1..m), in place: `row` holds the
// previous row (entries 0..m) and receives this one; columns -2..0 are zero
// cells, held in registers like the other cells a move back reads. kFloor
// (npswl): every penalty is >= 0 or the cells are plain integers.
template <bool kFlags, bool kFloor, class C, class Score>
inline void query_frames_row(const Score& score, typename C::Stored* row,
                             typename C::StoredFlags* up_masks, int32_t m, const ShiftPen<C>& pen,
                             typename C::Value& best) {
    const auto zero = C::zero();
    auto p1 = zero, p2 = zero, p3 = zero;  // H(i-1, j-1), H(i-1, j-2), H(i-1, j-3)
    auto h1 = zero, h2 = zero, h3 = zero;  // H(i, j-1), H(i, j-2), H(i, j-3)
    auto open1 = C::all_set(), open2 = open1, open3 = open1;  // opening masks of the same cells
    for (int32_t j = 1; j <= m; ++j) {
        const auto up = C::load(row + j);
        const auto d = C::adds(p3, score(j));
        typename C::Value h;
        if constexpr (kFlags) {
            const auto c = frame_flag_cell<C>(d, up, C::load_mask(up_masks + j), h3, open3,
                                              C::subs(h1, pen.shift), pen);
            h = c.h;
            C::store_mask(up_masks + j, c.up_extends);
            open3 = open2;
            open2 = open1;
            open1 = c.left_opens;
        } else if constexpr (kFloor) {
            // Every cell is >= 0, so max(0, d, up - P, h3 - P, h1 - Z) takes
            // the floor in the gap terms.
            const auto z =
                C::max(C::max(d, C::subs_floor(up, pen.ext)), C::subs_floor(h3, pen.ext));
            h = C::max(z, C::subs_floor(h1, pen.shift));
        } else {
            // The protein kernels' linear cell, then the frameshift term.
            h = C::max(Linear::cell<C>(p3, up, h3, score(j), FixedPen<C>{pen.ext, pen.ext}, j),
                       C::subs(h1, pen.shift));
        }
        C::store(row + j, h);
        best = C::max(best, h);
        p3 = p2;
        p2 = p1;
        p1 = up;
        h3 = h2;
        h2 = h1;
        h1 = h;
    }
}

// Rows first..last of npswli2 (kFlags) or npswl in one row of values and of
// up masks (entries 0..m) that holds row first-1: from row 1, cleared by the
// caller.
template <bool kFlags, bool kFloor, class C, class RowScore>
inline typename C::Value query_frames_rows(const RowScore& row_score, int32_t first, int32_t last,
                                           int32_t m, const ShiftPen<C>& pen,
                                           typename C::Stored* values,
                                           typename C::StoredFlags* up_masks,
                                           typename C::Value best) {
    for (int32_t i = first; i <= last; ++i)
        query_frames_row<kFlags, kFloor, C>(row_score(i), values, up_masks, m, pen, best);
    return best;
}

}  // namespace korvex::kernels
