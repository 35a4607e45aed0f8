/*
 * Builds test pair-score matrices and coded sequences in memory, without the matrix reader.
 * make_matrix lays out the index string, the character-to-code table, the scaled score grid, the
 * extreme values and zeroed count and frequency arrays. blosum62 parses its text table and hands
 * it to make_matrix. coded turns letters into codes through the table of a matrix made here, so
 * sequences must be coded with the same matrix their scores are read from.
 */
#pragma once
// Pair-score matrices and coded sequences built in memory for the scan tests
// and benchmarks, laid out as the matrix reader lays them out: the file
// letters, then GAP, FGAP, IGAP and STOP characters; unknown characters code
// as the first 'X'; special rows and columns 0, the stop row and column
// STOP_WEIGHT.
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "control/run_params.hpp"
#include "data/records.hpp"

namespace korvex::testing {

// Example: letters "ACDEFGHX" give an index of 12 characters, 'X' at 7 and the stop code at 11;
// `score` is called only for pairs of letters, with their positions in `letters`.
inline PairscoreMatrix make_matrix(std::string_view letters,
                                   const std::function<int32_t(int, int)>& score,
                                   const RunParams& p) {
    PairscoreMatrix m;
    m.title = "test matrix";
    m.indx = std::string(letters) + p.GAP_CHARACTER + p.FGAP_CHARACTER + p.IGAP_CHARACTER +
             p.STOP_CHARACTER;
    m.inlen = static_cast<int32_t>(m.indx.size());
    // Every byte is first set to the first 'X', or to code 0 when the letters hold no 'X'; the
    // loop below then gives each listed character its own position.
    const auto x = m.indx.find('X');
    m.xlat.fill(static_cast<uint8_t>(x == std::string::npos ? 0 : x));
    for (size_t i = 0; i < m.indx.size(); ++i) {
        const auto c = static_cast<unsigned char>(m.indx[i]);
        // A character listed twice keeps its last position, and bytes of 128 and above keep the
        // default code.
        if (c < 128) m.xlat[c] = static_cast<uint8_t>(i);
    }
    const int n = static_cast<int>(letters.size());
    m.scores.assign(static_cast<size_t>(m.inlen),
                    std::vector<int32_t>(static_cast<size_t>(m.inlen), 0));
    // Only the letter block is scaled by PRECISION; the GAP, FGAP and IGAP rows and columns stay
    // 0.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m.scores[i][j] = score(i, j) * p.PRECISION;
    // Written after the letter block, so the last row and column, including their shared corner,
    // always hold STOP_WEIGHT.
    for (int i = 0; i < m.inlen; ++i) {
        m.scores[static_cast<size_t>(m.inlen - 1)][i] = p.STOP_WEIGHT;
        m.scores[i][static_cast<size_t>(m.inlen - 1)] = p.STOP_WEIGHT;
    }
    // The extremes cover the whole grid, so the zero special entries and STOP_WEIGHT widen them
    // too.
    m.minval = m.maxval = m.scores[0][0];
    for (const auto& row : m.scores)
        for (int32_t v : row) {
            m.minval = std::min(m.minval, v);
            m.maxval = std::max(m.maxval, v);
        }
    m.dbcount.assign(static_cast<size_t>(m.inlen), 0);
    m.dbfreq.assign(static_cast<size_t>(m.inlen), 0.0);
    return m;
}

// BLOSUM62 (NCBI layout, without the '*' column and row).
inline constexpr std::string_view kBlosum62Letters = "ARNDCQEGHILKMFPSTWYVBJZX";
inline constexpr std::string_view kBlosum62 = R"(
 4 -1 -2 -2  0 -1 -1  0 -2 -1 -1 -1 -1 -2 -1  1  0 -3 -2  0 -2 -1 -1 -1
-1  5  0 -2 -3  1  0 -2  0 -3 -2  2 -1 -3 -2 -1 -1 -3 -2 -3 -1 -2  0 -1
-2  0  6  1 -3  0  0  0  1 -3 -3  0 -2 -3 -2  1  0 -4 -2 -3  4 -3  0 -1
-2 -2  1  6 -3  0  2 -1 -1 -3 -4 -1 -3 -3 -1  0 -1 -4 -3 -3  4 -3  1 -1
 0 -3 -3 -3  9 -3 -4 -3 -3 -1 -1 -3 -1 -2 -3 -1 -1 -2 -2 -1 -3 -1 -3 -1
-1  1  0  0 -3  5  2 -2  0 -3 -2  1  0 -3 -1  0 -1 -2 -1 -2  0 -2  4 -1
-1  0  0  2 -4  2  5 -2  0 -3 -3  1 -2 -3 -1  0 -1 -3 -2 -2  1 -3  4 -1
 0 -2  0 -1 -3 -2 -2  6 -2 -4 -4 -2 -3 -3 -2  0 -2 -2 -3 -3 -1 -4 -2 -1
-2  0  1 -1 -3  0  0 -2  8 -3 -3 -1 -2 -1 -2 -1 -2 -2  2 -3  0 -3  0 -1
-1 -3 -3 -3 -1 -3 -3 -4 -3  4  2 -3  1  0 -3 -2 -1 -3 -1  3 -3  3 -3 -1
-1 -2 -3 -4 -1 -2 -3 -4 -3  2  4 -2  2  0 -3 -2 -1 -2 -1  1 -4  3 -3 -1
-1  2  0 -1 -3  1  1 -2 -1 -3 -2  5 -1 -3 -1  0 -1 -3 -2 -2  0 -3  1 -1
-1 -1 -2 -3 -1  0 -2 -3 -2  1  2 -1  5  0 -2 -1 -1 -1 -1  1 -3  2 -1 -1
-2 -3 -3 -3 -2 -3 -3 -3 -1  0  0 -3  0  6 -4 -2 -2  1  3 -1 -3  0 -3 -1
-1 -2 -2 -1 -3 -1 -1 -2 -2 -3 -3 -1 -2 -4  7 -1 -1 -4 -3 -2 -2 -3 -1 -1
 1 -1  1  0 -1  0  0  0 -1 -2 -2  0 -1 -2 -1  4  1 -3 -2 -2  0 -2  0 -1
 0 -1  0 -1 -1 -1 -1 -2 -2 -1 -1 -1 -1 -2 -1  1  5 -2 -2  0 -1 -1 -1 -1
-3 -3 -4 -4 -2 -2 -3 -2 -2 -3 -2 -3 -1  1 -4 -3 -2 11  2 -3 -4 -2 -2 -1
-2 -2 -2 -3 -2 -1 -2 -3  2 -1 -1 -2 -1  3 -3 -2 -2  2  7 -1 -3 -1 -2 -1
 0 -3 -3 -3 -1 -2 -2 -3 -3  3  1 -2  1 -1 -2 -2  0 -3 -1  4 -3  2 -2 -1
-2 -1  4  4 -3  0  1 -1  0 -3 -4  0 -3 -3 -2  0 -1 -4 -3 -3  4 -3  0 -1
-1 -2 -3 -3 -1 -2 -3 -4 -3  3  3 -3  2  0 -3 -2 -1 -2 -1  2 -3  3 -3 -1
-1  0  0  1 -3  4  4 -2  0 -3 -3  1 -1 -3 -1  0 -1 -2 -2 -2  0 -3  4 -1
-1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1
)";

inline PairscoreMatrix blosum62(const RunParams& p) {
    std::vector<int32_t> values;
    std::istringstream in{std::string(kBlosum62)};
    // The numbers are read row by row with whitespace skipped, so the table must hold 24 x 24 =
    // 576 of them for the lookup below to stay in range.
    for (int32_t v; in >> v;) values.push_back(v);
    const int n = static_cast<int>(kBlosum62Letters.size());
    return make_matrix(
        kBlosum62Letters, [&](int i, int j) { return values[static_cast<size_t>(i * n + j)]; }, p);
}

// A sequence record of `letters`, coded through the matrix as the sequence
// coding does (blank at 0, codes at 1..len-2, terminator code at len-1).
inline SeqRecord coded(const PairscoreMatrix& m, std::string_view letters) {
    SeqRecord s;
    s.id = "s";
    s.set_residues(letters.data(), static_cast<int32_t>(letters.size()));
    // Every position, the blank and the terminator included, passes through the table; the mask
    // maps bytes above 127 onto 0 to 127 first.
    for (int32_t i = 0; i < s.len; ++i)
        s.seq[i] = static_cast<char>(m.xlat[static_cast<unsigned char>(s.seq[i]) & 0x7f]);
    return s;
}

}  // namespace korvex::testing
