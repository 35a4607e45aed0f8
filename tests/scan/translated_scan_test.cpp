// The translated scan on every road: the four- and sixteen-lane twins of the
// translated kernels give the plain kernel's score in every lane, on seeded
// databases of mixed lengths (empty records, saturating repeats, bests at the
// 16-bit recompute threshold) and across penalties (0, frameshifts dearer
// than any match, negative ones, which stop the padding; beyond 16 bits the
// scan stays plain).
#include "scan/translated_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../support/kernel_cases.hpp"
#include "../support/matrices.hpp"
#include "../support/translation.hpp"

namespace korvex {
namespace {

using testing::back_translate;
using testing::coded;
using testing::random_dna;
using testing::random_protein;
using testing::translated_letters;

constexpr TranslatedKernel kKernels[] = {TranslatedKernel::Nswli, TranslatedKernel::Npswl,
                                         TranslatedKernel::Npswli2};
constexpr KernelRoad kLaneRoads[] = {KernelRoad::Lanes4, KernelRoad::Lanes16};

const char* name(TranslatedKernel k) {
    return k == TranslatedKernel::Nswli   ? "nswli"
           : k == TranslatedKernel::Npswl ? "npswl"
                                          : "npswli2";
}
const char* name(KernelRoad r) { return r == KernelRoad::Lanes4 ? "four lanes" : "sixteen lanes"; }

// The lanes a road gives when the lanes may run: what this build and
// processor offer at most.
int lanes_of(KernelRoad road) {
    const KernelRoad best = fastest_road();
    if (best == KernelRoad::Plain) return 0;
    return road == KernelRoad::Lanes16 && best == KernelRoad::Lanes16 ? 16 : 4;
}

std::vector<int32_t> plain_scores(TranslatedKernel kernel, const SeqRecord& q, const LookupTable& t,
                                  const TranslatedPens& pen, const std::vector<SeqRecord>& db) {
    std::vector<int32_t> out;
    for (const SeqRecord& d : db) out.push_back(translated_score(kernel, q.seq, q.len, d, t, pen));
    return out;
}

// The form of the cell step a road runs `kernel`'s rows with: the sixteen
// lanes write it out again (wide_lanes_avx2.cpp) where every penalty the
// kernel reads is >= 0; else the lanes run the recurrence template of
// translated_recurrence.hpp, as the plain kernel does.
std::string cell_form(TranslatedKernel kernel, KernelRoad road, const TranslatedPens& pen) {
    const bool nonnegative =
        pen.ext >= 0 && pen.shift >= 0 && (kernel == TranslatedKernel::Npswl || pen.open >= 0);
    if (road != KernelRoad::Lanes16 || !nonnegative) return "the recurrence template";
    return kernel == TranslatedKernel::Nswli   ? "DbFrameLanes"
           : kernel == TranslatedKernel::Npswl ? "QueryFrameLanes"
                                               : "QueryFrameFlagLanes";
}

// Every lane road against the plain kernel; `lanes` is what the scan must
// report it used (-1: whatever the road gives).
void expect_roads_equal_plain(TranslatedKernel kernel, const SeqRecord& q, const LookupTable& t,
                              const TranslatedPens& pen, const std::vector<SeqRecord>& db,
                              int lanes = -1) {
    const std::vector<int32_t> expected = plain_scores(kernel, q, t, pen, db);
    for (const KernelRoad road : kLaneRoads) {
        SCOPED_TRACE(std::string(name(road)) + ": " + cell_form(kernel, road, pen));
        std::vector<int32_t> scores(db.size(), -7);
        const int used = translated_scan(kernel, road, q.seq, q.len, t, pen, db, scores);
        EXPECT_EQ(used, lanes < 0 ? lanes_of(road) : lanes);
        EXPECT_EQ(scores, expected);
    }
}

// A protein query of 60 residues and its DNA; databases of the kind each
// kernel reads: translated DNA of 0 to 3000 bases for nswli, proteins of 0 to
// 1000 residues for the others, some holding the query (or its repeats, whose
// scores pass 32767 at PRECISION 100), one in four empty.
struct Seeded {
    RunParams p;
    PairscoreMatrix m = testing::blosum62(p);
    std::mt19937 rng{1808};
    std::string protein = random_protein(rng, 60);

    SeqRecord query(TranslatedKernel kernel) {
        return coded(m, kernel == TranslatedKernel::Nswli
                            ? protein
                            : translated_letters(back_translate(protein)));
    }
    std::vector<SeqRecord> database(TranslatedKernel kernel, int count) {
        std::vector<SeqRecord> db;
        for (int i = 0; i < count; ++i) {
            const int shape = static_cast<int>(rng() % 8);
            std::string hit = shape == 1   ? protein
                              : shape == 2 ? protein + protein + protein + protein
                                           : "";
            if (kernel == TranslatedKernel::Nswli) {
                std::string dna = shape == 0 ? "" : random_dna(rng, static_cast<int>(rng() % 3000));
                if (!hit.empty()) dna.insert(dna.size() / 2, back_translate(hit));
                db.push_back(coded(m, dna.empty() ? "" : translated_letters(dna)));
            } else {
                std::string residues =
                    shape == 0 ? "" : random_protein(rng, static_cast<int>(rng() % 1000));
                residues.insert(residues.size() / 3, hit);
                db.push_back(coded(m, residues));
            }
        }
        // Copies of the first records (a repeated sequence is scored once
        // and takes its first copy's score).
        for (size_t i = 0; i < std::min<size_t>(db.size(), 3); ++i) {
            SeqRecord copy;
            copy.own_copy(db[i].seq, db[i].len);
            copy.len = db[i].len;
            db.push_back(std::move(copy));
        }
        return db;
    }
};

TEST(TranslatedScan, LanesEqualThePlainKernelOnSeededDatabases) {
    // A negative penalty makes the lanes stop at each group's shortest
    // sequence (the others continue in 32 bits); -300 frameshifts gain, so
    // scores also pass 32767.
    // Opening below extension and free frameshifts also run in the lanes
    // with every penalty >= 0.
    const TranslatedPens pens[] = {{800, 1100, 800},   {0, 0, 0},        {300, 1200, 2000},
                                   {800, 1100, 32767}, {1100, 300, 800}, {0, 1100, 0},
                                   {-100, 1100, 800},  {800, -50, 800},  {800, 1100, -300}};
    for (const TranslatedKernel kernel : kKernels) {
        Seeded s;
        const SeqRecord q = s.query(kernel);
        const LookupTable t = mlook(q.seq, q.len, s.m);
        const std::vector<SeqRecord> db =
            s.database(kernel, 53);  // groups of 16 and 4 and a short last one
        for (const TranslatedPens& pen : pens) {
            SCOPED_TRACE(std::string(name(kernel)) + " pens " + std::to_string(pen.ext) + " " +
                         std::to_string(pen.open) + " " + std::to_string(pen.shift));
            expect_roads_equal_plain(kernel, q, t, pen, db);
        }
    }
}

// With every penalty >= 0 the sixteen lanes of npswl and npswli2 run several
// sequences one after another: below a sequence of 1200 residues, a lane of
// 500 takes one of 300 and then more, and the lane of eight query repeats
// (scored again by the plain kernel) takes the next sequence at once, whose
// cells start cleared.
TEST(TranslatedScan, LanesRunningSeveralSequencesEqualThePlainKernel) {
    for (const TranslatedKernel kernel : {TranslatedKernel::Npswl, TranslatedKernel::Npswli2}) {
        Seeded s;
        const SeqRecord q = s.query(kernel);
        const LookupTable t = mlook(q.seq, q.len, s.m);
        std::vector<std::string> residues{
            random_protein(s.rng, 1200), s.protein + s.protein + s.protein + s.protein + s.protein +
                                             s.protein + s.protein + s.protein};
        for (const int len :
             {500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 301,
              300, 299, 300, 300, 300, 200, 201, 200, 199, 200, 100, 1,   2,   3})
            residues.push_back(random_protein(s.rng, len));
        residues.push_back(s.protein + s.protein);
        residues.push_back(s.protein);
        std::vector<SeqRecord> db;
        for (const std::string& r : residues) db.push_back(coded(s.m, r));
        for (const TranslatedPens& pen : {TranslatedPens{800, 1100, 800}, TranslatedPens{0, 0, 0},
                                          TranslatedPens{1100, 300, 800}}) {
            SCOPED_TRACE(std::string(name(kernel)) + " pens " + std::to_string(pen.ext) + " " +
                         std::to_string(pen.open) + " " + std::to_string(pen.shift));
            expect_roads_equal_plain(kernel, q, t, pen, db);
        }
    }
}

// A penalty beyond 16 bits would change in the lanes: the scan stays plain.
TEST(TranslatedScan, PenaltiesBeyondSixteenBitsKeepTheScanPlain) {
    const TranslatedPens pens[] = {{40000, 1100, 800}, {800, 1100, -40000}, {800, 40000, 800}};
    for (const TranslatedKernel kernel : kKernels) {
        Seeded s;
        const SeqRecord q = s.query(kernel);
        const LookupTable t = mlook(q.seq, q.len, s.m);
        const std::vector<SeqRecord> db = s.database(kernel, 20);
        for (const TranslatedPens& pen : pens) {
            SCOPED_TRACE(std::string(name(kernel)) + " pens " + std::to_string(pen.ext) + " " +
                         std::to_string(pen.open) + " " + std::to_string(pen.shift));
            // npswl does not read the opening penalty.
            const bool plain = !(kernel == TranslatedKernel::Npswl && pen.open == 40000);
            expect_roads_equal_plain(kernel, q, t, pen, db, plain ? 0 : -1);
        }
    }
}

// Bests of exactly 32000 (kept) and 32001 (scored again by the plain
// kernel): "AC" against A and C one codon apart, among other sequences.
TEST(TranslatedScan, ThresholdBestsEqualThePlainKernel) {
    for (const int32_t top : {32000, 32001}) {
        testing::PreparedCase k = testing::threshold_case(top);
        for (const TranslatedKernel kernel : kKernels) {
            SCOPED_TRACE(std::string(name(kernel)) + " best " + std::to_string(top));
            const bool db_frames = kernel == TranslatedKernel::Nswli;
            const SeqRecord q = coded(k.m, db_frames ? "AC" : "AXXC");
            const LookupTable t = mlook(q.seq, q.len, k.m);
            std::vector<SeqRecord> db;
            for (const char* d :
                 db_frames
                     ? std::vector<const char*>{"AXXC", "AC", "XAXXCX", "XXXXXXXXAXXC", "", "A"}
                     : std::vector<const char*>{"AC", "AXC", "XACX", "XXXXXXXXAC", "", "A"})
                db.push_back(coded(k.m, d));
            expect_roads_equal_plain(kernel, q, t, {5, 9, 5}, db);
            std::vector<int32_t> scores(db.size());
            translated_scan(kernel, KernelRoad::Lanes16, q.seq, q.len, t, {5, 9, 5}, db, scores);
            EXPECT_EQ(scores[0], top);
        }
    }
}

// Entries above 767: with every penalty >= 0 the sixteen-lane npswl and
// npswli2 add the diagonal term without saturation, so a lane is scored again
// above 32767 less the largest entry (20000 + 20000 would wrap in the lanes;
// 767 keeps the threshold at 32000). Queries of 1 to 12 columns leave every
// remainder of the kernels' steps of three columns.
TEST(TranslatedScan, EntriesThatCouldCarryPastTheLanesAreScoredAgain) {
    const std::string full = "CAACAAAACCAC";
    for (const int32_t match : {767, 768, 16400, 20000}) {
        testing::PreparedCase k;
        k.p.PRECISION = 1;
        k.m = testing::make_matrix(
            "ACX", [&](int i, int j) { return i != j   ? -700
                                              : i == 0 ? match
                                                       : 3; }, k.p);
        std::vector<SeqRecord> db;
        for (const char* d : {"A", "AA", "CAC", "AACCAA", "XAX", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                              "CCCCXCCCC", "CAACAAAACCAC", "", "ACAACAXXAAAACCACC"})
            db.push_back(coded(k.m, d));
        for (const TranslatedKernel kernel : kKernels) {
            for (size_t columns = 1; columns <= full.size(); ++columns) {
                SCOPED_TRACE(std::string(name(kernel)) + " match " + std::to_string(match) + ", " +
                             std::to_string(columns) + " columns");
                const SeqRecord q = coded(k.m, full.substr(0, columns));
                const LookupTable t = mlook(q.seq, q.len, k.m);
                for (const TranslatedPens& pen :
                     {TranslatedPens{5, 9, 5}, TranslatedPens{0, 0, 0}, TranslatedPens{9, 5, 1}})
                    expect_roads_equal_plain(kernel, q, t, pen, db);
            }
        }
    }
}

}  // namespace
}  // namespace korvex
