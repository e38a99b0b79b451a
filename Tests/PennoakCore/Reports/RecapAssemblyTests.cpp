/*
 * Builds whole Recap objects from time entries, closed logs, labels and plans, then checks the
 * text, persona, profile axes, efficiency, milestone, facts and slides they produce. The helpers
 * shorten setup: worked links an entry to a numbered log on the web project, build takes only the
 * inputs a test varies and passes London with empty projects and plans, and axisOf and idsOf pick
 * results out by kind or id. Each test fixes now explicitly, so past periods and the pace before
 * now come out the same on every run.
 */
#include "RecapSamples.h"

#include <gtest/gtest.h>

namespace {

using ReportSamples::at;
using ReportSamples::span;
using RecapSamples::closedLog;
using Kind = Recap::Axis::Kind;
using Scope = Recap::Scope;

// The reference and title come from the number, so log 3 becomes "WEB-3" with the title "Log 3".
LogLink link(std::int64_t number) { return {"web", number, "WEB-" + std::to_string(number), "Log " + std::to_string(number)}; }

// When log is given, the entry is linked to that log number; otherwise it has no log.
TimeEntry worked(std::string project, std::string_view from, std::string_view to, std::optional<std::int64_t> log = std::nullopt) {
    return ReportSamples::entry(std::move(project), from, to, log ? std::optional(link(*log)) : std::nullopt);
}

Recap build(Scope scope, DateInterval period, const std::vector<TimeEntry>& entries, const std::vector<Recap::Closed>& closed,
            Date now, const std::map<std::string, std::vector<std::string>>& labels = {}) {
    // Projects, notes, planned blocks and plan items are passed empty.
    return Recap(scope, period, entries, {}, closed, {}, labels, {}, {}, 8, RecapSamples::london(), now);
}

const Recap::Axis& axisOf(const Recap& recap, Kind kind) {
    // The search result is dereferenced unchecked, so the recap's profile must hold an axis of
    // that kind.
    return *std::find_if(recap.profile.begin(), recap.profile.end(), [&](const auto& axis) { return axis.kind == kind; });
}

// Keeps the cards' order, so tests compare both which ids appear and their order.
std::vector<std::string> idsOf(const auto& cards) {
    std::vector<std::string> out;
    for (const auto& card : cards) out.push_back(card.id);
    return out;
}

}

// March 2026 in London, seen from the middle of April: ten hours over two projects, one log
// closed of each kind, a February before it and a plan for the first Monday.
TEST(RecapAssembly, AMonthFromEntriesClosedLogsLabelsAndAPlan) {
    RecapSamples::DefaultLocale british("en_GB");
    Project alpha = TimeSamples::project("alpha", "800");
    alpha.currency = "GBP";
    alpha.hoursPerDay = 8;
    Project beta = TimeSamples::project("beta");
    std::vector<TimeEntry> entries = {
        worked("alpha", "2026-02-16T09:00:00Z", "2026-02-16T13:00:00Z"),
        worked("alpha", "2026-03-02T09:00:00Z", "2026-03-02T12:00:00Z", 1),
        worked("beta", "2026-03-03T21:00:00Z", "2026-03-03T23:30:00Z", 2),
        worked("alpha", "2026-03-11T09:00:00Z", "2026-03-11T10:30:00Z", 3),
        worked("beta", "2026-03-14T10:00:00Z", "2026-03-14T11:00:00Z"),
        worked("alpha", "2026-03-30T08:00:00Z", "2026-03-30T10:00:00Z", 1),  // 09:00 in summer time
    };
    auto fixed = closedLog(1, "2026-03-05T10:00:00Z", {"api"}, "2026-03-01T10:00:00Z");
    fixed.title = "Retry the upload";
    auto patched = closedLog(2, "2026-03-20T10:00:00Z", {"bugfix"}, "2026-02-20T10:00:00Z");
    patched.title = "Crash on empty board";
    std::vector<Recap::Closed> closed = {fixed, patched, closedLog(4, "2026-02-10T10:00:00Z", {"api"})};
    std::map<std::string, std::vector<std::string>> labels = {{"web#3", {"docs"}}, {"web#2", {"ignored"}}};
    std::vector<Attribution::PlannedBlock> planned = {
        {"b1", "alpha", span("2026-03-02T09:00:00Z", "2026-03-02T11:00:00Z"), true}};
    std::vector<Schedule::BlockItem> planItems = {Schedule::BlockItem::make("web", 1), Schedule::BlockItem::make("web", 5),
                                                  Schedule::BlockItem::make("web", 5)};
    Calendar calendar = RecapSamples::london();
    Date now = at("2026-04-15T12:00:00Z");

    Recap recap(Scope::month, Recap::periodFor(Scope::month, at("2026-03-15T12:00:00Z"), calendar), entries, {alpha, beta},
                closed, {}, labels, planned, planItems, 8, calendar, now);

    auto names = [](const std::string& id) { return id == "alpha" ? std::string("Alpha") : std::string("Beta"); };
    // Alpha has 3 + 1.5 + 2 hours in March and Beta has 2.5 + 1, ten in all; log 4 and the 16
    // February entry belong to February. The closed list is newest first. The "ignored" label for
    // web#2 never shows because log 2 is closed with its own labels.
    EXPECT_EQ(recap.plainText("March 2026", names),
              "March 2026\n"
              "10 hours across 2 projects, 2 logs closed, £650 earned. The Night-shift Deep Diver.\n"
              "\n"
              "• Alpha: 6:30\n"
              "• Beta: 3:30\n"
              "\n"
              "Tags: api (1 closed), bugfix (1 closed), docs (1:30)\n"
              "\n"
              "Closed:\n"
              "• WEB-2 Crash on empty board\n"
              "• WEB-1 Retry the upload");
    // Every March entry lasts at least an hour. The 21:00 to 23:30 entry on 3 March is the 2.5 of
    // the 10 hours that fall after 8 pm.
    EXPECT_EQ(recap.persona.line, "100% of your time came in hour-plus stretches, with 25% of your time after 8 pm.");
    // Only the 14 March Beta entry carries no log, hence one untagged hour.
    EXPECT_EQ(recap.untaggedSeconds, 3600);
    // Log 4, closed on 10 February, is the one closed in the month before.
    EXPECT_EQ(recap.previousClosed, 1);

    // Twenty-two weekdays of eight hours, ten hours of it tracked; February had twenty and four hours.
    EXPECT_EQ(axisOf(recap, Kind::hours).detail, "of 176 h: 22 weekdays at 8 h");
    EXPECT_DOUBLE_EQ(*axisOf(recap, Kind::hours).previous, 4.0 / 160);
    // Four weekdays have tracked time: 2, 3, 11 and 30 March. 14 March is a Saturday.
    EXPECT_EQ(axisOf(recap, Kind::consistency).figure, "4 of 22");
    // The only block is alpha from 09:00 to 11:00 on 2 March, wholly inside that day's alpha
    // entry, so all of it is kept.
    EXPECT_DOUBLE_EQ(axisOf(recap, Kind::plan).value, 1);
    EXPECT_EQ(axisOf(recap, Kind::plan).previous, std::nullopt);
    // February: one project and the api label of its closed log.
    EXPECT_DOUBLE_EQ(*axisOf(recap, Kind::variety).previous, 2.0 / 8);

    std::vector<std::string> planned_;
    for (const auto& item : recap.efficiency.plannedLogs) planned_.push_back(item.id());
    // The plan items name web#1 once and web#5 twice, and each log is listed once, in first-seen
    // order.
    EXPECT_EQ(planned_, (std::vector<std::string>{"web#1", "web#5"}));
    ASSERT_EQ(recap.efficiency.unfinished.size(), 1u);
    // web#1 was closed in March, so only web#5 is unfinished.
    EXPECT_EQ(recap.efficiency.unfinished.front().id(), "web#5");

    // Fourteen hours all time; the four weeks before this one hold the two of 30 March.
    ASSERT_TRUE(recap.milestone);
    // Two hours over four weeks is half an hour a week, so the 11 remaining hours take 22 weeks.
    EXPECT_EQ(*recap.milestone, (Recap::Milestone{25, 11 * 3600.0, 22.0}));

    // These lists pin down both which cards appear and their order.
    EXPECT_EQ(idsOf(recap.facts), (std::vector<std::string>{"tag", "fastest", "rate", "pomodoro", "unplanned", "share", "peak", "hour"}));
    // Of March's two closed logs, log 1 carries api, and February's log 4 carries it too.
    EXPECT_EQ(recap.facts[0].text, "1 of 2 closed logs, 1 the month before");
    // Log 1 was created on 1 March and closed on 5 March. That beats log 2, which took 28 days.
    EXPECT_EQ(recap.facts[1].figure, "4 days");
    // The planned block covers 2 of the 10 hours, which leaves 80% unplanned.
    EXPECT_EQ(recap.facts[4].figure, "80%");
    EXPECT_EQ(recap.facts[5].figure, "71.4%");
    // 2 March holds 3 hours, the most of any day.
    EXPECT_EQ(recap.facts[6].text, "Monday, 2 March");
    EXPECT_EQ(recap.facts[7].figure, "10:00");
    EXPECT_EQ(idsOf(recap.slides),
              (std::vector<std::string>{"time", "persona", "tags", "closed", "hour", "money", "efficiency", "alltime"}));
    EXPECT_EQ(recap.slides[0].kicker, "Your March in Pennoak");
    // Five entries fall on five different days. Ten hours against February's four is 150% more.
    EXPECT_EQ(recap.slides[0].line, "Tracked across 5 days and 5 sessions. 150% more than last month.");
    EXPECT_EQ(recap.slides.back().line, "11 to go until 25. About 22 weeks away at your pace.");
}

TEST(RecapAssembly, ALabelSeenOnlyBeforeCountsForTheSpanBefore) {
    Date now = at("2026-06-01T12:00:00Z");
    DateInterval week = span("2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z");
    // The only closed log is dated 4 March, which is in the week before the 9 March week, so it
    // counts only toward the previous span.
    auto recap = build(Scope::week, week, {}, {closedLog(9, "2026-03-04T10:00:00Z", {"legacy"})}, now);
    EXPECT_TRUE(recap.tags.empty());
    EXPECT_EQ(recap.previousClosed, 1);
    // Its legacy label makes one label of eight in the span before; this week has none.
    EXPECT_DOUBLE_EQ(*axisOf(recap, Kind::variety).previous, 1.0 / 8);
    EXPECT_EQ(axisOf(recap, Kind::variety).value, 0);
    // Every axis except plan has a previous value, even though the week itself is empty.
    for (const auto& axis : recap.profile) EXPECT_EQ(axis.previous.has_value(), axis.kind != Kind::plan) << rawValue(axis.kind);
}

TEST(RecapAssembly, AClosedLogsLabelsReplaceTheCallersForItsTime) {
    Date now = at("2026-06-01T12:00:00Z");
    DateInterval week = span("2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z");
    // Log 3 closed in January, outside the week, yet its ui label still replaces the backend label
    // passed in for web#3.
    auto recap = build(Scope::week, week, {worked("p", "2026-03-10T09:00:00Z", "2026-03-10T10:00:00Z", 3)},
                       {closedLog(3, "2026-01-05T10:00:00Z", {"ui"})}, now, {{"web#3", {"backend"}}});
    ASSERT_EQ(recap.tags.size(), 1u);
    // The tag counts the linked entry's 3,600 seconds and nothing closed.
    EXPECT_EQ(recap.tags.front(), (Recap::TagStat{"ui", 0, 0, 3600, 0}));
    EXPECT_TRUE(recap.closed.empty());
}

TEST(RecapAssembly, ALongPastMonthTakesItsPaceFromTheWeeksBeforeNow) {
    Date now = at("2026-06-10T12:00:00Z");  // a Wednesday; the four weeks before start on 11 May
    std::vector<TimeEntry> entries = {
        worked("p", "2026-01-12T09:00:00Z", "2026-01-12T17:00:00Z"),
        worked("p", "2026-05-12T09:00:00Z", "2026-05-12T13:00:00Z"),
        worked("p", "2026-06-01T09:00:00Z", "2026-06-01T13:00:00Z"),
        worked("p", "2026-05-08T09:00:00Z", "2026-05-08T19:00:00Z"),  // the week before those four
        worked("p", "2026-06-09T09:00:00Z", "2026-06-09T19:00:00Z"),  // this week
    };
    // The period is January, long before now, yet the pace is taken from the four whole weeks
    // before now's week.
    auto recap = build(Scope::month, span("2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z"), entries, {}, now);
    ASSERT_TRUE(recap.milestone);
    // All entries add up to 36 hours, so the next milestone is 50 with 14 to go.
    EXPECT_EQ(recap.milestone->hours, 50);
    EXPECT_DOUBLE_EQ(recap.milestone->remaining, 14 * 3600.0);
    // Only the 12 May and 1 June entries fall between 11 May and 8 June. That is 8 hours over four
    // weeks, or 2 a week, hence 7 weeks.
    EXPECT_DOUBLE_EQ(*recap.milestone->weeks, 14.0 / 2);
}

TEST(RecapAssembly, OneClosedLogIsNotEmpty) {
    Date now = at("2026-03-11T15:00:00Z");
    DateInterval week = span("2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z");
    auto recap = build(Scope::week, week, {}, {closedLog(1, "2026-03-10T10:00:00Z")}, now);
    // One closed log with no tracked time is enough to make the recap non-empty.
    EXPECT_FALSE(recap.isEmpty());
    EXPECT_EQ(recap.persona.title, "The Builder");
    EXPECT_EQ(recap.headline(), "0 hours, 1 log closed. The Builder.");
    // With no tracked time there is no milestone.
    EXPECT_EQ(recap.milestone, std::nullopt);
    // With no entries and no closed logs, the recap is empty.
    EXPECT_TRUE(build(Scope::week, week, {}, {}, now).isEmpty());
}
