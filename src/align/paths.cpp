/*
 * Keeps path records in per-column lists and gathers them into one vector, best score first.
 * present lets a list hold a single record per target start, keeping the higher score. addsco
 * appends and counts the record both in the list and in the caller's total. dosort empties the
 * lists and checks that total. The byte matrices get two extra bytes per row, and copy_seq copies
 * a sequence record.
 */
#include "align/paths.hpp"

#include <algorithm>
#include <utility>

#include "control/vyutil.hpp"

namespace korvex {

// Returns 1 when a record with the same tstart is already kept, replacing it only on a strictly
// higher score (a tie keeps the first); returns 0 and leaves the list unchanged otherwise.
int present(const PathRecord& candidate, PathList& list) {
    for (int32_t i = 0; i < list.count; ++i) {
        PathRecord& kept = list.paths[static_cast<size_t>(i)];
        if (kept.tstart == candidate.tstart) {
            if (candidate.score > kept.score) kept = candidate;
            return 1;
        }
    }
    return 0;
}

void addsco(const PathRecord& record, PathList& list, int32_t& npaths) {
    ++list.count;
    ++npaths;
    list.paths.resize(static_cast<size_t>(list.count));
    list.paths.back() = record;
}

void make_empty(PathList& list) {
    list.count = 0;
    list.paths.clear();
}

void hsort(int n, PathRecord* recs) {
    // Best score first: "less" puts the higher score before.
    heap_sort1(recs, n, [](const PathRecord& x, const PathRecord& y) { return x.score > y.score; });
}

// Reads only lists 0..n-2, and no more than the vector holds (n=5 with ten lists reads lists
// 0..3), freeing each as it goes. A total other than expected is a fatal error; zero or one record
// skips the sort.
std::vector<PathRecord> dosort(std::vector<PathList>&& lists, int n, int32_t expected) {
    std::vector<PathRecord> result;
    result.reserve(1);
    std::vector<PathList> consumed = std::move(lists);
    const int last = std::min(n - 2, static_cast<int>(consumed.size()) - 1);
    for (int i = 0; i <= last; ++i) {
        PathList& list = consumed[static_cast<size_t>(i)];
        for (int32_t r = 0; r < list.count; ++r)
            result.push_back(list.paths[static_cast<size_t>(r)]);
        list.paths = {};
    }
    consumed = {};
    if (static_cast<int64_t>(result.size()) != expected) error("k != total in dosort", 1);
    if (expected > 1) hsort(static_cast<int>(result.size()), result.data());
    return result;
}

MarginByteMatrix npchararr(int r, int m) {
    MarginByteMatrix mat;
    npchararr_into(mat, r, m);
    return mat;
}

// Each of the r rows gets m+2 zeroed bytes; npchararr_shape below only grows the buffer and keeps
// old bytes.
void npchararr_into(MarginByteMatrix& matrix, int r, int m) {
    matrix.rows = r;
    matrix.cols = m;
    matrix.data.assign(static_cast<size_t>(r) * (static_cast<size_t>(m) + 2), 0);
}

void npchararr_shape(MarginByteMatrix& matrix, int r, int m) {
    matrix.rows = r;
    matrix.cols = m;
    const size_t bytes = static_cast<size_t>(r) * (static_cast<size_t>(m) + 2);
    if (matrix.data.size() < bytes) matrix.data.resize(bytes);
}

void npcharfree(MarginByteMatrix& matrix, int /*r*/) { matrix = MarginByteMatrix{}; }

SeqRecord copy_seq(const SeqRecord& seq) {
    SeqRecord out;
    out.id = seq.id;
    out.idlen = seq.idlen;
    out.title = seq.title;
    out.titlelen = seq.titlelen;
    out.len = seq.len;
    // The sequence bytes are copied only when present and nonempty.
    if (seq.seq != nullptr && seq.len > 0) out.own_copy(seq.seq, seq.len);
    return out;
}

}  // namespace korvex
