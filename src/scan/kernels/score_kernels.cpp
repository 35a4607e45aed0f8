// The four plain protein score kernels: one recurrence, one thin entry point
// per gap model and penalty source.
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
