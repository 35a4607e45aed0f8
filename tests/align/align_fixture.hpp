#pragma once
// Small hand-made matrices, coded sequences and lookup tables for the
// alignment tests.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "align/paths.hpp"
#include "control/run_params.hpp"
#include "data/lookup.hpp"
#include "data/records.hpp"

namespace korvex::test {

// Alphabet `letters` + GAP, FGAP, IGAP and STOP characters of p; score(a, b)
// in whole units, stored times PRECISION. Unknown characters code as the
// first letter.
inline PairscoreMatrix make_matrix(const std::string& letters,
                                   const std::function<int(char, char)>& score,
                                   const RunParams& p) {
    PairscoreMatrix m;
    m.title = "test";
    m.indx = letters + p.GAP_CHARACTER + p.FGAP_CHARACTER + p.IGAP_CHARACTER + p.STOP_CHARACTER;
    m.inlen = static_cast<int32_t>(m.indx.size());
    m.xlat.fill(0);
    for (int32_t i = 0; i < m.inlen; ++i)
        m.xlat[static_cast<unsigned char>(m.indx[i]) & 0x7f] = static_cast<uint8_t>(i);
    m.scores.assign(m.inlen, std::vector<int32_t>(m.inlen, 0));
    for (size_t a = 0; a < letters.size(); ++a)
        for (size_t b = 0; b < letters.size(); ++b)
            m.scores[a][b] = score(letters[a], letters[b]) * p.PRECISION;
    for (int32_t a = 0; a < m.inlen; ++a)
        for (int32_t b = 0; b < m.inlen; ++b) {
            m.minval = std::min(m.minval, m.scores[a][b]);
            m.maxval = std::max(m.maxval, m.scores[a][b]);
        }
    m.dbcount.assign(m.inlen, 0);
    m.dbfreq.assign(m.inlen, 0.0);
    return m;
}

inline int identity_score(char a, char b, int match, int mismatch) {
    return a == b ? match : mismatch;
}

// A coded record of the residues.
inline SeqRecord coded(const std::string& residues, const PairscoreMatrix& m) {
    SeqRecord s;
    s.id = "s";
    s.title = "t";
    s.set_residues(residues.data(), static_cast<int32_t>(residues.size()));
    for (int32_t i = 0; i < s.len - 1; ++i)
        s.seq[i] = static_cast<char>(m.xlat[static_cast<unsigned char>(s.seq[i]) & 0x7f]);
    return s;
}

// Lookup table of a coded query with the gap rows set to ext (GAP_CHARACTER)
// and open (IGAP_CHARACTER), as the iterative search builds it.
inline LookupTable lookup_with_gaps(const SeqRecord& q, const PairscoreMatrix& m, int32_t ext,
                                    int32_t open, const RunParams& p) {
    LookupTable L;
    L.rows.assign(m.inlen, std::vector<int32_t>(q.len, 0));
    for (int32_t k = 0; k < m.inlen; ++k)
        for (int32_t j = 0; j <= q.len - 2; ++j)
            L.rows[k][j] = m.scores[static_cast<unsigned char>(q.seq[j])][k];
    for (int32_t j = 0; j <= q.len - 2; ++j) {
        L.rows[m.xlat[static_cast<unsigned char>(p.GAP_CHARACTER)]][j] = ext;
        L.rows[m.xlat[static_cast<unsigned char>(p.IGAP_CHARACTER)]][j] = open;
    }
    return L;
}

// A hand-made DNA-query trace: codon 1-3 against target 1, a one-base shift
// (base 4 skipped), codon 5-7 against target 2, target 3 against a query gap,
// codon 8-10 against target 4.
struct DnaFixture {
    RunParams p;
    PairscoreMatrix m = make_matrix(
        "ACDEFGHIKLMNPQRSTVWYX", [](char a, char b) { return identity_score(a, b, 5, -1); }, p);
    std::string dna = " ATGCAAATGGCC";
    SeqRecord query = coded("MAAAKAAWAAGC", m);  // translated: letter of the codon at i
    SeqRecord target = coded("MKLW", m);
    MarginByteMatrix trace = npchararr(target.len, query.len);
    PathRecord path{1, 1, 8, 4, 1500, 0};

    DnaFixture() {
        trace[1][1] = FLAG_DIAG;
        trace[1][2] = FLAG_QSHIFT1 | FLAG_DIAG;  // the shift comes first
        trace[2][5] = FLAG_DIAG;
        trace[3][5] = FLAG_UP | FLAG_DIAG;  // up comes first
        trace[4][8] = FLAG_DIAG;
    }
};

}  // namespace korvex::test
