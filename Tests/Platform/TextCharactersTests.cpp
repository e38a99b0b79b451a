/*
 * Checks how Text splits UTF-8 into user-perceived characters (grapheme clusters) and how it
 * classifies them. Covered are counts, UTF-16 lengths, white space, validity, control and format
 * characters, letter and number categories, the last character, and capitalising. A randomised
 * test compares the split with ICU's character break iterator, used as the reference. A threaded
 * test runs splitting and capitalising from several threads at once, since break iterators are
 * reused between calls.
 */
#include "Platform/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCharacters, CountsGraphemeClusters) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    // "\r\n" is one character, but a lone \r or \n counts on its own. In "a\rb\n" that gives 4. An
    // ill-formed byte such as 0xFF is one character, so "a\xffb" counts 3.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"e\u0301", 1},
        {"👩‍💻", 1},
        {"🇫🇷🇩🇪", 2},
        {"\r\n", 1},
        {"ab\r\ncd", 5},
        {"a\rb\n", 4},
        {"a\xff"
         "b",
         3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::characterCount(c.text), c.count) << c.text;
        std::string rejoined;
        // Joining the pieces back must reproduce the exact bytes, so splitting never drops or
        // alters anything, ill-formed bytes included.
        for (auto character : Text::characters(c.text)) rejoined += character;
        EXPECT_EQ(rejoined, c.text);
    }
}

TEST(TextCharacters, MeasuresUtf16CodeUnits) {
    struct Case {
        std::string text;
        std::size_t units;
    };
    // harnessChars counts UTF-16 code units. A character beyond the basic plane takes two, so the
    // joined emoji is 2 + 1 + 2 = 5. Each ill-formed byte counts as one unit.
    const Case cases[] = {
        {"", 0},        {"abc", 3},        {"caf\u00e9", 4},
        {"e\u0301", 2}, {"\U0001F600", 2}, {"\U0001F469\u200D\U0001F4BB", 5},
        {"\uFFFF", 1},  {"\xff\xfe", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::harnessChars(c.text), c.units) << c.text;
}

TEST(TextCharacters, WhiteSpaceAndWellFormedness) {
    // A space followed by a combining mark still counts as white space, because the whole cluster
    // is judged by its base.
    for (std::string space : {" ", "\t", "\u00a0", "\u3000", "\u2028", " \u0301"})
        EXPECT_TRUE(Text::isWhiteSpace(space)) << space;
    for (std::string other : {"a", "", "\u200b", "#"}) EXPECT_FALSE(Text::isWhiteSpace(other)) << other;
    EXPECT_TRUE(Text::isValidUtf8("plain é 👩‍💻"));
    // Rejected, in order: a stray 0xFF, a truncated lead byte, an encoded surrogate and an
    // overlong encoding.
    for (std::string bad : {"\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf"}) EXPECT_FALSE(Text::isValidUtf8(bad));
}

TEST(TextCharacters, ControlAndFormatCharacters) {
    struct Case {
        std::string text;
        bool control, controlOrFormat;
    };
    // Zero-width space, right-to-left override and byte order mark count only under
    // control-or-format. An ill-formed byte counts under neither.
    const Case cases[] = {
        {"/plain/path é", false, false}, {"a\nb", true, true},    {"\x7f", true, true},
        {"\u0085", true, true},          {"\u2028", true, false}, {"a\u200bb", false, true},
        {"\u202e", false, true},         {"\ufeff", false, true}, {"\xff", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::hasControlCharacters(c.text), c.control) << c.text;
        EXPECT_EQ(Text::hasControlOrFormatCharacters(c.text), c.controlOrFormat) << c.text;
    }
}

}

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <atomic>
#include <random>
#include <thread>

namespace {

// ICU's own walk over the whole text, the reference for the shortcut through plain ASCII.
std::vector<std::string_view> clustersByIcu(std::string_view text) {
    std::vector<std::string_view> clusters;
    UErrorCode status = U_ZERO_ERROR;
    // ICU's break offsets index the same UTF-8 bytes that the UText reads, so they can slice
    // `text` directly.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    ubrk_setUText(iterator, utext, &status);
    int32_t start = ubrk_first(iterator);
    // Each pair of consecutive boundaries bounds one cluster. UBRK_DONE comes after the boundary
    // at the end of the text.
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
    // The fixed seed 7 makes every run build the same 3000 texts, so a failure repeats. Each text
    // joins 0 to 23 random pieces. The pieces mix ASCII, CR and LF, combining marks, joiners,
    // regional indicators, prepended marks, Hangul jamo, Devanagari and ill-formed bytes.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int i = static_cast<int>(random() % 24); i > 0; --i) text += pieces[random() % pieces.size()];
        ASSERT_EQ(Text::characters(text), clustersByIcu(text)) << text;
        // lastCharacter is compared only on non-empty text, because back() needs at least one
        // cluster.
        if (!text.empty()) {
            ASSERT_EQ(Text::lastCharacter(text), clustersByIcu(text).back()) << text;
        }
    }
}

// Break iterators are kept from one call to the next: threads walking and capitalising at once
// must each get their own.
TEST(TextCharacters, ThreadsWalkAndCapitaliseAtOnce) {
    const std::string texts[] = {"e\u0301\U0001F1EB\U0001F1F7x", "\u0915\u094d\u093f a\r\nb", "日本 👩‍💻"};
    const std::string titles[] = {"side note", "ǆemal-x", "nOTE"};
    const std::string titled[] = {"Side Note", "ǅemal-X", "Note"};
    std::vector<std::thread> threads;
    // Four threads increment this counter together, so it has to be atomic. It is checked only
    // after every thread has joined.
    std::atomic<int> wrong = 0;
    for (int each = 0; each < 4; ++each)
        threads.emplace_back([&, each] {
            for (int round = 0; round < 300; ++round) {
                // Adding the thread number shifts the start index, so at any moment the threads
                // tend to work on different texts.
                auto at = static_cast<std::size_t>(each + round) % 3;
                if (Text::characters(texts[at]) != clustersByIcu(texts[at])) ++wrong;
                if (Text::capitalized(titles[at]) != titled[at]) ++wrong;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

}

namespace {

TEST(TextCharacters, CategoriesOfCharacters) {
    // A letter followed by a combining accent still counts as a letter. Below, an emoji, the empty
    // string and an ill-formed byte count as neither letter nor number.
    for (std::string letter : {"a", "É", "日", "e\u0301", "ß"}) EXPECT_TRUE(Text::isLetter(letter)) << letter;
    for (std::string number : {"7", "\u0663", "Ⅻ", "½"}) EXPECT_TRUE(Text::isNumber(number)) << number;
    for (std::string other : {"-", "_", " ", "👩‍💻", "", "\xff"}) {
        EXPECT_FALSE(Text::isLetter(other)) << other;
        EXPECT_FALSE(Text::isNumber(other)) << other;
    }
    // isBlank accepts only horizontal spaces. Line breaks and U+2028 are not blank, even though
    // U+2028 counts as white space.
    for (std::string blank : {" ", "\t", "\u00a0", "\u3000"}) EXPECT_TRUE(Text::isBlank(blank)) << blank;
    for (std::string other : {"\n", "\r", "\u2028", "a"}) EXPECT_FALSE(Text::isBlank(other)) << other;
}

TEST(TextCharacters, LastCharacterAndCapitals) {
    struct Case {
        std::string text, last;
    };
    const Case cases[] = {{"", ""},
                          {"ab", "b"},
                          {"xe\u0301", "e\u0301"},
                          {"a👩‍💻", "👩‍💻"},
                          {"a\r\n", "\r\n"},
                          {"日本", "本"},
                          {"🇫🇷🇩🇪", "🇩🇪"},
                          // Prepended marks join the character after them, ASCII or not.
                          {"x\u0600a", "\u0600a"},
                          {"\u0600\u0601a", "\u0600\u0601a"},
                          {"\u0600\t", "\t"},
                          {"\u0600\r\n", "\r\n"},
                          {"\U000110BDa", "\U000110BDa"}};
    for (const auto& c : cases) EXPECT_EQ(Text::lastCharacter(c.text), c.last) << c.text;
    EXPECT_EQ(Text::capitalized("nOTE"), "Note");
    EXPECT_EQ(Text::capitalized("x"), "X");
    EXPECT_EQ(Text::capitalized("don't"), "Don't");
    EXPECT_EQ(Text::capitalized("side note"), "Side Note");
    // capitalized uses title case, so the digraph ǆ becomes ǅ and not Ǆ. It also lowers the rest
    // of each word ("nOTE" gives "Note"), and "don't" stays one word.
    EXPECT_EQ(Text::capitalized("ǆemal"), "ǅemal");
    EXPECT_EQ(Text::capitalized(""), "");
}

TEST(TextCharacters, WithFirstUpperLeavesTheRestAsWritten) {
    // Only the first character changes. ß uppercases to two letters, SS. A leading space or line
    // break is the first character, so nothing is raised.
    EXPECT_EQ(Text::withFirstUpper("data-model nOTE"), "Data-model nOTE");
    EXPECT_EQ(Text::withFirstUpper("\u00e9t\u00e9"), "\u00c9t\u00e9");
    EXPECT_EQ(Text::withFirstUpper("e\u0301x"), "E\u0301x");  // the whole first character, accent kept
    EXPECT_EQ(Text::withFirstUpper("\u00dfa"), "SSa");
    EXPECT_EQ(Text::withFirstUpper(" a"), " a");
    EXPECT_EQ(Text::withFirstUpper("a"), "A");
    EXPECT_EQ(Text::withFirstUpper("\r\nx"), "\r\nx");
    EXPECT_EQ(Text::withFirstUpper(""), "");
}

}
