#pragma once
// Alignment paths of one hit: the kept-path records, the per-column lists they
// are kept in, the trace matrices and the small operations around them, plus
// the keeping of paths and the running maximum shared by every path dynamic
// programming routine.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "control/vyutil.hpp"
#include "data/records.hpp"

namespace korvex {

// One alignment path, and also one cell of the row buffers of the path
// dynamic programming (a kept path is a copy of such a cell).
struct PathRecord {
    int32_t qstart = 0;     // query column of the start cell
    int32_t tstart = 0;     // target position (trace row) of the start cell
    int32_t qend = 0;       // query column of the best cell
    int32_t tend = 0;       // target position of the best cell
    int32_t score = 0;      // value of the best cell, times PRECISION
    int32_t cellscore = 0;  // while a DP cell: the cell's own value
};

// The kept paths of one start column; at most one per start cell (tstart).
struct PathList {
    int32_t count = 0;
    std::vector<PathRecord> paths;
};

// Trace flag bits: every move whose value equals the cell's value.
inline constexpr uint8_t FLAG_DIAG = 0x01;
inline constexpr uint8_t FLAG_UP = 0x02;
inline constexpr uint8_t FLAG_LEFT = 0x04;
inline constexpr uint8_t FLAG_TSHIFT1 = 0x08;
inline constexpr uint8_t FLAG_TSHIFT2 = 0x10;
inline constexpr uint8_t FLAG_QSHIFT1 = 0x20;
inline constexpr uint8_t FLAG_QSHIFT2 = 0x40;

// Trace of the protein routines: target length field rows by query length
// field columns (uchararr).
using TraceMatrix = ByteMatrix;

// Trace of the DNA-query routines: every row addressable from column -2 to
// cols-1. One block; row r starts at data[r * (cols + 2)] (column -2).
struct MarginByteMatrix {
    int rows = 0, cols = 0;
    std::vector<unsigned char, LargeAllocator<unsigned char>> data;
    unsigned char* operator[](int r) {
        return data.data() + static_cast<size_t>(r) * (cols + 2) + 2;
    }
    const unsigned char* operator[](int r) const {
        return data.data() + static_cast<size_t>(r) * (cols + 2) + 2;
    }
};

// 1 when the list holds a record with the candidate's tstart (replaced in
// place, all six fields, only when the candidate's score is strictly higher);
// 0 when it holds none.
int present(const PathRecord& candidate, PathList& list);
// Appends a copy of the record; counts it in the list and in npaths.
void addsco(const PathRecord& record, PathList& list, int32_t& npaths);
// Makes a list empty (keeping its storage: most lists of a hit stay empty,
// and addsco makes room for a record).
void make_empty(PathList& list);
// Gathers every record of lists 0..n-2 (in list order), consumes the whole
// vector, and returns the records best first. A gathered count other than
// `expected` is fatal ("k != total in dosort").
std::vector<PathRecord> dosort(std::vector<PathList>&& lists, int n, int32_t expected);
// Heap sort of records 1..n (held at recs[0..n-1]) by score, highest first;
// the tie order is that of the fixed heap-sort steps.
void hsort(int n, PathRecord* recs);

// Margin byte matrix of r rows, columns -2..m-1, zeroed.
MarginByteMatrix npchararr(int r, int m);
// The same in the storage `matrix` already holds (see uchararr_into).
void npchararr_into(MarginByteMatrix& matrix, int r, int m);
// The same shape without zeroing: every byte holds what the storage held
// (only storage added is zeroed). For the path routines, which write the
// whole trace.
void npchararr_shape(MarginByteMatrix& matrix, int r, int m);
void npcharfree(MarginByteMatrix& matrix, int r);

// Deep copy of a sequence record (identifier, title, the len bytes of seq).
SeqRecord copy_seq(const SeqRecord& seq);

// ---- Keeping paths: shared by the path dynamic programming routines ----

// Where kept paths go: the keep threshold T (MIN_SCORE read at entry), the
// lists indexed by start column (the DNA-query routines pass the list of
// column 0, two entries into their vector) and the path counter.
struct PathKeeper {
    int32_t threshold;
    PathList* lists;
    int32_t* npaths;

    // Keeps r when it reaches T, starts in a real column and its start cell
    // differs from its best cell in both row and column; one per start cell.
    void offer(const PathRecord& r) const {
        if (r.score >= threshold && r.qstart > 0 && r.qstart != r.qend && r.tstart != r.tend) {
            PathList& list = lists[r.qstart];
            if (present(r, list) == 0) addsco(r, list, *npaths);
        }
    }
};

// The running maximum of a path routine (from -1) and the owner of the first
// cell that reached it: that owner's score is the maximum and its best cell
// is that cell.
//
// A path is offered only where it reaches the last row or column or dies
// diagonally after one of its cells away from them. When the cells after the
// tail of the branch through the maximum are all taken over by other paths or
// lie in the last row or column (where a 0 cell offers only its own stale
// record), that branch is never offered: only a lower offer of its start cell
// (or none) would be kept and the hit's first alignment would fall short of
// its score. Offering the maximum's owner once after the last row keeps it,
// through the same tests, replacing a lower record of the same start cell in
// place; when it was kept already nothing changes.
struct PathMaximum {
    int32_t value = -1;
    PathRecord owner;

    // After cell value h is stored in `cell`.
    void raise(int32_t h, const PathRecord& cell) {
        if (h > value) {
            value = h;
            owner = cell;
        }
    }
    // After the last row.
    void offer_owner(const PathKeeper& keeper) const {
        if (value > 0) keeper.offer(owner);
    }
};

}  // namespace korvex
