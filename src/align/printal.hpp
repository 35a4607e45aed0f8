#pragma once
// Alignment rendering: the identity lines, the numbered line writers and the
// two path printers (protein query; DNA query translated in all frames).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "align/paths.hpp"
#include "align/traceback.hpp"
#include "control/run_params.hpp"
#include "data/records.hpp"

namespace korvex {

struct TarnoRecord;

// n marks: `id` where the codes are equal, else `sim` where the pair score
// [query code][target code] is above 0, else a blank.
std::string sdentq(const char* qcodes, const char* tcodes, int n,
                   const std::vector<std::vector<int32_t>>& scores, char id, char sim);
// As sdentq, but an equal pair of frameshift codes (FGAP_CHARACTER) is judged
// by its pair score.
std::string nsdentq(const char* qcodes, const char* tcodes, int n, const PairscoreMatrix& matrix,
                    char id, char sim, const RunParams& p);

// "%7d " start, the letters of columns from..to-1, " %7d\n" end; end = start
// + the letters other than ' ' and '^' - 1.
void printbit(FILE* f, int32_t start, int32_t& end, const char* letters, int from, int to);
// Eight blanks, the marks of columns from..to-1, a newline.
void printbid(FILE* f, const char* marks, int from, int to);
// Lines 1-4 of a DNA-query block: the three codon lines (full codons of the
// block lower-cased in place first; the DNA counter moves by the non-blank
// codon letters) and the numbered translation line.
void nprintbitb(FILE* f, int32_t start, int32_t& end, CodonColumn* cols, int from, int to,
                int32_t& dna_counter);

// Shared by the two path printers: refuses an OUTPUT_LENGTH below 1 (the
// block loop would never end); the ln()_Score value; the header line up to
// and including the blank after the target length.
void require_output_length(const RunParams& p);
int32_t ln_score(int32_t score, int32_t qres, int32_t tres, const RunParams& p);
void path_header(FILE* f, int n, int32_t score, int32_t qres, int32_t tres, const RunParams& p);
// Calls block(from, to) for the blocks of `width` columns of an alignment of
// alen columns (the last one holds the rest), then writes the end line.
template <class Block>
void print_blocks(FILE* f, int n, int alen, int width, Block block) {
    for (int64_t from = 0; from < alen; from += width) {
        block(static_cast<int>(from), static_cast<int>(std::min<int64_t>(from + width, alen)));
        std::fputc('\n', f);
    }
    std::fprintf(f, "# End_N: %d\n", n);
}

struct AlignedPath;

// Every shown path of one protein hit, best first, on std_out. `n` is the
// larger length field (kept for the callers; the buffers grow as needed).
// With `keep`, every path traced (shown or not) is also appended to it as the
// aligned-hit collection reads it.
void printal2(const SeqRecord& query, const SeqRecord& target, const PairscoreMatrix& matrix,
              const TraceMatrix& trace, const std::vector<PathRecord>& paths, int32_t n,
              int32_t npaths, const TarnoRecord* tarno, const RunParams& p,
              std::vector<AlignedPath>* keep = nullptr);
// Every shown path of one DNA-query hit (translated query, target codes, the
// query's DNA letters) on std_out.
void npprintal2(const SeqRecord& query, const SeqRecord& target, const char* dna,
                const PairscoreMatrix& matrix, const MarginByteMatrix& trace,
                const std::vector<PathRecord>& paths, int32_t n, int32_t npaths,
                const RunParams& p);

}  // namespace korvex
