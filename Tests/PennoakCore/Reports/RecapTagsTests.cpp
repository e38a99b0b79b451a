/*
 * Checks the tag side of Recap. tagTime spreads tracked pieces over the labels of their logs.
 * tagStats merges current and previous closings with tag time into one list. shape picks a
 * closings or a time basis and the chart shares. bestClosed finds the best earlier week or month
 * of closings. The helpers fix everything except the numbers each case checks.
 */
#include "PennoakCore/Reports/Recap.h"

#include "ReportSamples.h"

#include <gtest/gtest.h>

namespace {

using ReportSamples::at;
using ReportSamples::entry;
using ReportSamples::span;
using namespace std::chrono_literals;
using Basis = Recap::TagShape::Basis;

// The piece lasts `length` from the entry's start, so tagTime counts `length` and not the entry's
// three hours; with no number the entry has no log.
Wrapup::Piece piece(std::optional<std::int64_t> number, std::chrono::minutes length) {
    std::optional<LogLink> log;
    if (number) log = LogLink{"web", *number, "KEP-" + std::to_string(*number), "Log"};
    TimeEntry on = entry("A", "2026-03-10T09:00:00Z", "2026-03-10T12:00:00Z", log);
    return {on, {on.start, length}};
}

Recap::Closed closed(std::int64_t number, std::vector<std::string> labels) {
    return {"web", "Web", number, "KEP-" + std::to_string(number), "Log", at("2026-03-10T12:00:00Z"), std::nullopt,
            std::move(labels), std::nullopt, false};
}

// Takes closed and seconds before the previous pair and reorders them into TagStat's field order.
Recap::TagStat tag(std::string label, int closed, double seconds, int previousClosed = 0, double previousSeconds = 0) {
    return {std::move(label), closed, previousClosed, seconds, previousSeconds};
}

}

TEST(RecapTags, TimeGoesWholeToEachLabelOfTheLog) {
    std::map<std::string, std::vector<std::string>> labels{{"web#1", {"ui", "billing"}}, {"web#2", {}}};
    // Log 1's 30 minutes go whole to both of its labels. Untagged adds log 2's empty label list
    // (600), log 3, which is missing from the map (300), and the piece with no log (900), for
    // 1800.
    auto time = Recap::tagTime({piece(1, 30min), piece(2, 10min), piece(3, 5min), piece(std::nullopt, 15min)}, labels);
    EXPECT_EQ(time.seconds, (std::map<std::string, double>{{"billing", 1800}, {"ui", 1800}}));
    EXPECT_EQ(time.untagged, 1800);
}

TEST(RecapTags, TheTagListKeepsTagsWithClosingsOrTime) {
    Recap::TagTime time{{{"ui", 3600}, {"api", 3600}, {"Zeta", 60}}, 0};
    Recap::TagTime before{{{"old", 7200}}, 0};
    // gone and old occur only in the previous period and are dropped. ui stays for its current
    // time and keeps log 9 as one previous closing.
    auto tags = Recap::tagStats({closed(1, {"api", "api"}), closed(2, {"docs"})}, {closed(9, {"ui", "gone"})}, time, before);
    std::vector<std::string> labels;
    for (const auto& stat : tags) labels.push_back(stat.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"api", "docs", "ui", "Zeta"}));
    EXPECT_EQ(tags[0], tag("api", 1, 3600));  // a log counts once however often it lists the label
    EXPECT_EQ(tags[2], tag("ui", 0, 3600, 1, 0));
}

TEST(RecapTags, ShapeBasisLeadersAndShares) {
    // Two closings of one tag each: time decides.
    std::vector<Recap::TagStat> tags{tag("a", 1, 100), tag("b", 1, 300), tag("c", 0, 200)};
    auto byTime = Recap::shape(tags, {}, {{"a", 50}, {"b", 50}});
    ASSERT_TRUE(byTime);
    EXPECT_EQ(byTime->basis, Basis::time);
    EXPECT_EQ(byTime->labels, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(byTime->current, (std::vector<double>{0.5, 200.0 / 600, 100.0 / 600}));
    EXPECT_EQ(byTime->previous, (std::vector<double>{0, 0, 0}));  // no previous seconds on the tags themselves

    // Two closings of two tags each: closings decide, the previous total counts each log once.
    tags = {tag("a", 2, 0, 1), tag("b", 2, 0, 1), tag("c", 0, 900)};
    // c has 900 seconds but no closings, so the closings basis leaves it out.
    auto byClosed = Recap::shape(tags, {closed(7, {"a", "b"})}, {});
    EXPECT_FALSE(byClosed);  // only two tags were closed
    tags.push_back(tag("d", 1, 0));
    byClosed = Recap::shape(tags, {closed(7, {"a", "b"})}, {});
    ASSERT_TRUE(byClosed);
    EXPECT_EQ(byClosed->basis, Basis::closed);
    EXPECT_EQ(byClosed->labels, (std::vector<std::string>{"a", "b", "d"}));
    // Current shares divide by five closings (2 + 2 + 1). Previous shares divide by the single
    // previous log, which carries both a and b.
    EXPECT_EQ(byClosed->current, (std::vector<double>{0.4, 0.4, 0.2}));
    EXPECT_EQ(byClosed->previous, (std::vector<double>{1, 1, 0}));

    // Eight tags with time: six shown, shares of all eight.
    std::vector<Recap::TagStat> eight;
    // Labels run h down to a, all with equal seconds, and they come back in alphabetical order.
    // Six are kept, and each share is 100 of all 800 seconds.
    for (int i = 0; i < 8; ++i) eight.push_back(tag(std::string(1, char('h' - i)), 0, 100));
    auto six = Recap::shape(eight, {}, {});
    ASSERT_TRUE(six);
    EXPECT_EQ(six->labels, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(six->current, std::vector<double>(6, 0.125));

    EXPECT_FALSE(Recap::shape({tag("a", 0, 10), tag("b", 0, 10)}, {}, {}));
    EXPECT_EQ(rawValue(Basis::closed), "closed");
    EXPECT_EQ(fromRawValue<Basis>("Time"), std::nullopt);
}

TEST(RecapTags, BestEarlierClosingPeriod) {
    Calendar calendar = TestSupport::calendarIn("Europe/London", UCAL_MONDAY, "en_GB");
    Date before = at("2026-03-09T00:00:00Z");  // a Monday
    std::map<Date, int> perDay{{at("2026-02-09T00:00:00Z"), 3}, {at("2026-02-17T00:00:00Z"), 4},
                               {at("2026-02-19T00:00:00Z"), 3}, {at("2026-02-23T00:00:00Z"), 2},
                               {at("2026-03-08T00:00:00Z"), 5}, {at("2026-03-09T00:00:00Z"), 40}};
    // With weeks from Monday the totals are 3, 7 (4 + 3), 2 and 5 (Sunday 8 March). The 40 on 9
    // March lies in the week of `before` and is left out.
    EXPECT_EQ(Recap::bestClosed(perDay, Recap::Scope::week, before, calendar), 7);
    perDay.erase(at("2026-02-09T00:00:00Z"));
    // The week of 16 February still holds 7, yet with the history now starting there the result is
    // empty.
    EXPECT_EQ(Recap::bestClosed(perDay, Recap::Scope::week, before, calendar), std::nullopt);
    // A day with no closings still opens its week.
    perDay[at("2026-01-05T00:00:00Z")] = 0;
    EXPECT_EQ(Recap::bestClosed(perDay, Recap::Scope::week, before, calendar), 7);
    // January holds only the zero, February 4 + 3 + 2, and March before the 9th holds 5.
    EXPECT_EQ(Recap::bestClosed(perDay, Recap::Scope::month, before, calendar), 9);  // February
}
