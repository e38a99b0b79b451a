/*
 * Checks Text's string helpers: repairing ill-formed UTF-8, trimming, and splitting into pieces,
 * words and lines. Also covered are truncating by user-perceived character, case changes and ASCII
 * transliteration, search folding, strict integer parsing, decimal formatting of doubles, and
 * escaping control characters.
 */
#include "Platform/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextRepairedUtf8, ReplacesEachIllFormedSequence) {
    struct Case {
        std::string bytes, repaired;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},              // truncated sequence: one replacement
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: each byte
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::repairedUtf8(c.bytes), c.repaired);
}

TEST(TextTrimming, WhiteSpaceAndLineBreaks) {
    // trimmed strips white space and line breaks, U+2028 and the no-break space included, from
    // both ends.
    EXPECT_EQ(Text::trimmed(" \t\r\n a b \xE2\x80\xA8\xC2\xA0\n"), "a b");
    EXPECT_EQ(Text::trimmed("\n \n"), "");
    EXPECT_EQ(Text::trimmedNewlines("\n /a b \r\n"), " /a b ");
    // trimmedSpaces strips only horizontal spaces. The trailing line feed stops it at once, so the
    // no-break space before it stays.
    EXPECT_EQ(Text::trimmedSpaces("\t\u3000 a b \u00A0\n"), "a b \u00A0\n");
    EXPECT_EQ(Text::trimmedSpaces(" \t "), "");
}

TEST(TextPieces, DropEmptyOnes) {
    EXPECT_EQ(Text::nonEmptyPieces("::/a::b:", ":"), (std::vector<std::string>{"/a", "b"}));
    // Each character of the separator string splits on its own, so " /" splits at spaces and at
    // slashes. Empty pieces are dropped.
    EXPECT_EQ(Text::nonEmptyPieces("#!/usr/bin/env node -x", " /"),
              (std::vector<std::string>{"#!", "usr", "bin", "env", "node", "-x"}));
    EXPECT_EQ(Text::nonEmptyPieces("", ":"), std::vector<std::string>{});
    EXPECT_EQ(Text::allPieces("a\n\nb\n", '\n'), (std::vector<std::string_view>{"a", "", "b", ""}));
    // allPieces keeps empty pieces, so empty text yields one empty piece.
    EXPECT_EQ(Text::allPieces("", ':'), std::vector<std::string_view>{""});
    // Any white space separates words, a no-break space and a line separator included.
    EXPECT_EQ(Text::words(" kep-12\u00A0fix\u2028log in\t"), (std::vector<std::string>{"kep-12", "fix", "log", "in"}));
    EXPECT_EQ(Text::words(" \n "), std::vector<std::string>{});
}

TEST(TextLines, EveryLineBreakEndsALineAndCarriageReturnLineFeedIsOne) {
    using Lines = std::vector<std::string>;
    // CR LF counts as one break. CR, LF, VT, FF, NEL, U+2028 and U+2029 each end a line on their
    // own.
    EXPECT_EQ(Text::lines("a\r\nb\rc\nd\x0B"
                          "e\x0C"
                          "f\u0085g\u2028h\u2029i"),
              (Lines{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
    EXPECT_EQ(Text::lines("45%\r50%\r"), (Lines{"45%", "50%", ""}));  // the last piece is what follows the end
    // The breaks are LF, CR and CR LF, so three breaks give four empty lines.
    EXPECT_EQ(Text::lines("\n\r\r\n"), (Lines{"", "", "", ""}));
    EXPECT_EQ(Text::lines(""), Lines{""});
}

TEST(TextFirstCharacters, CountsUserPerceivedCharacters) {
    EXPECT_EQ(Text::firstCharacters("abc", 2), "ab");
    EXPECT_EQ(Text::firstCharacters("abc", 9), "abc");
    EXPECT_EQ(Text::firstCharacters("e\u0301e\u0301x", 2), "e\u0301e\u0301");  // a mark stays with its letter
    // A thumbs-up with a skin-tone modifier is one character, so taking 1 keeps both code points.
    EXPECT_EQ(Text::firstCharacters("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", 1), "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    EXPECT_EQ(Text::firstCharacters("abc", 0), "");
}

TEST(TextTransforms, CaseAndLatinAscii) {
    EXPECT_EQ(Text::lowercased("KEP-12 ÄÖ"), "kep-12 äö");
    EXPECT_EQ(Text::uppercased("kep"), "KEP");
    // Transliteration maps ß to ss, the en dash to a hyphen, and Cyrillic and CJK to Latin
    // letters.
    EXPECT_EQ(Text::latinAscii("Größe – Привет 東京"), "Grosse - Privet dong jing");
    // Accents written either way and any letter case fold alike.
    EXPECT_EQ(Text::searchFolded("\u00C9mile STRASSE"), Text::searchFolded("e\u0301mile stra\u00DFe"));
    EXPECT_EQ(Text::searchFolded("\u00C9mile"), "emile");
}

TEST(TextWholeNumber, SignedDecimalOnly) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // Accepted: one optional sign followed by decimal digits, leading zeros included. Spaces,
    // trailing letters, a bare sign and values beyond the int64 range give nullopt.
    const Case cases[] = {{"12", 12},
                          {"+7", 7},
                          {"-3", -3},
                          {"007", 7},
                          {"", std::nullopt},
                          {"-", std::nullopt},
                          {"+", std::nullopt},
                          {"+-1", std::nullopt},
                          {" 1", std::nullopt},
                          {"1a", std::nullopt},
                          {"99999999999999999999", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(Text::wholeNumber(c.text), c.value) << c.text;
}

TEST(TextDecimal, ShortestWithAFractionAndAnExponentOnlyAtTheExtremes) {
    struct Case {
        double number;
        const char* text;
    };
    // Output uses the shortest digits that read back to the same double. Whole numbers get ".0".
    // An exponent appears only below 1e-4 or from 1e17 up, so 2^54 is still written in full.
    const Case cases[] = {
        {30, "30.0"},       {0.1, "0.1"},   {0.05, "0.05"}, {100000, "100000.0"}, {1000000, "1000000.0"},
        {0.0001, "0.0001"}, {-2.5, "-2.5"}, {0, "0.0"},     {1e-05, "1e-05"},     {0x1p54, "18014398509481984.0"},
        {1e17, "1e+17"}};
    for (const auto& c : cases) EXPECT_EQ(Text::decimal(c.number), c.text) << c.text;
}

}

namespace {

TEST(TextEscapedControls, WritesControlCharactersAsEscapesAndLeavesTheRest) {
    struct Case {
        std::string text, escaped;
    };
    const Case cases[] = {
        {"plain é ✓", "plain é ✓"},
        {"a\nb\r\tc", "a\\nb\\r\\tc"},
        {"\x1b[2K\x7f", "\\x1B[2K\\x7F"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"\xc2\x85|\xe2\x80\xa8|\xe2\x80\xa9", "\\u0085|\\u2028|\\u2029"},
        {"back\\slash", "back\\slash"},
        {"\xff ill-formed stays", "\xff ill-formed stays"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::escapedControls(c.text), c.escaped) << c.escaped;
}

}
