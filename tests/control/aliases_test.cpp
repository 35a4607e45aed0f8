/*
 * Checks the alias reader. It covers how one alias line splits into a keyword, its words and a
 * comment or is refused, and how alias() matches a word against a keyword's entries. It also
 * checks that read_aliases stops at the first empty line, and that the shipped alias file lists
 * every keyword in file order along with the help text's short forms. Tables are either built by
 * hand or read from files written into a TempDir, so each test stands alone.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../data/support.hpp"
#include "control/aliases.hpp"
#include "control/keywords.hpp"

using namespace korvex;
using korvex::test::Capture;
using korvex::test::read_file;
using korvex::test::TempDir;

TEST(AliasLines, SplitIntoEntriesOrErrors) {
    struct Case {
        const char* line;
        AliasLine kind;
        std::vector<std::string> words;
        const char* comment;
    };
    // Words split on blanks and tabs, and the first word becomes the key. An entry needs text
    // after its '#', so a trailing '#', a comment-only line and a second '#' after comment text
    // are all Malformed. '##' after a key counts as one marker, so 'A ## b' keeps ' b', while an
    // empty line, an empty string or a line of only '##' is End.
    const Case cases[] = {
        {"QSEQ_FILE s # query file\n", AliasLine::Entry, {"QSEQ_FILE", "s"}, " query file"},
        {"A\tb  c#x", AliasLine::Entry, {"A", "b", "c"}, "x"},
        {"A ## b\n", AliasLine::Entry, {"A"}, " b"},
        {"\n", AliasLine::End, {}, ""},
        {"", AliasLine::End, {}, ""},
        {"##\n", AliasLine::End, {}, ""},
        {"MODE mode\n", AliasLine::Malformed, {}, ""},
        {"LD_PEN ld_pen #\n", AliasLine::Malformed, {}, ""},
        {"# a comment only\n", AliasLine::Malformed, {}, ""},
        {"A # b # c\n", AliasLine::Malformed, {}, ""},
        {" \t # no keyword\n", AliasLine::NoKeyword, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        AliasEntry e;
        EXPECT_EQ(parse_alias_line(c.line, e), c.kind);
        // The entry's fields are checked only for Entry lines; the other kinds leave nothing the
        // test relies on.
        if (c.kind == AliasLine::Entry) {
            EXPECT_EQ(e.key, c.words.front());
            EXPECT_EQ(e.words, c.words);
            EXPECT_EQ(e.nwords, static_cast<int>(c.words.size()));
            EXPECT_EQ(e.comment, c.comment);
        }
    }
}

TEST(Alias, DropsOneDashAndSearchesEveryEntryOfTheKey) {
    AliasTable t;
    // Two entries share the key MODE, so a word listed under either one matches. alias gives 0 on
    // a match and -1 otherwise, and it keeps case, so Mode fails.
    t.entries = {{"MODE", 2, {"MODE", "mode"}, ""},
                 {"TIME", 1, {"TIME"}, ""},
                 {"MODE", 2, {"MODE", "run_mode"}, ""}};
    t.count = 3;
    struct Case {
        const char* word;
        const char* keyword;
        int expected;
    };
    // One leading dash is dropped: -mode matches but --MODE does not, and '-' alone leaves an
    // empty word that matches nothing.
    const Case cases[] = {
        {"MODE", "MODE", 0},   {"-MODE", "MODE", 0}, {"--MODE", "MODE", -1},  {"mode", "MODE", 0},
        {"-mode", "MODE", 0},  {"Mode", "MODE", -1}, {"run_mode", "MODE", 0}, {"mode", "TIME", -1},
        {"MODE", "NITER", -1}, {"-", "MODE", -1},    {"", "MODE", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " as " + c.keyword);
        EXPECT_EQ(alias(c.word, c.keyword, &t), c.expected);
    }
    // A table with no entries and a null table both give -1.
    AliasTable empty;
    EXPECT_EQ(alias("MODE", "MODE", &empty), -1);
    EXPECT_EQ(alias("MODE", "MODE", nullptr), -1);
}

TEST(ReadAliases, EmptyLineEndsTheFile) {
    TempDir dir;
    // The empty second line ends reading, so only the MODE entry is stored and the TIME entry
    // after it is never seen.
    std::string path = dir.file("a.dat", "MODE mode # m\n\nTIME time # t\n");
    RunParams p;
    auto t = read_aliases(path, p);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->count, 1);
    EXPECT_EQ(alias("time", "TIME", t.get()), -1);
}

// The alias file the project ships: every keyword by name and in lower case,
// the short forms the help text uses, no word listed twice.
TEST(ShippedAliasFile, AcceptsEveryKeywordAndTheShortForms) {
    RunParams p;
    auto t = read_aliases(std::string(KORVEX_SOURCE_DIR) + "/setup/korvex_alias.dat", p);
    ASSERT_TRUE(t);
    // 111 is also the size of both keyword orders, so the file holds one entry per keyword, in
    // file_keyword_order.
    ASSERT_EQ(t->count, 111);
    auto order = file_keyword_order();
    for (size_t i = 0; i < order.size(); ++i) {
        std::string name = order[i]->name;
        SCOPED_TRACE(name);
        EXPECT_EQ(t->entries[i].key, name);
        std::string lower = name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // The bare name resolves through the file order and the dashed lower-case form through the
        // command-line order, both to the same keyword.
        EXPECT_EQ(recognise(name, order, t.get()), order[i]);
        EXPECT_EQ(recognise("-" + lower, command_keyword_order(), t.get()), order[i]);
    }
    const std::pair<const char*, const char*> short_forms[] = {
        {"s", "QSEQ_FILE"},         {"d", "DB_FILE"},       {"m", "MATRIX_FILE"},
        {"bdb", "BDB_ROOT"},        {"ugd", "USE_GAPDEFS"}, {"qseq_format", "QSEQ_FORMAT"},
        {"db_format", "DB_FORMAT"}, {"ld_pen", "LD_PEN"},   {"li_pen", "LI_PEN"}};
    for (const auto& [word, keyword] : short_forms) {
        SCOPED_TRACE(word);
        const Keyword* k = recognise(std::string("-") + word, command_keyword_order(), t.get());
        ASSERT_NE(k, nullptr);
        EXPECT_STREQ(k->name, keyword);
    }
    // Every word across all entries must be new to the set, so no word can resolve to two
    // keywords.
    std::set<std::string> seen;
    for (const AliasEntry& e : t->entries)
        for (const std::string& w : e.words) EXPECT_TRUE(seen.insert(w).second) << w;
}
