// Translated score kernels: speed in GCUPS (translated positions x residues
// per second / 1e9) over seeded random sequences. nswli scores a protein
// query of 350 residues against 500 translated DNA sequences of 1500
// positions; npswl and npswli2 a translated query of 1050 positions (350
// codons) against 2000 proteins of 350 residues. The kernels read only codes,
// so random residue codes stand for translated positions. BLOSUM62 at
// PRECISION 100, LD 8, LI 11, FS 8. Each kernel runs on every road of the
// scan (plain, four lanes, sixteen lanes) where this build and processor
// offer it.
//
// npswpathl and npswpathli2 (the path routines of the MODE 20 and 22
// alignment reports: whole matrix, trace and kept paths) align a translated
// query of 1019 positions with 20 proteins of 350 residues, each holding a
// mutated copy of 120 codons of one frame; keep threshold 5000 (FSE 8 for
// MODE 20, FS 8 for MODE 22). GCUPS counts the computed cells.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "align/translated_path_dp.hpp"
#include "scan/translated_scan.hpp"
#include "support/matrices.hpp"

namespace {

using namespace korvex;

struct Fixture {
    RunParams p;
    PairscoreMatrix m = testing::blosum62(p);
    std::mt19937 rng{2107};

    std::string residues(int n) {
        static constexpr std::string_view aa = "ARNDCQEGHILKMFPSTWYV";
        std::string s;
        for (int i = 0; i < n; ++i) s += aa[rng() % aa.size()];
        return s;
    }
    std::vector<SeqRecord> database(int count, int len) {
        std::vector<SeqRecord> db;
        for (int i = 0; i < count; ++i) db.push_back(testing::coded(m, residues(len)));
        return db;
    }
};

void run(benchmark::State& state, TranslatedKernel kernel, KernelRoad road) {
    if (road == KernelRoad::Lanes16 && fastest_road() != KernelRoad::Lanes16) {
        state.SkipWithError("no sixteen-lane road on this processor or build");
        return;
    }
    if (road == KernelRoad::Lanes4 && fastest_road() == KernelRoad::Plain) {
        state.SkipWithError("no lanes in this build");
        return;
    }
    Fixture f;
    const bool dna_db = kernel == TranslatedKernel::Nswli;
    const SeqRecord query = testing::coded(f.m, f.residues(dna_db ? 350 : 1050));
    const std::vector<SeqRecord> db = dna_db ? f.database(500, 1500) : f.database(2000, 350);
    const LookupTable table = mlook(query.seq, query.len, f.m);
    double cells = 0;
    for (const auto& d : db) cells += static_cast<double>(query.len - 2) * (d.len - 2);
    std::vector<int32_t> scores(db.size());
    const TranslatedPens pen{800, 1100, 800};
    for (auto _ : state) {
        translated_scan(kernel, road, query.seq, query.len, table, pen, db, scores);
        benchmark::DoNotOptimize(scores.data());
        benchmark::ClobberMemory();
    }
    state.counters["GCUPS"] =
        benchmark::Counter(cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

#define KORVEX_TRANSLATED_BENCH(kernel, name)                                         \
    BENCHMARK_CAPTURE(run, name##_plain, TranslatedKernel::kernel, KernelRoad::Plain) \
        ->Unit(benchmark::kMillisecond)                                               \
        ->UseRealTime();                                                              \
    BENCHMARK_CAPTURE(run, name##_x4, TranslatedKernel::kernel, KernelRoad::Lanes4)   \
        ->Unit(benchmark::kMillisecond)                                               \
        ->UseRealTime();                                                              \
    BENCHMARK_CAPTURE(run, name##_x16, TranslatedKernel::kernel, KernelRoad::Lanes16) \
        ->Unit(benchmark::kMillisecond)                                               \
        ->UseRealTime()

void run_paths(benchmark::State& state, bool affine) {
    Fixture f;
    const int32_t n = 1021;  // bases: translated positions 1..n-2
    const std::string query = f.residues(n);
    const SeqRecord q = testing::coded(f.m, query);
    const LookupTable table = mlook(q.seq, q.len, f.m);
    std::vector<SeqRecord> targets;
    double cells = 0;
    for (int t = 0; t < 20; ++t) {
        std::string protein = f.residues(350);
        const size_t from = 1 + f.rng() % 600;  // one frame from there, every third position
        for (size_t i = 0; i < 120; ++i) {
            const char c = f.rng() % 4 == 0 ? f.residues(1)[0] : query[from - 1 + 3 * i];
            protein[100 + i] = c;
        }
        targets.push_back(testing::coded(f.m, protein));
        cells += static_cast<double>(n - 2) * (targets.back().len - 2);
    }
    RunParams p;
    p.MIN_SCORE = 5000;
    int64_t kept = 0;
    for (auto _ : state) {
        for (const SeqRecord& t : targets) {
            std::vector<PathList> lists(static_cast<size_t>(n) + 4);
            MarginByteMatrix trace = npchararr(t.len, n + 2);
            int32_t npaths = 0;
            const int32_t best = affine ? npswpathli2(q.seq, n, t.seq, t.len, table, 800, 1100, 800,
                                                      lists, npaths, trace, p)
                                        : npswpathl(q.seq, n, t.seq, t.len, table, 800, 800, lists,
                                                    npaths, trace, p);
            benchmark::DoNotOptimize(best);
            kept += npaths;
        }
    }
    state.counters["paths"] = static_cast<double>(kept) / static_cast<double>(state.iterations());
    state.counters["GCUPS"] =
        benchmark::Counter(cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

KORVEX_TRANSLATED_BENCH(Nswli, nswli);
KORVEX_TRANSLATED_BENCH(Npswl, npswl);
KORVEX_TRANSLATED_BENCH(Npswli2, npswli2);
BENCHMARK_CAPTURE(run_paths, npswpathl, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_paths, npswpathli2, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
