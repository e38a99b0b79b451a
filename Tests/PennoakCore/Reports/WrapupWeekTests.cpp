/*
 * Tests a whole Wrapup week built by wrapupOf for the London week of 2 March 2026, by default with
 * a current time after the week. The tests check the derived totals, sessions, app shares, usual
 * week, streak, closed list, headline and plain text. factOf gets facts from Wrapup::factsFor, not
 * from the stored facts, so tests that change a copied week's fields see facts worked out from
 * those new values. A week is given the two project ids A and B, which names shows as Alpha and
 * Beta.
 */
#include "PennoakCore/Reports/Wrapup.h"

#include "ReportSamples.h"
#include "Platform/Text.h"

#include <gtest/gtest.h>

namespace {

using ReportSamples::at;
using ReportSamples::entry;
using ReportSamples::inZone;
using ReportSamples::span;

// Weeks from Monday in London; 2 March 2026 is a Monday in winter time, so local times read as UTC.
const DateInterval week = span("2026-03-02T00:00:00Z", "2026-03-09T00:00:00Z");
// The default current time lies after the week, so running entries are cut off at the week's end
// and nothing is still to come.
const Date later = at("2026-03-10T12:00:00Z");

const std::string A = "AAAAAAAA-0000-4000-8000-000000000001";
const std::string B = "BBBBBBBB-0000-4000-8000-000000000002";

TimeEntry withApps(TimeEntry entry, std::vector<std::pair<std::string, double>> apps) {
    EntryActivity activity;
    // Each app's identifier is its name with a fixed prefix, and its seconds are taken as given.
    for (const auto& [name, seconds] : apps) activity.apps.push_back({"com.example." + name, name, seconds});
    entry.activity = activity;
    return entry;
}

Cockpit::ClosedLog closedAt(std::int64_t number, std::string title, std::string_view at, bool agent = false) {
    return {{"web", "Web"}, number, "WEB-" + std::to_string(number), std::move(title), ReportSamples::at(at), agent};
}

Wrapup wrapupOf(const std::vector<TimeEntry>& entries, const std::vector<Cockpit::ClosedLog>& closed = {},
                std::optional<double> planKept = std::nullopt, Date now = later) {
    // The fourth argument is a map of closed counts by day, which this helper always leaves empty.
    return Wrapup(week, entries, closed, {}, planKept, inZone("Europe/London"), now);
}

// Any id other than A is shown as Beta.
std::string names(const std::string& projectId) { return projectId == A ? "Alpha" : "Beta"; }

std::optional<Wrapup::Fact> factOf(const Wrapup& wrapup, std::string_view id) {
    for (const auto& fact : Wrapup::factsFor(wrapup, inZone("Europe/London")))
        if (fact.id == id) return fact;
    return std::nullopt;
}

}

TEST(WrapupWeek, AnEmptyWeekIsQuietEvenWithBadges) {
    // A plan fraction of 0.9 still earns the plan keeper badge, yet the week counts as empty and
    // its headline reads as quiet.
    Wrapup quiet = wrapupOf({}, {}, 0.9);
    EXPECT_EQ(quiet.seconds, 0);
    EXPECT_TRUE(quiet.isEmpty());
    // All seven days are listed even when none has time.
    EXPECT_EQ(quiet.days.size(), 7u);
    EXPECT_EQ(quiet.activeDays, 0);
    EXPECT_EQ(quiet.sessions, 0);
    EXPECT_TRUE(quiet.topLogs.empty() && quiet.apps.empty() && quiet.records.empty() && quiet.facts.empty());
    EXPECT_EQ(quiet.hours, Wrapup::HourGrid{});
    EXPECT_EQ(quiet.previousSeconds, 0);
    EXPECT_FALSE(quiet.change() || quiet.usualWeek || quiet.longest || quiet.earliest || quiet.latest || quiet.busiestDay());
    ASSERT_EQ(quiet.badges.size(), 1u);
    EXPECT_EQ(quiet.badges[0].kind, Wrapup::Badge::Kind::planKeeper);
    EXPECT_EQ(quiet.headline(), "A quiet week: nothing tracked or closed.");
    EXPECT_EQ(quiet.plainText(names, inZone("Europe/London")),
              "Week of 2 March\nA quiet week: nothing tracked or closed.\n\n\nBadges: Plan keeper");
}

TEST(WrapupWeek, EntriesAcrossTheWeeksEdgesAreClipped) {
    // Sunday 22:00 to Monday 02:00: two hours on each side of the week's start.
    TimeEntry across = withApps(entry(A, "2026-03-01T22:00:00Z", "2026-03-02T02:00:00Z"), {{"Editor", 3'600}, {"Browser", 1'200}});
    TimeEntry silent = withApps(entry(B, "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z"), {{"Mail", 0}});
    TimeEntry running = entry(B, "2026-03-08T20:00:00Z", std::nullopt);  // runs on past the week's end
    Wrapup wrapup = wrapupOf({across, silent, running});

    ASSERT_EQ(wrapup.sessions, 3);
    // Two hours fall after the week's start, one on Tuesday, and four from Sunday 20:00 up to the
    // week's end, which makes 7 h.
    EXPECT_EQ(wrapup.seconds, 2 * 3'600 + 3'600 + 4 * 3'600);
    // The two hours before midnight on Sunday 1 March fall in the week before, so they become
    // previousSeconds.
    EXPECT_EQ(wrapup.previousSeconds, 2 * 3'600);
    // The change is relative: (7 h − 2 h) / 2 h = 2.5.
    EXPECT_EQ(wrapup.change(), 2.5);
    EXPECT_EQ(wrapup.hours[0][0], 3'600);
    EXPECT_EQ(wrapup.hours[0][1], 3'600);
    EXPECT_EQ(wrapup.hours[6][23], 3'600);  // the running entry stops at the week's end
    // Half the entry lies in the week, so each app gets half its seconds; an entry whose apps have
    // no seconds adds none.
    EXPECT_EQ(wrapup.apps, (std::vector<Wrapup::AppTime>{{"Editor", 1'800, 0.75}, {"Browser", 600, 0.25}}));
    // Monday 02:00 is late in Sunday's working day; the running entry has no finish.
    EXPECT_EQ(wrapup.latest, at("2026-03-02T02:00:00Z"));
    EXPECT_EQ(wrapup.earliest, at("2026-03-03T09:00:00Z"));  // the Sunday start lies before the week

    TimeEntry tie = withApps(entry(A, "2026-03-04T09:00:00Z", "2026-03-04T10:00:00Z"), {{"Zed", 60}, {"Alpha", 60}});
    // Apps with equal seconds are sorted by name.
    EXPECT_EQ(wrapupOf({tie}).apps, (std::vector<Wrapup::AppTime>{{"Alpha", 60, 0.5}, {"Zed", 60, 0.5}}));
}

TEST(WrapupWeek, UsualWeekIsTheMeanOfEarlierWeeksWithTime) {
    std::vector<TimeEntry> entries{entry(A, "2026-02-23T09:00:00Z", "2026-02-23T19:00:00Z"),  // one week back: 10 h
                                   entry(A, "2026-02-09T09:00:00Z", "2026-02-09T17:00:00Z"),  // three back: 8 h
                                   entry(A, "2026-01-26T00:00:00Z", "2026-01-29T00:00:00Z"),  // five back: left out
                                   entry(A, "2026-03-03T09:00:00Z", "2026-03-03T18:30:00Z")};
    Wrapup wrapup = wrapupOf(entries);
    // Only the weeks of 23 February (10 h) and 9 February (8 h) count. Weeks without time are
    // skipped, so the mean is (10 + 8) / 2 = 9 h and not an average over four weeks.
    EXPECT_EQ(wrapup.usualWeek, 9 * 3'600);
    EXPECT_EQ(wrapup.previousSeconds, 10 * 3'600);
    // This week has 9.5 h, which is 30 minutes above the usual 9 h.
    EXPECT_EQ(factOf(wrapup, "usual")->figure, "+0:30");  // 9.5 h: exactly half an hour off counts
    // With only the week five back as history, no earlier week counts and there is no usual week.
    EXPECT_FALSE(wrapupOf({entries[2], entries[3]}).usualWeek);
}

TEST(WrapupWeek, ClosedLogsRunFromTheWeeksStartUpToItsEnd) {
    Wrapup wrapup = wrapupOf({}, {closedAt(1, "At the start", "2026-03-02T00:00:00Z"), closedAt(2, "At the end", "2026-03-09T00:00:00Z"),
                                  closedAt(3, "First", "2026-03-04T10:00:00Z"), closedAt(4, "Second", "2026-03-04T10:00:00Z"),
                                  closedAt(5, "Before", "2026-03-01T23:59:59Z")});
    std::vector<std::string> titles;
    for (const auto& log : wrapup.closed) titles.push_back(log.title);
    // The start of the week counts and its end does not. The two logs closed at the same moment
    // come before the earlier log, in the order they were given.
    EXPECT_EQ(titles, (std::vector<std::string>{"First", "Second", "At the start"}));
    EXPECT_FALSE(wrapup.isEmpty());
    EXPECT_EQ(wrapup.headline(), "0 hours, 3 logs closed.");
}

TEST(WrapupWeek, StreakIsSeenFromTheWeeksEndOrNow) {
    std::vector<TimeEntry> entries{entry(A, "2026-03-01T09:00:00Z", "2026-03-01T10:00:00Z"),
                                   entry(A, "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z"),
                                   entry(A, "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z"),
                                   entry(A, "2026-03-04T09:00:00Z", "2026-03-04T10:00:00Z")};
    // Seen from Wednesday noon, Sunday to Wednesday are four days in a row, both current and
    // longest.
    EXPECT_EQ(wrapupOf(entries, {}, std::nullopt, at("2026-03-04T12:00:00Z")).streak, (Cockpit::Streak{4, 4}));
    // Seen from Sunday's last second the run ended days ago.
    EXPECT_EQ(wrapupOf(entries).streak, (Cockpit::Streak{0, 4}));
}

TEST(WrapupWeek, AWholeWeekReadsAsPlainText) {
    LogLink login{"web", 12, "WEB-12", "Fix login"};
    std::vector<TimeEntry> entries{
        withApps(entry(A, "2026-03-02T09:00:00Z", "2026-03-02T12:00:00Z", login), {{"Editor", 7'200}, {"Browser", 3'600}}),
        entry(A, "2026-03-03T09:00:00Z", "2026-03-03T10:30:00Z", login), entry(B, "2026-03-04T14:00:00Z", "2026-03-04T15:00:00Z")};
    Wrapup wrapup = wrapupOf(entries,
                             {closedAt(3, "Ship it", "2026-03-03T10:00:00Z"), closedAt(4, "Docs", "2026-03-04T16:00:00Z", true),
                              closedAt(1, "Start", "2026-03-02T00:00:00Z")},
                             0.9);
    // A has 3 h + 1.5 h = 4:30 and B has 1:00, which makes 5.5 hours. Closed logs are listed
    // newest first, from Docs on Wednesday back to Start on Monday.
    EXPECT_EQ(wrapup.plainText(names, inZone("Europe/London")),
              "Week of 2 March\n"
              "5.5 hours across 2 projects, 3 logs closed. Plan keeper: 90% of planned time tracked.\n"
              "\n"
              "• Alpha: 4:30\n"
              "• Beta: 1:00\n"
              "\n"
              "Closed:\n"
              "• WEB-4 Docs\n"
              "• WEB-3 Ship it\n"
              "• WEB-1 Start\n"
              "\n"
              "Badges: Plan keeper");
    // Films: 5.5 / 2 = 2.75, shown as 2.8. Pace and session: 5.5 h / 3 = 1:50. Editor: 7,200 /
    // 10,800 = 67%. Hour 9 has two hours, Monday's and Tuesday's, which beats hour 10 with 1.5 h.
    std::vector<Wrapup::Fact> expected{
        {"films", "In films", "2.8", "feature films back to back, at two hours each"},
        {"pace", "Pace", "1:50", "tracked per log closed, on average"},
        {"session", "Usual session", "1:50", "average across 3 sessions"},
        {"app", "Front and centre", "67%", "of recorded time in Editor"},
        {"log", "Most time on one log", "4:30", "WEB-12 Fix login"},
        {"span", "Working hours", "09:00\u201315:00", "earliest start to latest finish, read on a day that ends at 04:00"},
        {"hour", "Power hour", "09:00", "the hour you tracked most, across the week"}};
    EXPECT_EQ(wrapup.facts, expected);
    EXPECT_EQ(wrapup.activeDays, 3);
    // Monday has 3 h, the most of any day.
    EXPECT_EQ(wrapup.busiestDay()->day, week.start);
}

TEST(WrapupWeek, HeadlineAndListsOfTheText) {
    // A badge detail that starts with a letter goes on in lower case.
    Wrapup owl = wrapupOf({entry(A, "2026-03-03T22:00:00Z", "2026-03-03T23:30:00Z")});
    // The 22:00 to 23:30 entry ends after 23:00, and the detail "Worked until 23:30" is lowered to
    // "worked" inside the headline.
    EXPECT_EQ(owl.headline(), "1.5 hours. Night owl: worked until 23:30.");
    // Badges without closed logs follow the share lines after one empty line.
    EXPECT_EQ(owl.plainText(names, inZone("Europe/London")),
              "Week of 2 March\n1.5 hours. Night owl: worked until 23:30.\n\n• Alpha: 1:30\n\nBadges: Night owl");

    std::vector<Cockpit::ClosedLog> fifteen;
    for (int n = 1; n <= 15; ++n) fifteen.push_back(closedAt(n, "Log", "2026-03-03T10:00:00Z"));
    Wrapup closer = wrapupOf({}, fifteen);
    EXPECT_EQ(closer.headline(), "0 hours, 15 logs closed. Closer: 15 logs closed.");
    auto lines = Text::lines(closer.plainText(names, inZone("Europe/London")));
    // The text has 20 lines. The title, headline and two blank lines come before "Closed:" at
    // index 4, which is followed by twelve logs, one overflow line, a blank line and the badges.
    // Index 16 therefore holds the twelfth log.
    ASSERT_EQ(lines.size(), 3u + 2 + 12 + 1 + 2);
    EXPECT_EQ(lines[16], "• WEB-12 Log");
    EXPECT_EQ(lines[17], "• and 3 more");
    // With one log the word stays singular.
    EXPECT_EQ(wrapupOf({}, {fifteen[0]}).headline(), "0 hours, 1 log closed.");
}

TEST(WrapupFacts, FiguresAndTheirThresholds) {
    Wrapup quiet = wrapupOf({});
    auto figure = [](const Wrapup& wrapup, std::string_view id) {
        auto fact = factOf(wrapup, id);
        return fact ? std::optional(fact->figure) : std::nullopt;
    };
    struct Films {
        double seconds;
        std::optional<std::string> figure;
    };
    // The films figure is seconds / 7,200. It needs at least 4 h, and 3 h 59 m earns nothing.
    // Below 10 it keeps one decimal: 9.99 shows as "10.0". From 10 it drops the decimal and halves
    // go to even, so 10.5 shows as 10 and 11.5 as 12.
    for (auto [seconds, expected] : std::vector<Films>{{3 * 3'600 + 59 * 60, std::nullopt},
                                                       {4 * 3'600, "2.0"},
                                                       {21 * 3'600, "10"},  // 10.5 halves to even
                                                       {19 * 3'600 + 59 * 60, "10.0"},
                                                       {23 * 3'600, "12"}}) {
        Wrapup week = quiet;
        week.seconds = seconds;
        EXPECT_EQ(figure(week, "films"), expected) << seconds;
    }

    Wrapup paced = quiet;
    paced.seconds = 100 * 3'600;
    // Eight copies of one log are enough, because only the count of closed logs is used: 100 h / 8
    // = 12.5 h, shown as 12:30.
    paced.closed.assign(8, closedAt(1, "Log", "2026-03-03T10:00:00Z"));
    EXPECT_EQ(figure(paced, "pace"), "12:30");

    Wrapup one = quiet;
    one.seconds = 3'600;
    one.sessions = 1;
    EXPECT_EQ(factOf(one, "session")->text, "average across 1 session");

    // 0.125 shows as 13%, so percentages round 12.5 up, unlike the hour figures. 0.004 still gives
    // a fact at 0%, while a share of 0 gives none.
    for (auto [share, expected] : std::vector<std::pair<double, std::optional<std::string>>>{
             {0.125, "13%"}, {0.004, "0%"}, {0, std::nullopt}}) {
        Wrapup apps = quiet;
        apps.apps = {{"Editor", 10, share}};
        EXPECT_EQ(figure(apps, "app"), expected) << share;
    }

    // Thirty minutes either side counts and twenty-five does not. Negative values use the Unicode
    // minus sign, not a hyphen.
    for (auto [difference, expected] : std::vector<std::pair<double, std::optional<std::string>>>{
             {30 * 60, "+0:30"}, {-30 * 60, "\u22120:30"}, {25 * 60, std::nullopt}, {-25 * 60, std::nullopt}}) {
        Wrapup usual = quiet;
        usual.usualWeek = 10 * 3'600;
        usual.seconds = 10 * 3'600 + difference;
        EXPECT_EQ(figure(usual, "usual"), expected) << difference;
    }

    Wrapup tied = quiet;
    tied.hours[0][14] = 1'800;
    tied.hours[2][9] = 900;
    tied.hours[3][9] = 900;
    // Hours are summed across days: hour 9 gets 900 + 900 = 1,800, which ties with hour 14, and
    // the earlier hour wins.
    EXPECT_EQ(figure(tied, "hour"), "09:00");
}

TEST(WrapupWeek, ACalendarThatAnswersNothingStillEndsItsWalks) {
    // Weeks step back by 604,800 seconds instead, so the records' walk to the first entry ends.
    TestSupport::SilentCalendar silent;
    std::vector<TimeEntry> entries{entry(A, "2025-06-02T09:00:00Z", "2025-06-02T10:00:00Z"),
                                   entry(A, "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z")};
    // Only the March entry falls in the week, so there is one session and a longest entry of one
    // hour.
    Wrapup wrapup(week, entries, {}, {{at("2026-02-02T00:00:00Z"), 3}}, std::nullopt, silent, later);
    EXPECT_EQ(wrapup.sessions, 1);
    EXPECT_EQ(wrapup.longest->seconds, 3'600);
    EXPECT_TRUE(wrapup.records.empty());
}
