// One scan pass of the protein search: kernel choice, the 16-bit check and
// the grouping of database sequences into lanes.
#include "scan/scan_pass.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <numeric>

#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "data/records.hpp"
#include "scan/kernels/score_kernels.hpp"
#include "scan/kernels/vector_kernels.hpp"
#include "scan/kernels/wide_kernels.hpp"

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

using WideKernel = std::function<void(const WideGroup&, int32_t*)>;

// The sixteen-lane twin of the plain kernel of `mode` (a valid mode).
WideKernel wide_kernel(int mode, const PassInput& in, const WideProfile& wide) {
    switch (mode) {
        case 0:
        case 200:
            return [&](const WideGroup& g, int32_t* out) {
                swl_x16(in.query, in.qlen, g, in.lookup, in.pen, out, wide);
            };
        case 2:
        case 202:
            return [&](const WideGroup& g, int32_t* out) {
                swli_x16(in.query, in.qlen, g, in.lookup, in.pen, in.pen1, out, wide);
            };
        case 210:
            return [&](const WideGroup& g, int32_t* out) {
                swlv_x16(in.query, in.qlen, g, in.lookup, in.matrix, out, wide, in.p);
            };
        default:
            return [&](const WideGroup& g, int32_t* out) {
                swliv_x16(in.query, in.qlen, g, in.lookup, in.matrix, out, wide, in.p);
            };
    }
}

}  // namespace

void index_database(std::span<const SeqRecord> db, ScanProfiles& pr) {
    if (pr.indexed == db.size() && !db.empty()) return;
    pr.by_length.resize(db.size());
    std::iota(pr.by_length.begin(), pr.by_length.end(), 0);
    const auto shorter = [&](int32_t a, int32_t b) { return db[static_cast<size_t>(a)].len < db[static_cast<size_t>(b)].len; };
    if (!std::is_sorted(pr.by_length.begin(), pr.by_length.end(), shorter))
        std::stable_sort(pr.by_length.begin(), pr.by_length.end(), shorter);
    std::array<bool, 256> used{};
    for (const SeqRecord& d : db)
        for (int32_t i = 1; i <= d.len - 2; ++i) used[static_cast<unsigned char>(d.seq[i])] = true;
    pr.codes.clear();
    for (size_t c = 0; c < used.size(); ++c)
        if (used[c]) pr.codes.push_back(static_cast<uint8_t>(c));
    pr.indexed = db.size();
}

namespace {

// Sixteen sequences of similar length per call, in the order of the index;
// sequences without residues are scored by the plain kernel (-1).
void scan_wide(const WideKernel& group, const PlainKernel& plain, std::span<const SeqRecord> db,
               std::span<int32_t> scores, const std::vector<int32_t>& by_length) {
    size_t next = 0;
    for (; next < by_length.size() && db[static_cast<size_t>(by_length[next])].len <= 2; ++next)
        scores[static_cast<size_t>(by_length[next])] = plain(db[static_cast<size_t>(by_length[next])]);
    std::array<int32_t, 16> out{};
    while (next < by_length.size()) {
        WideGroup g{};
        const size_t count = std::min<size_t>(16, by_length.size() - next);
        for (size_t k = 0; k < count; ++k) g[k] = &db[static_cast<size_t>(by_length[next + k])];
        group(g, out.data());
        for (size_t k = 0; k < count; ++k) scores[static_cast<size_t>(by_length[next + k])] = out[k];
        next += count;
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

int scan_pass(int mode, const char* query, int32_t qlen, const LookupTable& lookup, const PairscoreMatrix& matrix,
               const RunParams& p, int32_t pen, int32_t pen1, std::span<const SeqRecord> db,
               std::span<int32_t> scores, ScanProfiles& profiles) {
    const PassInput in{query, qlen, lookup, matrix, p, pen, pen1};
    const PlainKernel plain = plain_kernel(mode, in);
    size_t i = 0;
    int lanes = 0;
#if KORVEX_VECTOR
    const bool fits = !db.empty() && pass_fits_lanes(mode, in);
    if (fits && profiles.wide_lanes) {
        index_database(db, profiles);
        if (build_wide_profile(lookup, qlen, profiles.codes, matrix, p, profiles.wide)) {
            scan_wide(wide_kernel(mode, in, profiles.wide), plain, db, scores, profiles.by_length);
            return 16;
        }
    }
    if (fits && db.size() >= 4) {
        lanes = 4;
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
