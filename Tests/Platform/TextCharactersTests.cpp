#include "Platform/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCharacters, CountsGraphemeClusters) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"e\u0301", 1},
        {"👩‍💻", 1},
        {"🇫🇷🇩🇪", 2},
        {"\r\n", 1},
        {"a\xff"
         "b",
         3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::characterCount(c.text), c.count) << c.text;
        std::string rejoined;
        for (auto character : Text::characters(c.text)) rejoined += character;
        EXPECT_EQ(rejoined, c.text);
    }
}

TEST(TextCharacters, WhiteSpaceAndWellFormedness) {
    for (std::string space : {" ", "\t", "\u00a0", "\u3000", "\u2028", " \u0301"})
        EXPECT_TRUE(Text::isWhiteSpace(space)) << space;
    for (std::string other : {"a", "", "\u200b", "#"}) EXPECT_FALSE(Text::isWhiteSpace(other)) << other;
    EXPECT_TRUE(Text::isValidUtf8("plain é 👩‍💻"));
    for (std::string bad : {"\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf"}) EXPECT_FALSE(Text::isValidUtf8(bad));
}

}

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <random>

namespace {

// ICU's own walk over the whole text, the reference for the shortcut through plain ASCII.
std::vector<std::string_view> clustersByIcu(std::string_view text) {
    std::vector<std::string_view> clusters;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    ubrk_setUText(iterator, utext, &status);
    int32_t start = ubrk_first(iterator);
    for (int32_t end = ubrk_next(iterator); end != UBRK_DONE; start = end, end = ubrk_next(iterator))
        clusters.push_back(text.substr(start, end - start));
    ubrk_close(iterator);
    utext_close(utext);
    return clusters;
}

TEST(TextCharacters, AgreesWithIcuOnMixedText) {
    const std::vector<std::string> pieces = {
        "a",      "1",      "#",      " ",      "\r", "\n",   "\t",       "\u0301", "\u200d",
        "\ufe0f", "\u20e3", "👩",      "💻",      "🇫",  "🇷",    "\u0600",   "\u1100", "\u1161",
        "\u11a8", "\u0915", "\u094d", "\u093f", "é",  "\xff", "\xe2\x82",
    };
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int i = static_cast<int>(random() % 24); i > 0; --i) text += pieces[random() % pieces.size()];
        ASSERT_EQ(Text::characters(text), clustersByIcu(text)) << text;
    }
}

}
