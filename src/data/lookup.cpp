// Lookup tables: building, release and the debugging dump.
#include "data/lookup.hpp"

#include <algorithm>

#include "control/run_params.hpp"
#include "data/records.hpp"

namespace korvex {

int32_t xlat_code(const PairscoreMatrix& matrix, char c) {
    // The mask only keeps the read inside the table: a special character
    // above 127 never gets this far.
    return matrix.xlat[static_cast<unsigned char>(c) & 0x7F];
}

LookupTable mlook(const char* query, int32_t len, const PairscoreMatrix& matrix) {
    LookupTable table;
    const auto width = static_cast<size_t>(std::max(len, 0));
    table.rows.assign(static_cast<size_t>(std::max(matrix.inlen, 0)), std::vector<int32_t>(width));
    for (int32_t k = 0; k < matrix.inlen; ++k) {
        auto& row = table.rows[static_cast<size_t>(k)];
        for (int32_t j = 0; j < len - 1; ++j)
            row[static_cast<size_t>(j)] =
                matrix.scores[static_cast<unsigned char>(query[j])][static_cast<size_t>(k)];
    }
    return table;
}

LookupTable mlookgap(const char* query, int32_t len, const PairscoreMatrix& matrix, int32_t ext_pen,
                     int32_t open_pen, const RunParams& p) {
    LookupTable table = mlook(query, len, matrix);
    auto& gap = table.rows[static_cast<size_t>(xlat_code(matrix, p.GAP_CHARACTER))];
    auto& open = table.rows[static_cast<size_t>(xlat_code(matrix, p.IGAP_CHARACTER))];
    // Per position, the gap row first: when both characters share a code the
    // opening penalty is what remains.
    for (int32_t j = 0; j < len - 1; ++j) {
        gap[static_cast<size_t>(j)] = ext_pen;
        open[static_cast<size_t>(j)] = open_pen;
    }
    return table;
}

void FreeLookup(LookupTable& table, int32_t nrows) {
    const auto count = std::min(static_cast<size_t>(std::max(nrows, 0)), table.size());
    for (size_t k = 0; k < count; ++k) std::vector<int32_t>().swap(table.rows[k]);
}

void PrintLookup2(const char* /*query*/, int32_t len, const LookupTable& table,
                  const PairscoreMatrix& matrix, FILE* stream, const RunParams& p) {
    // A PRECISION of 0 is refused when it is read; divide by 1 rather than fault here.
    const int32_t precision = p.PRECISION == 0 ? 1 : p.PRECISION;
    const auto nrows = std::min(static_cast<size_t>(std::max(matrix.inlen, 0)), table.size());
    std::fprintf(stream, "    ");
    for (size_t k = 0; k < nrows; ++k) std::fprintf(stream, "%3c", matrix.indx[k]);
    std::fprintf(stream, "\n");
    for (int32_t j = 0; j < len - 1; ++j) {
        std::fprintf(stream, "%4d:", j);
        for (size_t k = 0; k < nrows; ++k) {
            const auto& row = table.rows[k];
            const int32_t v = static_cast<size_t>(j) < row.size() ? row[static_cast<size_t>(j)] : 0;
            std::fprintf(stream, "%3d", v / precision);
        }
        std::fprintf(stream, "\n");
        std::fflush(stream);
    }
}

}  // namespace korvex
