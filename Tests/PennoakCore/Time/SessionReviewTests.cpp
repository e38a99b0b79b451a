/*
 * Checks SessionReview. bounds gives the interval a reviewed entry may stretch to between its
 * neighbours and now. adjusted fits a chosen start and end into those bounds after snapping, snap
 * rounds instants to five-minute marks, and work lists the logs touched by sessions within an
 * interval. numbered gives entries distinct ids; an entry sharing the reviewed entry's id counts
 * as itself, not as a neighbour.
 */
#include "PennoakCore/Time/SessionReview.h"

#include "PlannerSamples.h"

#include <gtest/gtest.h>

using namespace PlannerSamples;
using namespace std::chrono_literals;

namespace {
TimeEntry numbered(TimeEntry entry, int n) {
    entry.id = "00000000-0000-4000-8000-00000000000" + std::to_string(n);
    return entry;
}
}

// With no earlier neighbour the lower bound falls 12 hours before the start. The upper bound is
// now, or an earlier next start, but never before the entry's own end. A running reviewed entry
// ends at now, and a running neighbour's end is taken as now.
TEST(SessionReview, BoundsRunBetweenTheNeighbours) {
    auto reviewed = numbered(entry(P, "10:00", "11:00"), 1);
    auto runningReviewed = numbered(entry(P, "10:00", std::nullopt), 1);
    auto halfASecondOver = numbered(entry(Q, "09:30", "10:00"), 3);
    *halfASecondOver.end += 500ms;
    struct Case {
        const char* name;
        TimeEntry entry;
        std::vector<TimeEntry> among;
        Date now;
        DateInterval expected;
    };
    const Case cases[] = {
        {"no neighbours", reviewed, {reviewed}, t("15:00"), DateInterval::between(t("10:00") - 12h, t("15:00"))},
        {"a running entry ends at now", runningReviewed, {numbered(entry(P, "12:00", "13:00"), 2)}, t("11:30"),
         DateInterval::between(t("10:00") - 12h, t("11:30"))},
        {"a neighbour ending at the start", reviewed, {numbered(entry(Q, "08:00", "10:00"), 2)}, t("15:00"),
         span("10:00", "15:00")},
        {"one ending half a second after the start still bounds", reviewed,
         {numbered(entry(Q, "08:00", "09:00"), 2), halfASecondOver}, t("15:00"), span("10:00", "15:00")},
        {"one ending two seconds after is ignored", reviewed,
         {numbered(entry(Q, "08:00", "09:00"), 2), numbered(entry(Q, "09:30", "10:00:02"), 3)}, t("15:00"),
         span("09:00", "15:00")},
        {"a later neighbour", reviewed, {numbered(entry(Q, "12:00", "13:00"), 2), numbered(entry(Q, "13:30", "14:00"), 3)},
         t("15:00"), DateInterval::between(t("10:00") - 12h, t("12:00"))},
        {"a later neighbour starting a second early pins the end", reviewed, {numbered(entry(Q, "10:59:59", "12:00"), 2)},
         t("15:00"), DateInterval::between(t("10:00") - 12h, t("11:00"))},
        {"a later neighbour after now", reviewed, {numbered(entry(Q, "16:00", "17:00"), 2)}, t("15:00"),
         DateInterval::between(t("10:00") - 12h, t("15:00"))},
        {"an entry ending after now keeps its end", reviewed, {numbered(entry(Q, "12:00", "13:00"), 2)}, t("10:30"),
         DateInterval::between(t("10:00") - 12h, t("11:00"))},
        {"a running neighbour ends now", reviewed, {numbered(entry(Q, "07:00", std::nullopt), 2)}, t("09:00"),
         DateInterval::between(t("09:00"), t("11:00"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SessionReview::bounds(c.entry, c.among, c.now), c.expected);
    }
}

// Times snap to five-minute marks with halves rounding up, and a result shorter than a minute is
// stretched. Both 10:02:30 and 10:02:40 snap to 10:05, so the start moves back to 10:04. When the
// bounds forbid that, the end moves forward instead, giving 10:05–10:06.
TEST(SessionReview, AdjustingSnapsThenClampsThenStretches) {
    auto wide = span("00:00", "23:00");
    struct Case {
        const char* name;
        Date start, end;
        DateInterval bounds, expected;
    };
    const Case cases[] = {
        {"both snap together", t("10:02:30"), t("10:02:40"), wide, span("10:04", "10:05")},
        {"the start cannot go back", t("10:02:30"), t("10:02:40"),
         DateInterval::between(t("10:04:30"), t("23:00")), span("10:05", "10:06")},
        {"clamped into the bounds", t("09:00"), t("12:00"), span("09:31", "11:29"), span("09:31", "11:29")},
        {"short bounds are passed", t("10:00"), t("10:10"), span("10:00", "10:00:30"), span("10:00", "10:01")},
        {"an end before the start", t("11:00"), t("10:00"), wide, span("09:59", "10:00")},
        {"just under a half rounds down", t("10:02:29"), t("11:00"), wide, span("10:00", "11:00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SessionReview::adjusted(c.start, c.end, c.bounds), c.expected);
    }
    // Halves go away from 2001's start: before it, earlier.
    EXPECT_EQ(SessionReview::snap(TimeSamples::at("2000-12-31T23:57:30Z")), TimeSamples::at("2000-12-31T23:55:00Z"));
    EXPECT_EQ(SessionReview::snap(TimeSamples::at("2001-01-01T00:02:30Z")), TimeSamples::at("2001-01-01T00:05:00Z"));
    // One second past the half reaches the next mark on either side of that start.
    EXPECT_EQ(SessionReview::snap(TimeSamples::at("2000-12-31T23:57:31Z")), TimeSamples::at("2001-01-01T00:00:00Z"));
}

// A session that only touches the interval at 12:00 counts, but one starting a second later does
// not. Each board and number appears once, with actions joined in session start order and
// duplicates kept. first is clamped to the interval start, so a 09:00 session gives 10:00. A
// person's session clears the agent flag, and the headline action is the strongest, matched
// without case.
TEST(SessionReview, WorkListsEachLogOnceFromItsFirstSession) {
    auto interval = span("10:00", "12:00");
    auto first = session("web", "09:00", "10:30", true, {item(5, {"updated", "noted", "updated"}, "Login")});
    auto second = session("web", "11:00", "11:30", false, {item(5, {"noted", "Closed"}, "Renamed"), item(2, {})});
    auto touching = session("api", "12:00", "12:30", true, {item(1, {"created"})});
    auto outside = session("docs", "12:00:01", "13:00", false, {item(8, {})});
    auto rows = SessionReview::work(interval, {outside, touching, second, first});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (SessionReview::LogWork{{"web", "web"}, 5, "KEP-5", "Login", {"updated", "noted", "updated", "Closed"},
                                               false, t("10:00")}));
    EXPECT_EQ(rows[0].id(), "web#5");
    EXPECT_EQ(rows[0].headline(), Schedule::Action::closed);
    EXPECT_EQ(rows[1].id(), "web#2");
    EXPECT_EQ(rows[1].first, t("11:00"));
    EXPECT_EQ(rows[1].headline(), Schedule::Action::updated);
    EXPECT_EQ(rows[2].id(), "api#1");
    EXPECT_TRUE(rows[2].agent);
    EXPECT_TRUE(SessionReview::work(interval, {outside}).empty());
    EXPECT_TRUE(SessionReview::work(interval, {}).empty());

    // Equal firsts order by reference.
    auto both = session("web", "10:00", "10:10", false, {item(20, {}), item(3, {})});
    auto ordered = SessionReview::work(interval, {both});
    EXPECT_EQ(ordered[0].ref, "KEP-20");
    EXPECT_EQ(ordered[1].ref, "KEP-3");
}
