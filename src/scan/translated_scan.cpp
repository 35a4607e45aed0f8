// The road choice and the grouping of the translated scan.
#include "scan/translated_scan.hpp"

#include "data/records.hpp"
#include "scan/by_length.hpp"
#include "scan/kernels/translated_lanes.hpp"
#include "scan/scan_pass.hpp"

#if KORVEX_VECTOR
#include "control/cpuid.hpp"
#endif

namespace korvex {

KernelRoad fastest_road() {
#if KORVEX_VECTOR
    return choose_kernel_road(nullptr, avx2_usable()).road;
#else
    // The scalar build has only the plain road.
    return KernelRoad::Plain;
#endif
}

int translated_scan(TranslatedKernel kernel, KernelRoad road, const char* query, int32_t qlen,
                    const LookupTable& lookup, const TranslatedPens& pen,
                    std::span<const SeqRecord> db, std::span<int32_t> scores) {
    // Scores one record with the scalar kernel. It is used on the plain road, and scan_by_length
    // uses it for the sequences the lanes do not take.
    const auto plain = [&](const SeqRecord& d) {
        return translated_score(kernel, query, qlen, d, lookup, pen);
    };
#if KORVEX_VECTOR
    // The lanes are used only for a non-empty database whose table and penalties
    // translated_lanes_usable accepts. Any other case falls to the loop at the end.
    if (road != KernelRoad::Plain && !db.empty() &&
        translated_lanes_usable(kernel, lookup, qlen, pen)) {
        ScanProfiles pr;
        // The length index is built anew on every call.
        const LengthIndex index = index_database(db);
        // When build_wide_classes fails, Lanes16 drops to the four-lane path below.
        if (road == KernelRoad::Lanes16 && build_wide_classes(lookup, qlen, index.codes, pr.wide)) {
            // npswl and npswli2 with packable penalties go to blocks instead of groups.
            if (translated_x16_packs(kernel, pen)) {
                translated_x16_packed(kernel, query, qlen, db, index.by_length, lookup, pen, scores,
                                      pr.wide);
                copy_repeated_scores(index, scores);
                return 16;
            }
            scan_by_length<WideGroup>(
                [&](const WideGroup& g, int32_t* out) {
                    translated_x16(kernel, query, qlen, g, lookup, pen, out, pr.wide);
                },
                plain, db, scores, index.by_length, false);
            copy_repeated_scores(index, scores);
            return 16;
        }
        build_profiles(lookup, qlen, pr.word, pr.lane);
        scan_by_length<LaneGroup>(
            [&](const LaneGroup& g, int32_t* out) {
                translated_x4(kernel, query, qlen, g, lookup, pen, out, pr.word, pr.lane);
            },
            plain, db, scores, index.by_length, false);
        copy_repeated_scores(index, scores);
        return 4;
    }
#else
    (void)road;
#endif
    // Also reached by an empty database, which leaves scores untouched and returns 0.
    for (size_t i = 0; i < db.size(); ++i) scores[i] = plain(db[i]);
    return 0;
}

}  // namespace korvex
