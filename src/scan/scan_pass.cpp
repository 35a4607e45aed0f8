// One scan pass of the protein search: kernel choice, the 16-bit check and
// the grouping of database sequences into lanes.
#include "scan/scan_pass.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <tuple>

#include "control/fatal.hpp"
#include "control/mode_table.hpp"
#include "control/run_params.hpp"
#include "data/records.hpp"
#include "scan/by_length.hpp"
#include "scan/kernels/score_kernels.hpp"
#include "scan/kernels/vector_kernels.hpp"
#include "scan/kernels/wide_kernels.hpp"
#include "scan/score_range.hpp"

namespace korvex {

namespace {

// What one pass reads besides the database.
struct PassInput {
    const char* query;
    int32_t qlen;
    const LookupTable& lookup;
    const PairscoreMatrix& matrix;
    const RunParams& p;
    int32_t pen, pen1;
};

using PlainKernel = std::function<int32_t(const SeqRecord&)>;

// The traits of a MODE the protein search scans; any other MODE ends the run.
const ModeTraits& scan_traits(int mode) {
    const ModeTraits& t = mode_traits(mode);
    if (!t.iterative) mode_not_available(mode);
    return t;
}

PlainKernel plain_kernel(const ModeTraits& t, const PassInput& in) {
    const bool affine = t.gaps == GapModel::Affine;
    if (!t.column_gaps && !affine)
        return [&in](const SeqRecord& d) {
            return swl(in.query, in.qlen, d.seq, d.len, in.lookup, in.pen);
        };
    if (!t.column_gaps)
        return [&in](const SeqRecord& d) {
            return swli(in.query, in.qlen, d.seq, d.len, in.lookup, in.pen, in.pen1);
        };
    if (!affine)
        return [&in](const SeqRecord& d) {
            return swlv(in.query, in.qlen, d.seq, d.len, in.lookup, in.matrix, in.p);
        };
    return [&in](const SeqRecord& d) {
        return swliv(in.query, in.qlen, d.seq, d.len, in.lookup, in.matrix, in.p);
    };
}

#if KORVEX_VECTOR
using LaneKernel = std::function<void(const LaneGroup&, int32_t*)>;

// The vector twin of the plain kernel of the same traits.
LaneKernel lane_kernel(const ModeTraits& t, const PassInput& in, const ScanProfiles& pr) {
    const bool affine = t.gaps == GapModel::Affine;
    if (!t.column_gaps && !affine)
        return [&](const LaneGroup& g, int32_t* out) {
            swl_mmx(in.query, in.qlen, g, in.lookup, in.pen, out, pr.lane_classes);
        };
    if (!t.column_gaps)
        return [&](const LaneGroup& g, int32_t* out) {
            swli_mmx(in.query, in.qlen, g, in.lookup, in.pen, in.pen1, out, pr.lane_classes);
        };
    if (!affine)
        return [&](const LaneGroup& g, int32_t* out) {
            swlv_mmx(in.query, in.qlen, g, in.lookup, in.matrix, out, pr.lane, pr.lane_classes,
                     in.p);
        };
    return [&](const LaneGroup& g, int32_t* out) {
        swliv_mmx(in.query, in.qlen, g, in.lookup, in.matrix, out, pr.lane, pr.lane_classes, in.p);
    };
}

using WideKernel = std::function<void(const WideGroup&, int32_t*)>;

// The sixteen-lane twin of the plain kernel of the same traits.
WideKernel wide_kernel(const ModeTraits& t, const PassInput& in, const WideProfile& wide) {
    const bool affine = t.gaps == GapModel::Affine;
    if (!t.column_gaps && !affine)
        return [&](const WideGroup& g, int32_t* out) {
            swl_x16(in.query, in.qlen, g, in.lookup, in.pen, out, wide);
        };
    if (!t.column_gaps)
        return [&](const WideGroup& g, int32_t* out) {
            swli_x16(in.query, in.qlen, g, in.lookup, in.pen, in.pen1, out, wide);
        };
    if (!affine)
        return [&](const WideGroup& g, int32_t* out) {
            swlv_x16(in.query, in.qlen, g, in.lookup, in.matrix, out, wide, in.p);
        };
    return [&](const WideGroup& g, int32_t* out) {
        swliv_x16(in.query, in.qlen, g, in.lookup, in.matrix, out, wide, in.p);
    };
}

// Which database an index belongs to: where its records are, how many, and
// each record's residues and length (never 0). Another database, even of the
// same size, gets an index of its own.
uint64_t database_signature(std::span<const SeqRecord> db) {
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(reinterpret_cast<uintptr_t>(db.data()));
    mix(db.size());
    for (const SeqRecord& d : db) {
        mix(reinterpret_cast<uintptr_t>(d.seq));
        mix(static_cast<uint32_t>(d.len));
    }
    return h == 0 ? 1 : h;
}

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

void copy_repeated_scores(const ScanProfiles& pr, std::span<int32_t> scores) {
    for (const RepeatedSequence& r : pr.repeats)
        scores[static_cast<size_t>(r.position)] = scores[static_cast<size_t>(r.same_as)];
}

void index_database(std::span<const SeqRecord> db, ScanProfiles& pr,
                    const std::array<bool, 256>* codes_in_use) {
    const uint64_t signature = database_signature(db);
    if (pr.indexed == signature) return;
    pr.by_length.resize(db.size());
    std::iota(pr.by_length.begin(), pr.by_length.end(), 0);
    const auto shorter = [&](int32_t a, int32_t b) {
        return db[static_cast<size_t>(a)].len < db[static_cast<size_t>(b)].len;
    };
    if (!std::is_sorted(pr.by_length.begin(), pr.by_length.end(), shorter))
        std::stable_sort(pr.by_length.begin(), pr.by_length.end(), shorter);
    set_aside_repeats(db, pr.by_length, pr.repeats);
    const std::array<bool, 256> used =
        codes_in_use != nullptr ? *codes_in_use : database_reach(db).codes;
    pr.codes.clear();
    for (size_t c = 0; c < used.size(); ++c)
        if (used[c]) pr.codes.push_back(static_cast<uint8_t>(c));
    pr.indexed = signature;
}

namespace {

// Whether the table and the penalties the kernel of these traits reads fit
// the lanes (column gaps are rows of the table).
bool pass_fits_lanes(const ModeTraits& t, const PassInput& in) {
    if (t.column_gaps) return fits_lanes(in.lookup, in.qlen, {});
    if (t.gaps == GapModel::Simple) return fits_lanes(in.lookup, in.qlen, {in.pen});
    return fits_lanes(in.lookup, in.qlen, {in.pen, in.pen1});
}
#endif

}  // namespace

int scan_pass(int mode, const char* query, int32_t qlen, const LookupTable& lookup,
              const PairscoreMatrix& matrix, const RunParams& p, int32_t pen, int32_t pen1,
              std::span<const SeqRecord> db, std::span<int32_t> scores, ScanProfiles& profiles) {
    const PassInput in{query, qlen, lookup, matrix, p, pen, pen1};
    const ModeTraits& traits = scan_traits(mode);
    const PlainKernel plain = plain_kernel(traits, in);
#if KORVEX_VECTOR
    const bool fits =
        !db.empty() && profiles.road != KernelRoad::Plain && pass_fits_lanes(traits, in);
    if (fits && profiles.road == KernelRoad::Lanes16) {
        index_database(db, profiles);
        if (build_wide_profile(lookup, qlen, profiles.codes, matrix, p, profiles.wide)) {
            scan_by_length<WideGroup>(wide_kernel(traits, in, profiles.wide), plain, db, scores,
                                      profiles.by_length, false);
            copy_repeated_scores(profiles, scores);
            return 16;
        }
    }
    if (fits && db.size() >= 4) {
        index_database(db, profiles);
        build_profiles(lookup, qlen, profiles.word, profiles.lane);
        build_lane_classes(profiles.word, qlen, profiles.codes, profiles.lane_classes);
        scan_by_length<LaneGroup>(lane_kernel(traits, in, profiles), plain, db, scores,
                                  profiles.by_length, true);
        copy_repeated_scores(profiles, scores);
        return 4;
    }
#else
    (void)profiles;
#endif
    for (size_t i = 0; i < db.size(); ++i) scores[i] = plain(db[i]);
    return 0;
}

}  // namespace korvex
