// The four plain protein score kernels: one recurrence, one thin entry point
// per gap model and penalty source. Both gap models run sw_row's cells row by
// row in passes (below).
#include "scan/kernels/score_kernels.hpp"

#include <algorithm>

#include "control/run_params.hpp"
#include "data/records.hpp"

namespace korvex {
namespace kernels {

ScalarRows scalar_rows(int32_t m) {
    const auto n = static_cast<size_t>(m) + 1;
    return {scratch_row<int32_t, ScratchRow::ScalarValues>(n),
            scratch_row<uint8_t, ScratchRow::ScalarFlags>(n)};
}

namespace {

// The passes of one flag-model row. Across a row, every cell's diagonal and
// up moves are known from the row above; only the left moves chain from cell
// to cell, and a left move rarely reaches a cell's value. So a first pass, without a
// dependency from cell to cell (the compiler vectorizes it), takes each
// cell's best of 0, the diagonal and the up move (`settled`: the value unless
// a left move beats it) and its left move as if it opened a gap; a light
// serial pass then extends the left moves along real gaps only (a predicted
// branch), and a last vectorized pass takes the values and the flags. Values
// and flags are those of sw_row's cell, one by one. The flags are held in
// 32 bits across the rows (bytes would make the vectorized passes pack and
// unpack) and in the byte row only on the way in and out.

// Each cell's `settled` value and the bits of the moves that reach it (the
// up move extends where the cell above has the up bit), and the left move of
// the next column as an opening from that value: entry j + 1 of `left` from
// column j (column 1's is set by the caller).
template <class Pen>
[[gnu::noinline]] void settle(const int32_t* __restrict score, const int32_t* __restrict row,
                              int32_t* __restrict flags, int32_t* __restrict settled,
                              int32_t* __restrict left, int32_t m, const Pen pen) {
    for (int32_t j = 1; j <= m; ++j) {
        const int32_t d = row[j - 1] + score[j];
        // Both penalties are read, so that the choice is a select.
        const int32_t e = pen.ext_at(j), o = pen.open_at(j);
        const int32_t u = row[j] - ((flags[j] & kFlagUp) != 0 ? e : o);
        const int32_t s = std::max(std::max(d, u), 0);
        settled[j] = s;
        flags[j] = (d == s ? kFlagDiag : 0) | (u == s ? kFlagUp : 0);
        left[j + 1] = s - pen.open_at(j + 1);
    }
}

// The left moves, left to right. A cell's left move reaches its value (and
// sets its left bit) when it is at least `settled`; then the next column's
// left move extends that gap: it is this move less the extension, else the
// opening already in `left`.
template <class Pen>
[[gnu::noinline]] void extend(const int32_t* __restrict settled, int32_t* __restrict left,
                              int32_t m, const Pen pen) {
    int32_t w = left[1];
    for (int32_t j = 2; j <= m; ++j) {
        if (w >= settled[j - 1]) [[unlikely]] {
            w -= pen.ext_at(j);
            left[j] = w;
        } else {
            w = left[j];
        }
    }
}

// The values (best of settled and the left move) into `row`, `best` raised
// to them, and the left bits: a left move above settled leaves it the only
// bit.
[[gnu::noinline]] void finish(const int32_t* __restrict settled, const int32_t* __restrict left,
                              int32_t* __restrict row, int32_t* __restrict flags, int32_t m,
                              int32_t& best) {
    int32_t top = best;
    for (int32_t j = 1; j <= m; ++j) {
        const int32_t s = settled[j], w = left[j];
        const int32_t h = std::max(s, w);
        row[j] = h;
        flags[j] = (w > s ? 0 : flags[j]) | (w >= s ? kFlagLeft : 0);
        top = std::max(top, h);
    }
    best = top;
}

// A simple-gap row in the same way: each cell's best of 0, the diagonal and
// the up move, and `best` raised to them (vectorized), then the left moves
// along the row, which reach a cell's value only along real gaps (a
// predicted branch) instead of a subtraction and a max that wait for the
// cell to the left. Column 1's diagonal and left neighbours are the
// boundary, 0.
template <class Pen>
[[gnu::noinline]] void settle_linear(const int32_t* __restrict score, const int32_t* __restrict row,
                                     int32_t* __restrict settled, int32_t m, const Pen pen,
                                     int32_t& best) {
    settled[1] = std::max(std::max(score[1], 0), row[1] - pen.ext_at(1));
    int32_t top = std::max(best, settled[1]);
    for (int32_t j = 2; j <= m; ++j) {
        const int32_t s = std::max(std::max(row[j - 1] + score[j], 0), row[j] - pen.ext_at(j));
        settled[j] = s;
        top = std::max(top, s);
    }
    best = top;
}

template <class Pen>
[[gnu::noinline]] void left_linear(const int32_t* __restrict settled, int32_t* __restrict row,
                                   int32_t m, const Pen pen, int32_t& best) {
    int32_t h = 0;
    for (int32_t j = 1; j <= m; ++j) {
        const int32_t w = h - pen.ext_at(j);
        h = settled[j];
        if (w > h) [[unlikely]] {
            h = w;
            best = std::max(best, h);
        }
        row[j] = h;
    }
}

}  // namespace

template <class Gap, class Pen>
int32_t sw_rows(const LookupTable& lookup, const char* db, int32_t first, int32_t last, int32_t m,
                const Pen& pen, int32_t* row, uint8_t* frow, int32_t best) {
    auto score = [&](int32_t i) { return lookup[static_cast<unsigned char>(db[i])].data(); };
    if constexpr (!Gap::kFlags) {
        (void)frow;
        if (m <= 0) return best;
        int32_t* settled =
            scratch_row<int32_t, ScratchRow::ScalarLinearSettled>(static_cast<size_t>(m) + 1);
        for (int32_t i = first; i <= last; ++i) {
            settle_linear(score(i), row, settled, m, pen, best);
            left_linear(settled, row, m, pen, best);
        }
    } else if (first <= last) {
        const auto n = static_cast<size_t>(m) + 2;
        int32_t* settled = scratch_row<int32_t, ScratchRow::ScalarSettled>(n);
        int32_t* left = scratch_row<int32_t, ScratchRow::ScalarLeft>(n);
        int32_t* flags = scratch_row<int32_t, ScratchRow::ScalarFlagCodes>(n);
        std::copy_n(frow, m + 1, flags);
        // Column 1's left neighbour is the boundary: value 0, no bit.
        left[1] = -pen.open_at(1);
        for (int32_t i = first; i <= last; ++i) {
            settle(score(i), row, flags, settled, left, m, pen);
            extend(settled, left, m, pen);
            finish(settled, left, row, flags, m, best);
        }
        std::copy_n(flags, m + 1, frow);
    }
    return best;
}

template int32_t sw_rows<Linear>(const LookupTable&, const char*, int32_t, int32_t, int32_t,
                                 const FixedPen<Scalar32>&, int32_t*, uint8_t*, int32_t);
template int32_t sw_rows<FlagAffine>(const LookupTable&, const char*, int32_t, int32_t, int32_t,
                                     const FixedPen<Scalar32>&, int32_t*, uint8_t*, int32_t);
template int32_t sw_rows<Linear>(const LookupTable&, const char*, int32_t, int32_t, int32_t,
                                 const ColumnPen<Scalar32>&, int32_t*, uint8_t*, int32_t);
template int32_t sw_rows<FlagAffine>(const LookupTable&, const char*, int32_t, int32_t, int32_t,
                                     const ColumnPen<Scalar32>&, int32_t*, uint8_t*, int32_t);

namespace {

template <class Gap, class Pen>
int32_t sw_score(int32_t qlen, const char* db, int32_t dblen, const LookupTable& lookup,
                 const Pen& pen) {
    const int32_t m = qlen - 2;
    const int32_t n = dblen - 2;
    if (m <= 0 || n <= 0) return -1;
    const ScalarRows rows = scalar_rows(m);
    std::fill_n(rows.values, m + 1, 0);
    if constexpr (Gap::kFlags) std::fill_n(rows.flags, m + 1, uint8_t{0});
    return sw_rows<Gap>(lookup, db, 1, n, m, pen, rows.values, rows.flags, -1);
}

ColumnPen<Scalar32> column_pen(const LookupTable& lookup, const PairscoreMatrix& matrix,
                               const RunParams& p) {
    return {lookup[static_cast<size_t>(xlat_code(matrix, p.GAP_CHARACTER))].data(),
            lookup[static_cast<size_t>(xlat_code(matrix, p.IGAP_CHARACTER))].data()};
}

}  // namespace
}  // namespace kernels

int32_t swl(const char*, int32_t qlen, const char* db, int32_t dblen, const LookupTable& lookup,
            int32_t ld_pen) {
    using namespace kernels;
    return sw_score<Linear>(qlen, db, dblen, lookup, FixedPen<Scalar32>{ld_pen, ld_pen});
}

int32_t swli(const char*, int32_t qlen, const char* db, int32_t dblen, const LookupTable& lookup,
             int32_t ext_pen, int32_t open_pen) {
    using namespace kernels;
    return sw_score<FlagAffine>(qlen, db, dblen, lookup, FixedPen<Scalar32>{ext_pen, open_pen});
}

int32_t swlv(const char*, int32_t qlen, const char* db, int32_t dblen, const LookupTable& lookup,
             const PairscoreMatrix& matrix, const RunParams& p) {
    using namespace kernels;
    return sw_score<Linear>(qlen, db, dblen, lookup, column_pen(lookup, matrix, p));
}

int32_t swliv(const char*, int32_t qlen, const char* db, int32_t dblen, const LookupTable& lookup,
              const PairscoreMatrix& matrix, const RunParams& p) {
    using namespace kernels;
    return sw_score<FlagAffine>(qlen, db, dblen, lookup, column_pen(lookup, matrix, p));
}

}  // namespace korvex
