// One scan pass of the protein search: kernel choice, the 16-bit check and
// the grouping of database sequences into lanes.
#include "scan/scan_pass.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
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
    // The lookup, matrix and parameters are held by reference, so a PassInput must not outlive the
    // arguments it was built from.
    const LookupTable& lookup;
    const PairscoreMatrix& matrix;
    const RunParams& p;
    // The simple-gap kernels read only pen, while the affine kernels read both pen and pen1.
    int32_t pen, pen1;
};

using PlainKernel = std::function<int32_t(const SeqRecord&)>;
#if KORVEX_VECTOR
using LaneKernel = std::function<void(const LaneGroup&, int32_t*)>;
using WideKernel = std::function<void(const WideGroup&, int32_t*)>;
#endif

// The traits of a MODE the protein search scans; any other MODE ends the run.
const ModeTraits& scan_traits(int mode) {
    const ModeTraits& t = mode_traits(mode);
    // A mode without the iterative trait is handed to mode_not_available, so the caller gets
    // traits back only for modes this pass can scan.
    if (!t.iterative) mode_not_available(mode);
    return t;
}

// The named kernels of one gap model and column-gap choice: the plain one
// and its four-lane and sixteen-lane twins.
struct KernelRow {
    GapModel gaps;
    bool column_gaps;
    int32_t (*plain)(const PassInput&, const SeqRecord&);
#if KORVEX_VECTOR
    void (*lanes)(const PassInput&, const ScanProfiles&, const LaneGroup&, int32_t*);
    void (*wide)(const PassInput&, const WideProfile&, const WideGroup&, int32_t*);
#endif
};

// The rows must stay in key order (gap model times two, plus one for column gaps), because
// kernels_for indexes this array directly and the static_assert below checks that order.
constexpr KernelRow kKernels[] = {
    {GapModel::Simple, false,
     [](const PassInput& in, const SeqRecord& d) {
         return swl(in.query, in.qlen, d.seq, d.len, in.lookup, in.pen);
     },
#if KORVEX_VECTOR
     [](const PassInput& in, const ScanProfiles& pr, const LaneGroup& g, int32_t* out) {
         swl_mmx(in.query, in.qlen, g, in.lookup, in.pen, out, pr.lane_classes);
     },
     [](const PassInput& in, const WideProfile& wide, const WideGroup& g, int32_t* out) {
         swl_x16(in.query, in.qlen, g, in.lookup, in.pen, out, wide);
     }
#endif
    },
    {GapModel::Simple, true,
     [](const PassInput& in, const SeqRecord& d) {
         return swlv(in.query, in.qlen, d.seq, d.len, in.lookup, in.matrix, in.p);
     },
#if KORVEX_VECTOR
     [](const PassInput& in, const ScanProfiles& pr, const LaneGroup& g, int32_t* out) {
         swlv_mmx(in.query, in.qlen, g, in.lookup, in.matrix, out, pr.lane, pr.lane_classes, in.p);
     },
     [](const PassInput& in, const WideProfile& wide, const WideGroup& g, int32_t* out) {
         swlv_x16(in.query, in.qlen, g, in.lookup, in.matrix, out, wide, in.p);
     }
#endif
    },
    {GapModel::Affine, false,
     [](const PassInput& in, const SeqRecord& d) {
         return swli(in.query, in.qlen, d.seq, d.len, in.lookup, in.pen, in.pen1);
     },
#if KORVEX_VECTOR
     [](const PassInput& in, const ScanProfiles& pr, const LaneGroup& g, int32_t* out) {
         swli_mmx(in.query, in.qlen, g, in.lookup, in.pen, in.pen1, out, pr.lane_classes);
     },
     [](const PassInput& in, const WideProfile& wide, const WideGroup& g, int32_t* out) {
         swli_x16(in.query, in.qlen, g, in.lookup, in.pen, in.pen1, out, wide);
     }
#endif
    },
    {GapModel::Affine, true,
     [](const PassInput& in, const SeqRecord& d) {
         return swliv(in.query, in.qlen, d.seq, d.len, in.lookup, in.matrix, in.p);
     },
#if KORVEX_VECTOR
     [](const PassInput& in, const ScanProfiles& pr, const LaneGroup& g, int32_t* out) {
         swliv_mmx(in.query, in.qlen, g, in.lookup, in.matrix, out, pr.lane, pr.lane_classes, in.p);
     },
     [](const PassInput& in, const WideProfile& wide, const WideGroup& g, int32_t* out) {
         swliv_x16(in.query, in.qlen, g, in.lookup, in.matrix, out, wide, in.p);
     }
#endif
    },
};

// Each row sits at its own key: gap model first, then without and with
// column gaps.
constexpr bool rows_keyed() {
    for (size_t i = 0; i < std::size(kKernels); ++i)
        if (static_cast<size_t>(kKernels[i].gaps) * 2 + (kKernels[i].column_gaps ? 1 : 0) != i)
            return false;
    return true;
}
static_assert(rows_keyed());

const KernelRow& kernels_for(const ModeTraits& t) {
    // For example, if Affine converts to 1, then affine traits with column gaps select row 1*2+1 =
    // 3, the swliv row.
    return kKernels[static_cast<size_t>(t.gaps) * 2 + (t.column_gaps ? 1 : 0)];
}

PlainKernel plain_kernel(const KernelRow& k, const PassInput& in) {
    // The lambda captures k and in by reference. In scan_pass both outlive every call because the
    // kernel is used only within that call.
    return [&k, &in](const SeqRecord& d) { return k.plain(in, d); };
}

#if KORVEX_VECTOR
LaneKernel lane_kernel(const KernelRow& k, const PassInput& in, const ScanProfiles& pr) {
    return [&k, &in, &pr](const LaneGroup& g, int32_t* out) { k.lanes(in, pr, g, out); };
}

WideKernel wide_kernel(const KernelRow& k, const PassInput& in, const WideProfile& wide) {
    return [&k, &in, &wide](const WideGroup& g, int32_t* out) { k.wide(in, wide, g, out); };
}

// Whether the table and the penalties the kernel of these traits reads fit
// the lanes (column gaps are rows of the table).
bool pass_fits_lanes(const ModeTraits& t, const PassInput& in) {
    // With column gaps the gap costs come from table rows, so only the table is checked. Otherwise
    // the penalties this kernel reads are checked with it.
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
    const KernelRow& kernels = kernels_for(traits);
    const PlainKernel plain = plain_kernel(kernels, in);
#if KORVEX_VECTOR
    // The vector paths are tried only for a non-empty database, a road other than Plain, and table
    // and penalty values that fit the lanes. Otherwise the plain loop at the end scores every
    // sequence.
    const bool fits =
        !db.empty() && profiles.road != KernelRoad::Plain && pass_fits_lanes(traits, in);
    // The index of the database, or one made for this pass when the caller
    // holds none.
    std::optional<LengthIndex> own;
    // The index is built at most once per pass and reused if the sixteen-lane attempt falls
    // through to the four-lane path.
    const auto indexed = [&]() -> const LengthIndex& {
        if (profiles.index != nullptr) return *profiles.index;
        if (!own) own = index_database(db);
        return *own;
    };
    if (fits && profiles.road == KernelRoad::Lanes16) {
        const LengthIndex& index = indexed();
        // If the wide profile cannot be built, control falls through to the four-lane path, or to
        // the plain loop.
        if (build_wide_profile(lookup, qlen, index.codes, matrix, p, profiles.wide)) {
            scan_by_length<WideGroup>(wide_kernel(kernels, in, profiles.wide), plain, db, scores,
                                      index.by_length, false);
            copy_repeated_scores(index, scores);
            // The return value is the lane width that scored the database: 16, 4, or 0 for the
            // plain kernel.
            return 16;
        }
    }
    // The four-lane path needs at least four sequences, so smaller databases go to the plain loop.
    if (fits && db.size() >= 4) {
        const LengthIndex& index = indexed();
        // The word and lane profiles are built first because build_lane_classes reads
        // profiles.word.
        build_profiles(lookup, qlen, profiles.word, profiles.lane);
        build_lane_classes(profiles.word, qlen, index.codes, profiles.lane_classes);
        scan_by_length<LaneGroup>(lane_kernel(kernels, in, profiles), plain, db, scores,
                                  index.by_length, true);
        copy_repeated_scores(index, scores);
        return 4;
    }
#else
    (void)profiles;
#endif
    // The plain fallback writes scores in database order, so scores must hold at least db.size()
    // entries.
    for (size_t i = 0; i < db.size(); ++i) scores[i] = plain(db[i]);
    return 0;
}

}  // namespace korvex
