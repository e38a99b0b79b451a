/*
 * Checks the LogSuggestions pipeline. It turns intervals of log activity into suggestions of
 * untracked time, one per project and local day, and then renders them as headlines, keys and time
 * entries. The helpers fix common defaults: built runs build in UTC at 23:00 on the fixture day
 * and sorts by day, evidence pairs a span with its sessions, and piecesOf flattens every
 * suggestion's pieces in order. local asks a python3 subprocess with zoneinfo for the instant of a
 * wall-clock time, so the midnight tests need python3 available.
 */
#include "PennoakCore/Time/LogSuggestions.h"

#include "PlannerSamples.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace PlannerSamples;
using LogSuggestions::Evidence;
using LogSuggestions::Suggestion;

namespace {

// The instant of a local wall-clock time ("2026-03-03 23:30") in a zone, as Python's zoneinfo has it.
Date local(const char* zone, const std::string& when) {
    // Python prints whole Unix seconds, which stoll parses into the returned Date.
    auto result = TestSupport::shell(
        "python3 -c \"import datetime, zoneinfo; print(int(datetime.datetime.fromisoformat('" + when +
        "').replace(tzinfo=zoneinfo.ZoneInfo('" + zone + "')).timestamp()))\"");
    return Date{std::chrono::seconds{std::stoll(result.output)}};
}

// The sort by day lets tests index results in date order without relying on the order build
// returns them in.
std::vector<Suggestion> built(const Project& project, std::vector<Evidence> evidence, std::vector<TimeEntry> entries = {},
                              std::vector<TimeEntry> tollgrave = {}, Date now = t("23:00")) {
    auto out = LogSuggestions::build(project, evidence, entries, tollgrave, TimeSamples::inZone("UTC"), now);
    std::ranges::sort(out, {}, &Suggestion::day);
    return out;
}

Evidence evidence(std::string_view from, std::string_view to, std::vector<Schedule::Session> sessions = {}) {
    return {span(from, to), std::move(sessions)};
}

std::vector<DateInterval> piecesOf(const std::vector<Suggestion>& suggestions) {
    std::vector<DateInterval> out;
    for (const auto& suggestion : suggestions) out.insert(out.end(), suggestion.pieces.begin(), suggestion.pieces.end());
    return out;
}

}

TEST(LogSuggestions, SplitsActivityAtLocalMidnights) {
    const char* zone = "Europe/Berlin";
    // TZ is set before Calendar::current so the calendar is built for the Berlin zone. Trace:
    // 23:30–00:45 splits into 1800 s on the first day and 2700 s on the next.
    TestSupport::ScopedEnvironment tz("TZ", zone);
    auto calendar = Calendar::current();
    auto garden = project(P);
    auto now = local(zone, "2026-03-05 12:00");
    auto late = [&](const char* from, const char* to) {
        return Schedule::Session{local(zone, from), local(zone, to), {"web", "web"}, false, {}};
    };

    auto across = LogSuggestions::build(garden, {{late("2026-03-03 23:30", "2026-03-04 00:45").interval(), {}}}, {}, {},
                                        calendar, now);
    std::ranges::sort(across, {}, &Suggestion::day);
    ASSERT_EQ(across.size(), 2u);
    EXPECT_EQ(across[0].day, local(zone, "2026-03-03 00:00"));
    EXPECT_EQ(across[0].seconds(), 1800);
    EXPECT_EQ(across[1].day, local(zone, "2026-03-04 00:00"));
    EXPECT_EQ(across[1].seconds(), 2700);

    // The part before midnight, 23:56–00:00, is only 240 s, under the 300-second minimum the next
    // test pins. So only the next day's 2700 s remain.
    auto shortEvening = LogSuggestions::suggestion(late("2026-03-03 23:56", "2026-03-04 00:45"), garden, {}, {}, calendar, now);
    ASSERT_TRUE(shortEvening);
    EXPECT_EQ(shortEvening->day, local(zone, "2026-03-04 00:00"));
    EXPECT_EQ(shortEvening->seconds(), 2700);

    // The day the clocks go forward has 23 hours.
    auto spring = LogSuggestions::build(garden, {{late("2026-03-28 23:00", "2026-03-29 23:30").interval(), {}}}, {}, {},
                                        calendar, local(zone, "2026-04-01 00:00"));
    std::ranges::sort(spring, {}, &Suggestion::day);
    ASSERT_EQ(spring.size(), 2u);
    EXPECT_EQ(spring[1].day, local(zone, "2026-03-29 00:00"));
    EXPECT_EQ(spring[1].seconds(), 22.5 * 3600);
}

// The cases pin the rules. A day needs at least 300 s of pieces, pieces under 60 s are dropped and
// not counted, and overlapping evidence is unioned. Evidence is cut at now, a running entry covers
// up to now, and Tollgrave time is removed. Another project's entries remove nothing.
TEST(LogSuggestions, SuggestOnlyWhatNoEntryOfTheProjectCovers) {
    auto garden = project(P);
    struct Case {
        const char* name;
        std::vector<Evidence> evidence;
        std::vector<TimeEntry> entries, tollgrave;
        Date now;
        std::vector<DateInterval> pieces;
    };
    // Trace of the 59-second case: the entry 10:00:59–10:01 cuts 10:00–10:06 into 59 s, which is
    // dropped, and 10:01–10:06, which is 300 s. In the following case the kept part is only 299 s,
    // so nothing is suggested.
    const Case cases[] = {
        {"299 seconds are too few", {evidence("10:00", "10:04:59")}, {}, {}, t("23:00"), {}},
        {"300 seconds are enough", {evidence("10:00", "10:05")}, {}, {}, t("23:00"), {span("10:00", "10:05")}},
        {"a 59-second piece is dropped",
         {evidence("10:00", "10:06")}, {entry(P, "10:00:59", "10:01")}, {}, t("23:00"), {span("10:01", "10:06")}},
        {"and does not count toward the least",
         {evidence("10:00", "10:05:59")}, {entry(P, "10:00:59", "10:01")}, {}, t("23:00"), {}},
        {"overlapping evidence counts once", {evidence("10:00", "10:20"), evidence("10:10", "10:30")}, {}, {}, t("23:00"),
         {span("10:00", "10:30")}},
        {"cut at now", {evidence("10:00", "12:00")}, {}, {}, t("11:00"), {span("10:00", "11:00")}},
        {"nothing at or after now", {evidence("11:00", "12:00")}, {}, {}, t("11:00"), {}},
        {"a running entry covers up to now", {evidence("10:00", "12:00")}, {entry(P, "11:00", std::nullopt)}, {},
         t("11:30"), {span("10:00", "11:00")}},
        {"Tollgrave time is not suggested again", {evidence("10:00", "12:00")}, {},
         {entry(P, "10:30", "11:00", EntryKind::tollgrave)}, t("23:00"), {span("10:00", "10:30"), span("11:00", "12:00")}},
        {"another project's time takes nothing", {evidence("10:00", "12:00")}, {entry(Q, "10:00", "12:00")}, {},
         t("23:00"), {span("10:00", "12:00")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(piecesOf(built(garden, c.evidence, c.entries, c.tollgrave, c.now)), c.pieces);
    }
}

TEST(LogSuggestions, CountOnlyThePersonsOwnTimeAsTrackedAndBillIt) {
    auto garden = project(P, std::nullopt);
    garden.dayRate = *Decimal::parse("800");
    // The evidence 11:00–16:00 loses the person entry, the Tollgrave-kind entry in entries, and
    // the Tollgrave list, which leaves 14:00–16:00. trackedSeconds counts only the person-kind 4
    // hours.
    std::vector<TimeEntry> entries{entry(P, "08:00", "12:00"), entry(P, "12:00", "13:00", EntryKind::tollgrave)};
    std::vector<TimeEntry> tollgrave{entry(P, "13:00", "14:00", EntryKind::tollgrave)};
    auto made = built(garden, {evidence("11:00", "16:00")}, entries, tollgrave);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].pieces, std::vector{span("14:00", "16:00")});
    EXPECT_EQ(made[0].trackedSeconds, 4 * 3600);
    // 4 hours giving 0.5 days implies an eight-hour day. Adding the 2 suggested hours gives 6
    // hours, or 0.75 days. At a day rate of 800 that is 400 before and 600.00 after.
    EXPECT_EQ(made[0].daysBefore, 0.5);
    EXPECT_EQ(made[0].daysAfter, 0.75);
    EXPECT_EQ(made[0].amountBefore, *Decimal::parse("400"));
    EXPECT_EQ(made[0].amountAfter, *Decimal::parse("600.00"));
}

// agentSeconds is the piece time that no person's session covers while an agent session is behind
// the piece. In the uncovered-time case, a 30-minute agent session with no person anywhere makes
// the whole 7200 s agent time. agentOnly holds in exactly the cases where agentSeconds equals all
// 7200 s.
TEST(LogSuggestions, AgentSecondsAreThePiecesNoPersonWorked) {
    auto garden = project(P);
    auto agent = session("web", "10:00", "12:00", true);
    auto person = session("web", "10:00", "11:00");
    struct Case {
        const char* name;
        std::vector<Schedule::Session> sessions;
        double agentSeconds;
        bool agentOnly;
    };
    const Case cases[] = {
        {"agents only", {agent}, 7200, true},
        {"people only", {person, session("web", "11:00", "12:00")}, 0, false},
        {"an agent throughout and a person half", {agent, person}, 3600, false},
        {"uncovered time counts for the agent behind", {session("web", "11:00", "11:30", true)}, 7200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = built(garden, {{span("10:00", "12:00"), c.sessions}});
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].agentSeconds, c.agentSeconds);
        EXPECT_EQ(made[0].agentOnly(), c.agentOnly);
    }
    // A session that only touches the pieces is not behind them.
    auto made = built(garden, {{span("10:00", "12:00"), {session("web", "12:00", "13:00", true)}}}, {}, {}, t("12:00"));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].agentSeconds, 0);
    EXPECT_TRUE(made[0].mentions.empty());
}

// suggest takes evidence from the attribution's log sessions and from billable planned blocks. The
// session inside the non-billable "quiet" block yields nothing, and the archived project R yields
// nothing. The billable "review" block contributes its whole 10:00–11:00, and the session inside
// it supplies the "closed KEP-1" mention.
TEST(LogSuggestions, SuggestGathersEvidenceFromLogsAndBillableBlocks) {
    std::vector<Project> projects{project(Q, Names{"api"}), project(P, Names{"web"}), project(R, Names{"old"}, {}, true)};
    std::vector<Attribution::PlannedBlock> planned{block("review", P, "10:00", "11:00"),
                                                   block("quiet", P, "14:00", "15:00", false)};
    std::vector<Schedule::Session> sessions{
        session("web", "10:10", "10:20", false, {item(1, {"closed"})}),  // inside the billable block
        session("web", "14:10", "14:50"),                                // inside the block not billable
        session("api", "16:00", "16:30"),                                // from logs
        session("old", "09:00", "12:00"),                                // an archived project
        session("web", "08:00", "08:30"),                                // from logs
    };
    // This session lies on the previous day, so it produces the earliest suggestion, made[0].
    sessions.push_back({TimeSamples::at("2026-03-02T20:00:00Z"), TimeSamples::at("2026-03-02T21:00:00Z"), {"web", "web"},
                        false, {}});
    auto attribution = Attribution::attribute(planned, sessions, projects, {});
    // Whatever reaches an archived project is never suggested.
    attribution.fromLogs.push_back({session("old", "12:00", "13:00"), R});
    auto made = LogSuggestions::suggest(attribution, planned, projects, {}, {}, TimeSamples::inZone("UTC"), t("23:00"));
    ASSERT_EQ(made.size(), 3u);
    // The day before first, then the day's projects in the order given.
    EXPECT_EQ(made[0].projectId, P);
    EXPECT_EQ(made[0].day, TimeSamples::at("2026-03-02T00:00:00Z"));
    EXPECT_EQ(made[1].projectId, Q);
    EXPECT_EQ(made[1].pieces, std::vector{span("16:00", "16:30")});
    EXPECT_EQ(made[2].projectId, P);
    EXPECT_EQ(made[2].pieces, (std::vector{span("08:00", "08:30"), span("10:00", "11:00")}));
    EXPECT_EQ(made[2].summary(), "closed KEP-1");
}

TEST(LogSuggestions, HeadlineAndEntriesTellWhatWasDone) {
    auto garden = project(P);
    auto work = session("web", "09:00", "10:30:30", false, {item(7, {"noted"}), item(12, {"closed"})});
    auto made = built(garden, {{span("09:00", "10:30:30"), {work}}});
    ASSERT_EQ(made.size(), 1u);
    const auto& suggestion = made[0];
    // 09:00–10:30:30 is 5430 s, or 90.5 minutes. The headline rounds that to 1:31, while the
    // dismiss key ends in 90. The mentions read strongest first, so "closed KEP-12" comes before
    // "noted KEP-7".
    EXPECT_EQ(suggestion.seconds(), 5430);
    EXPECT_EQ(suggestion.headline("Garden app", TimeSamples::inZone("Europe/London")),
              "Garden app \u00B7 Tue \u00B7 1:31 from logs: closed KEP-12, noted KEP-7");
    EXPECT_EQ(suggestion.id(), P + "|1772496000");
    EXPECT_EQ(suggestion.dismissKey(), P + "|1772496000|90");

    // With mentions present, one Tollgrave entry spans the piece. Its log link goes to the first
    // mention, KEP-12, with an empty title because the item was given none.
    auto tollgrave = suggestion.entries(EntryKind::tollgrave);
    ASSERT_EQ(tollgrave.size(), 1u);
    EXPECT_EQ(tollgrave[0].note, "Tollgrave \u00B7 closed KEP-12, noted KEP-7");
    EXPECT_EQ(tollgrave[0].kind, EntryKind::tollgrave);
    EXPECT_EQ(tollgrave[0].log, (LogLink{"web", 12, "KEP-12", ""}));
    EXPECT_EQ(tollgrave[0].start, t("09:00"));
    EXPECT_EQ(tollgrave[0].end, t("10:30:30"));

    // Without mentions: "log activity", no link, and one new entry per piece.
    auto quiet = built(garden, {evidence("09:00", "10:00"), evidence("11:00", "12:00")})[0];
    auto entries = quiet.entries(EntryKind::person);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].note, "From logs \u00B7 log activity");
    EXPECT_EQ(entries[0].log, std::nullopt);
    EXPECT_NE(entries[0].id, entries[1].id);
    EXPECT_EQ(entries[1].start, t("11:00"));
    EXPECT_TRUE(LogSuggestions::isFromLogs(entries[0]));
    EXPECT_EQ(quiet.headline("Garden app", TimeSamples::inZone("UTC")), "Garden app \u00B7 Tue \u00B7 2:00 from logs");
}

// countedAsMine turns the kind into person and swaps a leading "Tollgrave · " for "From logs · ",
// even when nothing follows it. Notes without that exact prefix, such as the colon form or free
// text, stay as they are. Every other field, including id and updatedAt, must match the original.
TEST(LogSuggestions, CountedAsMineTurnsTollgraveTimeIntoTheirOwn) {
    auto robot = entry(P, "09:00", "10:00", EntryKind::tollgrave);
    robot.id = "12345678-0000-4000-8000-000000000000";
    robot.updatedAt = t("11:00");
    struct Case {
        std::string note, mine;
    };
    const Case cases[] = {
        {"Tollgrave \u00B7 closed KEP-3", "From logs \u00B7 closed KEP-3"},
        {"Tollgrave \u00B7 ", "From logs \u00B7 "},
        {"Tollgrave: closed KEP-3", "Tollgrave: closed KEP-3"},
        {"Fixed the login", "Fixed the login"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        robot.note = c.note;
        auto mine = LogSuggestions::countedAsMine(robot);
        auto expected = robot;
        expected.kind = EntryKind::person;
        expected.note = c.mine;
        EXPECT_EQ(mine, expected);
        EXPECT_EQ(LogSuggestions::isFromLogs(mine), c.mine.starts_with("From logs"));
    }
}
