/*
 * Turns one kept path and its hit's trace bytes back into aligned rows. Each walk starts at the
 * path's best cell (qend, tend) and steps back toward (qstart, tstart), taking one move per cell
 * from the flag bits of its trace byte in a fixed order. Columns are gathered back to front, then
 * reversed and ended with a 0 byte. A cell outside the trace, or one without a move the walk
 * follows, ends the walk early with a warning and complete false. aliseq and ialiseq share one
 * template that differs only in move order; npaliseq walks a DNA query in steps of three, two or
 * one bases.
 */
#include "align/traceback.hpp"

#include <cstdio>
#include <utility>

#include "control/vyutil.hpp"
#include "data/lookup.hpp"

namespace korvex {

namespace {

// A walk that meets a cell without a move it follows (possible once a profile
// has left a gap penalty below 0, so that a gap move from a cell of value 0
// owns a cell) ends the alignment there instead of ending the run.
void warn_short_trace(const PathRecord& path, int32_t q, int32_t t) {
    std::fprintf(std_err,
                 "Warning: alignment trace stopped at a cell without a move (query %d, target %d); "
                 "path %d-%d against %d-%d shown from there\n",
                 q, t, path.qstart, path.qend, path.tstart, path.tend);
}

template <bool UpFirst>
TraceResult protein_walk(const char* query, const char* target, const PathRecord& path,
                         const TraceMatrix& trace, std::vector<char>& qrow, std::vector<char>& trow,
                         const PairscoreMatrix& matrix, const RunParams& p) {
    const char gap = static_cast<char>(xlat_code(matrix, p.GAP_CHARACTER));
    qrow.clear();
    trow.clear();
    int32_t a = path.qend;
    int32_t t = path.tend;
    bool complete = true;
    // The walk goes on while either position is still at or above its start, so a trailing run of
    // up or left moves is followed to the path's edge.
    while (a >= path.qstart || t >= path.tstart) {
        // A cell outside the matrix reads as 0, no move, so the walk stops with a warning instead
        // of reading out of range.
        const bool inside = a >= 0 && t >= 0 && a < trace.cols && t < trace.rows;
        const unsigned char f = inside ? trace[t][a] : 0;
        // A byte may hold several move flags; the tests below follow exactly one of them.
        const bool diag = f & FLAG_DIAG, up = f & FLAG_UP, left = f & FLAG_LEFT;
        // aliseq: diagonal, up, left; ialiseq: up, left, diagonal.
        if (up && (UpFirst || !diag)) {
            qrow.push_back(gap);
            trow.push_back(target[t]);
            --t;
        } else if (left && (UpFirst || !diag)) {
            qrow.push_back(query[a]);
            trow.push_back(gap);
            --a;
        } else if (diag) {
            qrow.push_back(query[a]);
            trow.push_back(target[t]);
            --a;
            --t;
        } else {
            complete = false;
            warn_short_trace(path, a, t);
            break;
        }
    }
    // With no column (n 0), reval gets last -1 and swaps nothing; the 0 byte then sits at entry 0.
    const int32_t n = static_cast<int32_t>(qrow.size());
    reval(qrow.data(), 0, n - 1);
    reval(trow.data(), 0, n - 1);
    qrow.push_back(0);
    trow.push_back(0);
    // After the last step, a and t are one below the positions the first column starts at, hence
    // the +1.
    return TraceResult{n, a + 1, t + 1, complete};
}

}  // namespace

// For protein walks, qfirst-1 and tfirst-1 are exactly the cell the walk stopped at.
void warn_short_walk(const PathRecord& path, const TraceResult& walk) {
    warn_short_trace(path, walk.qfirst - 1, walk.tfirst - 1);
}

TraceResult aliseq(const char* query, const char* target, const PathRecord& path,
                   const TraceMatrix& trace, std::vector<char>& qrow, std::vector<char>& trow,
                   const PairscoreMatrix& matrix, const RunParams& p) {
    return protein_walk<false>(query, target, path, trace, qrow, trow, matrix, p);
}

TraceResult ialiseq(const char* query, const char* target, const PathRecord& path,
                    const TraceMatrix& trace, std::vector<char>& qrow, std::vector<char>& trow,
                    const PairscoreMatrix& matrix, const RunParams& p) {
    return protein_walk<true>(query, target, path, trace, qrow, trow, matrix, p);
}

TraceResult npaliseq(const char* qletters, const char* target, const char* dna,
                     const PathRecord& path, const MarginByteMatrix& trace,
                     std::vector<CodonColumn>& cols, std::vector<char>& trow,
                     const PairscoreMatrix& matrix, const RunParams& p) {
    const char g = p.GAP_CHARACTER;
    const char fg = p.FGAP_CHARACTER;
    // cols take letters and trow takes matrix codes, so each gap is kept in both forms.
    const char gap_code = static_cast<char>(xlat_code(matrix, g));
    const char fgap_code = static_cast<char>(xlat_code(matrix, fg));
    cols.clear();
    trow.clear();
    int32_t i = path.qend;
    int32_t t = path.tend;
    int32_t first_base = -1;  // DNA position of the first column that shows bases
    bool complete = true;
    while (i >= path.qstart || t >= path.tstart) {
        // Trace columns -2 and -1 are margins, so i may go down to -2 before a cell reads as
        // outside.
        const bool inside = i >= -2 && t >= 0 && i < trace.cols && t < trace.rows;
        const unsigned char f = inside ? trace[t][i] : 0;
        CodonColumn c;
        if (f & FLAG_UP) {
            c.codon = {g, g, g, 0};
            c.aa = g;
            trow.push_back(target[t]);
            --t;
        } else if (f & FLAG_LEFT) {
            c.codon = {dna[i], dna[i + 1], dna[i + 2], 0};
            c.aa = qletters[i];
            trow.push_back(gap_code);
            first_base = i;
            i -= 3;
        } else if (f & FLAG_QSHIFT2) {
            // Example: at i 10, the column shows bases 11 and 12 plus one filler, and the walk
            // goes on at i 8.
            c.codon = {dna[i + 1], dna[i + 2], g, 0};
            c.aa = fg;
            trow.push_back(fgap_code);
            first_base = i + 1;
            i -= 2;
        } else if (f & FLAG_QSHIFT1) {
            c.codon = {dna[i + 2], g, g, 0};
            c.aa = fg;
            trow.push_back(fgap_code);
            first_base = i + 2;
            i -= 1;
        } else if (f & FLAG_DIAG) {
            c.codon = {dna[i], dna[i + 1], dna[i + 2], 0};
            c.aa = qletters[i];
            trow.push_back(target[t]);
            first_base = i;
            i -= 3;
            --t;
        } else {
            complete = false;
            warn_short_trace(path, i, t);
            break;
        }
        cols.push_back(c);
    }
    const int32_t n = static_cast<int32_t>(cols.size());
    nreval(cols.data(), 0, n - 1);
    reval(trow.data(), 0, n - 1);
    trow.push_back(0);
    // Without a base column, i is one codon below where the first column would start.
    return TraceResult{n, first_base >= 0 ? first_base : i + 3, t + 1, complete};
}

// When first is at or past last, nothing is swapped; 1 is returned in every case.
int reval(char* row, int first, int last) {
    for (; first < last; ++first, --last) std::swap(row[first], row[last]);
    return 1;
}

int nreval(CodonColumn* cols, int first, int last) {
    for (; first < last; ++first, --last) std::swap(cols[first], cols[last]);
    return 1;
}

}  // namespace korvex
