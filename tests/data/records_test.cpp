#include "data/records.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace korvex {
namespace {

// A record's text owned, borrowed from a buffer, or empty: a copy always owns
// its bytes (it outlives the buffer), a move keeps them where they are, and
// the text reads the same every way.
TEST(SeqText, CopiesOwnAndMovesKeep) {
    struct Case {
        const char* name;
        bool borrowed;
        std::string text;
    };
    const Case cases[] = {
        {"owned", false, "sp|P12345|ABC_HUMAN"},
        {"borrowed", true, "sp|P12345|ABC_HUMAN"},
        {"borrowed with a byte 0 inside", true, std::string("a\0b", 3)},
        {"empty", false, ""},
        {"borrowed empty", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer = c.text + '\0' + "next";
        SeqText t = c.borrowed ? SeqText::borrow(std::string_view(buffer.data(), c.text.size()))
                               : SeqText(c.text);
        EXPECT_EQ(t.view(), c.text);
        EXPECT_EQ(t.size(), c.text.size());
        EXPECT_EQ(std::strlen(t.c_str()), std::strlen(c.text.c_str()));
        EXPECT_EQ(t.c_str() == buffer.data(), c.borrowed);

        SeqText copy = t;
        SeqText assigned("x");
        assigned = t;
        const char* before = t.c_str();
        SeqText moved = std::move(t);
        EXPECT_EQ(moved.c_str(), before);
        EXPECT_TRUE(t.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
        EXPECT_STREQ(t.c_str(), "");

        buffer.assign(buffer.size(), '#');  // the copies no longer see the buffer
        EXPECT_EQ(copy.view(), c.text);
        EXPECT_EQ(assigned.view(), c.text);
        EXPECT_EQ(copy.c_str()[copy.size()], '\0');
        EXPECT_EQ(copy, assigned);
    }
}

// A text is packed to four bytes, so its pointer may sit off its alignment
// (as beside a 32-bit field here): moves and copies read and write it by
// value (the sanitizer stage catches a reference bound to it).
TEST(SeqText, MovesAndCopiesOffItsAlignment) {
    struct Beside {
        int32_t before = 0;
        SeqText text;
    };
    std::vector<Beside> texts(3);
    texts[0].text = SeqText("owned");
    texts[1].text = std::move(texts[0].text);
    texts[2].text = texts[1].text;
    EXPECT_EQ(texts[1].text, "owned");
    EXPECT_EQ(texts[2].text, "owned");
    EXPECT_TRUE(texts[0].text.empty());
    EXPECT_NE(texts[1].text.c_str(), texts[2].text.c_str());
}

// A record's residues: its own after set_residues or own_copy, kept where
// they are by a move (vector growth), given back when it borrows instead.
TEST(SeqRecord, OwnedResiduesMoveAndBorrowedOnesStayOutside) {
    SeqRecord s;
    s.set_residues("ACD", 3);
    ASSERT_TRUE(s.owns());
    EXPECT_EQ(s.len, 5);
    EXPECT_EQ(std::string(s.seq, 5), std::string(" ACD\0", 5));
    const char* before = s.seq;
    SeqRecord moved = std::move(s);
    EXPECT_EQ(moved.seq, before);
    EXPECT_TRUE(moved.owns());
    EXPECT_EQ(s.seq, nullptr);  // NOLINT(bugprone-use-after-move): a moved-from record is empty
    EXPECT_FALSE(s.owns());

    std::vector<SeqRecord> db;
    db.push_back(std::move(moved));
    for (int i = 0; i < 100; ++i) db.emplace_back();  // growth moves the first record
    EXPECT_EQ(db[0].seq, before);

    char buffer[] = " EF";
    db[0].borrow(buffer, 4);
    EXPECT_FALSE(db[0].owns());
    EXPECT_EQ(db[0].seq, buffer);
    db[0].own_copy(buffer, 4);
    EXPECT_TRUE(db[0].owns());
    EXPECT_NE(db[0].seq, buffer);
    EXPECT_STREQ(db[0].seq, " EF");
}

}  // namespace
}  // namespace korvex
