// The extraction driver: ex1 (MODE 100) writes the database sequences named
// in the first score list of a saved report read from STDIN.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/staged_file.hpp"
#include "control/vyutil.hpp"
#include "data/bdb.hpp"
#include "data/extract.hpp"
#include "data/matrix.hpp"
#include "data/seqio.hpp"
#include "modes/drivers.hpp"

namespace korvex {

void ex1(RunParams& p) {
    if (p.EXTRACT_SEQ < 1) fatal_exit(-1, "MODE 100 needs EXTRACT_SEQ of at least 1\n");
    StagedFile extract_file;
    FILE* out = open_extract_file(p, extract_file);

    verbose(p, "Getting matrix\n");
    std::shared_ptr<PairscoreMatrix> matrix = getmat(p);

    std::vector<SeqRecord> db;
    const bool binary = p.USE_BDB == 1;
    if (binary) {
        int nseq = 0;
        db = loadbdb(p, *matrix, nseq);
    } else {
        db = load_flat_database(p);
    }
    if (!(binary && p.APPLY_INDEX == 1)) {
        verbose(p, "Converting database sequences\n");
        for (SeqRecord& s : db) seqtoi(s, *matrix);
    }

    std::vector<const SeqRecord*> refs;
    refs.reserve(db.size());
    for (const SeqRecord& s : db) refs.push_back(&s);
    const int n = static_cast<int>(refs.size());
    shsort(n, refs);

    ScoreListIds list = ReadIdListFromScanFile(p.STDIN, p);
    int missing = 0;
    for (const std::string& id : list.ids) {
        const SeqRecord* s = findid(refs, n, id);
        if (s == nullptr) {
            // Reported and skipped: the other sequences are still written.
            std::fprintf(std_err, "Identifier not found in database: %s\n", shown(id).c_str());
            ++missing;
            continue;
        }
        save_seq(out, *s, p);
    }
    // A list not found whole is a failed run: the earlier EXTRACT_FILE stays.
    if (missing > 0 || list.bad_lines > 0) fatal_exit(-1, "");
    extract_file.commit();
}

}  // namespace korvex
