#pragma once
// The results of a five-sequence scan, with std_out captured: the fixture of
// the result-order and score-list tests.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/run_params.hpp"
#include "control/vytimes.hpp"
#include "control/vyutil.hpp"
#include "data/records.hpp"
#include "data/seqio.hpp"

namespace korvex::test {

// Runs f with std_out sent to a scratch file and returns what it wrote.
template <class F>
std::string capture_std_out(F f) {
    FILE* tmp = std::tmpfile();
    FILE* saved = std_out;
    std_out = tmp;
    f();
    std_out = saved;
    std::string text;
    std::rewind(tmp);
    for (int c; (c = std::fgetc(tmp)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(tmp);
    return text;
}

inline SeqRecord make_seq(const std::string& id, const std::string& title, int residues) {
    return make_seq_record(id, title, std::string(static_cast<size_t>(residues), 'A'));
}

// Five database sequences with their results; the order below puts the best
// entry (position 2) last.
struct Fixture {
    std::vector<SeqRecord> db;
    std::vector<int32_t> scores = {1234, -150, 4599, 800, 2000};
    std::vector<double> lnp = {3.5, 0.1, 12.25, 7.0, std::nan("")};
    std::vector<double> prob = {0.03, 0.9, 1.5e-5, 0.0009, std::nan("")};
    std::vector<int32_t> zscores = {250, -75, 1234, 401, 0};
    std::vector<int32_t> sortidx = {1, 0, 4, 3, 2};
    SeqRecord query = make_seq("query", "the query", 20);
    PairscoreMatrix matrix;
    ScanTimes times;
    RunParams p;

    Fixture() {
        db.push_back(make_seq("seqA", "first title", 10));
        db.push_back(make_seq("seqB_with_a_very_long_id", "second", 50));
        db.push_back(make_seq("C", "a title that is longer than the width of thirty", 5));
        db.push_back(make_seq("seqD", "", 100));
        db.push_back(make_seq("seqE", "fifth", 30));
        p.SHOW_BLURB = 0;
        VY_init_times();
    }
    ~Fixture() { VY_reset_times(); }
};

inline const std::string kEnd = "# End_Scores: " + std::string(54, '-') + "\n";

}  // namespace korvex::test
