// The road choice and the grouping of the translated scan.
#include "scan/translated_scan.hpp"

#include <algorithm>
#include <array>

#include "data/records.hpp"
#include "scan/kernels/translated_lanes.hpp"
#include "scan/scan_pass.hpp"

#if KORVEX_VECTOR
#include "control/cpuid.hpp"
#endif

namespace korvex {

KernelRoad fastest_road() {
#if KORVEX_VECTOR
    return avx2_usable() ? KernelRoad::Lanes16 : KernelRoad::Lanes4;
#else
    return KernelRoad::Plain;
#endif
}

namespace {

#if KORVEX_VECTOR
// Groups of W sequences in the order of the index, sequences without
// residues first and alone (the plain -1); the last group may be short.
template <size_t W, class Group, class Plain>
void scan_groups(const Group& group, const Plain& plain, std::span<const SeqRecord> db, std::span<int32_t> scores,
                 const std::vector<int32_t>& by_length) {
    const auto at = [&](size_t k) { return static_cast<size_t>(by_length[k]); };
    size_t next = 0;
    for (; next < by_length.size() && db[at(next)].len <= 2; ++next) scores[at(next)] = plain(db[at(next)]);
    std::array<int32_t, W> out{};
    while (next < by_length.size()) {
        std::array<const SeqRecord*, W> g{};
        const size_t count = std::min(W, by_length.size() - next);
        for (size_t k = 0; k < count; ++k) g[k] = &db[at(next + k)];
        group(g, out.data());
        for (size_t k = 0; k < count; ++k) scores[at(next + k)] = out[k];
        next += count;
    }
}
#endif

}  // namespace

int translated_scan(TranslatedKernel kernel, KernelRoad road, const char* query, int32_t qlen,
                    const LookupTable& lookup, const TranslatedPens& pen, std::span<const SeqRecord> db,
                    std::span<int32_t> scores) {
    const auto plain = [&](const SeqRecord& d) { return translated_score(kernel, query, qlen, d, lookup, pen); };
#if KORVEX_VECTOR
    if (road != KernelRoad::Plain && !db.empty() && translated_lanes_usable(kernel, lookup, qlen, pen)) {
        ScanProfiles pr;
        index_database(db, pr);
        if (road == KernelRoad::Lanes16 && build_wide_classes(lookup, qlen, pr.codes, pr.wide)) {
            scan_groups<16>(
                [&](const WideGroup& g, int32_t* out) {
                    translated_x16(kernel, query, qlen, g, lookup, pen, out, pr.wide);
                },
                plain, db, scores, pr.by_length);
            return 16;
        }
        build_profiles(lookup, qlen, pr.word, pr.lane);
        scan_groups<4>(
            [&](const LaneGroup& g, int32_t* out) {
                translated_x4(kernel, query, qlen, g, lookup, pen, out, pr.word, pr.lane);
            },
            plain, db, scores, pr.by_length);
        return 4;
    }
#else
    (void)road;
#endif
    for (size_t i = 0; i < db.size(); ++i) scores[i] = plain(db[i]);
    return 0;
}

}  // namespace korvex
