// The three plain translated score kernels (the recurrences are in
// translated_recurrence.hpp).
#include "scan/kernels/translated_kernels.hpp"

#include <algorithm>
#include <cstddef>

#include "data/records.hpp"
#include "scan/kernels/translated_recurrence.hpp"

namespace korvex {
namespace {

using kernels::Scalar32;
using kernels::scratch_row;
using kernels::ScratchRow;
using kernels::ShiftPen;

// Returns a row factory: for database position i it looks up the table row of db[i]'s code once
// and hands back a column accessor over it. The cast to unsigned char keeps codes above 127 from
// indexing below the table. Both lambdas hold `lookup` by reference, so the table must outlive
// every accessor.
auto lookup_rows(const LookupTable& lookup, const char* db) {
    return [&lookup, db](int32_t i) {
        const int32_t* score = lookup[static_cast<unsigned char>(db[i])].data();
        return [score](int32_t j) { return score[j]; };
    };
}

// Shared body of npswli2 (kFlags true, flag-model gaps) and npswl (kFlags false, linear gaps),
// running one working row of m + 1 entries over database rows 1..n.
template <bool kFlags>
int32_t query_frames_score(int32_t qlen, const char* db, int32_t dblen, const LookupTable& lookup,
                           int32_t ext, int32_t open, int32_t fs) {
    // Stored lengths are residues + 2, so a qlen of 5 gives m = 3 query columns; a sequence with
    // no residues gives -1 before any scratch is touched.
    const int32_t m = qlen - 2;
    const int32_t n = dblen - 2;
    if (m <= 0 || n <= 0) return -1;
    const auto width = static_cast<size_t>(m) + 1;
    int32_t* values = scratch_row<int32_t, ScratchRow::TranslatedQueryValues>(width);
    uint8_t* up_masks = scratch_row<uint8_t, ScratchRow::TranslatedQueryFlags>(width);
    // The scratch rows are shared between calls, so they are cleared here to keep cells of the
    // previous sequence out of this one.
    std::fill_n(values, width, 0);
    std::fill_n(up_masks, width, uint8_t{0});
    return kernels::query_frames_rows<kFlags, true, Scalar32>(
        lookup_rows(lookup, db), 1, n, m, ShiftPen<Scalar32>{ext, open, fs}, values, up_masks, -1);
}

}  // namespace

int32_t nswli(const char*, int32_t qlen, const char* db, int32_t dblen, const LookupTable& lookup,
              int32_t ext_pen, int32_t open_pen, int32_t fs_pen) {
    const int32_t m = qlen - 2;
    const int32_t n = dblen - 2;
    if (m <= 0 || n <= 0) return -1;
    // The diagonal and up steps reach three rows back and the frameshift one row back, so nswli
    // keeps four rows of m + 1 cells.
    const auto cells = 4 * (static_cast<size_t>(m) + 1);
    int32_t* values = scratch_row<int32_t, ScratchRow::TranslatedDbValues>(cells);
    uint8_t* up_masks = scratch_row<uint8_t, ScratchRow::TranslatedDbFlags>(cells);
    std::fill_n(values, cells, 0);
    std::fill_n(up_masks, cells, uint8_t{0});
    return kernels::db_frames_rows<Scalar32>(lookup_rows(lookup, db), 1, n, m,
                                             ShiftPen<Scalar32>{ext_pen, open_pen, fs_pen}, values,
                                             up_masks, -1);
}

int32_t npswli2(const char*, int32_t qlen, const char* db, int32_t dblen, const LookupTable& lookup,
                int32_t ext_pen, int32_t open_pen, int32_t fs_pen) {
    return query_frames_score<true>(qlen, db, dblen, lookup, ext_pen, open_pen, fs_pen);
}

int32_t npswl(const char*, int32_t qlen, const char* db, int32_t dblen, const LookupTable& lookup,
              int32_t gap_pen, int32_t fs_pen) {
    // The same penalty goes in as both extension and opening, and the flag-free recurrence is
    // chosen.
    return query_frames_score<false>(qlen, db, dblen, lookup, gap_pen, gap_pen, fs_pen);
}

int32_t translated_score(TranslatedKernel kernel, const char* query, int32_t qlen,
                         const SeqRecord& db, const LookupTable& lookup,
                         const TranslatedPens& pen) {
    switch (kernel) {
        case TranslatedKernel::Nswli:
            return nswli(query, qlen, db.seq, db.len, lookup, pen.ext, pen.open, pen.shift);
        case TranslatedKernel::Npswl:
            return npswl(query, qlen, db.seq, db.len, lookup, pen.ext, pen.shift);
        case TranslatedKernel::Npswli2: break;
    }
    // Npswli2 breaks out of the switch so this call is also what runs for any value outside the
    // three enumerators.
    return npswli2(query, qlen, db.seq, db.len, lookup, pen.ext, pen.open, pen.shift);
}

}  // namespace korvex
