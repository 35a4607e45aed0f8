#pragma once
// The cell step the path routines were first written with, one cell at a
// time: the reference the row-wise routines are compared with. The
// ownership, tie and keeping rules of both kinds of path routine are the ones
// written here.
#include <array>
#include <cstddef>
#include <cstdint>

#include "align/paths.hpp"

namespace korvex::test {

// One move into a cell. Moves are given in the routine's ownership order.
struct PathMove {
    int32_t value;
    uint8_t flag;
    const PathRecord* from;  // source cell (the predecessor)
    bool diagonal;           // from a source of value 0 it starts a new path
    bool tie_moves;          // a value equal to the source's best moves the best cell here
};

// Cell (row j, column k) of value h > 0 joins the path of `from`, the source
// of the move that owns it; its best cell moves here when h beats (with
// `ties`: or equals) the path's best. Owner and From carry qstart, tstart,
// qend, tend and score.
template <class Owner, class From>
inline void join_path(Owner& cell, const From& from, int32_t h, int32_t k, int32_t j, bool ties) {
    cell.qstart = from.qstart;
    cell.tstart = from.tstart;
    if (ties ? h >= from.score : h > from.score) {
        cell.score = h;
        cell.qend = k;
        cell.tend = j;
    } else {
        cell.score = from.score;
        cell.qend = from.qend;
        cell.tend = from.tend;
    }
}

// Settles cell (row j, column k) from its moves: writes its trace byte, its
// owner and best cell, offers a path for keeping (at the last row or column
// the cell's own record whatever its value, elsewhere on a 0 cell the record
// of the diagonal predecessor) and stores the value. Returns the value.
template <size_t N>
inline int32_t settle_path_cell(const std::array<PathMove, N>& moves, PathRecord& cell,
                                const PathRecord& diag_pred, int32_t k, int32_t j, bool last,
                                const PathKeeper& keeper, unsigned char& trace) {
    int32_t h = 0;
#pragma GCC unroll 8
    for (const PathMove& m : moves)
        if (m.value > h) h = m.value;
    unsigned char flags = 0;
#pragma GCC unroll 8
    for (const PathMove& m : moves)
        if (m.value == h) flags |= m.flag;
    trace = flags;
    if (h > 0) {
#pragma GCC unroll 8
        for (const PathMove& m : moves) {
            if (m.value != h) continue;
            const PathRecord& from = *m.from;
            if (m.diagonal && from.cellscore == 0) {
                cell.qstart = k;
                cell.tstart = j;
                cell.qend = k;
                cell.tend = j;
                cell.score = h;
            } else {
                join_path(cell, from, h, k, j, m.tie_moves);
            }
            break;
        }
    }
    if (last) {
        keeper.offer(cell);
    } else if (h == 0 && diag_pred.score > 0) {
        keeper.offer(diag_pred);
        cell.score = 0;
    }
    cell.cellscore = h;
    return h;
}

// Before a row buffer is reused: every cell from..to gets its start moved
// onto its best cell.
inline void recycle_path_row(PathRecord* row, int from, int to) {
    for (int i = from; i <= to; ++i) {
        row[i].qstart = row[i].qend;
        row[i].tstart = row[i].tend;
    }
}

}  // namespace korvex::test
