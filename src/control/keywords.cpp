/*
 * Turns keyword value text into stored run parameters through one table. Each entry binds a
 * keyword name, a Kind and a pointer to the RunParams member it sets. apply_keyword first warns
 * about text that is not wholly a number, then converts it by Kind and writes through field<T>.
 * IntScaled and RealScaled values multiply by the PRECISION in force at that moment, so they scale
 * by a PRECISION given before them and not by one given after. The file order is the table itself;
 * the command order is built by looking each name up in the table.
 */
#include "control/keywords.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "control/convert.hpp"
#include "control/fatal.hpp"

namespace korvex {

namespace {

// The keyword word is the stringified member name, so every keyword spells its RunParams field
// exactly; the member's type selects the FieldRef alternative.
#define KW(name, kind) \
    Keyword { #name, Kind::kind, &RunParams::name }

// In the order the parameter file tests them.
const Keyword kKeywords[] = {
    KW(MAX_NSEQ, Int),
    KW(GAP_CHARACTER, Char),
    KW(FGAP_CHARACTER, Char),
    KW(IGAP_CHARACTER, Char),
    KW(STOP_CHARACTER, Char),
    KW(OUTLEN_INCREASE_FACTOR, Float),
    KW(TIME, Int),
    KW(MODE, Int),
    KW(MIXED_MODE, Int),
    KW(QSEQ_FORMAT, Int),
    KW(QBLC_FORMAT, Int),
    KW(DB_FORMAT, Int),
    KW(FRAG_FILE_FORMAT, Int),
    KW(MAX_SEQ_LEN, Int),
    KW(VERBOSE, Int),
    KW(MAX_ID_LEN, Int),
    KW(MAX_TITLE_LEN, Int),
    KW(MAX_BLOC_SEQ, Int),
    KW(DUMP_STATS, Int),
    KW(DO_STATS, Int),
    KW(PROB_TYPE, Int),
    KW(MIN_NSTATS, Int),
    KW(LD_PEN, RealScaled),
    KW(LI_PEN, RealScaled),
    KW(FS_PEN, RealScaled),
    KW(FSE_PEN, RealScaled),
    KW(EPL_PEN, Int),
    KW(EPR_PEN, Int),
    KW(EPT_PEN, Int),
    KW(EPB_PEN, Int),
    KW(MM_LD_PEN, RealScaled),
    KW(STOP_WEIGHT, IntScaled),
    KW(MIN_SCORE, IntScaled),
    KW(MIN_ASCORE, IntScaled),
    KW(MAX_NOUT, Int),
    KW(MAX_AOUT, Int),
    KW(NPRINT_TO_THRESHOLD, Int),
    KW(APRINT_TO_THRESHOLD, Int),
    KW(MIN_LEN, Int),
    KW(PROBCUT, Float),
    KW(PROBCUT2, Float),
    KW(APROBCUT, Float),
    KW(PIDTHRESH, Double),
    KW(POSWGTFAC, Double),
    KW(PEN_FACTOR, Double),
    KW(NSUBSET, Int),
    KW(FIT_TYPE, Int),
    KW(TOP_ONLY, Int),
    KW(TOP_CUTFRAC, Float),
    KW(SCAN, Int),
    KW(OUTPUT_LENGTH, Int),
    KW(MULTIPLE_OUTPUT_LENGTH, Int),
    KW(NRANS, Int),
    KW(READ_PRED, Int),
    KW(ROBSIM, Int),
    KW(SAVE_PROFILES, Int),
    KW(PCUT, Double),
    KW(PPERC, Double),
    KW(NPROC, Int),
    KW(NITER, Int),
    KW(TARNO_MINBUCK, Int),
    KW(TARNO_MINRANGE, Int),
    KW(TARNO_LPLBUCKETWIDTH, Double),
    KW(TARNO_PRINT, Int),
    KW(PRINT_PROFILES, Int),
    KW(PROFILE_WEIGHT_METHOD, Int),
    KW(PRINT_FRQ_TABS, Int),
    KW(PRINT_BLOCK_FILE, Int),
    KW(PRINT_FRAG_FILE, Int),
    KW(CUT_CORNERS, Int),
    KW(AUTO_CORNER, Int),
    KW(CUT_CONSTANT, RealInt),
    KW(RUN_SW_MIN, Int),
    KW(SPECIAL, Int),
    KW(FIND_REPEATS, Int),
    KW(APPLY_INDEX, Int),
    KW(LOG_SCORES, Int),
    KW(SHOW_TITLES, Int),
    KW(SHOW_TITLES_WIDTH, Int),
    KW(SHOW_IDENT_WIDTH, Int),
    KW(SHOW_LEN, Int),
    KW(SHOW_BLURB, Int),
    KW(SHOW_PMATRIX, Int),
    KW(DO_SORT, Int),
    KW(COMPLEMENT_QUERY, Int),
    KW(FAST, Int),
    KW(USE_GAPDEFS, Int),
    KW(EXTRACT_SEQ, Int),
    KW(EXTRACT_SEQ_FORMAT, Int),
    KW(PRECISION, Precision),
    KW(MATRIX_FILE, File),
    KW(MATRIX_FORMAT, Int),
    KW(QSEQ_FILE, File),
    KW(QBLC_FILE, File),
    KW(SEC_FILE, File),
    KW(OSEQ_FILE, File),
    KW(FIT_FILE, File),
    KW(DB_FILE, File),
    KW(DB_DIR, Text),
    KW(GENERAL_DIR, Text),
    KW(BDB_ROOT, BdbRoot),
    KW(MATRIX_DIR, Text),
    KW(PRED_FILE, File),
    KW(QUENDAL_FILE, File),
    KW(CODON_FILE, File),
    KW(EXTRACT_FILE, File),
    KW(BLOCK_FILE_OUT, File),
    KW(FRAG_FILE_OUT, File),
    KW(STDIN, InStream),
    KW(STDOUT, OutStream),
    KW(STDERR, OutStream),
};

#undef KW

// Both orders hold exactly this many pointers.
constexpr size_t kKeywordCount = std::size(kKeywords);

// The command line tests the keywords in this order.
const char* const kCommandOrder[] = {
    "MAX_NSEQ",
    "GAP_CHARACTER",
    "FGAP_CHARACTER",
    "IGAP_CHARACTER",
    "STOP_CHARACTER",
    "OUTLEN_INCREASE_FACTOR",
    "TIME",
    "MODE",
    "MIXED_MODE",
    "QSEQ_FORMAT",
    "QBLC_FORMAT",
    "DB_FORMAT",
    "FRAG_FILE_FORMAT",
    "MAX_SEQ_LEN",
    "VERBOSE",
    "MAX_ID_LEN",
    "MAX_TITLE_LEN",
    "MAX_BLOC_SEQ",
    "DUMP_STATS",
    "DO_STATS",
    "PROB_TYPE",
    "MIN_NSTATS",
    "LD_PEN",
    "LI_PEN",
    "FS_PEN",
    "FSE_PEN",
    "EPL_PEN",
    "EPR_PEN",
    "EPT_PEN",
    "EPB_PEN",
    "MM_LD_PEN",
    "STOP_WEIGHT",
    "MIN_SCORE",
    "MIN_ASCORE",
    "MAX_NOUT",
    "MAX_AOUT",
    "NPRINT_TO_THRESHOLD",
    "APRINT_TO_THRESHOLD",
    "MIN_LEN",
    "PROBCUT",
    "APROBCUT",
    "PROBCUT2",
    "PIDTHRESH",
    "POSWGTFAC",
    "PEN_FACTOR",
    "NSUBSET",
    "FIT_TYPE",
    "TOP_ONLY",
    "TOP_CUTFRAC",
    "SCAN",
    "OUTPUT_LENGTH",
    "MULTIPLE_OUTPUT_LENGTH",
    "NRANS",
    "READ_PRED",
    "ROBSIM",
    "SAVE_PROFILES",
    "PCUT",
    "PPERC",
    "NPROC",
    "NITER",
    "TARNO_MINBUCK",
    "TARNO_MINRANGE",
    "TARNO_LPLBUCKETWIDTH",
    "TARNO_PRINT",
    "PRINT_FRQ_TABS",
    "PRINT_PROFILES",
    "PROFILE_WEIGHT_METHOD",
    "PRINT_BLOCK_FILE",
    "PRINT_FRAG_FILE",
    "CUT_CORNERS",
    "AUTO_CORNER",
    "CUT_CONSTANT",
    "RUN_SW_MIN",
    "SPECIAL",
    "FIND_REPEATS",
    "PRECISION",
    "APPLY_INDEX",
    "LOG_SCORES",
    "SHOW_TITLES",
    "SHOW_TITLES_WIDTH",
    "SHOW_IDENT_WIDTH",
    "SHOW_LEN",
    "SHOW_BLURB",
    "SHOW_PMATRIX",
    "DO_SORT",
    "COMPLEMENT_QUERY",
    "FAST",
    "USE_GAPDEFS",
    "EXTRACT_SEQ",
    "EXTRACT_SEQ_FORMAT",
    "MATRIX_FORMAT",
    "MATRIX_FILE",
    "QSEQ_FILE",
    "QBLC_FILE",
    "SEC_FILE",
    "OSEQ_FILE",
    "EXTRACT_FILE",
    "BLOCK_FILE_OUT",
    "FRAG_FILE_OUT",
    "FIT_FILE",
    "DB_FILE",
    "DB_DIR",
    "GENERAL_DIR",
    "MATRIX_DIR",
    "PRED_FILE",
    "QUENDAL_FILE",
    "CODON_FILE",
    "BDB_ROOT",
    "STDERR",
    "STDIN",
    "STDOUT",
};
// Only the count is checked; each name must also match a table entry, or find_keyword leaves
// nullptr in that slot of the command order.
static_assert(std::size(kCommandOrder) == kKeywordCount);

// std::get throws std::bad_variant_access when T is not the entry's member type, so each Kind must
// be paired with a field of the type its case writes.
template <class T>
T& field(RunParams& p, const Keyword& k) {
    return p.*std::get<T RunParams::*>(k.field);
}

}  // namespace

// Built on the first call; the pointers address the static table, so the span stays valid for the
// whole process.
std::span<const Keyword* const> file_keyword_order() {
    static const auto order = [] {
        std::array<const Keyword*, kKeywordCount> a{};
        for (size_t i = 0; i < kKeywordCount; ++i) a[i] = &kKeywords[i];
        return a;
    }();
    return order;
}

// Each name costs one linear search, paid only on the first call.
std::span<const Keyword* const> command_keyword_order() {
    static const auto order = [] {
        std::array<const Keyword*, kKeywordCount> a{};
        for (size_t i = 0; i < kKeywordCount; ++i) a[i] = find_keyword(kCommandOrder[i]);
        return a;
    }();
    return order;
}

// The match is exact and case-sensitive, and the first entry with that name is returned.
const Keyword* find_keyword(std::string_view name) {
    for (const Keyword& k : kKeywords)
        if (name == k.name) return &k;
    return nullptr;
}

// Reading stops at the first non-digit, and text with no digits reads as 0: "12abc" gives 12,
// "abc" gives 0.
int32_t read_int(const char* text) {
    const char* s = text;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = (*s++ == '-');
    // Beyond 32 bits the value saturates; the cap keeps the sum from overflowing.
    constexpr int64_t cap = int64_t{1} << 31;
    int64_t v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*s)); ++s) {
        v = v * 10 + (*s - '0');
        if (v > cap) v = cap;
    }
    return sat_int32(negative ? -v : v);
}

int32_t read_real_scaled(const char* text, int precision) {
    // Multiplied in extended precision so that 8.999 x 100 gives 899 and
    // 1.15 x 100 gives 114, as the decimal reals are held in binary.
    long double v = static_cast<long double>(std::strtod(text, nullptr)) * precision;
    return to_int32(v);
}

// Accepted: 1, 10, 20, 100. Refused: 0, 5, 15 and -10.
bool precision_is_valid(int precision) {
    // 0 would make every printed score a division by zero, and a negative
    // multiplier turns every penalty into a bonus: both are refused like any
    // other invalid multiplier.
    return precision == 1 || (precision > 0 && precision % 10 == 0);
}

namespace {

bool only_blanks(const char* s) {
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    return *s == '\0';
}

// Whether the whole text is one integer as read_int reads it: blanks, a sign,
// digits, blanks.
bool whole_int(const char* text) {
    // "+7 " passes; "7.5", "-" and "" fail, because a digit must follow the optional sign and only
    // blanks may trail.
    const char* s = text;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    if (*s == '+' || *s == '-') ++s;
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    while (std::isdigit(static_cast<unsigned char>(*s))) ++s;
    return only_blanks(s);
}

// Whether strtod reads the whole text (blanks after it aside).
bool whole_real(const char* text) {
    char* end = nullptr;
    std::strtod(text, &end);
    // end == text means strtod converted nothing, as for "abc"; "1e3 " passes.
    return end != text && only_blanks(end);
}

// Conversion never fails, and stored settings may rely on that: a value that
// is not wholly a number keeps what the reading gives, but never silently.
void warn_not_number(const RunParams& p, const Keyword& k, const char* text) {
    // The warning prints the value that will actually be stored, for example 12 for "12abc". Char,
    // Text, File, stream and BdbRoot values are never checked.
    switch (k.kind) {
        case Kind::Int:
        case Kind::IntScaled:
        case Kind::Precision:
            if (!whole_int(text))
                std::fprintf(p.STDERR, "Warning: %s \"%s\" is not a whole number; %d is used\n",
                             k.name, text, read_int(text));
            break;
        case Kind::RealScaled:
        case Kind::RealInt:
        case Kind::Float:
        case Kind::Double:
            if (!whole_real(text))
                std::fprintf(p.STDERR, "Warning: %s \"%s\" is not a number; %g is used\n", k.name,
                             text, std::strtod(text, nullptr));
            break;
        default: break;
    }
}

}  // namespace

void apply_keyword(RunParams& p, const Keyword& k, const std::string& value, Source src) {
    const char* v = value.c_str();
    warn_not_number(p, k, v);
    switch (k.kind) {
        case Kind::Int: field<int>(p, k) = read_int(v); break;
        case Kind::IntScaled:
            // The read is widened to 64 bits before multiplying, so a value of 30 under PRECISION
            // 100 stores 3000 and a product beyond int32 cannot wrap before it is saturated.
            field<int>(p, k) = sat_int32(int64_t{read_int(v)} * p.PRECISION);
            break;
        case Kind::RealScaled: field<int>(p, k) = read_real_scaled(v, p.PRECISION); break;
        // Unlike RealScaled, PRECISION is ignored here: "2.9" stores 2.
        case Kind::RealInt: field<int>(p, k) = to_int32(std::strtod(v, nullptr)); break;
        case Kind::Float: field<float>(p, k) = static_cast<float>(std::strtod(v, nullptr)); break;
        case Kind::Double: field<double>(p, k) = std::strtod(v, nullptr); break;
        case Kind::Char:
            // An empty value would store the terminator, which cuts the
            // matrix alphabet short: refused.
            if (value.empty())
                fatal_exit(-1,
                           std::string("Empty value for ") + k.name + ": a character is needed\n");
            // Only the first character counts: "XYZ" stores 'X'.
            field<char>(p, k) = value[0];
            break;
        case Kind::Text: field<std::string>(p, k) = value; break;
        // A File value only renames the record; nothing is opened here.
        case Kind::File: VYfilerename(field<FileRecord>(p, k), value); break;
        case Kind::InStream:
        case Kind::OutStream:
            // Only STDOUT can be staged; STDIN and STDERR are always opened at once. The staged
            // name is cleared first, so a later STDOUT value that is not a plain file drops an
            // earlier staged one.
            if (&field<FILE*>(p, k) == &p.STDOUT) {
                p.STDOUT_FILE.name.clear();
                // A plain report file is only checked here: it is written
                // once the run's checks have passed (run_outputs.hpp).
                if (stages_as_plain_file(value)) {
                    if (!staged_file_can_be_made(value))
                        fatal_errno(1, std::string("Cannot Open File: ") + value);
                    p.STDOUT_FILE.name = value;
                    break;
                }
            }
            // The stream held before stays open: it may still be in use.
            field<FILE*>(p, k) = VYfopen(v, k.kind == Kind::InStream ? "r" : "w", 1);
            break;
        case Kind::Precision:
            // The value is stored before the check, so the refusal message concerns the value just
            // read.
            p.PRECISION = read_int(v);
            if (!precision_is_valid(p.PRECISION)) {
                errno = 0;  // no system call failed
                error(src == Source::ParameterFile ? "Invalid Precision multiplier in getpars"
                                                   : "Invalid Precision multiplier in getcmd",
                      1);
            }
            break;
        case Kind::BdbRoot:
            // The paths use the DB_DIR in force now: with DB_DIR "/d" and the value "nr" they
            // become "/d/nr.bix" and "/d/nr.bsq". A DB_DIR given after this does not move them.
            p.BDB_ROOT = value;
            p.USE_BDB = 1;
            VYfilerename(p.BDB_INDEX_FILE, p.DB_DIR + "/" + value + ".bix");
            VYfilerename(p.BDB_SEQ_FILE, p.DB_DIR + "/" + value + ".bsq");
            break;
    }
}

}  // namespace korvex
