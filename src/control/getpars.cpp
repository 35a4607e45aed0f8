// The parameter file: one keyword word and its value per line.
#include <cstdio>

#include "control/aliases.hpp"
#include "control/keywords.hpp"
#include "control/params.hpp"
#include "control/vyutil.hpp"

namespace korvex {

namespace {

// "Unrecognised Parameter Command": the line up to the end of the word.
void report_unrecognised(const RunParams& p, const std::string& line, const std::string& path) {
    // Leading separators are kept in the echo, because fwrite copies from the start of the line up
    // to the end of the first word: for "  FOO 3" it prints "  FOO".
    size_t start = line.find_first_not_of(p.SEPARATORS);
    size_t end = line.find_first_of(p.SEPARATORS, start);
    if (end == std::string::npos) end = line.size();
    std::fputs("Unrecognised Parameter Command\n", p.STDERR);
    std::fwrite(line.data(), 1, end, p.STDERR);
    std::fputs(" \n", p.STDERR);
    std::fprintf(p.STDERR, "File: %s\n", path.c_str());
}

}  // namespace

RunParams GetPars(const std::string& parameter_file, const std::string& alias_file) {
    RunParams p;
    FilePtr f(VYfopen(parameter_file.c_str(), "r", 0));
    if (!f) {
        VYerror("Error opening Parameter file");
        // The path shows which set-up directory (KORVEXDIR) was looked in.
        std::fprintf(std_err, "File: %s\n", parameter_file.c_str());
        p.SUCCESS = -1;
        return p;
    }
    // The alias file is read only once the parameter file has opened; a failed alias read returns
    // here without setting SUCCESS.
    p.ALIASES = read_aliases(alias_file, p);
    if (!p.ALIASES) {
        VYerror("Error processing alias file");
        return p;
    }
    std::string line;
    // lineno counts every line read, blank and '#' lines included, so the number in a message
    // matches the line in the file.
    for (int lineno = 1; read_text_line(f.get(), line); ++lineno) {
        TokenList t = VYgettokens(p.SEPARATORS, line);
        // A line is a comment only when its first word starts with '#'; words after the second are
        // never looked at.
        if (t.ntok == 0 || t.tok[0].front() == '#') continue;
        const Keyword* k = recognise(t.tok[0], file_keyword_order(), p.ALIASES.get());
        if (k == nullptr) {
            report_unrecognised(p, line, parameter_file);
            p.SUCCESS = -1;
            return p;
        }
        if (t.ntok < 2) {
            std::fprintf(p.STDERR, "Keyword %s has no value in line %d\nFile: %s\n",
                         t.tok[0].c_str(), lineno, parameter_file.c_str());
            p.SUCCESS = -1;
            return p;
        }
        // Each line overwrites whatever an earlier line or the default gave the same field, so the
        // last line for a keyword wins.
        apply_keyword(p, *k, t.tok[1], Source::ParameterFile);
    }
    // The handle is released before VYfclose so that the owner does not close it a second time.
    VYfclose(f.release(), 1);
    p.SUCCESS = 1;
    return p;
}

}  // namespace korvex
