// A whole iterative search over a generated database: a synthetic protein
// family hidden among random decoys is recovered better by the later passes,
// whose profile is built from the hits of the earlier ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../data/support.hpp"
#include "control/gapdefs.hpp"
#include "control/params.hpp"
#include "control/run_params.hpp"
#include "control/staged_file.hpp"
#include "modes/drivers.hpp"

using namespace korvex;
using korvex::test::Capture;
using korvex::test::TempDir;

namespace {

// Background amino-acid frequencies (per cent).
constexpr std::string_view kLetters = "ACDEFGHIKLMNPQRSTVWY";
constexpr double kFreqs[] = {7.805, 1.925, 5.364, 6.295, 3.856, 7.377, 2.199, 5.142, 5.744, 9.019,
                             2.243, 4.487, 5.203, 4.264, 5.129, 7.120, 5.841, 6.441, 1.330, 3.216};

// A seeded source of residues; the raw engine output keeps the sequences the
// same with every standard library.
struct Residues {
    std::mt19937_64 rng;
    explicit Residues(uint64_t seed) : rng(seed) {}

    double uniform() { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }
    int below(int n) { return static_cast<int>(uniform() * n); }
    char residue() {
        double r = uniform() * 100.0;
        for (size_t i = 0; i + 1 < kLetters.size(); ++i) {
            if (r < kFreqs[i]) return kLetters[i];
            r -= kFreqs[i];
        }
        return kLetters.back();
    }
    std::string random(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += residue();
        return s;
    }
    // Each position kept with probability `identity`; otherwise mostly
    // substituted, sometimes deleted or followed by a short insertion.
    std::string mutate(const std::string& seq, double identity) {
        std::string out;
        for (char a : seq) {
            const double r = uniform();
            if (r < identity) {
                out += a;
            } else if (r < identity + (1.0 - identity) * 0.9) {
                out += residue();
            } else if (uniform() < 0.5) {
                continue;
            } else {
                out += a;
                out += random(1 + below(3));
            }
        }
        return out;
    }
};

void fasta(std::ostringstream& f, const std::string& id, const std::string& title,
           const std::string& seq) {
    f << '>' << id << ' ' << title << '\n';
    for (size_t i = 0; i < seq.size(); i += 60) f << seq.substr(i, 60) << '\n';
}

struct FamilyFiles {
    std::string query;
    std::string db;
};

// A family descends from a random ancestor: the query at query_identity, and
// `members` descendants at identities spread evenly over 25-60 % (with random
// flanks) standing at seeded places among `decoys` random sequences of
// log-uniform lengths 40-600. The ancestor itself is not in the database.
FamilyFiles make_family(uint64_t seed, int members, int decoys, int ancestor_len,
                        double query_identity) {
    Residues r(seed);
    const std::string ancestor = r.random(ancestor_len);
    std::ostringstream q, db;
    fasta(q, "QUERY", "family member", r.mutate(ancestor, query_identity));
    const int total = members + decoys;
    std::vector<int> slot(static_cast<size_t>(total), -1);
    for (int m = 0; m < members; ++m) {
        int at;
        do at = r.below(total);
        while (slot[static_cast<size_t>(at)] != -1);
        slot[static_cast<size_t>(at)] = m;
    }
    int decoy = 0;
    for (int i = 0; i < total; ++i) {
        const int m = slot[static_cast<size_t>(i)];
        if (m >= 0) {
            const double identity = 0.25 + 0.35 * m / std::max(1, members - 1);
            const std::string seq =
                r.random(r.below(30)) + r.mutate(ancestor, identity) + r.random(r.below(30));
            char id[16], title[48];
            std::snprintf(id, sizeof id, "FAM%02d", m + 1);
            std::snprintf(title, sizeof title, "family member %.0f%% identity", identity * 100);
            fasta(db, id, title, seq);
        } else {
            const int len =
                static_cast<int>(std::exp(std::log(40.0) + r.uniform() * std::log(600.0 / 40.0)));
            char id[16];
            std::snprintf(id, sizeof id, "RND%05d", ++decoy);
            fasta(db, id, "random decoy", r.random(len));
        }
    }
    return {q.str(), db.str()};
}

// The identifiers of each pass's score list, by pass number.
std::map<int, std::vector<std::string>> listed_by_pass(const std::string& report) {
    std::map<int, std::vector<std::string>> passes;
    std::istringstream in(report);
    std::string line;
    int pass = -1;
    bool in_list = false;
    while (std::getline(in, line)) {
        if (line.rfind("# Iteration: ", 0) == 0) {
            pass = std::stoi(line.substr(13));
            passes[pass];
        } else if (line.rfind("# Start_Scores", 0) == 0) {
            in_list = true;
        } else if (line.rfind("# End_Scores", 0) == 0) {
            in_list = false;
        } else if (in_list) {
            std::istringstream row(line);
            std::string score, lnp, prob, id;
            row >> score >> lnp >> prob >> id;
            passes[pass].push_back(id);
        }
    }
    return passes;
}

int count_prefix(const std::vector<std::string>& ids, std::string_view prefix) {
    int n = 0;
    for (const std::string& id : ids) n += id.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// An iterative search with the shipped set-up files and the given pairs,
// run in `dir`; returns the report.
std::string run_search(const TempDir& dir, std::vector<std::string> pairs, Capture& cap) {
    const std::string setup = std::string(KORVEX_BINARY_DIR) + "/setup";
    RunParams p = GetPars(setup + "/korvex_defaults.dat", setup + "/korvex_alias.dat");
    EXPECT_EQ(p.SUCCESS, 1);
    p.GAPDEFS = GetGaps(setup + "/korvex_gapdefs.dat", p);
    pairs.insert(pairs.begin(), "korvex");
    std::vector<const char*> argv;
    for (const std::string& s : pairs) argv.push_back(s.c_str());
    GetCmd(p, static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(p.SUCCESS, 1);
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    try {
        swpp2_iter(p);
    } catch (const ExitRequest& e) {
        ADD_FAILURE() << "exit " << e.status << ": " << cap.err_text();
    }
    discard_staged_outputs();  // the block and fragment files are not looked at
    std::filesystem::current_path(cwd);
    return cap.out_text();
}

}  // namespace

TEST(iter_family, LaterPassesRecoverMoreMembersAndNoDecoy) {
    TempDir dir;
    const FamilyFiles f = make_family(20261214, 16, 3000, 160, 0.7);
    dir.file("query.fa", f.query);
    dir.file("db.fa", f.db);
    Capture cap;
    const std::string report =
        run_search(dir,
                   {"MODE", "200", "NITER", "5", "QSEQ_FORMAT", "1", "QSEQ_FILE", "query.fa",
                    "DB_FILE", "db.fa", "MAX_NSEQ", "4000"},
                   cap);
    const auto passes = listed_by_pass(report);
    ASSERT_GE(passes.size(), 2u) << report;
    const auto& first = passes.begin()->second;
    const auto& last = passes.rbegin()->second;
    const int first_members = count_prefix(first, "FAM");
    const int last_members = count_prefix(last, "FAM");
    SCOPED_TRACE("passes " + std::to_string(passes.size()) +
                 ", members in pass 0: " + std::to_string(first_members) +
                 ", in the last pass: " + std::to_string(last_members));
    EXPECT_GT(last_members, first_members);
    EXPECT_EQ(count_prefix(last, "RND"), 0);
    EXPECT_EQ(count_prefix(first, "RND"), 0);
    EXPECT_EQ(static_cast<int>(first.size()), first_members);
}
