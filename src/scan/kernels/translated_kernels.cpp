// The three translated score kernels. They run scalar in both builds.
#include "scan/kernels/translated_kernels.hpp"

#include <algorithm>
#include <cstddef>

#include "scan/kernels/recurrence.hpp"

namespace korvex {
namespace {

using kernels::kFlagDiag;
using kernels::kFlagLeft;
using kernels::kFlagUp;
using kernels::scratch_row;
using kernels::ScratchRow;

constexpr int kFlagShiftDb = 8;       // frameshift along the translated database sequence
constexpr int kFlagShiftQuery = 0x20; // frameshift along the translated query

// max(0, a, b, c, d)
inline int32_t max5(int32_t a, int32_t b, int32_t c, int32_t d) {
    return std::max(std::max(std::max(a, 0), std::max(b, c)), d);
}

int32_t flags_of(int32_t h, int32_t d, int32_t u, int32_t w, int32_t s, int shift_bit) {
    return (h == d ? kFlagDiag : 0) | (h == u ? kFlagUp : 0) | (h == w ? kFlagLeft : 0) | (h == s ? shift_bit : 0);
}

// Rows of a translated query: the cells of columns -2..m, so that a move back
// three columns from columns 1 and 2 reads zero cells. Sized to the query.
template <bool kFlags>
int32_t translated_query_score(int32_t qlen, const char* db, int32_t dblen, const LookupTable& lookup, int32_t ext,
                               int32_t open, int32_t fs) {
    const int32_t m = qlen - 2;
    const int32_t n = dblen - 2;
    if (m <= 0 || n <= 0) return -1;
    const auto width = static_cast<size_t>(m) + 3;
    int32_t* values = scratch_row<int32_t, ScratchRow::TranslatedQueryValues>(2 * width);
    uint8_t* flags = scratch_row<uint8_t, ScratchRow::TranslatedQueryFlags>(kFlags ? 2 * width : 0);
    std::fill_n(values, 2 * width, 0);
    if constexpr (kFlags) std::fill_n(flags, 2 * width, uint8_t{0});
    // Column j of a row is entry j + 2.
    int32_t* prev = values + 2;
    int32_t* cur = values + width + 2;
    uint8_t* fprev = kFlags ? flags + 2 : nullptr;
    uint8_t* fcur = kFlags ? flags + width + 2 : nullptr;
    int32_t best = -1;
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t* score = lookup[static_cast<unsigned char>(db[i])].data();
        // Cells j-1, j-2, j-3 of this row (and their flags) ride in registers.
        int32_t h1 = 0, h2 = 0, h3 = 0;
        int f3 = 0, f2 = 0, f1 = 0;
        for (int32_t j = 1; j <= m; ++j) {
            const int32_t d = prev[j - 3] + score[j];
            const int32_t s = h1 - fs;
            int32_t h;
            if constexpr (kFlags) {
                const int32_t u = prev[j] - ((fprev[j] & kFlagUp) ? ext : open);
                const int32_t w = h3 - ((f3 & kFlagLeft) ? ext : open);
                h = max5(d, u, w, s);
                const int f = flags_of(h, d, u, w, s, kFlagShiftQuery);
                fcur[j] = static_cast<uint8_t>(f);
                f3 = f2;
                f2 = f1;
                f1 = f;
            } else {
                h = max5(d, prev[j] - ext, h3 - ext, s);
            }
            cur[j] = h;
            best = std::max(best, h);
            h3 = h2;
            h2 = h1;
            h1 = h;
        }
        std::swap(prev, cur);
        if constexpr (kFlags) std::swap(fprev, fcur);
    }
    return best;
}

}  // namespace

int32_t nswli(const char*, int32_t qlen, const char* db, int32_t dblen, const LookupTable& lookup, int32_t ext_pen,
              int32_t open_pen, int32_t fs_pen) {
    const int32_t m = qlen - 2;
    const int32_t n = dblen - 2;
    if (m <= 0 || n <= 0) return -1;
    // Four rows in rotation (row i in slot i mod 4), column 0 the boundary;
    // the zero rows of the start stand for rows -2..0.
    const auto width = static_cast<size_t>(m) + 1;
    int32_t* values = scratch_row<int32_t, ScratchRow::TranslatedDbValues>(4 * width);
    uint8_t* flags = scratch_row<uint8_t, ScratchRow::TranslatedDbFlags>(4 * width);
    std::fill_n(values, 4 * width, 0);
    std::fill_n(flags, 4 * width, uint8_t{0});
    auto slot = [&](int32_t row) { return static_cast<size_t>(row & 3) * width; };
    int32_t best = -1;
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t* score = lookup[static_cast<unsigned char>(db[i])].data();
        int32_t* cur = values + slot(i);
        uint8_t* fcur = flags + slot(i);
        const int32_t* back1 = values + slot(i + 3);  // row i-1
        const int32_t* back3 = values + slot(i + 1);  // row i-3
        const uint8_t* fback3 = flags + slot(i + 1);
        int32_t left = 0;  // cell j-1 of this row and its flags
        int fleft = 0;
        for (int32_t j = 1; j <= m; ++j) {
            const int32_t d = back3[j - 1] + score[j];
            const int32_t u = back3[j] - ((fback3[j] & kFlagUp) ? ext_pen : open_pen);
            const int32_t w = left - ((fleft & kFlagLeft) ? ext_pen : open_pen);
            const int32_t s = back1[j] - fs_pen;
            const int32_t h = max5(d, u, w, s);
            fleft = flags_of(h, d, u, w, s, kFlagShiftDb);
            cur[j] = h;
            fcur[j] = static_cast<uint8_t>(fleft);
            best = std::max(best, h);
            left = h;
        }
    }
    return best;
}

int32_t npswli2(const char*, int32_t qlen, const char* db, int32_t dblen, const LookupTable& lookup, int32_t ext_pen,
                int32_t open_pen, int32_t fs_pen) {
    return translated_query_score<true>(qlen, db, dblen, lookup, ext_pen, open_pen, fs_pen);
}

int32_t npswl(const char*, int32_t qlen, const char* db, int32_t dblen, const LookupTable& lookup, int32_t gap_pen,
              int32_t fs_pen) {
    return translated_query_score<false>(qlen, db, dblen, lookup, gap_pen, gap_pen, fs_pen);
}

}  // namespace korvex
