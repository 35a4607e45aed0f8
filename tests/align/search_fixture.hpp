#pragma once
// A small protein search for the report and profile tests: BLOSUM62 at
// PRECISION 100 and MODE 200; the query, and a database of a distant relative,
// an unrelated sequence and the query itself, scored with swpathl; order best
// last.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../support/matrices.hpp"
#include "align/path_dp.hpp"
#include "collection_fixture.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"
#include "data/lookup.hpp"
#include "data/records.hpp"

namespace korvex::testing {

inline constexpr const char* kSearchQuery = "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQ";

struct SmallSearch {
    RunParams p;
    PairscoreMatrix m;
    SeqRecord query;
    std::vector<SeqRecord> db;
    std::vector<int32_t> scores;
    std::vector<int32_t> order = {1, 0, 2};
    LookupTable lookup;

    // far_title: the title of the distant relative (db[0]).
    explicit SmallSearch(std::string far_title) {
        p.MODE = 200;
        m = blosum62(p);
        p.MATRIX = std::make_shared<PairscoreMatrix>(m);
        query = coded_seq(m, "query", "the query", kSearchQuery);
        db.push_back(
            coded_seq(m, "far", std::move(far_title), "MKSAYLAKQRQVSFIKNHFARQLEEKLGLIDVQ"));
        db.push_back(coded_seq(m, "junk", "unrelated", "PPGGPPGGSSPPGGNNPPGG"));
        db.push_back(coded_seq(m, "near", "close", kSearchQuery));
        lookup = mlookgap(query.seq, query.len, m, p.LD_PEN, p.LI_PEN, p);
        for (const SeqRecord& t : db) {
            std::vector<PathList> lists(static_cast<size_t>(query.len));
            TraceMatrix trace = uchararr(t.len, query.len);
            int32_t n = 0;
            scores.push_back(swpathl(query.seq, query.len, t.seq, t.len, lookup, p.LD_PEN, lists, n,
                                     trace, m, p));
        }
    }
};

}  // namespace korvex::testing
