// One scan pass of the protein search: kernel choice, the 16-bit check and
// the grouping of database sequences into fours.
#include "scan/scan_pass.hpp"

#include <cstdio>
#include <functional>

#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "data/records.hpp"
#include "scan/kernels/score_kernels.hpp"
#include "scan/kernels/vector_kernels.hpp"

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

PlainKernel plain_kernel(int mode, const PassInput& in) {
    switch (mode) {
        case 0:
        case 200: return [&in](const SeqRecord& d) { return swl(in.query, in.qlen, d.seq, d.len, in.lookup, in.pen); };
        case 2:
        case 202:
            return [&in](const SeqRecord& d) {
                return swli(in.query, in.qlen, d.seq, d.len, in.lookup, in.pen, in.pen1);
            };
        case 210:
            return [&in](const SeqRecord& d) {
                return swlv(in.query, in.qlen, d.seq, d.len, in.lookup, in.matrix, in.p);
            };
        case 212:
            return [&in](const SeqRecord& d) {
                return swliv(in.query, in.qlen, d.seq, d.len, in.lookup, in.matrix, in.p);
            };
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "Sorry but MODE:%d is not available\n", mode);
            fatal_exit(-1, text);
        }
    }
}

#if KORVEX_VECTOR
using LaneKernel = std::function<void(const LaneGroup&, int32_t*)>;

// The vector twin of the plain kernel of `mode` (a valid mode: plain_kernel
// has checked it).
LaneKernel lane_kernel(int mode, const PassInput& in, const ScanProfiles& pr) {
    switch (mode) {
        case 0:
        case 200:
            return [&](const LaneGroup& g, int32_t* out) {
                swl_mmx(in.query, in.qlen, g, in.lookup, in.pen, out, pr.word, pr.lane);
            };
        case 2:
        case 202:
            return [&](const LaneGroup& g, int32_t* out) {
                swli_mmx(in.query, in.qlen, g, in.lookup, in.pen, in.pen1, out, pr.word, pr.lane);
            };
        case 210:
            return [&](const LaneGroup& g, int32_t* out) {
                swlv_mmx(in.query, in.qlen, g, in.lookup, in.matrix, out, pr.word, pr.lane, in.p);
            };
        default:
            return [&](const LaneGroup& g, int32_t* out) {
                swliv_mmx(in.query, in.qlen, g, in.lookup, in.matrix, out, pr.word, pr.lane, in.p);
            };
    }
}

// Whether the table and the penalties the kernel of `mode` reads fit the lanes.
bool pass_fits_lanes(int mode, const PassInput& in) {
    switch (mode) {
        case 0:
        case 200: return fits_lanes(in.lookup, in.qlen, {in.pen});
        case 2:
        case 202: return fits_lanes(in.lookup, in.qlen, {in.pen, in.pen1});
        default: return fits_lanes(in.lookup, in.qlen, {});
    }
}
#endif

}  // namespace

bool scan_pass(int mode, const char* query, int32_t qlen, const LookupTable& lookup, const PairscoreMatrix& matrix,
               const RunParams& p, int32_t pen, int32_t pen1, std::span<const SeqRecord> db,
               std::span<int32_t> scores, ScanProfiles& profiles) {
    const PassInput in{query, qlen, lookup, matrix, p, pen, pen1};
    const PlainKernel plain = plain_kernel(mode, in);
    size_t i = 0;
    bool lanes = false;
#if KORVEX_VECTOR
    lanes = db.size() >= 4 && pass_fits_lanes(mode, in);
    if (lanes) {
        build_profiles(lookup, qlen, profiles.word, profiles.lane);
        const LaneKernel group = lane_kernel(mode, in, profiles);
        for (; i + 4 <= db.size(); i += 4) group({&db[i], &db[i + 1], &db[i + 2], &db[i + 3]}, &scores[i]);
    }
#else
    (void)profiles;
#endif
    for (; i < db.size(); ++i) scores[i] = plain(db[i]);
    return lanes;
}

}  // namespace korvex
