/*
 * Checks keyword matching and idle-time nudges. ProjectMatcher splits keyword text and picks the
 * project whose keyword appears in a text as a whole word. NudgeDetector is fed timed samples
 * through record and returns a Suggestion once enough untracked time on one project collects. plus
 * offsets a fixed morning instant by fractional seconds rounded to milliseconds, and withKeywords
 * builds a project with keywords and an archived flag.
 */
#include "PennoakCore/Time/Nudges.h"

#include "TimeSamples.h"

#include <gtest/gtest.h>

namespace {

using TimeSamples::projectA;
using TimeSamples::projectB;
const Date morning = TimeSamples::at("2026-03-02T09:00:00Z");

Date plus(double seconds) {
    return morning + std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

Project withKeywords(std::string id, std::vector<std::string> keywords, bool archived = false) {
    auto out = TimeSamples::project(std::move(id));
    out.keywords = std::move(keywords);
    out.archived = archived;
    return out;
}

}

// Only commas, semicolons and line feeds split, and items are trimmed. Empty items are dropped, a
// carriage return does not split, and duplicates or case variants are all kept.
TEST(ProjectMatcher, ParsesKeywordsAtCommasSemicolonsAndLineFeeds) {
    EXPECT_EQ(ProjectMatcher::parse("Acme, widget;  big client\nfoo"),
              (std::vector<std::string>{"Acme", "widget", "big client", "foo"}));
    EXPECT_EQ(ProjectMatcher::parse("a\r\nb"), (std::vector<std::string>{"a\r\nb"}));
    EXPECT_EQ(ProjectMatcher::parse("a\rb"), (std::vector<std::string>{"a\rb"}));
    EXPECT_TRUE(ProjectMatcher::parse(" ,;\n\t, ").empty());
    EXPECT_EQ(ProjectMatcher::parse("X;x;X"), (std::vector<std::string>{"X", "x", "X"}));
}

// Letters, including accented ones, and digits, including Arabic-Indic ones, count as part of a
// word. Spaces, hyphens and underscores end a word. A precomposed "é" is expected to match "e"
// followed by a combining accent.
TEST(ProjectMatcher, FindsWholeWordsOnly) {
    struct Case {
        const char* text;
        const char* word;
        bool found;
    } cases[] = {
        {"my api-client", "api", true}, {"use api", "api", true},   {"rapid api", "api", true},
        {"rapid", "api", false},        {"apis", "api", false},      {"api2", "api", false},
        {"the big client call", "big client", true},                 {"éapi", "api", false},
        {"caf\u00E9 time", "cafe\u0301", true},                      {"x_api_y", "api", true},
        {"\u0661api", "api", false},  // an Arabic-Indic digit is a number
    };
    for (const auto& c : cases) EXPECT_EQ(ProjectMatcher::containsWord(c.text, c.word), c.found) << c.text;
}

// The longest keyword wins, so "acme corp" beats "acme". With equal lengths, as with "web" and
// "app", the first project given wins. Archived projects are skipped even with the longest match.
// The padded " ab " matches as "ab", the one-letter "a" finds nothing in "a b", and a project
// without keywords matches nothing.
TEST(ProjectMatcher, TheLongestKeywordWins) {
    auto acme = withKeywords("A0000000-0000-4000-8000-000000000000", {"acme"});
    auto acmeCorp = withKeywords("B0000000-0000-4000-8000-000000000000", {"acme corp"});
    EXPECT_EQ(ProjectMatcher::match("Invoice for ACME Corp", {acme, acmeCorp})->id, acmeCorp.id);
    auto web = withKeywords("C0000000-0000-4000-8000-000000000000", {"web"});
    auto app = withKeywords("D0000000-0000-4000-8000-000000000000", {"app"});
    EXPECT_EQ(ProjectMatcher::match("web app", {web, app})->id, web.id);
    auto archived = withKeywords("E0000000-0000-4000-8000-000000000000", {"acme corp ltd"}, true);
    auto single = withKeywords("F0000000-0000-4000-8000-000000000000", {"a", " ab "});
    EXPECT_EQ(ProjectMatcher::match("acme corp ltd", {archived, acme})->id, acme.id);
    EXPECT_EQ(ProjectMatcher::match("a b", {single}), std::nullopt);
    EXPECT_EQ(ProjectMatcher::match("x ab y", {single})->id, single.id);
    EXPECT_EQ(ProjectMatcher::match("anything", {TimeSamples::project("G0000000-0000-4000-8000-000000000000")}), std::nullopt);
}

// With the default settings, samples every 10 s first yield a suggestion at 240 s, dated from the
// first sample. Samples every 60 s never yield one within the hour.
TEST(NudgeDetector, SuggestsAfterEnoughUntrackedTime) {
    NudgeDetector detector;
    std::optional<NudgeDetector::Suggestion> first;
    double when = -1;
    for (double s = 0; s <= 400 && !first; s += 10) {
        first = detector.record(plus(s), projectA, false, false);
        when = s;
    }
    ASSERT_TRUE(first);
    EXPECT_EQ(when, 240);
    EXPECT_EQ(*first, (NudgeDetector::Suggestion{projectA, morning}));

    NudgeDetector slow;
    for (double s = 0; s <= 3600; s += 60) EXPECT_FALSE(slow.record(plus(s), projectA, false, false)) << s;
}

// With threshold 10, the sample at 10 s brings 10 s of untracked time and fires at once. A later
// suggestion for the same project is then held back until 3610 s.
TEST(NudgeDetector, WaitsOutTheCooldownForTheSameProject) {
    NudgeDetector detector;
    detector.window = 30;
    detector.threshold = 10;
    detector.record(plus(0), projectA, false, false);
    auto first = detector.record(plus(10), projectA, false, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->since, plus(0));
    for (double s = 20; s < 3610; s += 10) ASSERT_FALSE(detector.record(plus(s), projectA, false, false)) << s;
    // The oldest sample in the window, at 3,580 s, less its 10 s.
    EXPECT_EQ(detector.record(plus(3610), projectA, false, false), (NudgeDetector::Suggestion{projectA, plus(3570)}));

    // A snooze at 0 s blocks the suggestion that would come at 20 s, but allows one at 3600 s.
    NudgeDetector snoozed;
    snoozed.threshold = 10;
    snoozed.snooze(projectA, plus(0));
    snoozed.record(plus(0), projectA, false, false);
    EXPECT_FALSE(snoozed.record(plus(20), projectA, false, false));
    EXPECT_TRUE(snoozed.record(plus(3600), projectA, false, false));  // exactly the cooldown later
}

// Trace with threshold 20: after the reset, A gains 14 s at 30 and 0 s going back to 5. B takes
// the 5 s up to 10, and A gains the 6 s up to 16. That totals 20 s for A, dated 30 − 14 = 16.
TEST(NudgeDetector, TimersAwayTimeAndAClockGoingBackCountNothing) {
    NudgeDetector detector;
    detector.threshold = 20;
    detector.record(plus(0), projectA, false, false);
    detector.record(plus(15), projectA, false, false);
    EXPECT_FALSE(detector.record(plus(16), projectA, true, false));  // clears the samples
    EXPECT_FALSE(detector.record(plus(30), projectA, false, false));  // 14 s since the last call
    EXPECT_FALSE(detector.record(plus(5), projectA, false, false));   // backwards: 0
    EXPECT_FALSE(detector.record(plus(10), projectB, false, false));  // 5 s for B
    auto suggestion = detector.record(plus(16), projectA, false, false);
    ASSERT_TRUE(suggestion);
    EXPECT_EQ(suggestion->since, plus(16));  // the first A sample after the reset, less its 14 s
    // A sample with the fourth flag set yields nothing, and so does a sample with no project.
    EXPECT_FALSE(detector.record(plus(100), projectA, false, true));
    EXPECT_FALSE(detector.record(plus(500), std::nullopt, false, false));
}
