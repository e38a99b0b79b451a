/*
 * Checks Text::counted, which uses the singular only for exactly 1, and the listing helpers, which
 * join items with a conjunction.
 */
#include "Platform/TextPhrases.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCounted, SaysOneOnlyForExactlyOne) {
    EXPECT_EQ(Text::counted(1, "file", "files"), "1 file");
    EXPECT_EQ(Text::counted(0, "file", "files"), "0 files");
    EXPECT_EQ(Text::counted(std::size_t{12}, "file", "files"), "12 files");
    // Any integer type works, and -1 still takes the plural.
    EXPECT_EQ(Text::counted(std::int64_t{-1}, "file", "files"), "-1 files");
}

TEST(TextListed, DiffersOnlyInTheCommaBeforeTheLastItem) {
    struct Case {
        std::vector<std::string> items;
        std::string plain, orList, serial;
    };
    // listedSerially adds the comma before the conjunction only from three items on. Two items
    // stay "a and b".
    const Case cases[] = {
        {{}, "", "", ""},
        {{"a"}, "a", "a", "a"},
        {{"a", "b"}, "a and b", "a or b", "a and b"},
        {{"a", "b", "c"}, "a, b and c", "a, b or c", "a, b, and c"},
        {{"a", "b", "c", "d"}, "a, b, c and d", "a, b, c or d", "a, b, c, and d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(Text::listed(c.items), c.plain);
        EXPECT_EQ(Text::listed(c.items, "or"), c.orList);
        EXPECT_EQ(Text::listedSerially(c.items), c.serial);
    }
}

}
