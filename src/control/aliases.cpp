/*
 * Reads the alias file into a table of keyword spellings and works out which keyword a
 * command-line word names. Each line is split at '#' into spelling words and a comment. The first
 * word is the keyword, and every word on the line, the keyword included, is an accepted spelling.
 * read_aliases stops at the first line holding only '#' and newlines, and it rejects the whole
 * file on any bad line. recognise tries keywords in the order it is given, so the first keyword
 * whose entries list the word wins.
 */
#include "control/aliases.hpp"

#include <cerrno>
#include <cstdio>

#include "control/vyutil.hpp"

namespace korvex {

AliasLine parse_alias_line(std::string_view line, AliasEntry& out) {
    TokenList pieces = VYgettokens("#\n", line);
    if (pieces.ntok == 0) return AliasLine::End;
    if (pieces.ntok != 2) return AliasLine::Malformed;
    TokenList words = VYgettokens(" \t", pieces.tok[0]);
    if (words.ntok == 0) return AliasLine::NoKeyword;
    out.key = words.tok[0];
    out.nwords = words.ntok;
    out.words = std::move(words.tok);
    out.comment = std::move(pieces.tok[1]);
    return AliasLine::Entry;
}

std::shared_ptr<AliasTable> read_aliases(const std::string& path, RunParams& p) {
    FilePtr f(VYfopen(path.c_str(), "r", 0));
    if (!f) {
        VYerror("Error opening ALIAS file");
        p.SUCCESS = -1;
        return nullptr;
    }
    auto table = std::make_shared<AliasTable>();
    std::string line;
    for (int lineno = 1; read_text_line(f.get(), line); ++lineno) {
        AliasEntry entry;
        switch (parse_alias_line(line, entry)) {
            case AliasLine::End: return table;
            case AliasLine::Entry:
                table->entries.push_back(std::move(entry));
                table->count = static_cast<int>(table->entries.size());
                break;
            case AliasLine::NoKeyword:
                std::fprintf(std_err, "No keyword before '#' in line %d of alias file %s\n", lineno,
                             path.c_str());
                p.SUCCESS = -1;
                errno = 0;  // not a system failure
                return nullptr;
            case AliasLine::Malformed:
                errno = 0;
                VYerror("Should have text or newline after # symbol in alias file");
                p.SUCCESS = -1;
                return nullptr;
        }
    }
    return table;
}

int alias(std::string_view word, std::string_view keyword, const AliasTable* table) {
    if (table == nullptr || table->entries.empty()) return -1;
    // Only one leading '-' is dropped: "-MODE" is compared as "MODE", but "--MODE" is compared as
    // "-MODE".
    if (!word.empty() && word.front() == '-') word.remove_prefix(1);
    for (const AliasEntry& e : table->entries) {
        if (e.key != keyword) continue;
        for (const std::string& w : e.words)
            if (w == word) return 0;
    }
    return -1;
}

const Keyword* recognise(std::string_view word, std::span<const Keyword* const> order,
                         const AliasTable* table) {
    for (const Keyword* k : order)
        if (alias(word, k->name, table) == 0) return k;
    return nullptr;
}

}  // namespace korvex
