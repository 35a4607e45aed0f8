// Database loading as the search drivers do it: the FASTA reader over the
// whole example database (examples/protein_db.fasta, 19,999 sequences, 9
// million residues), the binary database built from it (letters, and coded
// with BLOSUM62), and the coding of a database loaded as letters. Reports
// residues per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "control/run_params.hpp"
#include "control/vyutil.hpp"
#include "data/bdb.hpp"
#include "data/matrix.hpp"
#include "data/seqio.hpp"
#include "modes/drivers.hpp"

namespace {

using namespace korvex;

const std::string kSource = KORVEX_SOURCE_DIR;
const std::string kDb = kSource + "/examples/protein_db.fasta";

RunParams params() {
    RunParams p;
    p.MAX_SEQ_LEN = 40000;
    p.MATRIX_DIR = kSource + "/setup/matrices";
    VYfilerename(p.MATRIX_FILE, "BLOSUM62");
    VYfilerename(p.DB_FILE, kDb);
    p.DB_FORMAT = 1;
    p.TIME = 0;
    return p;
}

// A temporary directory holding the two binary databases, built once.
struct BinaryDatabases {
    std::filesystem::path dir;
    BinaryDatabases() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvex-load-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        for (int coded = 0; coded <= 1; ++coded) {
            RunParams p = params();
            p.APPLY_INDEX = coded;
            name(p, coded);
            makedb(p);
        }
    }
    ~BinaryDatabases() { std::filesystem::remove_all(dir); }
    void name(RunParams& p, int coded) const {
        std::string root = (dir / (coded != 0 ? "coded" : "letters")).string();
        VYfilerename(p.BDB_INDEX_FILE, root + ".bix");
        VYfilerename(p.BDB_SEQ_FILE, root + ".bsq");
    }
};

// Releasing the last round's database is not part of loading, and a fresh
// buffer is what a run starts with.
void release(benchmark::State& state, RunParams& p, std::vector<SeqRecord>& db) {
    state.PauseTiming();
    db.clear();
    db.shrink_to_fit();
    p.BINFO.reset();
    state.ResumeTiming();
}

void count(benchmark::State& state, const std::vector<SeqRecord>& db) {
    int64_t residues = 0;
    for (const SeqRecord& s : db) residues += s.len - 2;
    state.counters["residues/s"] = benchmark::Counter(
        static_cast<double>(residues), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FlatFasta(benchmark::State& state) {
    RunParams p = params();
    auto matrix = getmat(p);
    std::vector<SeqRecord> db;
    for (auto _ : state) {
        release(state, p, db);
        db = load_flat_database(p);
        benchmark::DoNotOptimize(db.data());
    }
    count(state, db);
}
BENCHMARK(BM_FlatFasta)->Unit(benchmark::kMillisecond);

void BM_Convert(benchmark::State& state) {
    RunParams p = params();
    auto matrix = getmat(p);
    std::vector<SeqRecord> db = load_flat_database(p);
    for (auto _ : state) {
        for (SeqRecord& s : db) seqtoi(s, *matrix);
        for (SeqRecord& s : db) itoseq(s.seq, s.len, *matrix);
        benchmark::DoNotOptimize(db.data());
    }
    count(state, db);
}
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond);

void binary(benchmark::State& state, int coded) {
    static BinaryDatabases dbs;
    RunParams p = params();
    auto matrix = getmat(p);
    std::vector<SeqRecord> db;
    for (auto _ : state) {
        release(state, p, db);
        dbs.name(p, coded);
        int nseq = 0;
        db = loadbdb(p, *matrix, nseq);
        benchmark::DoNotOptimize(db.data());
    }
    count(state, db);
}
void BM_BinaryLetters(benchmark::State& state) { binary(state, 0); }
void BM_BinaryCoded(benchmark::State& state) { binary(state, 1); }
BENCHMARK(BM_BinaryLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryCoded)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
