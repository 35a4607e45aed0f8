#pragma once
// The walk of a database in groups of similar length, shared by the protein
// and the translated scans on their lane roads, and the index it follows.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "data/records.hpp"

namespace korvex {

// A database sequence equal to the one at position `same_as`, which is scored
// for both.
struct RepeatedSequence {
    int32_t position, same_as;
};

// What the lane roads need to know of a database, made from it once it is
// loaded and coded (index_database) and held beside it for as long as it is
// scanned: its positions, shortest sequence first, each sequence once (a
// later sequence equal to one already there byte for byte goes to `repeats`
// and takes that one's score, copy_repeated_scores), and the residue codes
// it uses.
struct LengthIndex {
    std::vector<int32_t> by_length;
    std::vector<RepeatedSequence> repeats;
    std::vector<uint8_t> codes;
};

// The index of `db`: by length stable (a database stored by length keeps its
// order), repeats set aside; the codes in use read from the database unless
// the caller has them (`codes_in_use`, per byte).
LengthIndex index_database(std::span<const SeqRecord> db,
                           const std::array<bool, 256>* codes_in_use = nullptr);

// After a scan over `by_length`: each repeated sequence's score from the
// sequence it repeats.
void copy_repeated_scores(const LengthIndex& index, std::span<int32_t> scores);

// Groups of sequences of similar length, one kernel call each, in the order
// of the index; sequences without residues are scored by the plain kernel
// (-1). The slots of a last group that is not full hold null (the sixteen-lane
// kernels leave such a lane alone) or, with `fill_with_last`, the group's last
// sequence again (whose extra results are dropped): the four-lane kernels take
// no null, and a lane of the same length costs the group no extra row.
template <class Group, class Kernel, class Plain>
void scan_by_length(const Kernel& kernel, const Plain& plain, std::span<const SeqRecord> db,
                    std::span<int32_t> scores, const std::vector<int32_t>& by_length,
                    bool fill_with_last) {
    constexpr size_t width = std::tuple_size_v<Group>;
    size_t next = 0;
    for (; next < by_length.size() && db[static_cast<size_t>(by_length[next])].len <= 2; ++next)
        scores[static_cast<size_t>(by_length[next])] =
            plain(db[static_cast<size_t>(by_length[next])]);
    std::array<int32_t, width> out{};
    while (next < by_length.size()) {
        Group g{};
        const size_t count = std::min(width, by_length.size() - next);
        for (size_t k = 0; k < count; ++k) g[k] = &db[static_cast<size_t>(by_length[next + k])];
        if (fill_with_last)
            std::fill(g.begin() + static_cast<ptrdiff_t>(count), g.end(), g[count - 1]);
        kernel(g, out.data());
        for (size_t k = 0; k < count; ++k)
            scores[static_cast<size_t>(by_length[next + k])] = out[k];
        next += count;
    }
}

}  // namespace korvex
