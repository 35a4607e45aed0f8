// Database loading as the search drivers do it: the FASTA reader over the
// whole example database (examples/protein_db.fasta, 19,999 sequences, 9
// million residues), the binary database built from it (letters, and coded
// with BLOSUM62), and the coding of a database loaded as letters. Reports
// residues per second. The FirstLoad benchmarks time the same loads as the
// first one of a new process (fresh memory, as a user's run meets it): each
// round starts this program again with --load-once, which times one load.
// The Scale benchmarks load databases of real size, 1 MB to 256 MB by default
// (KORVEX_SCALE_MB, e.g. "1 16 64 256 1024"), made in a temporary directory
// from copies of the example database, each later copy with its residue
// letters exchanged, and report bytes per second of the file loaded: the
// FASTA file, and the binary database (coded) made from it.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "control/run_params.hpp"
#include "control/staged_file.hpp"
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

// A temporary directory holding the two binary databases, built once (or
// named by the program that started this one).
struct BinaryDatabases {
    std::filesystem::path dir;
    bool own = true;
    explicit BinaryDatabases(std::filesystem::path existing)
        : dir(std::move(existing)), own(false) {}
    BinaryDatabases() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvex-load-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        for (int coded = 0; coded <= 1; ++coded) {
            RunParams p = params();
            p.APPLY_INDEX = coded;
            name(p, coded);
            makedb(p);
            commit_staged_outputs();  // as a run does at its end
        }
    }
    ~BinaryDatabases() {
        if (own) std::filesystem::remove_all(dir);
    }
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

const BinaryDatabases& databases() {
    static BinaryDatabases dbs;
    return dbs;
}

void binary(benchmark::State& state, int coded) {
    const BinaryDatabases& dbs = databases();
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

// One load of `kind` (fasta, letters or coded) in this process; prints its
// seconds. The matrix is read first, as the drivers do, and is not timed.
int load_once(const std::string& kind, const std::string& dir) {
    RunParams p = params();
    auto matrix = getmat(p);
    std::vector<SeqRecord> db;
    const auto start = std::chrono::steady_clock::now();
    if (kind == "fasta") {
        db = load_flat_database(p);
    } else {
        BinaryDatabases(dir).name(p, kind == "coded" ? 1 : 0);
        int nseq = 0;
        db = loadbdb(p, *matrix, nseq);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.9f\n", took.count());
    return db.empty() ? 1 : 0;
}

void first_load(benchmark::State& state, const char* kind) {
    const std::string dir = databases().dir.string();
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) state.SkipWithError("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string self = "load_bench", flag = "--load-once", what = kind, where = dir;
        char* argv[] = {self.data(), flag.data(), what.data(), where.data(), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char text[64] = {};
        ssize_t got = spawned == 0 ? ::read(out[0], text, sizeof text - 1) : -1;
        ::close(out[0]);
        int status = 0;
        if (spawned == 0) ::waitpid(pid, &status, 0);
        if (spawned != 0 || got <= 0 || status != 0) {
            state.SkipWithError("the loading process failed");
            break;
        }
        state.SetIterationTime(std::strtod(text, nullptr));
    }
}
void BM_FirstLoadFasta(benchmark::State& state) { first_load(state, "fasta"); }
void BM_FirstLoadLetters(benchmark::State& state) { first_load(state, "letters"); }
void BM_FirstLoadCoded(benchmark::State& state) { first_load(state, "coded"); }
BENCHMARK(BM_FirstLoadFasta)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLoadLetters)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLoadCoded)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// A FASTA database of about `mb` megabytes in `dir`: the example database,
// then copies of it whose identifiers end in the copy number and whose
// residue letters are exchanged by a seeded permutation (so no two records
// are equal), cut at a record boundary.
std::string scale_database(const std::filesystem::path& dir, int mb) {
    const std::string path = (dir / ("scale" + std::to_string(mb) + ".fasta")).string();
    std::ifstream in(kDb, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string source = whole.str();
    const size_t target = static_cast<size_t>(mb) * 1000000;
    std::string out;
    out.reserve(target + source.size());
    std::mt19937 rng(1);
    static constexpr std::string_view amino = "ACDEFGHIKLMNPQRSTVWY";
    for (int copy = 0; out.size() < target; ++copy) {
        std::string perm(amino);
        std::shuffle(perm.begin(), perm.end(), rng);
        std::array<char, 256> to{};
        for (int c = 0; c < 256; ++c) to[static_cast<size_t>(c)] = static_cast<char>(c);
        if (copy > 0)
            for (size_t i = 0; i < amino.size(); ++i)
                to[static_cast<unsigned char>(amino[i])] = perm[i];
        for (size_t at = 0; at < source.size() && out.size() < target;) {
            size_t end = source.find("\n>", at);
            end = end == std::string::npos ? source.size() : end + 1;
            const size_t head = source.find('\n', at);
            std::string_view header(source.data() + at, head - at);
            const size_t blank = std::min(header.find(' '), header.size());
            out.append(header.substr(0, blank));
            if (copy > 0) out += "_" + std::to_string(copy);
            out.append(header.substr(blank));
            for (size_t i = head; i < end; ++i) out += to[static_cast<unsigned char>(source[i])];
            at = end;
        }
    }
    std::ofstream(path, std::ios::binary)
        .write(out.data(), static_cast<std::streamsize>(out.size()));
    return path;
}

// The scale databases, made once each: the FASTA file and the binary
// database (coded) made from it.
struct ScaleDatabases {
    std::filesystem::path dir;
    std::map<int, std::string> fasta;
    ScaleDatabases() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "korvex-scale-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
    }
    ~ScaleDatabases() { std::filesystem::remove_all(dir); }
    RunParams run_params(int mb) {
        auto [at, fresh] = fasta.try_emplace(mb);
        if (fresh) {
            at->second = scale_database(dir, mb);
            RunParams make = named(mb);
            make.APPLY_INDEX = 1;
            makedb(make);
            commit_staged_outputs();  // as a run does at its end
        }
        return named(mb);
    }
    RunParams named(int mb) const {
        RunParams p = params();
        VYfilerename(p.DB_FILE, fasta.at(mb));
        const std::string root = (dir / ("scale" + std::to_string(mb))).string();
        VYfilerename(p.BDB_INDEX_FILE, root + ".bix");
        VYfilerename(p.BDB_SEQ_FILE, root + ".bsq");
        return p;
    }
};

ScaleDatabases& scale_databases() {
    static ScaleDatabases dbs;
    return dbs;
}

void BM_ScaleFasta(benchmark::State& state) {
    RunParams p = scale_databases().run_params(static_cast<int>(state.range(0)));
    auto matrix = getmat(p);
    // One load untimed first: the file just written is then in the page
    // cache, as for every later round.
    std::vector<SeqRecord> db = load_flat_database(p);
    for (auto _ : state) {
        release(state, p, db);
        db = load_flat_database(p);
        benchmark::DoNotOptimize(db.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(p.DB_FILE.name)));
    count(state, db);
}

void BM_ScaleBinary(benchmark::State& state) {
    RunParams p = scale_databases().run_params(static_cast<int>(state.range(0)));
    auto matrix = getmat(p);
    int first = 0;
    std::vector<SeqRecord> db = loadbdb(p, *matrix, first);  // untimed, as above
    for (auto _ : state) {
        release(state, p, db);
        int nseq = 0;
        db = loadbdb(p, *matrix, nseq);
        benchmark::DoNotOptimize(db.data());
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations()) *
        static_cast<int64_t>(std::filesystem::file_size(p.BDB_SEQ_FILE.name) +
                             std::filesystem::file_size(p.BDB_INDEX_FILE.name)));
    count(state, db);
}

void scale_sizes(benchmark::internal::Benchmark* b) {
    const char* sizes = std::getenv("KORVEX_SCALE_MB");
    std::istringstream in(sizes != nullptr ? sizes : "1 16 64 256");
    for (int mb = 0; in >> mb;) b->Arg(mb);
}
BENCHMARK(BM_ScaleFasta)->Apply(scale_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleBinary)->Apply(scale_sizes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--load-once") == 0) return load_once(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
