#include "control/run_checks.hpp"

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <utility>

#include "control/fatal.hpp"
#include "control/mode_table.hpp"
#include "control/run_params.hpp"

namespace korvex {

namespace {

[[noreturn, gnu::format(printf, 1, 2)]] void refuse(const char* fmt, ...) {
    char msg[256];
    std::va_list args;
    va_start(args, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, args);
    va_end(args);
    fatal_exit(-1, msg);
}

// The special symbols join the matrix alphabet, whose code table covers the
// 7-bit characters only.
void check_symbol(const char* name, char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u > 127)
        refuse("%s must be a 7-bit character, not one with code %d\n", name, static_cast<int>(u));
}

void check_width(const char* name, int width) {
    if (width < 0 || width > kMaxColumnWidth)
        refuse("%s must lie between 0 and %d, not %d\n", name, kMaxColumnWidth, width);
}

// Each special symbol needs a code of its own: two alike would give one of
// them the other's code.
void check_symbols_differ(const RunParams& p) {
    const std::pair<const char*, char> specials[] = {{"GAP_CHARACTER", p.GAP_CHARACTER},
                                                     {"FGAP_CHARACTER", p.FGAP_CHARACTER},
                                                     {"IGAP_CHARACTER", p.IGAP_CHARACTER},
                                                     {"STOP_CHARACTER", p.STOP_CHARACTER}};
    for (size_t i = 0; i < std::size(specials); ++i)
        for (size_t j = i + 1; j < std::size(specials); ++j)
            if (specials[i].second == specials[j].second)
                refuse("%s and %s are both '%c': the special characters must differ\n",
                       specials[i].first, specials[j].first, specials[i].second);
}

// Whether the run writes EXTRACT_FILE: MODE 100 always, a search when
// EXTRACT_SEQ asks for hits.
bool writes_extract(const RunParams& p) {
    if (p.MODE == 100) return true;
    const ModeTraits* m = find_mode(p.MODE);
    return p.EXTRACT_SEQ > 0 && m != nullptr &&
           (m->iterative || m->translated != Translation::None);
}

// The modes whose statistics leave the best TOP_CUTFRAC of the scores out.
bool uses_top_cutfrac(int mode) { return mode == 12 || mode == 20 || mode == 22; }

}  // namespace

void check_run_settings(const RunParams& p) {
    check_symbol("GAP_CHARACTER", p.GAP_CHARACTER);
    check_symbol("FGAP_CHARACTER", p.FGAP_CHARACTER);
    check_symbol("IGAP_CHARACTER", p.IGAP_CHARACTER);
    check_symbol("STOP_CHARACTER", p.STOP_CHARACTER);
    check_symbols_differ(p);
    check_width("SHOW_IDENT_WIDTH", p.SHOW_IDENT_WIDTH);
    check_width("SHOW_TITLES_WIDTH", p.SHOW_TITLES_WIDTH);
    if (p.MAX_SEQ_LEN < kMinSeqLenSetting)
        refuse("MAX_SEQ_LEN must be at least %d (room for one residue), not %d\n",
               kMinSeqLenSetting, p.MAX_SEQ_LEN);
    // A fraction outside [0, 1) leaves more scores to fit than there are, or none.
    const double f = p.TOP_CUTFRAC;
    if (uses_top_cutfrac(p.MODE) && !(f >= 0.0 && f < 1.0))
        refuse("TOP_CUTFRAC must be at least 0 and below 1, not %g\n", f);
    // Any other layout would leave the extract empty after the whole search.
    if (writes_extract(p) && p.EXTRACT_SEQ_FORMAT != 0 && p.EXTRACT_SEQ_FORMAT != 1)
        refuse("EXTRACT_SEQ_FORMAT must be 0 (PIR) or 1 (FASTA), not %d\n", p.EXTRACT_SEQ_FORMAT);
}

}  // namespace korvex
