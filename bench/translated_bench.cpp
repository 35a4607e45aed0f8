// Translated score kernels: speed in GCUPS (translated positions x residues
// per second / 1e9) over seeded random sequences. nswli scores a protein
// query of 350 residues against 500 translated DNA sequences of 1500
// positions; npswl and npswli2 a translated query of 1050 positions (350
// codons) against 2000 proteins of 350 residues. The kernels read only codes,
// so random residue codes stand for translated positions. BLOSUM62 at
// PRECISION 100, LD 8, LI 11, FS 8. Each kernel runs on every road of the
// scan (plain, four lanes, sixteen lanes) where this build and processor
// offer it.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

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

KORVEX_TRANSLATED_BENCH(Nswli, nswli);
KORVEX_TRANSLATED_BENCH(Npswl, npswl);
KORVEX_TRANSLATED_BENCH(Npswli2, npswli2);

}  // namespace

BENCHMARK_MAIN();
