#pragma once
// Small hand-made matrices, coded sequences and stream capture for the tests
// of the alignment subsystem.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.hpp"
#include "data/seqio.hpp"

namespace korvex::testing {

// A matrix over `letters` followed by the four special symbols (blank, '^',
// ':', '!'); every score 0 until set; minval and maxval as given.
inline PairscoreMatrix small_matrix(std::string_view letters, int32_t minval, int32_t maxval) {
    PairscoreMatrix m;
    m.title = "test";
    m.indx = std::string(letters) + " ^:!";
    m.inlen = static_cast<int32_t>(m.indx.size());
    m.xlat.fill(0);
    for (int32_t i = 0; i < m.inlen; ++i)
        m.xlat[static_cast<unsigned char>(m.indx[i])] = static_cast<uint8_t>(i);
    m.scores.assign(m.inlen, std::vector<int32_t>(m.inlen, 0));
    m.minval = minval;
    m.maxval = maxval;
    return m;
}

inline void set_score(PairscoreMatrix& m, char a, char b, int32_t v) {
    m.scores[m.xlat[static_cast<unsigned char>(a)]][m.xlat[static_cast<unsigned char>(b)]] = v;
    m.scores[m.xlat[static_cast<unsigned char>(b)]][m.xlat[static_cast<unsigned char>(a)]] = v;
}

inline char code_of(const PairscoreMatrix& m, char c) {
    return static_cast<char>(m.xlat[static_cast<unsigned char>(c)]);
}

// A coded sequence: residues given as letters; position 0 the blank's code,
// len-1 a 0 byte.
inline SeqRecord coded_seq(const PairscoreMatrix& m, std::string id, std::string title,
                           std::string_view residues) {
    SeqRecord s = make_seq_record(std::move(id), std::move(title), residues);
    for (int32_t i = 0; i + 1 < s.len; ++i) s.seq[i] = code_of(m, s.seq[i]);
    return s;
}

// Everything written to a temporary stream so far.
inline std::string contents(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

// A temporary stream and what was written to it.
struct Capture {
    FILE* f = std::tmpfile();
    Capture() = default;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    ~Capture() {
        if (f) std::fclose(f);
    }
    std::string text() const { return contents(f); }
};

// std_out or std_err redirected to a capture for the object's lifetime.
struct StreamCapture : Capture {
    FILE*& stream;
    FILE* saved;
    explicit StreamCapture(FILE*& s) : stream(s), saved(s) { stream = f; }
    ~StreamCapture() { stream = saved; }
};

}  // namespace korvex::testing
