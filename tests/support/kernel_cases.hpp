#pragma once
// Shared fixtures of the score-kernel tests: the table of edge cases (hand
// values; the flag-model ones were checked with a separate full-matrix model)
// and the scores of one sequence by the four plain kernels.
#include <array>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../support/matrices.hpp"
#include "scan/kernels/recurrence.hpp"
#include "scan/kernels/score_kernels.hpp"

namespace korvex::testing {

inline constexpr std::array<const char*, 4> kKernelNames = {"swl", "swli", "swlv", "swliv"};

// Matrix "ACDEFGHX" at PRECISION 1: 10 on the diagonal, -10 elsewhere, or -5
// everywhere (all_negative).
struct EdgeCase {
    const char* name;
    bool all_negative;
    std::string query;
    std::string db;
    int32_t ld, li;
    std::vector<std::pair<int, int32_t>> gap_row;   // entry, value: GAP_CHARACTER row
    std::vector<std::pair<int, int32_t>> open_row;  // entry, value: IGAP_CHARACTER row
    std::array<int32_t, 4> expected;                // swl, swli, swlv, swliv
};

inline std::vector<EdgeCase> kernel_edge_cases() {
    return {
        {"empty database sequence", false, "ACD", "", 8, 8, {}, {}, {-1, -1, -1, -1}},
        {"empty query", false, "", "ACD", 8, 8, {}, {}, {-1, -1, -1, -1}},
        {"single matching pair", false, "A", "A", 8, 8, {}, {}, {10, 10, 10, 10}},
        {"single pair scoring -10 floors at 0", false, "A", "C", 8, 8, {}, {}, {0, 0, 0, 0}},
        {"all entries negative", true, "ACDE", "ACDEAC", 8, 8, {}, {}, {0, 0, 0, 0}},
        // 100 of matches, a 3-residue gap: 3 x 2 linear, 7 + 2 x 2 flag model.
        {"gap of three", false, "CCCCCDDDDD", "CCCCCAAADDDDD", 2, 7, {}, {}, {94, 89, 94, 89}},
        // Cells reached equally from above and the left carry flags 6; both
        // next steps are extensions (either bit alone gives 18).
        {"flags 6", false, "DCAEE", "CDECDE", 1, 4, {}, {}, {27, 20, 27, 20}},
        // The gap after query column 4 is charged entry 3 of the rows.
        {"large entry 4 leaves column 4 cheap",
         false,
         "ACDEFGH",
         "ACDEXFGH",
         1,
         1,
         {{4, 100}},
         {{4, 100}},
         {69, 69, 69, 69}},
        {"large entry 3 makes column 4 dear",
         false,
         "ACDEFGH",
         "ACDEXFGH",
         1,
         1,
         {{3, 100}},
         {{3, 100}},
         {69, 69, 57, 57}},
        // Column 1 reads entry 0; entry m (1) is never read.
        {"column 1 reads entry 0",
         false,
         "A",
         "AX",
         1,
         1,
         {{0, -5}, {1, 100}},
         {{0, -5}, {1, 100}},
         {10, 10, 15, 15}},
        // A negative entry at m-1 lets the last column gain 3 per row down.
        {"negative entry at m-1",
         false,
         "AC",
         "ACXXXX",
         8,
         8,
         {{0, 100}, {1, -3}},
         {{0, 100}, {1, -3}},
         {20, 20, 32, 32}},
    };
}

struct PreparedCase {
    RunParams p;
    PairscoreMatrix m;
    SeqRecord query;
    SeqRecord db;
    LookupTable table;
    int32_t ld = 0, li = 0;
};

inline PreparedCase prepare(const EdgeCase& c) {
    PreparedCase k;
    k.p.PRECISION = 1;
    k.p.LD_PEN = k.ld = c.ld;
    k.p.LI_PEN = k.li = c.li;
    const bool neg = c.all_negative;
    k.m = make_matrix(
        "ACDEFGHX", [neg](int i, int j) { return neg ? -5 : (i == j ? 10 : -10); }, k.p);
    k.query = coded(k.m, c.query);
    k.db = coded(k.m, c.db);
    k.table = mlookgap(k.query.seq, k.query.len, k.m, c.ld, c.li, k.p);
    auto& gap = k.table[static_cast<size_t>(xlat_code(k.m, k.p.GAP_CHARACTER))];
    auto& open = k.table[static_cast<size_t>(xlat_code(k.m, k.p.IGAP_CHARACTER))];
    for (auto [j, v] : c.gap_row) gap[static_cast<size_t>(j)] = v;
    for (auto [j, v] : c.open_row) open[static_cast<size_t>(j)] = v;
    return k;
}

// Forty letters: more residue codes than the sixteen-lane look-up holds
// (32). A matrix over them with its own diagonal per letter, LD 3 and LI 5;
// the query and its table are the caller's.
inline constexpr std::string_view kWideLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
inline PreparedCase wide_alphabet_case() {
    PreparedCase k;
    k.p.PRECISION = 1;
    k.p.LD_PEN = k.ld = 3;
    k.p.LI_PEN = k.li = 5;
    k.m = make_matrix(
        kWideLetters, [](int i, int j) { return i == j ? 5 + i % 7 : -2 - (i + j) % 3; }, k.p);
    return k;
}

// The slot of plain_scores that a protein MODE's scan runs.
inline size_t plain_slot(int mode) {
    return mode == 200 ? 0 : mode == 202 ? 1 : mode == 210 ? 2 : 3;
}

// swl, swli, swlv, swliv of one database sequence.
inline std::array<int32_t, 4> plain_scores(const PreparedCase& k, const SeqRecord& d) {
    const char* q = k.query.seq;
    const int32_t ql = k.query.len;
    return {swl(q, ql, d.seq, d.len, k.table, k.ld), swli(q, ql, d.seq, d.len, k.table, k.ld, k.li),
            swlv(q, ql, d.seq, d.len, k.table, k.m, k.p),
            swliv(q, ql, d.seq, d.len, k.table, k.m, k.p)};
}

// swl, swli, swlv, swliv of one database sequence by the recurrence
// template itself (sw_row on Scalar32), row by row.
inline std::array<int32_t, 4> template_scores(const PreparedCase& k, const SeqRecord& d) {
    using namespace kernels;
    const int32_t m = k.query.len - 2, n = d.len - 2;
    if (m <= 0 || n <= 0) return {-1, -1, -1, -1};
    const int32_t* gap = k.table[static_cast<size_t>(xlat_code(k.m, k.p.GAP_CHARACTER))].data();
    const int32_t* open = k.table[static_cast<size_t>(xlat_code(k.m, k.p.IGAP_CHARACTER))].data();
    const auto run = [&]<class Gap>(Gap, const auto& pen) {
        std::vector<int32_t> row(static_cast<size_t>(m) + 1, 0);
        std::vector<uint8_t> flags(row.size(), 0);
        int32_t best = -1;
        for (int32_t i = 1; i <= n; ++i)
            sw_row<Gap, Scalar32>(k.table[static_cast<unsigned char>(d.seq[i])].data(), row.data(),
                                  flags.data(), m, pen, best);
        return best;
    };
    return {run(Linear{}, FixedPen<Scalar32>{k.ld, k.ld}),
            run(FlagAffine{}, FixedPen<Scalar32>{k.ld, k.li}),
            run(Linear{}, ColumnPen<Scalar32>{gap, gap}),
            run(FlagAffine{}, ColumnPen<Scalar32>{gap, open})};
}

inline std::string random_protein(std::mt19937& rng, int n) {
    static constexpr std::string_view aa = "ARNDCQEGHILKMFPSTWYV";
    std::string s;
    for (int i = 0; i < n; ++i)
        s += aa[std::uniform_int_distribution<size_t>(0, aa.size() - 1)(rng)];
    return s;
}

// BLOSUM62 at PRECISION 100 (or `precision`) with LD 8, LI 11 and gap rows
// that vary per column by up to 14 (x PRECISION) from `gap_low` up (negative
// entries as in a later pass when gap_low < 0).
inline PreparedCase blosum_case(const std::string& query, std::mt19937& rng, int32_t gap_low = -200,
                                int32_t precision = 100) {
    PreparedCase k;
    k.p.PRECISION = precision;
    k.p.LD_PEN = k.ld = 8 * precision;
    k.p.LI_PEN = k.li = 11 * precision;
    k.m = blosum62(k.p);
    k.query = coded(k.m, query);
    k.table = mlookgap(k.query.seq, k.query.len, k.m, k.ld, k.li, k.p);
    auto& gap = k.table[static_cast<size_t>(xlat_code(k.m, k.p.GAP_CHARACTER))];
    auto& open = k.table[static_cast<size_t>(xlat_code(k.m, k.p.IGAP_CHARACTER))];
    for (int32_t j = 0; j + 1 < k.query.len; ++j) {
        gap[static_cast<size_t>(j)] =
            static_cast<int32_t>(rng() % static_cast<uint32_t>(14 * precision)) + gap_low;
        open[static_cast<size_t>(j)] =
            gap[static_cast<size_t>(j)] +
            static_cast<int32_t>(rng() % static_cast<uint32_t>(6 * precision));
    }
    return k;
}

// A matrix whose self-match of "AC" scores exactly `top` (PRECISION 1,
// LD 5, LI 9), with the query "AC": the case of a lane best at the 16-bit
// recompute threshold.
inline PreparedCase threshold_case(int32_t top) {
    PreparedCase k;
    k.p.PRECISION = 1;
    k.p.LD_PEN = k.ld = 5;
    k.p.LI_PEN = k.li = 9;
    k.m = make_matrix(
        "ACX",
        [&](int i, int j) { return i != j   ? -3
                                   : i == 0 ? 16000
                                   : i == 1 ? top - 16000
                                            : 1; }, k.p);
    k.query = coded(k.m, "AC");
    k.table = mlookgap(k.query.seq, k.query.len, k.m, k.ld, k.li, k.p);
    return k;
}

// A form of the cell step written out again beside the recurrence template
// (see CONTRIBUTING, "Adding a gap model"): its name, the kernel that runs it
// (index in kKernelNames) and the penalties that send that kernel to it, in
// units of the matrix: fixed LD and LI, and the gap rows from `gap` up.
struct CellForm {
    const char* name;
    int kernel;
    int32_t ld, li, gap;
};

// Sequences scored with the penalties of one form.
struct FormCase {
    std::string what;
    PreparedCase k;
    std::vector<SeqRecord> seqs;
};

// The fixed penalties of form `f` and its gap rows (entries from f.gap up,
// openings from there to six units above) in `unit`s.
inline void apply_form(const CellForm& f, PreparedCase& k, std::mt19937& rng, int32_t unit) {
    k.p.LD_PEN = k.ld = f.ld * unit;
    k.p.LI_PEN = k.li = f.li * unit;
    auto& gap = k.table[static_cast<size_t>(xlat_code(k.m, k.p.GAP_CHARACTER))];
    auto& open = k.table[static_cast<size_t>(xlat_code(k.m, k.p.IGAP_CHARACTER))];
    for (int32_t j = 0; j + 1 < k.query.len; ++j) {
        gap[static_cast<size_t>(j)] = (f.gap + static_cast<int32_t>(rng() % 15)) * unit;
        open[static_cast<size_t>(j)] =
            gap[static_cast<size_t>(j)] + static_cast<int32_t>(rng() % 7) * unit;
    }
}

// The cases every form is run through: seeded groups over queries of one
// residue to 64 (short database sequences, so that lanes stay below the
// threshold even where a gap gains), a self-match far above 32767 beside
// shorter and unrelated sequences, and bests of exactly 32000 and 32001.
inline std::vector<FormCase> form_cases(const CellForm& f) {
    std::vector<FormCase> out;
    std::mt19937 rng(4242);
    for (const int qlen : {1, 2, 3, 9, 64}) {
        const std::string query = random_protein(rng, qlen);
        FormCase c{"seeded, query length " + std::to_string(qlen), blosum_case(query, rng), {}};
        apply_form(f, c.k, rng, 100);
        for (int s = 0; s < 24; ++s) {
            std::string d = random_protein(rng, 1 + static_cast<int>(rng() % 80));
            if (s % 5 == 2) d.insert(d.size() / 2, query);
            c.seqs.push_back(coded(c.k.m, d));
        }
        out.push_back(std::move(c));
    }
    {
        const std::string query = random_protein(rng, 200);
        FormCase c{"self-match above 32767", blosum_case(query, rng), {}};
        apply_form(f, c.k, rng, 100);
        for (const std::string& d : {query, query + query, query.substr(0, 50),
                                     random_protein(rng, 300), query, random_protein(rng, 7)})
            c.seqs.push_back(coded(c.k.m, d));
        out.push_back(std::move(c));
    }
    for (const int32_t top : {32000, 32001}) {
        FormCase c{"best " + std::to_string(top), threshold_case(top), {}};
        apply_form(f, c.k, rng, 1);
        for (const char* d : {"AC", "ACX", "ACAC", "ACXXAC", "AC", "XXXXXXAC"})
            c.seqs.push_back(coded(c.k.m, d));
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace korvex::testing
