#pragma once
// The aligned-hit collection of one pass of the iterative search: every
// accepted alignment of a profile hit, projected onto the query's positions,
// and its three written forms (multiple alignment, block file, fragment file).
#include <cstdint>
#include <vector>

#include "align/paths.hpp"
#include "align/traceback.hpp"
#include "data/lookup.hpp"
#include "data/records.hpp"

namespace korvex {

struct RunParams;
struct TarnoRecord;

// One accepted alignment. `row` has the query's stored length: byte j (0..len-2)
// holds the code of the hit residue aligned to query position j, or the gap
// code; byte len-1 is 0. After print_multiple_alignment the rows hold letters.
struct AldatEntry {
    std::vector<char> row;
    const SeqRecord* target = nullptr;  // borrowed from the driver
    int32_t qstart = 0;
    int32_t qend = 0;
    int32_t tstart = 0;
    int32_t tend = 0;
    double prob = 0.0;
};

// Entries in the order they were added: hits best first, then the accepted
// paths of one hit best first.
struct Aldat {
    const SeqRecord* query = nullptr;  // borrowed from the driver
    std::vector<AldatEntry> entries;

    int32_t count() const { return static_cast<int32_t>(entries.size()); }
};

Aldat initialise_aldat(const SeqRecord& query);
// Appends an entry whose row is all gap code (0 at len-1), positions 0;
// the caller sets positions and prob.
AldatEntry& addseq_to_aldat(Aldat& aldat, const SeqRecord& target, char gapcode);
int destroy_aldat(Aldat& aldat);

// One traced path of a hit as the collection reads it: the path, its walk
// and, for a walk of at least MIN_LEN columns, the hit's codes aligned to the
// query positions from walk.qfirst on (the gap code for a deletion in the
// hit; residues inserted in the hit leave nothing).
struct AlignedPath {
    PathRecord path;
    TraceResult walk;
    std::vector<char> codes;
};
AlignedPath aligned_path(const PathRecord& path, const TraceResult& walk,
                         const std::vector<char>& qrow, const std::vector<char>& trow,
                         const PairscoreMatrix& matrix, const RunParams& p);
// Collects one traced path of the hit as profal2 does: counted when it has at
// least MIN_LEN columns (returns 1), added to the collection and to freq when
// its probability is also at most PROBCUT2.
int32_t collect_path(const SeqRecord& query, const SeqRecord& target, const AlignedPath& a,
                     const PairscoreMatrix& matrix, LookupTable& freq, const TarnoRecord& tarno,
                     Aldat& aldat, const RunParams& p);

// Traces each of the hit's sorted paths back (n: the larger stored length);
// every alignment of at least MIN_LEN columns is counted, and added to the
// collection and to freq when its probability is at most PROBCUT2. Returns
// the count.
int32_t profal2(const SeqRecord& query, const SeqRecord& target, const PairscoreMatrix& matrix,
                const TraceMatrix& trace, const std::vector<PathRecord>& paths, int32_t n,
                int32_t npaths, LookupTable& freq, const TarnoRecord& tarno, Aldat& aldat,
                const RunParams& p);

// Multiple alignment on std_out and, with PRINT_BLOCK_FILE 1, one block-file
// section; turns every row into letters in place.
void print_multiple_alignment(Aldat& aldat, const RunParams& p);
// With PRINT_FRAG_FILE 1, one fragment-file section.
void print_frag_file(const Aldat& aldat, const RunParams& p);

}  // namespace korvex
