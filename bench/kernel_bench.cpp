// Score-kernel speed: every kernel over a seeded database, and the path
// routines of the alignment reports, in GCUPS (query
// residues x database residues per second / 1e9). Names are
// kernel/query length/database order, e.g. swl_mmx/350/sorted (211 is the
// length of the example query).
//
// Database: 2000 sequences, log-normal lengths around 350 (50..2000),
// residues drawn from the BLOSUM62 background; "sorted" is by length (as a
// binary database stores it), "unsorted" in generation order. BLOSUM62 at
// PRECISION 100, LD 8, LI 11; the gap rows vary per column. The vector
// kernels run as the search runs them: one scan pass (profiles built, groups
// of four or sixteen sequences of similar length whatever the database
// order); the sixteen-lane ones (_x16) need AVX2. The "profile" cases give
// every query column scores of its own (each entry moved by -3..3), as the
// profile of a later pass of an iterated search does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "align/path_dp.hpp"
#include "control/cpuid.hpp"
#include "scan/kernels/score_kernels.hpp"
#include "scan/scan_pass.hpp"
#include "support/matrices.hpp"

namespace {

using namespace korvex;

constexpr std::string_view kLetters = "ARNDCQEGHILKMFPSTWYV";
constexpr double kBackground[20] = {0.074, 0.052, 0.045, 0.054, 0.025, 0.034, 0.054,
                                    0.074, 0.026, 0.068, 0.099, 0.058, 0.025, 0.047,
                                    0.039, 0.057, 0.051, 0.013, 0.032, 0.073};

struct Fixture {
    RunParams p;
    PairscoreMatrix m;
    std::vector<SeqRecord> unsorted, sorted;
    int64_t residues = 0;

    Fixture() {
        p.LD_PEN = 800;
        p.LI_PEN = 1100;
        m = testing::blosum62(p);
        std::mt19937 rng(2026);
        std::lognormal_distribution<double> length(std::log(350.0), 0.6);
        std::vector<std::string> seqs;
        for (int i = 0; i < 2000; ++i)
            seqs.push_back(protein(rng, std::clamp(static_cast<int>(length(rng)), 50, 2000)));
        for (const auto& s : seqs) {
            unsorted.push_back(testing::coded(m, s));
            residues += static_cast<int64_t>(s.size());
        }
        std::stable_sort(seqs.begin(), seqs.end(),
                         [](const auto& a, const auto& b) { return a.size() < b.size(); });
        for (const auto& s : seqs) sorted.push_back(testing::coded(m, s));
    }

    static std::string protein(std::mt19937& rng, int n) {
        std::discrete_distribution<int> pick(std::begin(kBackground), std::end(kBackground));
        std::string s;
        for (int i = 0; i < n; ++i) s += kLetters[static_cast<size_t>(pick(rng))];
        return s;
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

struct Query {
    SeqRecord seq;
    LookupTable table;
};

Query make_query(int n, bool profile = false) {
    const Fixture& f = fixture();
    std::mt19937 rng(static_cast<unsigned>(n));
    Query q{testing::coded(f.m, Fixture::protein(rng, n)), {}};
    q.table = mlookgap(q.seq.seq, q.seq.len, f.m, f.p.LD_PEN, f.p.LI_PEN, f.p);
    if (profile)
        for (const char c : kLetters)
            for (int j = 0; j + 1 < q.seq.len; ++j)
                q.table[static_cast<size_t>(xlat_code(f.m, c))][static_cast<size_t>(j)] +=
                    static_cast<int32_t>(rng() % 7) - 3;
    auto& gap = q.table[static_cast<size_t>(xlat_code(f.m, f.p.GAP_CHARACTER))];
    auto& open = q.table[static_cast<size_t>(xlat_code(f.m, f.p.IGAP_CHARACTER))];
    for (int j = 0; j + 1 < q.seq.len; ++j) {
        gap[static_cast<size_t>(j)] = 600 + static_cast<int32_t>(rng() % 400);
        open[static_cast<size_t>(j)] = gap[static_cast<size_t>(j)] + 300;
    }
    return q;
}

int32_t plain(int mode, const Query& q, const SeqRecord& d) {
    const Fixture& f = fixture();
    switch (mode) {
        case 200: return swl(q.seq.seq, q.seq.len, d.seq, d.len, q.table, f.p.LD_PEN);
        case 202: return swli(q.seq.seq, q.seq.len, d.seq, d.len, q.table, f.p.LD_PEN, f.p.LI_PEN);
        case 210: return swlv(q.seq.seq, q.seq.len, d.seq, d.len, q.table, f.m, f.p);
        default: return swliv(q.seq.seq, q.seq.len, d.seq, d.len, q.table, f.m, f.p);
    }
}

void run(benchmark::State& state, int mode, int lanes, int qlen, bool sorted, bool profile) {
    const Fixture& f = fixture();
    const Query q = make_query(qlen, profile);
    const auto& db = sorted ? f.sorted : f.unsorted;
    std::vector<int32_t> scores(db.size());
    ScanProfiles profiles;
    profiles.road = lanes == 16 ? KernelRoad::Lanes16 : KernelRoad::Lanes4;
    // Made with the database, as the search driver does.
    const LengthIndex index = index_database(db);
    profiles.index = &index;
    if (lanes == 16 && !avx2_usable()) {
        state.SkipWithError("processor without AVX2");
        return;
    }
    for (auto _ : state) {
        if (lanes != 0) {
            scan_pass(mode, q.seq.seq, q.seq.len, q.table, f.m, f.p, f.p.LD_PEN, f.p.LI_PEN, db,
                      scores, profiles);
        } else {
            for (size_t i = 0; i < db.size(); ++i) scores[i] = plain(mode, q, db[i]);
        }
        benchmark::DoNotOptimize(scores.data());
        benchmark::ClobberMemory();
    }
    state.counters["GCUPS"] =
        benchmark::Counter(static_cast<double>(qlen) * static_cast<double>(f.residues) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate);
}

// The 32-bit continuation of the sixteen-lane linear kernel: 64 sequences,
// each the query repeated to 2000 residues, whose self-matches pass 32767 in
// every lane, so every group is run again in 32-bit lanes.
void run_self(benchmark::State& state, int qlen) {
    const Fixture& f = fixture();
    const Query q = make_query(qlen);
    std::mt19937 rng(static_cast<unsigned>(qlen));  // the query's letters, as make_query drew them
    const std::string query = Fixture::protein(rng, qlen);
    std::string repeat;
    while (repeat.size() < 2000) repeat += query;
    std::vector<SeqRecord> db;
    for (int i = 0; i < 64; ++i) db.push_back(testing::coded(f.m, repeat));
    std::vector<int32_t> scores(db.size());
    ScanProfiles profiles;
    profiles.road = KernelRoad::Lanes16;
    const LengthIndex index = index_database(db);
    profiles.index = &index;
    if (!avx2_usable()) {
        state.SkipWithError("processor without AVX2");
        return;
    }
    for (auto _ : state) {
        scan_pass(200, q.seq.seq, q.seq.len, q.table, f.m, f.p, f.p.LD_PEN, f.p.LI_PEN, db, scores,
                  profiles);
        benchmark::DoNotOptimize(scores.data());
        benchmark::ClobberMemory();
    }
    state.counters["GCUPS"] = benchmark::Counter(
        static_cast<double>(qlen) * static_cast<double>(repeat.size() * db.size()) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate);
}

// The path routines of the alignment reports (whole matrix, trace and kept
// paths) over the first 200 sequences of the unsorted database, with the
// threshold of a report under TOP_ONLY 1: the kernel's score less maxval.
void run_paths(benchmark::State& state, int mode, int qlen) {
    const Fixture& f = fixture();
    const Query q = make_query(qlen);
    const std::span<const SeqRecord> db(f.unsorted.data(), 200);
    RunParams p;
    p.LD_PEN = f.p.LD_PEN;
    p.LI_PEN = f.p.LI_PEN;
    p.MODE = mode;
    std::vector<int32_t> threshold;
    int64_t residues = 0;
    for (const SeqRecord& d : db) {
        threshold.push_back(plain(mode, q, d) - f.m.maxval);
        residues += d.len - 2;
    }
    const bool affine = mode == 202 || mode == 212;
    for (auto _ : state) {
        for (size_t i = 0; i < db.size(); ++i) {
            const SeqRecord& d = db[i];
            p.MIN_SCORE = threshold[i];
            std::vector<PathList> lists(static_cast<size_t>(q.seq.len));
            TraceMatrix trace = uchararr(d.len, q.seq.len);
            int32_t npaths = 0;
            const int32_t best = affine ? swpathli(q.seq.seq, q.seq.len, d.seq, d.len, q.table,
                                                   p.LD_PEN, p.LI_PEN, lists, npaths, trace, f.m, p)
                                        : swpathl(q.seq.seq, q.seq.len, d.seq, d.len, q.table,
                                                  p.LD_PEN, lists, npaths, trace, f.m, p);
            benchmark::DoNotOptimize(best);
        }
    }
    state.counters["GCUPS"] =
        benchmark::Counter(static_cast<double>(qlen) * static_cast<double>(residues) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate);
}

int register_all() {
    struct Kernel {
        const char* name;
        int mode;
        int lanes;
    };
    const Kernel kernels[] = {{"swl", 200, 0},       {"swli", 202, 0},      {"swlv", 210, 0},
                              {"swliv", 212, 0},     {"swl_mmx", 200, 4},   {"swli_mmx", 202, 4},
                              {"swlv_mmx", 210, 4},  {"swliv_mmx", 212, 4}, {"swl_x16", 200, 16},
                              {"swli_x16", 202, 16}, {"swlv_x16", 210, 16}, {"swliv_x16", 212, 16}};
    for (const auto& k : kernels)
        for (const int qlen : {100, 211, 350, 1000, 2500})
            for (const bool sorted : {true, false}) {
                // The long query only on the lane roads (the plain kernels take seconds).
                if (qlen == 2500 && (k.lanes == 0 || !sorted)) continue;
                const std::string name = std::string(k.name) + "/" + std::to_string(qlen) + "/" +
                                         (sorted ? "sorted" : "unsorted");
                // Rates over CPU time: steadier than wall time on a shared machine.
                benchmark::RegisterBenchmark(name.c_str(), run, k.mode, k.lanes, qlen, sorted,
                                             false)
                    ->Unit(benchmark::kMillisecond);
            }
    // One class per query column: the lane roads with a profile.
    for (const auto& k : kernels)
        if (k.lanes != 0)
            benchmark::RegisterBenchmark((std::string(k.name) + "/450/sorted/profile").c_str(), run,
                                         k.mode, k.lanes, 450, true, true)
                ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("swl_x16/350/self", run_self, 350)->Unit(benchmark::kMillisecond);
    const std::pair<const char*, int> paths[] = {
        {"swpathl", 200}, {"swpathli", 202}, {"swpathl_v", 210}, {"swpathli_v", 212}};
    for (const auto& [name, mode] : paths)
        for (const int qlen : {350, 1000})
            benchmark::RegisterBenchmark((std::string(name) + "/" + std::to_string(qlen)).c_str(),
                                         run_paths, mode, qlen)
                ->Unit(benchmark::kMillisecond);
    return 0;
}

const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
