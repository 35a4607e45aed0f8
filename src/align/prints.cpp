// Identity lines and the numbered line writers of the alignment blocks.
#include <cmath>

#include "align/printal.hpp"
#include "control/convert.hpp"
#include "control/fatal.hpp"

namespace korvex {

namespace {
// Residue counting skips the literal blank and '^' (the default gap and
// frameshift characters) whatever the settings hold.
bool is_residue(char c) { return c != ' ' && c != '^'; }

// Starts with all blanks. A column becomes `id` only when both codes are equal and the predicate
// accepts the code, otherwise `sim` when the pair score is positive. Codes are used as unsigned
// indexes into `scores`, so each one must be a valid row and column.
template <class SameIsIdentity>
std::string marks(const char* q, const char* t, int n,
                  const std::vector<std::vector<int32_t>>& scores, char id, char sim,
                  SameIsIdentity same_is_identity) {
    // A negative n gives an empty string rather than a huge size.
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, ' ');
    for (int j = 0; j < n; ++j) {
        const auto a = static_cast<unsigned char>(q[j]);
        const auto b = static_cast<unsigned char>(t[j]);
        // An equal pair that the predicate rejects falls through to the score test, so it is
        // marked `sim` or left blank, never `id`.
        if (a == b && same_is_identity(a))
            out[j] = id;
        else if (scores[a][b] > 0)
            out[j] = sim;
    }
    return out;
}
}  // namespace

// The block loop advances by OUTPUT_LENGTH: a width below 1 never ends.
void require_output_length(const RunParams& p) {
    if (p.OUTPUT_LENGTH < 1) fatal_exit(-1, "OUTPUT_LENGTH must be at least 1\n");
}

// trunc(score * (ln q / ln t) / PRECISION); a one-residue target (ln 1 = 0)
// gives the saturated or zero value of to_int32, never undefined behaviour.
int32_t ln_score(int32_t score, int32_t qres, int32_t tres, const RunParams& p) {
    // For example, score 500, qres 100, tres 10 and PRECISION 10 give 500 * (ln 100 / ln 10) / 10
    // = 500 * 2 / 10 = 100.
    return to_int32(static_cast<double>(score) *
                    (std::log(static_cast<double>(qres)) / std::log(static_cast<double>(tres))) /
                    p.PRECISION);
}

void path_header(FILE* f, int n, int32_t score, int32_t qres, int32_t tres, const RunParams& p) {
    // The raw score is divided as integers, which truncates toward zero: 1234 with PRECISION 10
    // prints 123.
    std::fprintf(f, "# N: %d Raw_Score: %d Query_Length: %d Target_Length: %d ", n,
                 score / p.PRECISION, qres, tres);
}

std::string sdentq(const char* qcodes, const char* tcodes, int n,
                   const std::vector<std::vector<int32_t>>& scores, char id, char sim) {
    // With no gap code to exclude, every equal pair counts as an identity.
    return marks(qcodes, tcodes, n, scores, id, sim, [](unsigned char) { return true; });
}

std::string nsdentq(const char* qcodes, const char* tcodes, int n, const PairscoreMatrix& matrix,
                    char id, char sim, const RunParams& p) {
    return marks(qcodes, tcodes, n, matrix.scores, id, sim,
                 [&](unsigned char code) { return matrix.indx[code] != p.FGAP_CHARACTER; });
}

void printbit(FILE* f, int32_t start, int32_t& end, const char* letters, int from, int to) {
    std::fprintf(f, "%7d ", start);
    int32_t residues = 0;
    for (int i = from; i < to; ++i) {
        std::fputc(letters[i], f);
        if (is_residue(letters[i])) ++residues;
    }
    // For example, start 1 and 60 letters holding 3 blanks give end 57. A block with no residues
    // gives start - 1, so the caller's next start stays the same.
    end = start + residues - 1;
    std::fprintf(f, " %7d\n", end);
}

void printbid(FILE* f, const char* marks, int from, int to) {
    std::fputs("        ", f);
    for (int i = from; i < to; ++i) std::fputc(marks[i], f);
    std::fputc('\n', f);
}

// The first pass lower-cases, in place, each codon whose third letter is present, so the caller's
// columns stay changed; letters outside A-Z are kept.
void nprintbitb(FILE* f, int32_t start, int32_t& end, CodonColumn* cols, int from, int to,
                int32_t& dna_counter) {
    for (int i = from; i < to; ++i) {
        auto& c = cols[i].codon;
        if (c[2] != ' ')
            for (int b = 0; b < 3; ++b)
                if (c[b] >= 'A' && c[b] <= 'Z')
                    c[b] = static_cast<char>(c[b] - 'A' + 'a');  // C locale
    }
    // The first codon line shows the counter before the block, and the counter then moves by every
    // non-blank letter of all three codon rows. So dna_counter - 1 on the third line is the
    // block's last base: counter 1 with 20 full codons becomes 61 and prints 60.
    std::fprintf(f, "%7d ", dna_counter);
    for (int i = from; i < to; ++i) {
        std::fputc(cols[i].codon[0], f);
        for (int b = 0; b < 3; ++b)
            if (cols[i].codon[b] != ' ') ++dna_counter;
    }
    std::fputc('\n', f);
    std::fputs("        ", f);
    for (int i = from; i < to; ++i) std::fputc(cols[i].codon[1], f);
    std::fputc('\n', f);
    std::fputs("        ", f);
    for (int i = from; i < to; ++i) std::fputc(cols[i].codon[2], f);
    std::fprintf(f, " %7d\n", dna_counter - 1);
    std::string aa;
    for (int i = from; i < to; ++i) aa += cols[i].aa;
    // The translation letters of the block are gathered into their own string, so printbit reads
    // them from index 0.
    printbit(f, start, end, aa.data(), 0, static_cast<int>(aa.size()));
}

}  // namespace korvex
