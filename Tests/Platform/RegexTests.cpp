/*
 * Checks Regex::Pattern. Compiling reports failure through an empty result instead of throwing.
 * Matching returns groups as strings or as byte spans, and replacing expands group references. A
 * time limit turns runaway backtracking into no match, and case folding applies only when asked
 * for. Every later test dereferences a compiled pattern, so each pattern used there must compile.
 */
#include "Platform/Regex.h"

#include <gtest/gtest.h>

namespace {

TEST(Regex, CompilesIcuSyntaxOnly) {
    EXPECT_TRUE(Regex::Pattern::compile("^feat/\\p{L}+[-_]?\\d+$"));
    EXPECT_TRUE(Regex::Pattern::compile(""));
    // An unbalanced group and a reversed range each give an empty result, which tests false.
    EXPECT_FALSE(Regex::Pattern::compile("(unclosed"));
    EXPECT_FALSE(Regex::Pattern::compile("[z-a]"));
}

TEST(Regex, FindsWholeAndAllMatches) {
    auto pattern = *Regex::Pattern::compile("-([a-z]+)([0-9]+)");
    EXPECT_TRUE(pattern.findsMatch("x-kep12y"));
    EXPECT_FALSE(pattern.findsMatch("kep12"));
    // wholeMatch needs the pattern to cover the entire text. It lists the whole match first, then
    // each group in order. One trailing space is enough to give nullopt.
    EXPECT_EQ(pattern.wholeMatch("-ab7"), (std::vector<std::string>{"-ab7", "ab", "7"}));
    EXPECT_EQ(pattern.wholeMatch("-ab7 "), std::nullopt);
    EXPECT_EQ(pattern.allMatches("-a1-b2x-c3"),
              (std::vector<std::vector<std::string>>{{"-a1", "a", "1"}, {"-b2", "b", "2"}, {"-c3", "c", "3"}}));
    EXPECT_TRUE(Regex::Pattern::compile("é$")->findsMatch("café"));
}

TEST(Regex, ReplacingAllKeepsGroupsAndNonAsciiText) {
    auto pattern = *Regex::Pattern::compile("(k[a-z]*)_[0-9]+");
    // Group 1 takes "kep" and "kid". "k_" has no digits after its underscore, so it stays as
    // written. The multibyte é and the ellipsis pass through unchanged.
    EXPECT_EQ(pattern.replacingAll("é kep_12, kid_3 and k_", "$1_\u2026"), "é kep_\u2026, kid_\u2026 and k_");
    EXPECT_EQ(pattern.replacingAll("nothing here", "$1"), "nothing here");
    // The backslash escapes the dollar, so the literal text "$1" is inserted instead of group 1.
    EXPECT_EQ(pattern.replacingAll("kay_1", "\\$1"), "$1");
}

TEST(Regex, RunningOutOfTimeIsNoMatch) {
    auto pattern = *Regex::Pattern::compile("^(a+)+$");
    std::string text(40, 'a');
    text += "b";
    // Forty a's followed by a b make the nested plus backtrack exponentially. Exceeding the limit
    // of 50 is reported as no match, not as an error.
    EXPECT_FALSE(pattern.findsMatch(text, 50));  // without a limit this backtracks for ages
    EXPECT_TRUE(pattern.findsMatch("aaaa", 50));
}

}

namespace {

TEST(Regex, MatchesGiveByteSpansOfGroups) {
    using Span = Regex::Pattern::Span;
    auto pattern = *Regex::Pattern::compile("(a)|(é+)(x)?");
    auto matches = pattern.matches("ééb a");
    ASSERT_EQ(matches.size(), 2u);
    // Each span is a byte offset and a length. "éé" is 4 bytes at offset 0. Groups that took no
    // part in the match are nullopt, and the whole match comes first.
    EXPECT_EQ(matches[0].groups,
              (std::vector<std::optional<Span>>{Span{0, 4}, std::nullopt, Span{0, 4}, std::nullopt}));
    EXPECT_EQ(matches[1].groups,
              (std::vector<std::optional<Span>>{Span{6, 1}, Span{6, 1}, std::nullopt, std::nullopt}));
    // Unicode classes and lookbehind, as ICU reads them.
    auto key = *Regex::Pattern::compile("(?<![\\w/])K(\\d+)\\b");
    auto found = key.matches("日K1 xK2 /K3 K٤");
    ASSERT_EQ(found.size(), 1u);
    // K٤ is the only hit. 日 counts as a word character, and x and / are excluded by the
    // lookbehind. ICU's \d accepts the Arabic-Indic digit, so the span is 1 byte for K plus 2 for
    // the digit.
    EXPECT_EQ(found[0].groups[0], (Span{std::string("日K1 xK2 /K3 ").size(), 3}));
}

}

TEST(Regex, CaseInsensitiveWhenAsked) {
    // Full case folding maps ß to ss, so "STRASSE" matches only when caseInsensitive is set.
    auto folded = Regex::Pattern::compile("straße", {.caseInsensitive = true});
    ASSERT_TRUE(folded);
    EXPECT_TRUE(folded->findsMatch("STRASSE"));
    EXPECT_TRUE(folded->findsMatch("Straße"));
    EXPECT_FALSE(Regex::Pattern::compile("straße")->findsMatch("STRASSE"));
}
