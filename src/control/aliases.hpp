#pragma once
// Keyword aliases: the spellings under which each keyword is accepted, read
// from the alias file. A keyword without an entry cannot be set at all.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "control/keywords.hpp"

namespace korvex {

struct AliasEntry {
    std::string key;  // the keyword: the first word of the line
    int nwords = 0;
    std::vector<std::string> words;  // every word of the line, the key first
    std::string comment;             // the text after the '#'
};

struct AliasTable {
    int count = 0;
    std::vector<AliasEntry> entries;  // in file order
};

enum class AliasLine {
    Entry,      // words before one '#', text after it
    End,        // nothing but '#' and newlines: the file ends here
    Malformed,  // no '#', nothing after it, or text between two '#'
    NoKeyword,  // only blanks or tabs before the '#'
};

// Splits one line of the alias file; fills out for an Entry.
AliasLine parse_alias_line(std::string_view line, AliasEntry& out);

// Reads the alias file. On failure writes its error line(s), sets SUCCESS to
// -1 and returns nullptr.
std::shared_ptr<AliasTable> read_aliases(const std::string& path, RunParams& p);

// 0 when word (one leading '-' dropped) is an accepted spelling of keyword in
// any of its entries, -1 otherwise.
int alias(std::string_view word, std::string_view keyword, const AliasTable* table);

// The first keyword in order that accepts word, or nullptr.
const Keyword* recognise(std::string_view word, std::span<const Keyword* const> order,
                         const AliasTable* table);

}  // namespace korvex
