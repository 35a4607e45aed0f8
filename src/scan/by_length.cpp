// The index the lane roads walk a database by: positions by length and the
// sequences that repeat an earlier one.
#include "scan/by_length.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <utility>

#include "scan/score_range.hpp"

namespace korvex {

namespace {

// A hash of the first bytes of a sequence, eight at a time: sequences of one
// length that differ mostly differ there too (the rest is compared when the
// hashes agree).
uint64_t sequence_hash(const SeqRecord& d) {
    constexpr size_t kPrefix = 64;
    const size_t n = std::min(static_cast<size_t>(d.len), kPrefix);
    uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, d.seq + i, 8);
        h = std::rotl((h ^ w) * 0xff51afd7ed558ccdull, 29);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, d.seq + i, n - i);
    return std::rotl((h ^ tail) * 0xc4ceb9fe1a85ec53ull, 31);
}

// Moves out of `by_length` (sorted by length) every sequence with residues
// equal byte for byte to one earlier in it, into `repeats`. Equal sequences
// have equal lengths, so only sequences of one length are compared, by the
// hash of their first bytes first. The order of the rest is kept.
void set_aside_repeats(std::span<const SeqRecord> db, std::vector<int32_t>& by_length,
                       std::vector<RepeatedSequence>& repeats) {
    repeats.clear();
    const auto rec = [&](int32_t i) -> const SeqRecord& { return db[static_cast<size_t>(i)]; };
    std::vector<bool> repeated(db.size(), false);
    std::vector<std::pair<uint64_t, size_t>> run;  // hash, place in by_length
    for (size_t first = 0; first < by_length.size();) {
        const int32_t len = rec(by_length[first]).len;
        size_t end = first + 1;
        while (end < by_length.size() && rec(by_length[end]).len == len) ++end;
        if (end - first >= 2 && len > 2) {
            run.clear();
            for (size_t k = first; k < end; ++k)
                run.emplace_back(sequence_hash(rec(by_length[k])), k);
            std::sort(run.begin(), run.end());
            // Within one hash, each sequence against the earlier distinct
            // ones (more than one only where the first bytes agree and the
            // rest does not, or the hash collides).
            for (size_t a = 0; a < run.size();) {
                size_t b = a + 1;
                while (b < run.size() && run[b].first == run[a].first) ++b;
                for (size_t k = a + 1; k < b; ++k) {
                    const int32_t pos = by_length[run[k].second];
                    const auto same = [&](int32_t earlier) {
                        return !repeated[static_cast<size_t>(earlier)] &&
                               std::memcmp(rec(pos).seq, rec(earlier).seq,
                                           static_cast<size_t>(len)) == 0;
                    };
                    for (size_t e = a; e < k; ++e) {
                        const int32_t earlier = by_length[run[e].second];
                        if (!same(earlier)) continue;
                        repeated[static_cast<size_t>(pos)] = true;
                        repeats.push_back({pos, earlier});
                        break;
                    }
                }
                a = b;
            }
        }
        first = end;
    }
    if (repeats.empty()) return;
    std::erase_if(by_length, [&](int32_t i) { return repeated[static_cast<size_t>(i)]; });
}

}  // namespace

void copy_repeated_scores(const LengthIndex& index, std::span<int32_t> scores) {
    for (const RepeatedSequence& r : index.repeats)
        scores[static_cast<size_t>(r.position)] = scores[static_cast<size_t>(r.same_as)];
}

LengthIndex index_database(std::span<const SeqRecord> db,
                           const std::array<bool, 256>* codes_in_use) {
    LengthIndex index;
    index.by_length.resize(db.size());
    std::iota(index.by_length.begin(), index.by_length.end(), 0);
    const auto shorter = [&](int32_t a, int32_t b) {
        return db[static_cast<size_t>(a)].len < db[static_cast<size_t>(b)].len;
    };
    int32_t shortest = 0, longest = 0;
    for (const SeqRecord& d : db) {
        shortest = std::min(shortest, d.len);
        longest = std::max(longest, d.len);
    }
    if (std::is_sorted(index.by_length.begin(), index.by_length.end(), shorter)) {
        // stored by length already
    } else if (shortest >= 0 && static_cast<size_t>(longest) <= 4 * db.size() + 65536) {
        // A count per length, then each position after the shorter ones:
        // the order of the stable sort, in two readings of the lengths.
        std::vector<int32_t> first(static_cast<size_t>(longest) + 2, 0);
        for (const SeqRecord& d : db) ++first[static_cast<size_t>(d.len) + 1];
        std::partial_sum(first.begin(), first.end(), first.begin());
        for (size_t i = 0; i < db.size(); ++i)
            index.by_length[static_cast<size_t>(first[static_cast<size_t>(db[i].len)]++)] =
                static_cast<int32_t>(i);
    } else {
        std::stable_sort(index.by_length.begin(), index.by_length.end(), shorter);
    }
    set_aside_repeats(db, index.by_length, index.repeats);
    const std::array<bool, 256> used =
        codes_in_use != nullptr ? *codes_in_use : database_reach(db).codes;
    for (size_t c = 0; c < used.size(); ++c)
        if (used[c]) index.codes.push_back(static_cast<uint8_t>(c));
    return index;
}

}  // namespace korvex
