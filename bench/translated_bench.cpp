// Translated score kernels: speed in GCUPS (translated positions x residues
// per second / 1e9) over seeded random sequences. nswli scores a protein
// query of 350 residues against 500 translated DNA sequences of 1500
// positions; npswl and npswli2 a translated query of 1050 positions (350
// codons) against 2000 proteins of 350 residues. The kernels read only codes,
// so random residue codes stand for translated positions. BLOSUM62 at
// PRECISION 100, LD 8, LI 11, FS 8.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "scan/kernels/translated_kernels.hpp"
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

enum class Kernel { Nswli, Npswl, Npswli2 };

void run(benchmark::State& state, Kernel kernel) {
    Fixture f;
    const bool dna_db = kernel == Kernel::Nswli;
    const SeqRecord query = testing::coded(f.m, f.residues(dna_db ? 350 : 1050));
    const std::vector<SeqRecord> db = dna_db ? f.database(500, 1500) : f.database(2000, 350);
    const LookupTable table = mlook(query.seq, query.len, f.m);
    double cells = 0;
    for (const auto& d : db) cells += static_cast<double>(query.len - 2) * (d.len - 2);
    std::vector<int32_t> scores(db.size());
    for (auto _ : state) {
        for (size_t i = 0; i < db.size(); ++i) {
            const SeqRecord& d = db[i];
            switch (kernel) {
                case Kernel::Nswli:
                    scores[i] = nswli(query.seq, query.len, d.seq, d.len, table, 800, 1100, 800);
                    break;
                case Kernel::Npswl:
                    scores[i] = npswl(query.seq, query.len, d.seq, d.len, table, 800, 800);
                    break;
                case Kernel::Npswli2:
                    scores[i] = npswli2(query.seq, query.len, d.seq, d.len, table, 800, 1100, 800);
                    break;
            }
        }
        benchmark::DoNotOptimize(scores.data());
        benchmark::ClobberMemory();
    }
    state.counters["GCUPS"] = benchmark::Counter(cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(run, nswli, Kernel::Nswli)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(run, npswl, Kernel::Npswl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(run, npswli2, Kernel::Npswli2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
