#include "align/translated_path_dp.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "control/mode_table.hpp"
#include "control/vector_config.hpp"

namespace korvex {

namespace {

constexpr int kMargin = 2;  // columns -2 and -1 in front of column 0

// The branch-free passes over a row work on 32-bit lanes. In the vector
// build they come in two copies, chosen once when the program starts: one
// for processors with AVX2 (eight lanes), one for any other (four). Both
// compute the same integers.
#if KORVEX_VECTOR && defined(__x86_64__)
#define KORVEX_PATH_LANES __attribute__((target_clones("avx2", "default")))
#else
#define KORVEX_PATH_LANES
#endif

// a where the all-ones mask m is set, else b.
inline int32_t pick(int32_t m, int32_t a, int32_t b) { return b ^ ((a ^ b) & m); }

// A row of cells held field by field, indexed -2..n-1 through at0(): the
// owners' start cell, best cell and best value. Margins and columns start as
// {i, 1, i, 1, 0}; the margins are never written.
struct MarginOwners {
    std::vector<int32_t> qstart, tstart, qend, tend, score;

    explicit MarginOwners(size_t width)
        : qstart(width), tstart(width, 1), qend(width), tend(width, 1), score(width, 0) {
        for (size_t i = 0; i < width; ++i) qstart[i] = qend[i] = static_cast<int32_t>(i) - kMargin;
    }
    PathRecord record(int32_t k, int32_t cellscore) const {
        const auto i = static_cast<size_t>(k + kMargin);
        return PathRecord{qstart[i], tstart[i], qend[i], tend[i], score[i], cellscore};
    }
};

// Column 0 of a row whose first entry is column -2.
template <class T>
T* at0(std::vector<T>& v) {
    return v.data() + kMargin;
}

// The penalty of the up move into a cell, given the code (trace byte) of the
// cell above: in the flag model the extension when that cell was reached by
// an up move, else the opening.
template <GapModel Model>
inline int32_t up_penalty(int32_t above, int32_t ext, int32_t open) {
    if constexpr (Model == GapModel::Simple)
        return ext;
    else
        return (above & FLAG_UP) ? ext : open;
}

// Row j: the best of each cell's diagonal and up moves and 0 (the value
// unless a left or frameshift move, which read this row, beats it).
template <GapModel Model>
[[gnu::noinline]] KORVEX_PATH_LANES void np_settled(const int32_t* __restrict row,
                                                    const int32_t* __restrict hp,
                                                    const int32_t* __restrict codes_up, int32_t ext,
                                                    int32_t open, int32_t* __restrict settled,
                                                    int32_t last_col) {
    for (int32_t k = 1; k <= last_col; ++k) {
        const int32_t d = row[k] + hp[k - 3];
        const int32_t u = hp[k] - up_penalty<Model>(codes_up[k], ext, open);
        settled[k] = std::max(std::max(d, u), 0);
    }
}

// Row j, left to right: the values, from the settled moves, the left move
// from k-3 and the frameshift from k-1. The flag model also keeps each left
// move's value (its penalty depends on whether the left move reached k-3).
template <GapModel Model>
[[gnu::noinline]] void np_values(const int32_t* __restrict settled, int32_t ext, int32_t open,
                                 int32_t shift, int32_t* __restrict hc, int32_t* __restrict left,
                                 int32_t last_col) {
    // Columns k-1, k-2, k-3 (the margins hold 0 and no flag) and whether the
    // left move reached k-3 (its FLAG_LEFT).
    int32_t h1 = 0, h2 = 0, h3 = 0;
    bool l1 = false, l2 = false, l3 = false;
    for (int32_t k = 1; k <= last_col; ++k) {
        if constexpr (Model == GapModel::Simple) {
            const int32_t h = std::max(std::max(settled[k], h3 - ext), h1 - shift);
            hc[k] = h;
            h3 = h2;
            h2 = h1;
            h1 = h;
        } else {
            const int32_t lv = h3 - (l3 ? ext : open);
            const int32_t h = std::max(std::max(settled[k], lv), h1 - shift);
            hc[k] = h;
            left[k] = lv;
            h3 = h2;
            h2 = h1;
            h1 = h;
            l3 = l2;
            l2 = l1;
            l1 = lv == h;
        }
    }
}

// Simple gaps: along a row the values follow h[k] = max(s[k], h[k-1] - F,
// h[k-3] - E) (s: the settled moves), so h[k] is the best of s[m], and of
// the three columns before a stretch, less the least penalty of k - m
// columns made of frameshifts (one column, F) and left moves (three, E). A
// row then goes eight columns at a time: within the eight, shifts by 1, 2
// and 4 columns at F, 2F and 4F and then by 3 and 6 at E and 2E reach every
// mix of moves; the three columns before come in at the least penalty of
// their distance (a path from one of them through another is never better
// than that one's own value allows, as the recurrence holds there; it does
// not hold for the margins, so the first three columns go one at a time).
// The same integers as one column at a time, while the penalties are small
// enough that no sum leaves 32 bits.
struct RowStretch {
    static constexpr int kWidth = 8;
    using Lanes = int32_t __attribute__((vector_size(4 * kWidth)));
    // Lanes shifted in from before the stretch: never the best.
    static constexpr int32_t kNone = std::numeric_limits<int32_t>::min() / 2;

    bool usable = false;
    int32_t ext = 0, shift = 0;
    Lanes carry[3] = {};  // [c][i]: least penalty of i + c + 1 columns

    RowStretch(int32_t e, int32_t f) : ext(e), shift(f) {
        constexpr int64_t kBound = int64_t{1} << 22;
        usable = e > -kBound && e < kBound && f > -kBound && f < kBound;
        if (!usable) return;
        int64_t least[kWidth + 3];
        least[0] = 0;
        for (int d = 1; d < kWidth + 3; ++d)
            least[d] = std::min(least[d - 1] + f,
                                d >= 3 ? least[d - 3] + e : std::numeric_limits<int64_t>::max());
        for (int i = 0; i < kWidth; ++i)
            for (int c = 0; c < 3; ++c) carry[c][i] = static_cast<int32_t>(least[i + c + 1]);
    }
};

// np_values for simple gaps, eight columns at a time (RowStretch).
[[gnu::noinline]] KORVEX_PATH_LANES void np_values_stretched(const int32_t* __restrict settled,
                                                             const RowStretch& st,
                                                             int32_t* __restrict hc,
                                                             int32_t last_col) {
    using Lanes = RowStretch::Lanes;
    const Lanes none = {RowStretch::kNone, RowStretch::kNone, RowStretch::kNone, RowStretch::kNone,
                        RowStretch::kNone, RowStretch::kNone, RowStretch::kNone, RowStretch::kNone};
    const int32_t f = st.shift, e = st.ext;
    int32_t h1 = 0, h2 = 0, h3 = 0;  // columns k-1, k-2, k-3
    auto one_column = [&](int32_t k) {
        const int32_t h = std::max(std::max(settled[k], h3 - e), h1 - f);
        hc[k] = h;
        h3 = h2;
        h2 = h1;
        h1 = h;
    };
    int32_t k = 1;
    for (; k <= std::min(3, last_col); ++k) one_column(k);
    // The three columns before the stretch, each in every lane.
    Lanes c1 = h1 + Lanes{}, c2 = h2 + Lanes{}, c3 = h3 + Lanes{};
    const bool stretches = k + RowStretch::kWidth - 1 <= last_col;
    for (; k + RowStretch::kWidth - 1 <= last_col; k += RowStretch::kWidth) {
        Lanes v;
        std::memcpy(&v, settled + k, sizeof v);
        // v becomes the better of v and t, lane by lane.
        Lanes t = __builtin_shuffle(v, none, Lanes{8, 0, 1, 2, 3, 4, 5, 6}) - f;
        v = v > t ? v : t;
        t = __builtin_shuffle(v, none, Lanes{8, 8, 0, 1, 2, 3, 4, 5}) - 2 * f;
        v = v > t ? v : t;
        t = __builtin_shuffle(v, none, Lanes{8, 8, 8, 8, 0, 1, 2, 3}) - 4 * f;
        v = v > t ? v : t;
        t = __builtin_shuffle(v, none, Lanes{8, 8, 8, 0, 1, 2, 3, 4}) - e;
        v = v > t ? v : t;
        t = __builtin_shuffle(v, none, Lanes{8, 8, 8, 8, 8, 8, 0, 1}) - 2 * e;
        v = v > t ? v : t;
        Lanes from_before = c1 - st.carry[0];
        t = c2 - st.carry[1];
        from_before = from_before > t ? from_before : t;
        t = c3 - st.carry[2];
        from_before = from_before > t ? from_before : t;
        v = v > from_before ? v : from_before;
        std::memcpy(hc + k, &v, sizeof v);
        c1 = __builtin_shuffle(v, Lanes{7, 7, 7, 7, 7, 7, 7, 7});
        c2 = __builtin_shuffle(v, Lanes{6, 6, 6, 6, 6, 6, 6, 6});
        c3 = __builtin_shuffle(v, Lanes{5, 5, 5, 5, 5, 5, 5, 5});
    }
    if (stretches) {
        h1 = c1[0];
        h2 = c2[0];
        h3 = c3[0];
    }
    for (; k <= last_col; ++k) one_column(k);
}

// Marks of the cells a row's settling pass leaves to the row's last steps.
inline constexpr unsigned char MARK_ALONG = 0x01;  // a left or frameshift move owns it
inline constexpr unsigned char MARK_DYING = 0x02;  // a path reaching the floor dies into it

// Calls visit(k) for each column k of 1..last_col whose mark holds `mark`,
// left to right, skipping eight unmarked columns at a time.
template <class Visit>
inline void for_each_marked(const unsigned char* marks, int32_t last_col, unsigned char mark,
                            Visit&& visit) {
    const uint64_t bits = 0x0101010101010101ull * mark;
    int32_t k = 1;
    for (; k + 7 <= last_col; k += 8) {
        uint64_t word;
        std::memcpy(&word, marks + k, sizeof word);
        for (word &= bits; word != 0; word &= word - 1)
            visit(k + std::countr_zero(word) / 8);  // little-endian: column k + byte
    }
    for (; k <= last_col; ++k)
        if (marks[k] & mark) visit(k);
}

// Row j, columns 1..last_col, from the values: each cell's code (its trace
// byte, and its marks above it) and each owner as if from its up move
// (first in the order) or else its diagonal move. A cell a left or
// frameshift move owns (none of the up move, one of them reaches the value)
// is only marked here and gets its owner later (see np_path_dp), as is a 0
// cell that a path reaching dying_floor dies into. A diagonal move from a 0
// cell starts a path here: the same as joining a source of score 0 that
// starts here. A 0 cell keeps the owner its buffer held two rows earlier,
// start moved onto its best cell; one of columns 1..dies_end that a path
// dies into diagonally gets score 0. Every choice is a mask, so the loop has
// no branches and vectorizes. Returns the row's highest value (-1 for no
// cell).
template <GapModel Model>
[[gnu::noinline]] KORVEX_PATH_LANES int32_t np_settle_row(
    const int32_t* __restrict row, const int32_t* __restrict hp, const int32_t* __restrict hc,
    const int32_t* __restrict left, const int32_t* __restrict codes_up, int32_t* __restrict codes,
    int32_t ext, int32_t open, int32_t shift, const int32_t* __restrict pqs,
    const int32_t* __restrict pts, const int32_t* __restrict pqe, const int32_t* __restrict pte,
    const int32_t* __restrict psc, int32_t* __restrict cqs, int32_t* __restrict cts,
    int32_t* __restrict cqe, int32_t* __restrict cte, int32_t* __restrict csc, int32_t j,
    int32_t last_col, int32_t dies_end, int32_t dying_floor) {
    int32_t row_max = -1;
    for (int32_t k = 1; k <= last_col; ++k) {
        const int32_t h = hc[k], hdiag = hp[k - 3];
        const int32_t d = row[k] + hdiag;
        const int32_t u = hp[k] - up_penalty<Model>(codes_up[k], ext, open);
        const int32_t l = Model == GapModel::Simple ? hc[k - 3] - ext : left[k];
        const int32_t s = hc[k - 1] - shift;
        const int32_t flags = (d == h ? FLAG_DIAG : 0) | (u == h ? FLAG_UP : 0) |
                              (l == h ? FLAG_LEFT : 0) | (s == h ? FLAG_QSHIFT1 : 0);
        row_max = std::max(row_max, h);
        const int32_t live = -static_cast<int32_t>(h > 0);
        const int32_t from_up = -static_cast<int32_t>(u == h);
        const int32_t along = live & ~from_up & -static_cast<int32_t>((l == h) | (s == h));

        const int32_t dqs = pqs[k - 3], uqs = pqs[k], dts = pts[k - 3], uts = pts[k];
        const int32_t dqe = pqe[k - 3], uqe = pqe[k], dte = pte[k - 3], ute = pte[k];
        const int32_t dsc = psc[k - 3], usc = psc[k];
        const int32_t oqe = cqe[k], ote = cte[k], osc = csc[k];
        const int32_t fresh = -static_cast<int32_t>(hdiag == 0);
        const int32_t qs = pick(from_up, uqs, pick(fresh, k, dqs));
        const int32_t ts = pick(from_up, uts, pick(fresh, j, dts));
        const int32_t qe = pick(from_up, uqe, dqe);
        const int32_t te = pick(from_up, ute, dte);
        const int32_t sc = pick(from_up, usc, pick(fresh, 0, dsc));
        const int32_t moves = live & -static_cast<int32_t>(h >= sc);
        const int32_t dies =
            -static_cast<int32_t>(k <= dies_end) & ~live & -static_cast<int32_t>(dsc > 0);
        const int32_t offered = dies & -static_cast<int32_t>(dsc >= dying_floor);
        codes[k] = flags | (((along & MARK_ALONG) | (offered & MARK_DYING)) << 8);
        cqs[k] = pick(live, qs, oqe);
        cts[k] = pick(live, ts, ote);
        csc[k] = pick(dies, 0, pick(moves, h, pick(live, sc, osc)));
        cqe[k] = pick(moves, k, pick(live, qe, oqe));
        cte[k] = pick(moves, j, pick(live, te, ote));
    }
    return row_max;
}

// The trace bytes and the marks of a row from its cells' codes (kept apart
// from np_settle_row, whose loop then works on 32-bit lanes only).
[[gnu::noinline]] KORVEX_PATH_LANES void split_codes(const int32_t* __restrict codes,
                                                     unsigned char* __restrict trace,
                                                     unsigned char* __restrict marks,
                                                     int32_t last_col) {
    for (int32_t k = 1; k <= last_col; ++k) {
        trace[k] = static_cast<unsigned char>(codes[k]);
        marks[k] = static_cast<unsigned char>(codes[k] >> 8);
    }
}

// The ownership, tie and keeping rules are those of settle_path_cell, the
// shared cell step, for the moves up, left, frameshift, diagonal in that
// order (a tie moves the best cell for up and diagonal only).
//
// Each row is computed in passes, so that only the values carry a dependency
// from cell to cell and the owners (the costly part) are chosen without
// branches: the best of the diagonal and up moves; left to right, the
// values; the trace bytes and every owner as if from its up or diagonal move
// (the previous row's owners), marking the rest; then, left to right, the
// marked cells (those a left or frameshift move owns, the offers of dying
// paths); then the offers of the last row or column and the running maximum.
template <GapModel Model>
int32_t np_path_dp(int32_t n, const char* target, int32_t tlen, const LookupTable& lookup,
                   int32_t ext, int32_t open, int32_t shift, std::vector<PathList>& lists,
                   int32_t& npaths, MarginByteMatrix& trace, int32_t threshold) {
    npaths = 0;
    const int32_t last_col = n - 2;
    const int32_t last_row = tlen - 2;
    const size_t width = static_cast<size_t>(std::max(n + kMargin, 0));
    // Never index past what the caller made.
    if (lists.size() < width + kMargin) lists.resize(width + kMargin);
    if (trace.rows < tlen || trace.cols < n + kMargin)
        trace = npchararr(std::max(tlen, 0), std::max(n + kMargin, 0));

    for (int32_t i = -kMargin; i <= last_col; ++i) {
        make_empty(lists[static_cast<size_t>(i + kMargin)]);
        if (tlen > 0) trace[0][i] = 0;
    }
    for (int32_t j = 0; j <= last_row; ++j)
        for (int32_t i = -kMargin; i <= 0; ++i) trace[j][i] = 0;

    const PathKeeper keeper{threshold, lists.data() + kMargin, &npaths};
    // Values of rows j-2, j-1 and j; owners of the previous row (P) and of
    // the row being computed (C). A cell of value 0 keeps the owner its
    // buffer held two rows earlier, start moved onto the best cell.
    std::vector<int32_t> h2(width, 0), h1(width, 0), h0(width, 0);
    MarginOwners P(width), C(width);
    std::vector<int32_t> settled_row(width), left_row(width);
    std::vector<unsigned char> mark_row(width + 8, 0);
    // Each cell's trace byte, and its marks above them, of rows j-1 and j.
    std::vector<int32_t> codes_up(width, 0), codes_here(width, 0);
    // A path that dies is offered only when it reaches both 1 and T.
    const int32_t dying_floor = std::max(threshold, 1);
    const RowStretch stretch(ext, shift);
    PathMaximum best;
    for (int32_t j = 1; j <= last_row; ++j) {
        const int32_t* row = lookup[static_cast<unsigned char>(target[j])].data();
        const int32_t* HP = at0(h1);
        int32_t* HC = at0(h0);
        unsigned char* trace_here = trace[j];
        const bool last_row_here = j == last_row;

        np_settled<Model>(row, HP, at0(codes_up), ext, open, at0(settled_row), last_col);
        if (Model == GapModel::Simple && stretch.usable)
            np_values_stretched(at0(settled_row), stretch, HC, last_col);
        else
            np_values<Model>(at0(settled_row), ext, open, shift, HC, at0(left_row), last_col);
        // Dying cells end before the last column (and the last row).
        const int32_t dies_end = last_row_here ? 0 : last_col - 1;
        const int32_t row_max = np_settle_row<Model>(
            row, HP, HC, at0(left_row), at0(codes_up), at0(codes_here), ext, open, shift,
            at0(P.qstart), at0(P.tstart), at0(P.qend), at0(P.tend), at0(P.score), at0(C.qstart),
            at0(C.tstart), at0(C.qend), at0(C.tend), at0(C.score), j, last_col, dies_end,
            dying_floor);
        split_codes(at0(codes_here), trace_here, at0(mark_row), last_col);

        // The marked cells, left to right. A cell a left or frameshift move
        // owns joins the path of C[k-3] or C[k-1], already settled (possibly
        // a 0 cell a path died into, when a penalty is 0 or below); a tie
        // keeps the earlier best cell. A path that dies into a 0 cell
        // diagonally after one of its cells is offered.
        int32_t* cqs = at0(C.qstart);
        int32_t* cts = at0(C.tstart);
        int32_t* cqe = at0(C.qend);
        int32_t* cte = at0(C.tend);
        int32_t* csc = at0(C.score);
        for_each_marked(at0(mark_row), last_col, MARK_ALONG, [&](int32_t k) {
            const int32_t from = (trace_here[k] & FLAG_LEFT) ? k - 3 : k - 1;
            const int32_t h = HC[k];
            const int32_t sc = csc[from];
            const bool moves = h > sc;
            cqs[k] = cqs[from];
            cts[k] = cts[from];
            csc[k] = moves ? h : sc;
            cqe[k] = moves ? k : cqe[from];
            cte[k] = moves ? j : cte[from];
        });
        for_each_marked(at0(mark_row), last_col, MARK_DYING,
                        [&](int32_t k) { keeper.offer(P.record(k - 3, HP[k - 3])); });
        // At the last row or column the cell's own record, with the value
        // its buffer held two rows earlier.
        const int32_t* H2 = at0(h2);
        if (last_row_here) {
            for (int32_t k = 1; k <= last_col; ++k) keeper.offer(C.record(k, H2[k]));
        } else if (last_col >= 1) {
            keeper.offer(C.record(last_col, H2[last_col]));
        }
        // The running maximum: the first cell of the row at its highest.
        if (row_max > best.value) {
            int32_t k = 1;
            while (HC[k] != row_max) ++k;
            best.raise(row_max, C.record(k, row_max));
        }
        std::swap(P, C);
        std::swap(h2, h1);
        std::swap(h1, h0);
        std::swap(codes_up, codes_here);
    }
    best.offer_owner(keeper);
    return best.value;
}

}  // namespace

int32_t npswpathl(const char* /*query*/, int32_t n, const char* target, int32_t tlen,
                  const LookupTable& lookup, int32_t ext, int32_t shift,
                  std::vector<PathList>& lists, int32_t& npaths, MarginByteMatrix& trace,
                  const RunParams& p) {
    return np_path_dp<GapModel::Simple>(n, target, tlen, lookup, ext, ext, shift, lists, npaths,
                                        trace, p.MIN_SCORE);
}

int32_t npswpathli2(const char* /*query*/, int32_t n, const char* target, int32_t tlen,
                    const LookupTable& lookup, int32_t ext, int32_t open, int32_t shift,
                    std::vector<PathList>& lists, int32_t& npaths, MarginByteMatrix& trace,
                    const RunParams& p) {
    return np_path_dp<GapModel::Affine>(n, target, tlen, lookup, ext, open, shift, lists, npaths,
                                        trace, p.MIN_SCORE);
}

}  // namespace korvex
