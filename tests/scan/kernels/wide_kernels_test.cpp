// Sixteen-lane kernels against their plain and four-lane twins: every slot of
// every group must equal the plain twin's score, through padded lanes,
// saturation, the 32000 threshold, empty records, negative gap rows and the
// 32-bit continuation. Skipped where the processor lacks AVX2.
#include "scan/kernels/wide_kernels.hpp"

#if KORVEX_VECTOR

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../../support/kernel_cases.hpp"
#include "control/cpuid.hpp"
#include "control/kernel_road.hpp"
#include "scan/kernels/vector_kernels.hpp"
#include "scan/kernels/wide_lanes.hpp"
#include "scan/scan_pass.hpp"

namespace korvex {
namespace {

using testing::blosum_case;
using testing::coded;
using testing::kKernelNames;
using testing::random_protein;

#define SKIP_WITHOUT_AVX2() \
    if (!avx2_usable()) GTEST_SKIP() << "processor without AVX2"

// Codes used by the sequences (what the scan learns from the database).
std::vector<uint8_t> codes_of(const std::vector<const SeqRecord*>& seqs) {
    std::vector<uint8_t> codes;
    for (const SeqRecord* s : seqs)
        for (int32_t i = 1; i <= s->len - 2; ++i) codes.push_back(static_cast<uint8_t>(s->seq[i]));
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

using Scores = std::vector<std::array<int32_t, 4>>;  // per sequence: swl, swli, swlv, swliv

// The sixteen-lane kernels over `seqs` in groups of sixteen in list order
// (unequal lengths, so lanes are padded or continued); the last group has
// unused lanes.
Scores wide_scores(const testing::PreparedCase& k, const std::vector<const SeqRecord*>& seqs) {
    WideProfile wide;
    EXPECT_TRUE(build_wide_profile(k.table, k.query.len, codes_of(seqs), k.m, k.p, wide));
    Scores out(seqs.size());
    const char* q = k.query.seq;
    const int32_t ql = k.query.len;
    for (size_t first = 0; first < seqs.size(); first += 16) {
        WideGroup g{};
        for (size_t s = first; s < std::min(first + 16, seqs.size()); ++s) g[s - first] = seqs[s];
        std::array<std::array<int32_t, 16>, 4> r;
        for (auto& slots : r) slots.fill(-7);
        swl_x16(q, ql, g, k.table, k.ld, r[0].data(), wide);
        swli_x16(q, ql, g, k.table, k.ld, k.li, r[1].data(), wide);
        swlv_x16(q, ql, g, k.table, k.m, r[2].data(), wide, k.p);
        swliv_x16(q, ql, g, k.table, k.m, r[3].data(), wide, k.p);
        for (size_t s = first; s < std::min(first + 16, seqs.size()); ++s)
            for (int model = 0; model < 4; ++model) out[s][model] = r[model][s - first];
        for (int model = 0; model < 4; ++model)
            for (size_t lane = seqs.size() - first; lane < 16; ++lane)
                EXPECT_EQ(r[model][lane], -7) << "unused lane " << lane << " written";
    }
    return out;
}

// The four-lane kernels over `seqs` in groups of four in list order (the
// last group filled up from the front of the list).
Scores four_lane_scores(const testing::PreparedCase& k, const std::vector<const SeqRecord*>& seqs) {
    WordProfile word;
    LaneProfile lane;
    build_profiles(k.table, k.query.len, word, lane);
    LaneClasses classes;
    build_lane_classes(word, k.query.len, codes_of(seqs), classes);
    Scores out(seqs.size());
    const char* q = k.query.seq;
    const int32_t ql = k.query.len;
    for (size_t first = 0; first < seqs.size(); first += 4) {
        LaneGroup g;
        for (size_t s = 0; s < 4; ++s) g[s] = seqs[(first + s) % seqs.size()];
        std::array<std::array<int32_t, 4>, 4> r;
        swl_mmx(q, ql, g, k.table, k.ld, r[0].data(), classes);
        swli_mmx(q, ql, g, k.table, k.ld, k.li, r[1].data(), classes);
        swlv_mmx(q, ql, g, k.table, k.m, r[2].data(), lane, classes, k.p);
        swliv_mmx(q, ql, g, k.table, k.m, r[3].data(), lane, classes, k.p);
        for (size_t s = first; s < std::min(first + 4, seqs.size()); ++s)
            for (int model = 0; model < 4; ++model) out[s][model] = r[model][s - first];
    }
    return out;
}

// Every sequence, every gap model: sixteen lanes == plain == four lanes.
void expect_equivalent(const testing::PreparedCase& k, const std::vector<const SeqRecord*>& seqs) {
    const Scores wide = wide_scores(k, seqs);
    const Scores four = four_lane_scores(k, seqs);
    for (size_t s = 0; s < seqs.size(); ++s) {
        const auto plain = testing::plain_scores(k, *seqs[s]);
        for (int model = 0; model < 4; ++model) {
            EXPECT_EQ(wide[s][model], plain[model]) << kKernelNames[model] << "_x16, sequence " << s
                                                    << " of length " << seqs[s]->len - 2;
            EXPECT_EQ(four[s][model], plain[model])
                << kKernelNames[model] << "_mmx, sequence " << s;
        }
    }
}

std::vector<const SeqRecord*> pointers(const std::vector<SeqRecord>& recs) {
    std::vector<const SeqRecord*> out;
    for (const SeqRecord& r : recs) out.push_back(&r);
    return out;
}

TEST(WideKernels, EdgeCasesInEveryLane) {
    SKIP_WITHOUT_AVX2();
    for (const auto& c : testing::kernel_edge_cases()) {
        SCOPED_TRACE(c.name);
        const testing::PreparedCase k = testing::prepare(c);
        const SeqRecord other = coded(k.m, "ACDEFGHACDEFGHAAACCC"), empty = coded(k.m, ""),
                        longer = coded(k.m, "GHFEDCAGHFEDCAXXACDEACDEACDE");
        // The case's sequence alone, in a full group of itself, and among
        // longer, shorter and empty neighbours.
        std::vector<const SeqRecord*> seqs = {&k.db};
        for (int s = 0; s < 16; ++s) seqs.push_back(&k.db);
        for (const SeqRecord* s : {&other, &k.db, &empty, &longer, &k.db}) seqs.push_back(s);
        expect_equivalent(k, seqs);
        const Scores wide = wide_scores(k, seqs);
        for (int model = 0; model < 4; ++model)
            EXPECT_EQ(wide[0][model], c.expected[model]) << kKernelNames[model];
    }
}

// Seeded databases: lengths 0 to 3000 in random order (so most lanes are
// padded or continued), empty records, a few identical long sequences that
// saturate, and gap rows with negative entries (no padding) or without.
TEST(WideKernels, SeededDatabasesEqualThePlainAndFourLaneTwins) {
    SKIP_WITHOUT_AVX2();
    std::mt19937 rng(2027);
    for (const int32_t gap_low : {-200, 0}) {
        for (const int qlen : {1, 37, 350}) {
            SCOPED_TRACE("query length " + std::to_string(qlen) + ", gap rows from " +
                         std::to_string(gap_low));
            const std::string query = random_protein(rng, qlen);
            const testing::PreparedCase k = blosum_case(query, rng, gap_low);
            std::vector<SeqRecord> recs;
            for (int s = 0; s < 37; ++s) {
                const int shape = static_cast<int>(rng() % 10);
                std::string d = shape == 0 ? std::string()
                                : shape == 1
                                    ? random_protein(rng, 1 + static_cast<int>(rng() % 3000))
                                    : random_protein(rng, static_cast<int>(rng() % 600));
                if (shape == 2) d.insert(d.size() / 2, query);
                recs.push_back(coded(k.m, d));
            }
            // Identical long sequences: the query repeated scores above 32767.
            std::string repeat;
            while (repeat.size() < 3000) repeat += query;
            for (int s = 0; s < 3; ++s) recs.push_back(coded(k.m, repeat));
            expect_equivalent(k, pointers(recs));
        }
    }
}

// Profiles in which every query column has scores of its own (as in a later
// pass of an iterated search), so the sweep looks each column's scores up
// itself rather than gathering them per class: entries moved by up to 20 or
// 3000 (high bytes of every kind, saturating lanes), gap rows of both signs,
// databases over the full alphabet (two code slices) and over letters of
// codes below 16 (one), groups whose rows run in pairs and groups with a
// last row alone.
TEST(WideKernels, ProfilesWithColumnsAllDifferentEqualThePlainTwins) {
    SKIP_WITHOUT_AVX2();
    std::mt19937 rng(2028);
    for (const int32_t spread : {20, 3000}) {
        for (const int32_t gap_low : {-200, 0}) {
            for (const int qlen : {2, 9, 140}) {
                SCOPED_TRACE("query length " + std::to_string(qlen) + ", entries moved by up to " +
                             std::to_string(spread) + ", gap rows from " + std::to_string(gap_low));
                const std::string query = random_protein(rng, qlen);
                testing::PreparedCase k = blosum_case(query, rng, gap_low);
                std::string letters, low_letters;
                for (const char c : std::string_view("ARNDCQEGHILKMFPSTWYV")) {
                    letters += c;
                    if (xlat_code(k.m, c) < 16) low_letters += c;
                }
                ASSERT_GE(low_letters.size(), 2u);
                for (const char c : letters)
                    for (auto& v : k.table[static_cast<size_t>(xlat_code(k.m, c))])
                        v += static_cast<int32_t>(rng() % (2 * spread + 1)) - spread;
                const auto text = [&](const std::string& from, int n) {
                    std::string t;
                    for (int i = 0; i < n; ++i) t += from[rng() % from.size()];
                    return t;
                };
                for (const std::string* alphabet : {&letters, &low_letters}) {
                    std::vector<SeqRecord> recs;
                    // Groups of one length (odd, even), then mixed lengths
                    // with the query inside some.
                    for (const int n : {1, 2, 5, 6, 33, 34})
                        for (int lane = 0; lane < 16; ++lane)
                            recs.push_back(coded(k.m, text(*alphabet, n)));
                    for (int s = 0; s < 21; ++s) {
                        std::string d = text(*alphabet, static_cast<int>(rng() % 400));
                        if (s % 5 == 0 && alphabet == &letters) d.insert(d.size() / 2, query);
                        recs.push_back(coded(k.m, d));
                    }
                    expect_equivalent(k, pointers(recs));
                }
            }
        }
    }
}

// Bests of exactly 32000 (kept) and 32001 (scored again), in lanes that are
// padded (penalties >= 0) and in lanes that continue in 32 bits past the
// threshold (a negative gap entry stops the padding).
TEST(WideKernels, ThresholdBestsEqualThePlainTwins) {
    SKIP_WITHOUT_AVX2();
    for (const int32_t top : {32000, 32001}) {
        for (const int32_t gap_entry : {5, -1}) {
            SCOPED_TRACE("best " + std::to_string(top) + ", gap entry " +
                         std::to_string(gap_entry));
            testing::PreparedCase k = testing::threshold_case(top);
            for (const char c : {k.p.GAP_CHARACTER, k.p.IGAP_CHARACTER})
                k.table[static_cast<size_t>(xlat_code(k.m, c))][1] = gap_entry;
            const SeqRecord a = coded(k.m, "AC"), b = coded(k.m, "ACX"), c = coded(k.m, "ACAC"),
                            d = coded(k.m, "ACXXAC"), e = coded(k.m, "XXXXXXXXAC");
            expect_equivalent(k, {&a, &b, &c, &d, &e, &a});
            EXPECT_EQ(wide_scores(k, {&a})[0][0], top);
        }
    }
}

// Fixed penalties of every sign and order: the kernels with penalties >= 0
// (floored gap terms, wrapping additions; opening below extension too) and
// those with a negative one (saturating, continued in 32 bits), over seeded
// sequences with a saturating repeat.
TEST(WideKernels, FixedPenaltiesOfEverySignEqualThePlainTwins) {
    SKIP_WITHOUT_AVX2();
    struct Penalties {
        int32_t ld, li;
    };
    const Penalties cases[] = {{800, 1100}, {1100, 300}, {0, 0}, {-50, 400}, {300, -20}};
    std::mt19937 rng(31);
    const std::string query = random_protein(rng, 180);
    for (const Penalties& c : cases) {
        SCOPED_TRACE("LD " + std::to_string(c.ld) + ", LI " + std::to_string(c.li));
        testing::PreparedCase k = blosum_case(query, rng, 0);
        k.p.LD_PEN = k.ld = c.ld;
        k.p.LI_PEN = k.li = c.li;
        std::vector<SeqRecord> recs;
        for (int s = 0; s < 35; ++s) {
            std::string d = random_protein(rng, static_cast<int>(rng() % 500));
            if (s % 7 == 3) d.insert(d.size() / 2, query.substr(0, 60 + rng() % 120));
            recs.push_back(coded(k.m, d));
        }
        recs.push_back(coded(k.m, query + query + query));
        expect_equivalent(k, pointers(recs));
    }
}

// Entries above 767: a diagonal term could carry past 32767 from a cell at or
// below 32000 (the kernels with penalties >= 0 add without saturation), so a
// lane is scored again above 32767 less the largest entry. 20000 + 20000
// would wrap in the lanes; 767 keeps the threshold at 32000.
TEST(WideKernels, EntriesThatCouldCarryPastTheLanesAreScoredAgain) {
    SKIP_WITHOUT_AVX2();
    for (const int32_t match : {767, 768, 16400, 20000}) {
        SCOPED_TRACE("match " + std::to_string(match));
        testing::PreparedCase k;
        k.p.PRECISION = 1;
        k.p.LD_PEN = k.ld = 5;
        k.p.LI_PEN = k.li = 9;
        k.m = testing::make_matrix(
            "ACX", [&](int i, int j) { return i != j   ? -700
                                              : i == 0 ? match
                                                       : 3; }, k.p);
        k.query = coded(k.m, "CAACAAAACCAC");
        k.table = mlookgap(k.query.seq, k.query.len, k.m, k.ld, k.li, k.p);
        std::vector<SeqRecord> recs;
        for (const char* d : {"A", "AA", "CAC", "AACCAA", "XAX", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                              "CCCCXCCCC", "CAACAAAACCAC", ""})
            recs.push_back(coded(k.m, d));
        expect_equivalent(k, pointers(recs));
    }
}

// Lanes past the threshold with the simple gap model and a penalty >= 0 are
// scored again side by side in 32 bits: saturating repeats of several lengths
// beside lanes that stay below (shorter and longer ones), unused lanes, and a
// query long enough that a cell could pass the 32-bit range (scored again one
// by one then). Every slot equals swl.
TEST(WideKernels, SaturatingLanesScoredAgainEqualThePlainKernel) {
    SKIP_WITHOUT_AVX2();
    struct Case {
        int32_t match, pen, query_len, max_len;
    };
    const Case cases[] = {
        {600, 0, 80, 400}, {600, 7, 80, 400}, {600, 2000, 90, 300}, {32767, 3, 70000, 12}};
    std::mt19937 rng(17);
    for (const Case& c : cases) {
        SCOPED_TRACE("match " + std::to_string(c.match) + ", pen " + std::to_string(c.pen) +
                     ", query " + std::to_string(c.query_len));
        testing::PreparedCase k;
        k.p.PRECISION = 1;
        k.p.LD_PEN = k.ld = c.pen;
        k.p.LI_PEN = k.li = c.pen;
        k.m = testing::make_matrix(
            "ACX", [&](int i, int j) { return i != j   ? -700
                                              : i == 0 ? c.match
                                                       : 3; }, k.p);
        std::string query(static_cast<size_t>(c.query_len), 'A');
        for (size_t j = 5; j < query.size(); j += 9) query[j] = 'C';
        k.query = coded(k.m, query);
        k.table = mlookgap(k.query.seq, k.query.len, k.m, k.ld, k.li, k.p);
        std::vector<SeqRecord> recs;
        recs.push_back(coded(k.m, "CX"));  // two that never saturate
        recs.push_back(coded(k.m, "XXXXXXXXCCC"));
        for (int s = 0; s < 35; ++s) {
            std::string d;
            const auto len = static_cast<size_t>(1 + rng() % static_cast<uint32_t>(c.max_len));
            if (s % 3 == 0) {
                while (d.size() < len) d += query.substr(0, 1 + rng() % 70);
                d.resize(len);
            } else {
                for (size_t i = 0; i < len; ++i) d += "ACX"[rng() % 3];
            }
            recs.push_back(coded(k.m, d));
        }
        const std::vector<const SeqRecord*> seqs = pointers(recs);
        WideProfile wide;
        ASSERT_TRUE(build_wide_profile(k.table, k.query.len, codes_of(seqs), k.m, k.p, wide));
        int saturated = 0;
        for (size_t first = 0; first < seqs.size(); first += 16) {
            WideGroup g{};
            std::array<int32_t, 16> r;
            r.fill(-7);
            for (size_t s = first; s < std::min(first + 16, seqs.size()); ++s)
                g[s - first] = seqs[s];
            swl_x16(k.query.seq, k.query.len, g, k.table, k.ld, r.data(), wide);
            for (size_t lane = 0; lane < 16; ++lane) {
                if (!g[lane]) {
                    EXPECT_EQ(r[lane], -7) << "unused lane " << lane << " written";
                    continue;
                }
                const int32_t want =
                    swl(k.query.seq, k.query.len, g[lane]->seq, g[lane]->len, k.table, k.ld);
                EXPECT_EQ(r[lane], want) << "sequence " << first + lane;
                saturated += want > 32000;
            }
        }
        EXPECT_GT(saturated, 3);
        EXPECT_LT(saturated, static_cast<int>(seqs.size()) - 1);
    }
}

// The padding itself: a lane run on past its sequence over kPadCode rows
// keeps its best whenever every penalty is >= 0 (0 included, the case where
// a gap step costs nothing); with a negative penalty it would gain, which is
// why the kernels stop the lanes at the shortest sequence then.
TEST(WideKernels, PaddingRowsCannotRaiseALanesBest) {
    SKIP_WITHOUT_AVX2();
    using kernels::WideModel;
    using kernels::Word16;
    std::mt19937 rng(5);
    const std::string query = random_protein(rng, 120);
    const auto lane_best = [&](const testing::PreparedCase& k, const std::vector<SeqRecord>& recs,
                               WideModel model, int32_t pad_rows, bool nonnegative) {
        WideProfile wide;
        std::vector<const SeqRecord*> seqs = pointers(recs);
        EXPECT_TRUE(build_wide_profile(k.table, k.query.len, codes_of(seqs), k.m, k.p, wide));
        const int32_t m = k.query.len - 2;
        int32_t rows = 0;
        for (const SeqRecord& r : recs) rows = std::max(rows, r.len - 2 + pad_rows);
        std::vector<uint8_t> codes(static_cast<size_t>(rows) * 16, kernels::kPadCode);
        for (size_t lane = 0; lane < recs.size(); ++lane)
            for (int32_t i = 1; i <= recs[lane].len - 2; ++i)
                codes[16 * static_cast<size_t>(i - 1) + lane] =
                    static_cast<uint8_t>(recs[lane].seq[i]);
        std::vector<Word16> values(static_cast<size_t>(m) + 1), flags(static_cast<size_t>(m) + 1),
            class_rows(3 * static_cast<size_t>(wide.nclasses));
        kernels::WideRows run;
        run.m = m;
        run.rows = rows;
        run.codes = codes.data();
        run.classes = wide.classes.data();
        run.column_class = wide.column_class.data();
        run.nclasses = wide.nclasses;
        run.nslices = wide.nslices;
        run.ext = static_cast<int16_t>(k.ld);
        run.open = static_cast<int16_t>(k.li);
        run.nonnegative_penalties = pad_rows > 0 && nonnegative;
        run.gap_row = wide.gap_row.data();
        run.open_row = wide.open_row.data();
        run.values = values.data();
        run.flags = flags.data();
        run.class_rows = class_rows.data();
        return kernels::wide_rows_avx2(model, run);
    };
    const WideModel models[] = {WideModel::Linear, WideModel::Flags, WideModel::LinearColumns,
                                WideModel::FlagsColumns};
    for (const int32_t pen : {0, 1, 8}) {
        SCOPED_TRACE("penalties from " + std::to_string(pen));
        // PRECISION 1, so that even free gaps stay below the 16-bit limit.
        testing::PreparedCase k = blosum_case(query, rng, pen, 1);
        k.ld = pen;
        k.li = pen + 3;
        std::vector<SeqRecord> recs;
        // Sequences whose best cells lie in their last rows (they end in
        // pieces of the query), and one random one.
        for (int lane = 0; lane < 15; ++lane)
            recs.push_back(coded(k.m, random_protein(rng, 5 * lane) +
                                          query.substr(0, 8 * static_cast<size_t>(lane))));
        recs.push_back(coded(k.m, random_protein(rng, 90)));
        for (int model = 0; model < 4; ++model) {
            const Word16 padded = lane_best(k, recs, models[model], 500, true);
            for (size_t lane = 0; lane < recs.size(); ++lane) {
                const int32_t plain =
                    testing::plain_scores(k, recs[lane])[static_cast<size_t>(model)];
                EXPECT_EQ(padded.v[lane], std::max(plain, 0))
                    << kKernelNames[model] << " lane " << lane;
            }
        }
    }
    // A negative gap entry at the last column: every padding row gains there.
    testing::PreparedCase k = blosum_case(query, rng, 0, 1);
    k.table[static_cast<size_t>(xlat_code(k.m, k.p.GAP_CHARACTER))]
           [static_cast<size_t>(k.query.len - 3)] = -5;
    const std::vector<SeqRecord> recs = [&] {
        std::vector<SeqRecord> r;
        r.push_back(coded(k.m, query));
        return r;
    }();
    const int32_t plain = testing::plain_scores(k, recs[0])[2];
    EXPECT_GT(lane_best(k, recs, WideModel::LinearColumns, 10, false).v[0], plain);
}

// A processor without AVX2 (capability bits cleared) takes the four-lane road
// through the same scan, with the same scores.
TEST(WideKernels, WithoutAvx2TheScanUsesFourLanes) {
    const auto fake = [](uint32_t ecx1, uint32_t ebx7, uint64_t xcr0) {
        return avx2_usable_from(
            [=](uint32_t leaf) {
                CpuidRegs r;
                if (leaf == 0) r.eax = 13;
                if (leaf == 1) r.ecx = ecx1;
                if (leaf == 7) r.ebx = ebx7;
                return r;
            },
            [=] { return xcr0; });
    };
    constexpr uint32_t avx_osxsave = (1u << 27) | (1u << 28), avx2 = 1u << 5;
    ASSERT_TRUE(fake(avx_osxsave, avx2, 0x7));

    std::mt19937 rng(77);
    const std::string query = random_protein(rng, 200);
    const testing::PreparedCase k = blosum_case(query, rng, -100);
    std::vector<SeqRecord> db;
    for (int s = 0; s < 45; ++s)
        db.push_back(coded(
            k.m, s % 9 == 0 ? std::string() : random_protein(rng, static_cast<int>(rng() % 700))));
    for (const int mode : {200, 202, 210, 212}) {
        ScanProfiles profiles;
        // The road of a processor whose AVX2 bit is cleared.
        profiles.road = choose_kernel_road(nullptr, fake(avx_osxsave, 0, 0x7)).road;
        std::vector<int32_t> scores(db.size(), -7);
        EXPECT_EQ(scan_pass(mode, k.query.seq, k.query.len, k.table, k.m, k.p, k.ld, k.li, db,
                            scores, profiles),
                  4);
        for (size_t s = 0; s < db.size(); ++s)
            EXPECT_EQ(scores[s], testing::plain_scores(k, db[s])[testing::plain_slot(mode)])
                << "mode " << mode;
        if (avx2_usable()) {
            ScanProfiles wide;
            std::vector<int32_t> wide_scores(db.size(), -7);
            EXPECT_EQ(scan_pass(mode, k.query.seq, k.query.len, k.table, k.m, k.p, k.ld, k.li, db,
                                wide_scores, wide),
                      16);
            EXPECT_EQ(wide_scores, scores) << "mode " << mode;
        }
    }
}

// Residue codes of 32 and more do not fit the sixteen-lane look-up: such a
// database is scanned by the four-lane kernels, with the same scores.
TEST(WideKernels, CodesBeyondThirtyOneUseFourLanes) {
    constexpr std::string_view letters = testing::kWideLetters;
    testing::PreparedCase k = testing::wide_alphabet_case();
    std::mt19937 rng(12);
    const auto text = [&](int n) {
        std::string t;
        for (int i = 0; i < n; ++i) t += letters[rng() % letters.size()];
        return t;
    };
    k.query = coded(k.m, text(120));
    k.table = mlookgap(k.query.seq, k.query.len, k.m, k.ld, k.li, k.p);
    std::vector<SeqRecord> db;
    for (int s = 0; s < 21; ++s) db.push_back(coded(k.m, text(static_cast<int>(rng() % 300))));
    for (const int mode : {200, 202, 210, 212}) {
        ScanProfiles profiles;
        std::vector<int32_t> scores(db.size(), -7);
        EXPECT_EQ(scan_pass(mode, k.query.seq, k.query.len, k.table, k.m, k.p, k.ld, k.li, db,
                            scores, profiles),
                  4);
        for (size_t s = 0; s < db.size(); ++s)
            EXPECT_EQ(scores[s], testing::plain_scores(k, db[s])[testing::plain_slot(mode)])
                << "mode " << mode;
    }
}

// Every form of the cell step the sixteen-lane kernels write out again
// beside the recurrence template (wide_lanes_avx2.cpp), by name, with
// penalties that send its kernel there: each slot equals the plain twin over
// seeded databases, a saturating self-match and the 32000/32001 thresholds.
// Queries of up to nine residues have about as many classes as columns, so
// their sweeps look the scores up (pairs and single rows); the longer ones
// gather them (triples for LinearLanes<true> with a fixed penalty).
TEST(WideKernels, EveryRestatedCellStepEqualsThePlainTwin) {
    SKIP_WITHOUT_AVX2();
    const testing::CellForm forms[] = {
        {"LinearLanes<true> triple, pair and row (swl_x16, LD >= 0)", 0, 8, 8, 0},
        {"linear_rows32 for lanes past the threshold (swl_x16, LD >= 0)", 0, 3, 3, 0},
        {"LinearLanes<false> (swl_x16, LD < 0)", 0, -1, -1, 0},
        {"LinearLanes<true> with gap rows >= 0 (swlv_x16)", 2, 8, 8, 0},
        {"LinearLanes<false> with negative gap entries (swlv_x16)", 2, 8, 8, -2},
        {"FlagLanes<true> pairs, fixed (swli_x16, LD, LI >= 0)", 1, 8, 11, 0},
        {"FlagLanes<false> pairs, fixed (swli_x16, LD < 0)", 1, -1, 3, 0},
        {"FlagLanes<true> pairs, gap rows >= 0 (swliv_x16)", 3, 8, 11, 0},
        {"FlagLanes<false> pairs, negative gap entries (swliv_x16)", 3, 8, 11, -2},
    };
    for (const testing::CellForm& f : forms) {
        SCOPED_TRACE(f.name);
        for (const testing::FormCase& c : testing::form_cases(f)) {
            SCOPED_TRACE(c.what);
            const std::vector<const SeqRecord*> seqs = pointers(c.seqs);
            const Scores wide = wide_scores(c.k, seqs);
            for (size_t s = 0; s < seqs.size(); ++s)
                EXPECT_EQ(wide[s][f.kernel], testing::plain_scores(c.k, *seqs[s])[f.kernel])
                    << kKernelNames[f.kernel] << "_x16, sequence " << s;
        }
    }
}

}  // namespace
}  // namespace korvex

#endif
