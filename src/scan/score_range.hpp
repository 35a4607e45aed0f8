#pragma once
// The one check that a search's scores stay within 32 bits. The kernels and
// the path routines add score entries and subtract penalties in signed 32-bit
// arithmetic: with entries, penalties or lengths large enough a score would
// wrap (undefined behaviour, and a silently wrong ranking). The drivers call
// the check before every scan, once the query's table, the penalties of that
// scan and the database are known, and the run is refused instead.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/lookup.hpp"
#include "data/matrix.hpp"

namespace korvex {

struct PairscoreMatrix;
struct RunParams;
struct SeqRecord;

// What a scan of a database can meet: the residue codes its sequences hold
// and its longest length field.
struct DatabaseReach {
    std::array<bool, 256> codes{};
    int32_t longest = 0;
};

// The reach of a loaded database; the second form with the counts of its
// codes (count_codes) already taken.
DatabaseReach database_reach(std::span<const SeqRecord> db);
DatabaseReach database_reach(std::span<const SeqRecord> db, const CodeCounts& counts);
// The reach of a database read one record at a time: any code, records of up
// to `longest` (length field).
DatabaseReach any_database(int32_t longest);

// A penalty the kernel subtracts: one value, or one per query column (a row
// of the table, entry j-1 for column j).
struct NamedPenalty {
    std::string name;
    int32_t value = 0;
    const std::vector<int32_t>* column = nullptr;
};

// Refuses the run (exit status -1, a message naming what is too large) when a
// local score of the query (length field qlen) against the database, or a
// value on the way to it, could leave 32 bits. The table rows of the
// penalties are not score entries; every other row a database code reaches
// is. The bound: diagonal steps gain at most the best entry of each query
// column (at most min(query, database) of them), every step at most the
// largest negative penalty, and one more entry or penalty is added to the
// best cell.
void check_score_range(const LookupTable& lookup, int32_t qlen, const DatabaseReach& db,
                       std::span<const NamedPenalty> penalties, const PairscoreMatrix& matrix,
                       const RunParams& p);

}  // namespace korvex
