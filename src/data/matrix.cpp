/*
 * Reads a pair-score matrix in the PIR or NCBI layout, builds the scaled score table the scans
 * use, and later the database residue frequencies. getmat picks the reader by MATRIX_FORMAT; each
 * reader collects the file letters and an n x n row-major block of values scaled by PRECISION, and
 * complete_matrix appends the four special characters and builds the character-to-code table and
 * the score square. getmat then overwrites the stop row and column, records the extremes, zeroes
 * the frequency arrays and hangs the matrix on p.MATRIX, where GetDBFreqs adds the database's code
 * counts.
 */
#include "data/matrix.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "control/convert.hpp"
#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"
#include "data/lines.hpp"
#include "data/message.hpp"

namespace korvex {

namespace {

constexpr size_t kMaxMatrixLetters = 128;

// An error line for a damaged file that no system call reported, then the
// rest of the message and exit status -1.
[[noreturn]] void format_error_exit(const char* text, const std::string& rest) {
    // No system call failed, so errno is cleared and the error line carries the text of error
    // number zero rather than a stale one.
    errno = 0;
    VYerror(text);
    fatal_exit(-1, rest);
}

[[noreturn]] void refuse_matrix(const RunParams& p, const char* why) {
    fatal_exit(-1, format_message("Matrix file: %s\n%s\n", p.MATRIX_FILE.name.c_str(), why));
}

// The scaled score of one file value; a value or product beyond 32 bits is
// refused rather than wrapped.
int32_t scale_score(const RunParams& p, long long value, bool out_of_range) {
    constexpr long long lo = std::numeric_limits<int32_t>::min();
    constexpr long long hi = std::numeric_limits<int32_t>::max();
    // Example: file value 11 with PRECISION 100 gives 1100; 3000000000 fails the first test, and
    // 30000000 passes it but fails once multiplied. The product is formed in 64 bits, where a
    // 32-bit value times an int cannot overflow.
    bool fits = !out_of_range && value >= lo && value <= hi;
    long long scaled = fits ? value * static_cast<long long>(p.PRECISION) : 0;
    if (!fits || scaled < lo || scaled > hi)
        fatal_exit(-1,
                   format_message(
                       "Matrix file: %s\nScore %lld times PRECISION %d does not fit in 32 bits\n",
                       p.MATRIX_FILE.name.c_str(), value, p.PRECISION));
    return static_cast<int32_t>(scaled);
}

// The code table covers 7-bit characters only.
void check_7bit(const RunParams& p, const std::string& letters) {
    for (char c : letters)
        if (static_cast<unsigned char>(c) > 127)
            refuse_matrix(p, "The matrix alphabet holds a character above 127");
}

// So an alphabet of more than 128 file letters cannot be a real one; it is
// refused before its square of scores is made (a long junk header would
// otherwise take gigabytes).
void check_alphabet(const RunParams& p, const std::string& letters) {
    check_7bit(p, letters);
    if (letters.size() > kMaxMatrixLetters)
        fatal_exit(-1, format_message(
                           "Matrix file: %s\nThe matrix alphabet has %zu letters (at most %zu)\n",
                           p.MATRIX_FILE.name.c_str(), letters.size(), kMaxMatrixLetters));
}

// The four special symbols get codes of their own after the file letters: a
// letter among them would lose its code to the special one (every such
// residue scored as a gap or a stop), so the run is refused, naming both.
void check_special_symbols(const RunParams& p, const std::string& letters) {
    const std::pair<const char*, char> specials[] = {{"GAP_CHARACTER", p.GAP_CHARACTER},
                                                     {"FGAP_CHARACTER", p.FGAP_CHARACTER},
                                                     {"IGAP_CHARACTER", p.IGAP_CHARACTER},
                                                     {"STOP_CHARACTER", p.STOP_CHARACTER}};
    for (const auto& [name, c] : specials)
        if (letters.find(c) != std::string::npos)
            refuse_matrix(p, format_message("%s '%c' is a letter of the matrix alphabet; a special "
                                            "character must not be one",
                                            name, c)
                                 .c_str());
}

// A row label that is another letter of the alphabet means a row is missing
// or out of place: every later row would be read shifted. Labels that are not
// letters of the alphabet (a comment line taken as a row) stay ignored.
void check_row_label(const RunParams& p, const std::string& letters, size_t row,
                     const std::string& label) {
    // Example: alphabet "ARN" at row index 1: label "R" passes, "#" or "Ar" is ignored, and "N"
    // ends the run as row 2 labelled N, not R.
    if (label.size() != 1 || label[0] == letters[row] ||
        letters.find(label[0]) == std::string::npos)
        return;
    fatal_exit(
        -1,
        format_message(
            "Matrix file: %s\nRow %zu is labelled %s, not %c: a row is missing or out of order\n",
            p.MATRIX_FILE.name.c_str(), row + 1, label.c_str(), letters[row]));
}

// The name becomes its path under MATRIX_DIR before opening; each reader closes the file once its
// values are read.
void open_matrix_file(RunParams& p) {
    VYfilerename(p.MATRIX_FILE, p.MATRIX_DIR + "/" + p.MATRIX_FILE.name);
    VYfileopen(p.MATRIX_FILE, "r", 1);
}

// Builds the alphabet, the code table and the scaled score square from the
// file letters and their n x n scaled values (row-major).
std::shared_ptr<PairscoreMatrix> complete_matrix(const RunParams& p, std::string title,
                                                 const std::string& letters,
                                                 const std::vector<int32_t>& values) {
    check_special_symbols(p, letters);
    auto m = std::make_shared<PairscoreMatrix>();
    m->title = std::move(title);
    // A character's code is its index in indx: the n file letters take 0..n-1 and the GAP, FGAP,
    // IGAP and STOP characters take n..n+3, so inlen is n+4 and the stop character is always last,
    // as SetStopCodonWeight demands.
    m->indx = letters;
    m->indx += p.GAP_CHARACTER;
    m->indx += p.FGAP_CHARACTER;
    m->indx += p.IGAP_CHARACTER;
    m->indx += p.STOP_CHARACTER;
    m->inlen = static_cast<int32_t>(m->indx.size());
    // Checked over the whole index so that the appended special characters are covered too.
    check_7bit(p, m->indx);
    size_t xpos = m->indx.find('X');
    if (xpos == std::string::npos)
        fatal_exit(-1, format_message("Pairscore Matrix MUST include an X character\nIndex:%s\n",
                                      m->indx.c_str()));
    // Every character outside the index codes as X; each index character then gets its own
    // position, a repeated one keeping its last.
    m->xlat.fill(static_cast<uint8_t>(xpos));
    for (int32_t i = 0; i < m->inlen; ++i)
        m->xlat[static_cast<unsigned char>(m->indx[i])] = static_cast<uint8_t>(i);

    size_t n = letters.size();
    m->scores.assign(static_cast<size_t>(m->inlen),
                     std::vector<int32_t>(static_cast<size_t>(m->inlen), 0));
    // Only the n x n file block is copied; rows and columns n..n+3 stay 0 until SetStopCodonWeight
    // fills the stop ones. Example: 20 letters give a 24 x 24 square holding 400 file values.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) m->scores[i][j] = values[i * n + j];
    return m;
}

[[noreturn]] void refuse_short(const RunParams& p, size_t n) {
    fatal_exit(-1, format_message(
                       "Matrix file: %s\nFewer than %zu scores for the %zu letters of the matrix\n",
                       p.MATRIX_FILE.name.c_str(), n * n, n));
}

// Next white-space separated token of the stream; false at end of file.
bool next_token(FILE* f, std::string& tok) {
    tok.clear();
    int c;
    while ((c = getc_unlocked(f)) != EOF && std::isspace(c)) {}
    while (c != EOF && !std::isspace(c)) {
        tok.push_back(static_cast<char>(c));
        c = getc_unlocked(f);
    }
    return !tok.empty();
}

}  // namespace

std::shared_ptr<PairscoreMatrix> getmat_pir(RunParams& p) {
    open_matrix_file(p);
    FILE* f = p.MATRIX_FILE.get();
    std::string title;
    // The first line is the title and the second the alphabet, each character of that line one
    // letter, in order.
    if (!read_line(f, title))
        format_error_exit("Missing Title line in matrix file",
                          format_message("File:%s\n", p.MATRIX_FILE.name.c_str()));
    if (!title.empty() && title[0] == '#')
        fatal_exit(-1, format_message("Matrix file: %s\n"
                                      "This does not look like a PIR format matrix file\n"
                                      "I don't expect to see a # in the first column\n"
                                      "Are you sure it is not an NCBI format file???\n"
                                      "If it is NCBI, then set MATRIX_TYPE to 1\n",
                                      p.MATRIX_FILE.name.c_str()));
    if (title.empty()) refuse_matrix(p, "The title line of the matrix file is empty");
    std::string letters;
    if (!read_line(f, letters))
        format_error_exit("Missing index line in matrix file",
                          format_message("File:%s\n", p.MATRIX_FILE.name.c_str()));
    if (letters.empty()) refuse_matrix(p, "The index line of the matrix file is empty");
    check_alphabet(p, letters);

    size_t n = letters.size();
    std::vector<int32_t> values(n * n);
    std::string tok;
    // Values are white-space separated tokens, so line breaks inside the block do not matter;
    // reading stops after n*n values and anything after them stays unread.
    for (size_t k = 0; k < n * n; ++k) {
        if (!next_token(f, tok)) refuse_short(p, n);
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(tok.c_str(), &end, 10);
        if (end == tok.c_str() || *end != '\0')
            refuse_short(p, n);  // reading stops at a non-number
        values[k] = scale_score(p, v, errno == ERANGE);
    }
    VYfileclose(p.MATRIX_FILE, 0);
    return complete_matrix(p, std::move(title), letters, values);
}

std::shared_ptr<PairscoreMatrix> getmat_ncbi(RunParams& p) {
    open_matrix_file(p);
    FILE* f = p.MATRIX_FILE.get();
    std::string line;
    bool have = read_line(f, line);
    // The first line must begin with '#' or a blank; an empty file skips this test and is refused
    // below for lack of a header.
    if (have && (line.empty() || (line[0] != '#' && line[0] != ' ')))
        fatal_exit(-1, format_message("Matrix file: %s\n"
                                      "For an NCBI format matrix file I expect a # in the first "
                                      "column of the first line\n"
                                      "Are you sure this file is NCBI format???\n"
                                      "Look at MATRIX_FILE command\n",
                                      p.MATRIX_FILE.name.c_str()));
    while (have && (line.empty() || line[0] != ' ')) have = read_line(f, line);
    if (!have)
        refuse_matrix(p,
                      "No column header line (a line beginning with a blank) in the matrix file");
    // The header is the first line beginning with a blank, earlier lines skipped. Its letters are
    // its characters other than blanks and '*': "   A  R  N  *" gives "ARN".
    std::string letters;
    for (char c : line)
        if (c != ' ' && c != '*' && c != '\n') letters.push_back(c);
    if (letters.empty()) refuse_matrix(p, "The column header line of the matrix file is empty");
    check_alphabet(p, letters);

    size_t n = letters.size();
    std::vector<int32_t> values(n * n);
    // Only n rows of n values after each label are read, so a '*' row or column beyond them is
    // never parsed; each row needs at least n+1 tokens.
    for (size_t r = 0; r < n; ++r) {
        if (!read_line(f, line))
            fatal_exit(-1, format_message("Premature end to matrix file at line %zu\n", r));
        TokenList toks = VYgettokens(" \t\n", line);
        if (static_cast<size_t>(toks.ntok) < n + 1) refuse_short(p, n);
        check_row_label(p, letters, r, toks.tok[0]);
        for (size_t c = 0; c < n; ++c) {
            // The row label is skipped; a token that is not a number reads as 0.
            errno = 0;
            long long v = std::strtoll(toks.tok[c + 1].c_str(), nullptr, 10);
            values[r * n + c] = scale_score(p, v, errno == ERANGE);
        }
        if (p.VERBOSE > 10) std::fputc('\n', std_err);
    }
    VYfileclose(p.MATRIX_FILE, 0);
    return complete_matrix(p, "NCBI Matrix - see file for type", letters, values);
}

void SetStopCodonWeight(PairscoreMatrix& matrix, const RunParams& p) {
    // The stop character must hold the last code, as complete_matrix gives it; any other layout is
    // refused.
    int32_t last = matrix.inlen - 1;
    if (last < 0 || matrix.indx[static_cast<size_t>(last)] != p.STOP_CHARACTER)
        fatal_exit(-1, format_message("Error in SetStopCodonWeight:  Stop characters do not match\n"
                                      "p->STOP_CHARACTER: %c\n matrix->indx[matrix->inlen-1] %c\n",
                                      p.STOP_CHARACTER,
                                      last < 0 ? ' ' : matrix.indx[static_cast<size_t>(last)]));
    // The whole last row and column get STOP_WEIGHT as it stands, not multiplied by PRECISION, so
    // a stop scores alike against every code, itself included.
    for (int32_t i = 0; i < matrix.inlen; ++i) {
        matrix.scores[static_cast<size_t>(last)][static_cast<size_t>(i)] = p.STOP_WEIGHT;
        matrix.scores[static_cast<size_t>(i)][static_cast<size_t>(last)] = p.STOP_WEIGHT;
    }
}

PairscoreMatrix& SetMinMaxMatrixValues(PairscoreMatrix& matrix) {
    // The extremes cover the whole inlen x inlen square, including the zero rows of the gap
    // characters, so a matrix from getmat has minval at most 0 and maxval at least 0; an empty
    // square leaves both untouched.
    bool first = true;
    for (const auto& row : matrix.scores)
        for (int32_t v : row) {
            if (first || v < matrix.minval) matrix.minval = v;
            if (first || v > matrix.maxval) matrix.maxval = v;
            first = false;
        }
    return matrix;
}

void PrintPairscoreMatrix(FILE* f, const PairscoreMatrix& matrix, const RunParams& p) {
    std::fprintf(f, "#Title: %s\n", matrix.title.c_str());
    std::fprintf(f, "#Index: (%s) Length:%d\n", matrix.indx.c_str(), matrix.inlen);
    std::fputs("#  ", f);
    for (char c : matrix.indx) std::fprintf(f, "%4c", c);
    std::fputc('\n', f);
    for (int32_t i = 0; i < matrix.inlen; ++i) {
        std::fprintf(f, "#%c ", matrix.indx[static_cast<size_t>(i)]);
        for (int32_t v : matrix.scores[static_cast<size_t>(i)])
            std::fprintf(f, "%4d", p.PRECISION != 0 ? v / p.PRECISION : v);
        std::fputc('\n', f);
    }
    std::fprintf(f, "# Max Value in PairMatrix: %d\n", matrix.maxval);
    std::fprintf(f, "# Min Value in PairMatrix: %d\n", matrix.minval);
}

std::shared_ptr<PairscoreMatrix> getmat(RunParams& p) {
    std::shared_ptr<PairscoreMatrix> m;
    if (p.MATRIX_FORMAT == 0)
        m = getmat_pir(p);
    else if (p.MATRIX_FORMAT == 1)
        m = getmat_ncbi(p);
    else
        fatal_exit(-1, format_message("ERROR: Unrecognised MATRIX_FORMAT:%d\n", p.MATRIX_FORMAT));
    // The stop weight goes in before the extremes are taken, so STOP_WEIGHT counts toward minval
    // and maxval.
    SetStopCodonWeight(*m, p);
    SetMinMaxMatrixValues(*m);
    if (p.VERBOSE != 0) PrintPairscoreMatrix(std_err, *m, p);
    // One zeroed entry per code, since GetDBFreqs adds into dbcount rather than assigning.
    m->dbcount.assign(static_cast<size_t>(m->inlen), 0);
    m->dbfreq.assign(static_cast<size_t>(m->inlen), 0.0);
    p.MATRIX = m;
    return m;
}

CodeCounts count_codes(std::span<const SeqRecord> db) {
    // Counted in four tables used in turn, so that a run of one residue does
    // not wait on its own count, then added up.
    std::vector<CodeCounts> counts(4);
    for (const SeqRecord& d : db) {
        const unsigned char* seq = reinterpret_cast<const unsigned char*>(d.seq);
        // Residues sit at 1..len-2. Example: len 7 gives last 5; one unrolled step counts
        // positions 1..4 into the four tables, and the tail counts position 5 into the first.
        const int32_t last = d.len - 2;
        int32_t i = 1;
        for (; i + 3 <= last; i += 4) {
            ++counts[0][seq[i]];
            ++counts[1][seq[i + 1]];
            ++counts[2][seq[i + 2]];
            ++counts[3][seq[i + 3]];
        }
        for (; i <= last; ++i) ++counts[0][seq[i]];
    }
    CodeCounts total{};
    for (size_t c = 0; c < total.size(); ++c)
        total[c] = counts[0][c] + counts[1][c] + counts[2][c] + counts[3][c];
    return total;
}

void GetDBFreqs(const SeqRecord* db, int nseq, RunParams& p) {
    GetDBFreqs(count_codes({db, static_cast<size_t>(std::max(nseq, 0))}), p);
}

void GetDBFreqs(const CodeCounts& counts, RunParams& p) {
    PairscoreMatrix& m = *p.MATRIX;
    size_t inlen = static_cast<size_t>(m.inlen);
    m.dbcount.resize(inlen, 0);
    m.dbfreq.resize(inlen, 0.0);
    // Counts are added to what dbcount already holds, each narrowed to 32 bits; codes at or beyond
    // inlen are dropped.
    for (size_t c = 0; c < inlen && c < counts.size(); ++c)
        m.dbcount[c] += static_cast<int32_t>(counts[c]);
    // Frequencies are taken against the total residue count in BINFO, not against the sum of the
    // counts. Example: totres 1000 and 80 residues of a code give 0.08.
    double total = p.BINFO ? static_cast<double>(p.BINFO->totres) : 0.0;
    double fsum = 0.0;
    long long csum = 0;
    for (size_t c = 0; c < inlen; ++c) {
        m.dbfreq[c] = static_cast<double>(m.dbcount[c]) / total;
        fsum += m.dbfreq[c];
        csum += m.dbcount[c];
    }
    // Both checks only warn: frequencies not summing to 1 within 1e-8, or counts not adding up to
    // totres, as happens when dbcount already held counts from an earlier call.
    if (std::fabs(fsum - 1.0) > 1e-8)
        std::fprintf(p.STDERR, "# Warning: GetDBFreqs fchk = %g\n", fsum);
    if (csum != static_cast<long long>(total))
        std::fprintf(p.STDERR, "# Warning: GetDBFreqs cchk = %d\n", sat_int32(csum));
}

void DumpDBFreqs(FILE* f, const RunParams& p) {
    const PairscoreMatrix& m = *p.MATRIX;
    std::fputs("# Frequency Table for database\n", f);
    std::fputs("# Residue            counts         Frequency\n", f);
    for (size_t c = 0; c < static_cast<size_t>(m.inlen); ++c)
        std::fprintf(f, "#   %c            %10d               %g\n", m.indx[c], m.dbcount[c],
                     m.dbfreq[c]);
}

}  // namespace korvex
