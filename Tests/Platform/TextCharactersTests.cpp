#include "Platform/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCharacters, CountsGraphemeClusters) {
    struct Case { std::string text; std::size_t count; };
    const Case cases[] = {
        {"", 0}, {"abc", 3}, {"e\u0301", 1}, {"👩‍💻", 1}, {"🇫🇷🇩🇪", 2}, {"\r\n", 1}, {"a\xff" "b", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::characterCount(c.text), c.count) << c.text;
        std::string rejoined;
        for (auto character : Text::characters(c.text)) rejoined += character;
        EXPECT_EQ(rejoined, c.text);
    }
}

TEST(TextCharacters, WhiteSpaceAndWellFormedness) {
    for (std::string space : {" ", "\t", "\u00a0", "\u3000", "\u2028", " \u0301"}) EXPECT_TRUE(Text::isWhiteSpace(space)) << space;
    for (std::string other : {"a", "", "\u200b", "#"}) EXPECT_FALSE(Text::isWhiteSpace(other)) << other;
    EXPECT_TRUE(Text::isValidUtf8("plain é 👩‍💻"));
    for (std::string bad : {"\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf"}) EXPECT_FALSE(Text::isValidUtf8(bad));
}

}
