#pragma once
// The run-parameter record: every keyword setting under the keyword's own name,
// plus the state the subsystems share. Made once by GetPars; lives for the run.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "control/staged_file.hpp"
#include "control/vector_config.hpp"
#include "control/vyutil.hpp"

namespace korvex {

struct AliasTable;
struct GapDefsTable;
struct PairscoreMatrix;
struct DatabaseInfo;
struct LengthStats;
struct TarnoRecord;

// Defaults are the built-in ones; scaled defaults are computed from the
// default PRECISION (100) and never recomputed.
struct RunParams {
    int MODE = 0;
    int MIXED_MODE = 0;
    int SUCCESS = 0;  // no keyword
    int VERBOSE = 0;
    int TIME = 1;
    int DUMP_STATS = 0;
    int DO_STATS = 1;
    int PROB_TYPE = 2;
    int MIN_NSTATS = 500;
    int SPECIAL = 0;
    FILE* STDIN = stdin;
    FILE* STDOUT = stdout;
    FILE* STDERR = stderr;
    // no keyword: the plain file STDOUT names, written whole under a
    // temporary name once the run's checks have passed (STDOUT stays the
    // process's output until then) and renamed into place at its end
    FileRecord STDOUT_FILE{""};
    std::unique_ptr<StagedFile> STDOUT_STAGE;
    char GAP_CHARACTER = ' ';
    char FGAP_CHARACTER = '^';
    char IGAP_CHARACTER = ':';
    char STOP_CHARACTER = '!';
    float OUTLEN_INCREASE_FACTOR = 2.0f;
    float PROBCUT = 0.001f;
    float PROBCUT2 = 0.00005f;
    float TOP_CUTFRAC = 0.1f;
    int FIT_TYPE = 0;
    int TOP_ONLY = 1;
    int MAX_NSEQ = 500;
    int MAX_SEQ_LEN = 5000;
    int LINE_BUFFER_SIZE = 100000;  // no keyword
    int MAX_GAPDEFS = 500;          // no keyword
    int QSEQ_FORMAT = 0;
    int DB_FORMAT = 1;
    std::string SEPARATORS = " ,\n\t";  // no keyword
    int LD_PEN = 800;
    int LI_PEN = 800;
    int FS_PEN = 800;
    int FSE_PEN = 800;
    int MM_LD_PEN = 600;
    int STOP_WEIGHT = -3000;
    int MIN_SCORE = 0;
    int MIN_LEN = 1;
    int MIN_ASCORE = 0;
    int MAX_NOUT = 20;
    int MAX_AOUT = 20;
    int NPRINT_TO_THRESHOLD = 1;
    int APRINT_TO_THRESHOLD = 1;
    int OUTPUT_LENGTH = 50;
    int MULTIPLE_OUTPUT_LENGTH = 40;
    int PRECISION = 100;
    int APPLY_INDEX = 0;
    int USE_BDB = 0;  // no keyword: set by BDB_ROOT
    int LOG_SCORES = 0;
    int SHOW_TITLES = 0;
    int SHOW_TITLES_WIDTH = 30;
    int SHOW_IDENT_WIDTH = 16;
    int SHOW_LEN = 0;
    int SHOW_BLURB = 1;
    int SHOW_PMATRIX = 0;
    int DO_SORT = 1;
    int COMPLEMENT_QUERY = 0;
    FileRecord MATRIX_FILE{"md.mat"};
    FileRecord QSEQ_FILE{"test.seq"};
    FileRecord DB_FILE{"data.seq"};
    FileRecord CODON_FILE{"codo.tst"};
    FileRecord BDB_INDEX_FILE{"bdbi.bix"};  // no keyword
    FileRecord BDB_SEQ_FILE{"bdbs.bsq"};    // no keyword
    FileRecord EXTRACT_FILE{"korvex_extract.seq"};
    FileRecord BLOCK_FILE_OUT{"block_file_out.blc"};
    FileRecord FRAG_FILE_OUT{"frag_file_out.seq"};
    int PRINT_BLOCK_FILE = 1;
    int PRINT_FRAG_FILE = 1;
    int FRAG_FILE_FORMAT = 1;
    std::string BDB_ROOT = "protein";
    std::string DB_DIR = "./";
    std::string MATRIX_DIR = "./";
    std::string GENERAL_DIR = "./";
    int MATRIX_FORMAT = 1;
    std::shared_ptr<AliasTable> ALIASES;    // no keyword
    std::shared_ptr<DatabaseInfo> BINFO;    // no keyword
    std::string VERSION;                    // no keyword
    std::shared_ptr<GapDefsTable> GAPDEFS;  // no keyword
    int USE_GAPDEFS = 1;
    int NGAPDEFS = 0;  // no keyword
    int EXTRACT_SEQ = 0;
    int EXTRACT_SEQ_FORMAT = 0;
    std::shared_ptr<PairscoreMatrix> MATRIX;    // no keyword
    std::shared_ptr<LengthStats> LENGTH_STATS;  // no keyword
    int TARNO_MINBUCK = 300;
    int TARNO_MINRANGE = 7;
    double TARNO_LPLBUCKETWIDTH = 0.3;
    int TARNO_PRINT = 0;
    int PRINT_FRQ_TABS = 1;
    int PRINT_PROFILES = 1;
    int PROFILE_WEIGHT_METHOD = 1;
    int NITER = 3;
    int ITERATION = 0;                 // no keyword
    double SEARCH_SPACE_FACTOR = 0.0;  // no keyword
    double PIDTHRESH = 1.0;
    double POSWGTFAC = 1.0;
    double PEN_FACTOR = 1.0;
    int NSUBSET = 0;
    TarnoRecord* TARNO = nullptr;  // no keyword; valid only during a pass
#if KORVEX_VECTOR
    int CPU_FEATURES = 0;  // no keyword
#endif
    int NPROFILE_HITS = 0;  // no keyword

    // Keywords stored and read by nothing else.
    float APROBCUT = 1000.0f;
    int MAX_ID_LEN = 100;
    int MAX_TITLE_LEN = 1000;
    int MAX_BLOC_SEQ = 500;
    int QBLC_FORMAT = 2;
    int EPL_PEN = 100;
    int EPR_PEN = 100;
    int EPT_PEN = 200;
    int EPB_PEN = 200;
    int SCAN = 0;
    int NRANS = 0;
    int CUT_CONSTANT = 1000;
    int CUT_CORNERS = 0;
    int AUTO_CORNER = 0;
    double PCUT = 0.0001;
    double PPERC = 0.8;
    int NPROC = 4;
    int RUN_SW_MIN = 3500;
    int FIND_REPEATS = 0;
    int READ_PRED = 0;
    int ROBSIM = 0;
    int SAVE_PROFILES = 0;
    int FAST = 0;
    FileRecord QBLC_FILE{"test.seq"};
    FileRecord SEC_FILE{"test.sec"};
    FileRecord FIT_FILE{"fits.md.8.dat"};
    FileRecord OSEQ_FILE{"test.oseq"};
    FileRecord PRED_FILE{"test.pre"};
    FileRecord QUENDAL_FILE{"quendal.tst"};
};

}  // namespace korvex
