// The command line: keyword/value pairs, and the help text.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <set>
#include <string_view>

#include "control/aliases.hpp"
#include "control/fatal.hpp"
#include "control/keywords.hpp"
#include "control/params.hpp"
#include "control/vyutil.hpp"

namespace korvex {

void VY_KORVEX_BriefHelp(FILE* f) {
    std::fputs(
        "See korvex_manual for FULL information.\n"
        "Normal scans:\n"
        "MODE  200:  Protein vs protein with iteration and simple gaps.\n"
        "MODE  202:  Protein vs protein with iteration and affine gaps.\n"
        "\nExperimental methods:\n"
        "MODE  210:  Protein vs protein with iteration and variable simple gaps.\n"
        "MODE  212:  Protein vs protein with iteration and variable affine gaps.\n"
        "\n"
        "MODE 99:  Build a korvex database - see korvex_manual.\n"
        "\n"
        "Assuming KORVEX has been installed correctly, the following should work...\n\n"
        "MODE 200 scan with FASTA format file query.seq against SwissProt\n"
        "korvex -s query.seq -qseq_format 1 -bdb swissprot > logfile\n"
        "\n"
        "To scan a fasta format database in any mode change -bdb swissprot to:\n"
        "-d swissprot.fa -db_format 1\n"
        "\n"
        "Common options - for full list, see korvex_manual\n"
        "Change pairscore matrix from default to another matrix, e.g. PAM100\n"
        "Add:  -m PAM100 to command line\n"
        "Change gap penalties - e.g. to length dependent of 9 and creation of 13 \n"
        "Add:  -ugd 0 -ld_pen 9 -li_pen 13\n"
        "\n",
        f);
}

void VY_KORVEX_PrintOptions(FILE* f, const std::string& version) {
    constexpr int kRule = 69;
    VYpline(f, '-', kRule);
    std::fprintf(f, "KORVEX Version: %s", version.c_str());
    VYpline(f, '-', kRule);
    VY_KORVEX_BriefHelp(f);
    VYpline(f, '-', kRule);
    std::fprintf(f, "KORVEX Version: %s", version.c_str());
    VYpline(f, '-', kRule);
    fatal_exit_on(f, -1, "");
}

RunParams& GetCmd(RunParams& p, int argc, const char* const* argv) {
    if (argc <= 1) VY_KORVEX_PrintOptions(p.STDERR, p.VERSION);
    if ((argc - 1) % 2 != 0) {
        std::fprintf(p.STDERR, "You have supplied %d commands and arguments\n", argc - 1);
        fatal_exit_on(p.STDERR, -1,
                      "I am expecting equal numbers of commands and arguments\n"
                      "Every command should have a value: e.g. TIME 1 not TIME\n"
                      "Type korvex for brief help\n");
    }
    // The gap-defaults rows and the penalties of the defaults file were scaled
    // with the PRECISION in force before the command line; a command-line
    // PRECISION rescales only the penalties given after it.
    const int gap_precision = p.PRECISION;
    bool precision_given = false;
    std::set<const Keyword*> rescaled;  // gap penalties given after the last PRECISION
    for (int i = 1; i + 1 < argc; i += 2) {
        const Keyword* k = recognise(argv[i], command_keyword_order(), p.ALIASES.get());
        if (k == nullptr) {
            std::fputs("Unrecognised Parameter Command\n", p.STDERR);
            std::fprintf(p.STDERR, "Argument:%d Type: %s \n", i, argv[i]);
            p.SUCCESS = -1;
            return p;
        }
        apply_keyword(p, *k, argv[i + 1], Source::CommandLine);
        if (k->kind == Kind::Precision) {
            precision_given = true;
            rescaled.clear();
        } else if (k->kind == Kind::RealScaled) {
            rescaled.insert(k);
        }
        if (std::string_view(k->name) == "PROBCUT2" && p.PROBCUT2 > p.PROBCUT) {
            char msg[160];
            std::snprintf(msg, sizeof msg, "Error:  PROBCUT (%g) must be >= PROBCUT2 (%g)\n",
                          static_cast<double>(p.PROBCUT), static_cast<double>(p.PROBCUT2));
            fatal_exit(-1, msg);
        }
    }
    // Kept as written (stored settings may rely on it), but never silent: a
    // gap of 8 at PRECISION 100 is a gap of 0.8 at PRECISION 1000. Quiet only
    // when every gap penalty was given after it and no gap default replaces them.
    const auto penalties =
        std::ranges::count(command_keyword_order(), Kind::RealScaled, &Keyword::kind);
    const bool all_rescaled =
        static_cast<std::ptrdiff_t>(rescaled.size()) == penalties && p.USE_GAPDEFS == 0;
    if (precision_given && p.PRECISION != gap_precision && !all_rescaled)
        std::fprintf(
            p.STDERR,
            "Warning: PRECISION %d on the command line leaves the gap penalties scaled with "
            "PRECISION %d; set it in the defaults file, or give the penalties after it with "
            "USE_GAPDEFS 0\n",
            p.PRECISION, gap_precision);
    p.SUCCESS = 1;
    return p;
}

}  // namespace korvex
