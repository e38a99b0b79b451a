/*
 * Checks the board colour rules. A slug hashes to an entry of a fixed palette, personal boards
 * always get one fixed colour, and a valid accent overrides the hash. distinct shifts colours so
 * that different boards shown together don't share one. The expected hex values are pinned, so any
 * change to the hash, the palette or its order fails here.
 */
#include "QuillmarshCore/Boards/BoardColours.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(BoardColours, SlugHashPicksAStablePaletteColour) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "#ff8fb0"},       {"abc", "#ff8fb0"},        {"web", "#ff8fb0"},
        {"a", "#22d3ee"},      {"ab", "#d454b4"},         {"mobile", "#a3e635"},  // a negative 32-bit hash
        {"\u00E9", "#c084fc"}, {"\U0001F600", "#22d3ee"},                         // both surrogate units count
    };
    // The empty slug and several other slugs land on the same palette entry, so a matching colour
    // is never proof that two slugs are equal.
    for (const auto& [slug, colour] : cases) EXPECT_EQ(BoardColours::hex(slug, false, std::nullopt), colour) << slug;
    // A personal board ignores any accent.
    EXPECT_EQ(BoardColours::hex("web", true, "#123456"), "#60a5fa");
    // A given accent is trimmed and lowercased.
    EXPECT_EQ(BoardColours::hex("web", false, " #A3E635 "), "#a3e635");
}

TEST(BoardColours, AccentsAreNormalisedOrDropped) {
    EXPECT_EQ(BoardColours::normalised(" #A3E635 "), "#a3e635");
    EXPECT_EQ(BoardColours::normalised("a3e635"), "#a3e635");
    // Only six hex digits are accepted, with or without a leading hash and outer spaces. Three or
    // eight digits, colour names, a non-hex digit and a leading newline are all dropped.
    for (const char* bad : {"#abc", "#a3e6351f", "red", "#a3e63g", "   ", "\n#a3e635"})
        EXPECT_EQ(BoardColours::normalised(bad), std::nullopt) << bad;
    // light swaps some colours for a counterpart and passes others through unchanged, keeping
    // their letter case.
    EXPECT_EQ(BoardColours::light("#22D3EE"), "#038294");
    EXPECT_EQ(BoardColours::light("#ABCDEF"), "#ABCDEF");
}

TEST(BoardColours, DistinctKeepsBoardsApart) {
    using Mark = BoardColours::Mark;
    // abc and web share the first palette colour; the second moves on to the next free one.
    const auto colours = BoardColours::distinct({Mark{"b:abc", "abc", false}, Mark{"b:me", "me", true},
                                                 Mark{"b:web", "web", false}, Mark{"b:me2", "me2", true},
                                                 Mark{"b:abc", "zzz", false}, Mark{"b:x", "x", false, "#ff8fb0"}});
    // A key seen again keeps its first colour even with another slug, and personal marks keep the
    // personal colour even when repeated. A board whose own accent is already taken moves on to a
    // free palette colour.
    EXPECT_EQ(colours, (std::vector<std::string>{"#ff8fb0", "#60a5fa", "#22d3ee", "#60a5fa", "#ff8fb0", "#a3e635"}));

    std::vector<Mark> seven;
    // Seven different keys share one slug, so six of them fill the palette.
    for (int i = 0; i < 7; ++i) seven.push_back({"k" + std::to_string(i), "web", false});
    const auto full = BoardColours::distinct(seven);
    EXPECT_EQ(std::set<std::string>(full.begin(), full.end() - 1).size(), 6u);
    EXPECT_EQ(full.back(), "#ff8fb0");  // all six taken: the base colour stays
}

}
