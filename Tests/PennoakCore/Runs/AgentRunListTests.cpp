/*
 * Tests the run list. Each run is placed in a group by its status and age, runs are filtered by
 * free text, label and owner, each group is ordered by the query's sort, and runs are bucketed
 * into calendar days with titles. It also covers the label and people pickers and the lookup of a
 * log's active run. Runs are built by MadeRuns around the fixed instant at(1'000'000), so ages are
 * written as seconds before that now. The UTC helper builds instants for the day tests, where the
 * calendar's own zone decides the day.
 */
#include "PennoakCore/Runs/AgentRunList.h"

#include "MadeRuns.h"
#include "PennoakCore/ModelSamples.h"

#include "Platform/Text.h"

#include <gtest/gtest.h>

#include <unicode/calendar.h>

#include <map>
#include <random>

namespace {

using namespace AgentRunReview;
using MadeRuns::at;
using Pennoak::RunStatus;
using Pennoak::RunSummary;

// Wraps MadeRuns::run so each call sets only the id, status and item number.
RunSummary run(std::string id, RunStatus status, std::int64_t number = 1) {
    return MadeRuns::run(std::move(id), status, number);
}

std::vector<std::string> ids(const std::vector<RunSummary>& runs) {
    std::vector<std::string> out;
    for (const auto& r : runs) out.push_back(r.id);
    return out;
}

// Builds an instant from UTC fields through sys_days. No zone is involved, and the zone comes only
// from the calendar passed to the day functions.
Date utc(int year, int month, int day, int hour, int minute = 0) {
    using namespace std::chrono;
    return Date{sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute}};
}

TEST(AgentRunList, GroupOfARunAndTheArchiveAfterADay) {
    struct Case {
        std::string_view name;
        RunStatus status;
        std::optional<std::int64_t> finishedAgo;  // seconds before now
        std::int64_t updatedAgo;
        Group group;
    };
    // In-flight and awaiting-review runs ignore age, and approved runs stay approved however old.
    // A failed run moves to the archive exactly 86'400 s after finishedAt; at 86'399 s it is still
    // failed. A cancelled run with no finishedAt is aged by updatedAt instead. Unknown statuses
    // and end times after now land in done.
    const Case cases[] = {
        {"queued", RunStatus::queued, {}, 999'999, Group::inFlight},
        {"building", RunStatus::building, {}, 0, Group::inFlight},
        {"reviewing", RunStatus::reviewing, {}, 0, Group::inFlight},
        {"awaiting review", RunStatus::awaitingReview, {}, 999'999, Group::awaitingYou},
        {"approved, however old", RunStatus::approved, 999'999, 999'999, Group::approved},
        {"failed a second short of a day", RunStatus::failed, 86'399, 999'999, Group::failed},
        {"failed a day ago", RunStatus::failed, 86'400, 0, Group::archive},
        {"merged an hour ago", RunStatus::merged, 3'600, 3'600, Group::done},
        {"cancelled, archived by its update", RunStatus::cancelled, {}, 86'400, Group::archive},
        {"cancelled, updated lately", RunStatus::cancelled, {}, 86'399, Group::done},
        {"unknown status", RunStatus::unknown, {}, 10, Group::done},
        {"ended after now", RunStatus::merged, -999'999, 999'999, Group::done},
    };
    const Date now = at(1'000'000);
    for (const auto& c : cases) {
        auto made = run("r", c.status);
        made.updatedAt = now - std::chrono::seconds(c.updatedAgo);
        if (c.finishedAgo) made.finishedAt = now - std::chrono::seconds(*c.finishedAgo);
        EXPECT_EQ(group(made, now), c.group) << c.name;
    }
    // Raw values round-trip for every group, sort and archive kind, and parsing is case-sensitive,
    // so "AwaitingYou" is refused.
    for (auto g : allGroups) EXPECT_EQ(fromRawValue<Group>(rawValue(g)), g);
    EXPECT_EQ(fromRawValue<Group>("AwaitingYou"), std::nullopt);
    for (auto s : allSorts) EXPECT_EQ(fromRawValue<ListQuery::Sort>(rawValue(s)), s);
    for (auto k : allArchiveKinds) EXPECT_EQ(fromRawValue<ListQuery::ArchiveKind>(rawValue(k)), k);
    EXPECT_EQ(title(Group::inFlight), "With the agent");
    EXPECT_EQ(title(ListQuery::Sort::recent), "Newest");
}

TEST(AgentRunList, SearchMatchesEveryWordWithinOnePiece) {
    auto made = run("r", RunStatus::building, 12);
    made.item.ref = "KEP-12";
    made.labels = std::vector<std::string>{"Auth"};
    made.group = Pennoak::RunGroup{};
    made.group->items.push_back(MadeRuns::member(13, Pennoak::MemberStatus::built));
    made.group->epic = Pennoak::RunGroup::Epic{"KEP-7", 7, "Sign-in epic", *Url::parse("https://p.example/e")};
    struct Case {
        std::string_view search;
        bool matches;
    };
    // Each whitespace-separated word must appear, ignoring case, inside a single field of the run.
    // "login web" matches while "loginweb" and "12fix" do not. Blank text matches everything.
    // Newlines and ideographic spaces also split words. Accents are not folded, so "épic" misses
    // "epic".
    const Case cases[] = {
        {"kep-12 LOGIN", true}, {"12fix", false},
        {"  \t ", true},        {"", true},
        {"login\nfix", true},   {"web", true},
        {"auth", true},         {"member 13", true},
        {"kep-7 epic", true},   {"login web", true},
        {"loginweb", false},    {"fix logout", false},
        {"épic", false},        {"\u3000login\u3000", true},
    };
    for (const auto& c : cases) EXPECT_EQ(matches(made, c.search), c.matches) << c.search;

    // Search text is trimmed of spaces and tabs only, so a lone newline still counts as filtering.
    // A label or an owner filters, but a sort or archive kind alone does not.
    EXPECT_FALSE(ListQuery{"  \t "}.isFiltering());
    EXPECT_TRUE(ListQuery{"\n"}.isFiltering());  // only spaces and tabs are trimmed
    EXPECT_TRUE((ListQuery{"", "Auth"}.isFiltering()));
    EXPECT_TRUE((ListQuery{"", std::nullopt, ListQuery::Owner::me()}.isFiltering()));
    EXPECT_FALSE(
        (ListQuery{"", std::nullopt, ListQuery::Owner::anyone(), ListQuery::Sort::cost, ListQuery::ArchiveKind::failed}
             .isFiltering()));
}

TEST(AgentRunList, QueryByLabelAndOwner) {
    auto escalated = run("escalated", RunStatus::building);
    escalated.escalatedById = "u1";
    escalated.labels = std::vector<std::string>{"auth"};
    auto assigned = run("assigned", RunStatus::building);
    assigned.assignees = std::vector<Pennoak::Person>{Pennoak::Person::make("u1", "Ada")};
    auto reviewed = run("reviewed", RunStatus::building);
    reviewed.reviewers = {Pennoak::Person::make("u2", "Bo")};
    const std::vector<RunSummary> runs{escalated, assigned, reviewed};
    auto kept = [&](const ListQuery& query, std::optional<std::string> me) {
        std::vector<std::string> out;
        for (const auto& r : runs)
            if (matches(r, query, me)) out.push_back(r.id);
        return out;
    };
    using Owner = ListQuery::Owner;
    using Ids = std::vector<std::string>;
    // Labels and person ids compare case-sensitively. "me" matches runs the signed-in person
    // escalated or is assigned to, and a named person here matches through the reviewer list.
    EXPECT_EQ(kept({}, std::nullopt), (Ids{"escalated", "assigned", "reviewed"}));
    EXPECT_EQ(kept({"", "auth"}, std::nullopt), Ids{"escalated"});
    EXPECT_EQ(kept({"", "Auth"}, std::nullopt), Ids{});
    EXPECT_EQ(kept({"", std::nullopt, Owner::me()}, "u1"), (Ids{"escalated", "assigned"}));
    EXPECT_EQ(kept({"", std::nullopt, Owner::person("u2", "Bo")}, "u1"), Ids{"reviewed"});
    EXPECT_EQ(kept({"", std::nullopt, Owner::person("U2", "Bo")}, "u1"), Ids{});
    // Without a signed-in person, "me" lets nothing through, so there are no groups at all.
    EXPECT_EQ(kept({"", std::nullopt, Owner::me()}, std::nullopt), Ids{});
    EXPECT_TRUE(groups(runs, {"", std::nullopt, Owner::me()}, std::nullopt, at(0)).empty());
}

TEST(AgentRunList, GroupsOrderedByTheQuery) {
    const Date now = at(1'000'000);
    auto ended = [&](std::string id, RunStatus status, std::int64_t ago, double cost = 0) {
        auto made = run(std::move(id), status);
        made.updatedAt = now - std::chrono::seconds(ago);
        made.finishedAt = made.updatedAt;
        made.stats = Pennoak::RunStats{};
        made.stats->costUsd = cost;
        return made;
    };
    auto waiting = [&](std::string id, std::int64_t ago, double cost) {
        auto made = ended(std::move(id), RunStatus::awaitingReview, ago, cost);
        made.finishedAt.reset();
        return made;
    };
    // Ages are seconds before now, and the ended runs finish at their update time. The waiting
    // runs have no finishedAt and are timed by updatedAt.
    const std::vector<RunSummary> runs{
        waiting("w-new", 100, 1),
        waiting("w-old", 500, 3),
        ended("merged-old", RunStatus::merged, 200'000, 2),
        ended("failed-young", RunStatus::failed, 50, 2),
        ended("failed-old", RunStatus::failed, 300'000, 5),
        ended("cancelled-old", RunStatus::cancelled, 100'000),
        ended("merged-young", RunStatus::merged, 10),
        ended("merged-younger", RunStatus::merged, 5, 2),
    };
    using G = std::vector<std::pair<Group, std::vector<std::string>>>;
    auto summary = [](const std::vector<GroupRuns>& groups) {
        G out;
        for (const auto& g : groups) out.emplace_back(g.group, ids(g.runs));
        return out;
    };
    using Sort = ListQuery::Sort;
    using Kind = ListQuery::ArchiveKind;
    // By default, runs are newest first within done and the archive, and empty groups are left
    // out. Awaiting you lists w-new before w-old.
    EXPECT_EQ(summary(groups(runs, {}, std::nullopt, now)),
              (G{{Group::awaitingYou, {"w-new", "w-old"}},
                 {Group::done, {"merged-younger", "merged-young"}},
                 {Group::failed, {"failed-young"}},
                 {Group::archive, {"cancelled-old", "merged-old", "failed-old"}}}));
    // Oldest reverses the order inside every group.
    EXPECT_EQ(summary(groups(runs, {"", std::nullopt, {}, Sort::oldest}, std::nullopt, now)),
              (G{{Group::awaitingYou, {"w-old", "w-new"}},
                 {Group::done, {"merged-young", "merged-younger"}},
                 {Group::failed, {"failed-young"}},
                 {Group::archive, {"failed-old", "merged-old", "cancelled-old"}}}));
    // Equal costs keep the input order; no statistics count as no cost.
    auto noStats = ended("no-stats", RunStatus::merged, 1);
    noStats.stats.reset();
    auto withNoStats = runs;
    withNoStats.push_back(noStats);
    // Cost sorts high to low: w-old (3) before w-new (1), and failed-old (5) before merged-old (2)
    // and cancelled-old (0). merged-young and no-stats both count as 0 and keep their input order.
    EXPECT_EQ(summary(groups(withNoStats, {"", std::nullopt, {}, Sort::cost}, std::nullopt, now)),
              (G{{Group::awaitingYou, {"w-old", "w-new"}},
                 {Group::done, {"merged-younger", "merged-young", "no-stats"}},
                 {Group::failed, {"failed-young"}},
                 {Group::archive, {"failed-old", "merged-old", "cancelled-old"}}}));
    // The archive kind filters only the archive group and leaves the other groups as they are.
    EXPECT_EQ(summary(groups(runs, {"", std::nullopt, {}, Sort::recent, Kind::merged}, std::nullopt, now)),
              (G{{Group::awaitingYou, {"w-new", "w-old"}},
                 {Group::done, {"merged-younger", "merged-young"}},
                 {Group::failed, {"failed-young"}},
                 {Group::archive, {"merged-old"}}}));
    // A kind with no archived run leaves the archive group out.
    auto unknownOld = ended("unknown-old", RunStatus::unknown, 200'000);
    // With the kind set to cancelled, the only archived run is filtered out, so the whole list is
    // empty. The default kind keeps it.
    EXPECT_EQ(summary(groups({unknownOld}, {"", std::nullopt, {}, Sort::recent, Kind::cancelled}, std::nullopt, now)),
              G{});
    EXPECT_EQ(summary(groups({unknownOld}, {}, std::nullopt, now)), (G{{Group::archive, {"unknown-old"}}}));
    EXPECT_TRUE(groups({}, {}, std::nullopt, now).empty());
}

TEST(AgentRunList, EveryOrderIsStableOnRandomLists) {
    // A fixed seed makes every round repeatable. updatedAt takes one of four values and cost one
    // of three or none, so ties are frequent.
    std::mt19937 random(31);
    const RunStatus statuses[] = {RunStatus::awaitingReview, RunStatus::building, RunStatus::merged, RunStatus::failed,
                                  RunStatus::approved};
    const Date now = at(1'000'000);
    for (int round = 0; round < 50; ++round) {
        std::vector<RunSummary> runs;
        std::map<std::string, std::size_t> place;
        for (int i = 0; i < 30; ++i) {
            auto made = run("r" + std::to_string(i), statuses[random() % 5]);
            made.updatedAt = now - std::chrono::seconds(random() % 4 * 1000);  // many ties
            // Half the runs get stats with cost 0, 1 or 2, and the rest have none, which the check
            // counts as 0.
            if (random() % 2) made.stats = Pennoak::RunStats{}, made.stats->costUsd = double(random() % 3);
            place[made.id] = runs.size();
            runs.push_back(made);
        }
        for (auto sort : allSorts) {
            for (const auto& g : groups(runs, {"", std::nullopt, {}, sort}, std::nullopt, now)) {
                for (std::size_t i = 1; i < g.runs.size(); ++i) {
                    const auto &a = g.runs[i - 1], &b = g.runs[i];
                    auto cost = [](const RunSummary& r) { return r.stats ? r.stats->costUsd : 0.0; };
                    auto time = [](const RunSummary& r) { return r.endedAt().value_or(r.updatedAt); };
                    bool tie = true;
                    // Each sort key must be monotone within a group, and runs with equal keys must
                    // keep their input positions. Under recent, the awaiting-you group is held to
                    // input order outright, because its tie flag stays true.
                    if (sort == ListQuery::Sort::recent && g.group != Group::awaitingYou) {
                        ASSERT_GE(time(a), time(b));
                        tie = time(a) == time(b);
                    } else if (sort == ListQuery::Sort::oldest) {
                        ASSERT_LE(time(a), time(b));
                        tie = time(a) == time(b);
                    } else if (sort == ListQuery::Sort::cost) {
                        ASSERT_GE(cost(a), cost(b));
                        tie = cost(a) == cost(b);
                    }
                    if (tie) { ASSERT_LT(place[a.id], place[b.id]) << rawValue(sort) << " " << rawValue(g.group); }
                }
            }
        }
    }
}

TEST(AgentRunList, DaysAndTheirTitlesInTheCalendarsZone) {
    auto london = ModelSamples::calendarIn("Europe/London");
    // Clocks go forward at 01:00 UTC on 29 March 2026: the day is 23 hours long.
    const Date now = utc(2026, 3, 29, 22, 30);  // 23:30 BST
    struct Case {
        Date day;
        std::string_view title;
    };
    const Case cases[] = {
        {utc(2026, 3, 29, 0, 59), "Today"},        // 00:59 GMT on the 29th
        {utc(2026, 3, 29, 22, 59), "Today"},       // 23:59 BST
        {utc(2026, 3, 29, 0, 0), "Today"},         // the 29th's first moment
        {utc(2026, 3, 28, 23, 59), "Yesterday"},   // 23:59 GMT on the 28th
        {utc(2026, 3, 28, 0, 0), "Yesterday"},     // 00:00 GMT on the 28th
        {utc(2026, 3, 27, 23, 59), "Fri 27 Mar"},  // 23:59 GMT on the 27th
        {utc(2026, 9, 3, 12, 0), "Thu 3 Sept"},
    };
    // dayTitle compares calendar days in the zone, not 24-hour spans. Other days print as weekday,
    // day and short month, and September is shortened to "Sept".
    for (const auto& c : cases) EXPECT_EQ(dayTitle(c.day, now, *london), c.title) << Iso8601::format(c.day);
    // At midnight after the short day, yesterday is the 29th, though 24 hours back is still the 28th.
    const Date midnight = utc(2026, 3, 29, 23, 0);
    EXPECT_EQ(dayTitle(utc(2026, 3, 29, 0, 30), midnight, *london), "Yesterday");
    EXPECT_EQ(dayTitle(utc(2026, 3, 28, 12, 0), midnight, *london), "Sat 28 Mar");
    EXPECT_EQ(dayTitle(midnight, midnight, *london), "Today");
    // The zone of the calendar, not UTC, decides the day of an evening in Tokyo.
    EXPECT_EQ(dayTitle(utc(2026, 9, 2, 20, 0), utc(2026, 10, 1, 0, 0), *ModelSamples::calendarIn("Asia/Tokyo")),
              "Thu 3 Sept");

    // Shadows MadeRuns::at inside this test. Finished runs are made merged and unfinished ones
    // building.
    auto at = [](std::string id, Date updated, std::optional<Date> finished) {
        auto made = run(std::move(id), finished ? RunStatus::merged : RunStatus::building);
        made.updatedAt = updated;
        made.finishedAt = finished;
        return made;
    };
    const std::vector<RunSummary> runs{
        at("a", utc(2026, 3, 29, 5, 0), std::nullopt),
        at("b", utc(2026, 3, 29, 9, 0), utc(2026, 3, 29, 0, 30)),   // ended 00:30 GMT on the 29th
        at("c", utc(2026, 3, 29, 9, 0), utc(2026, 3, 28, 23, 30)),  // ended 23:30 GMT on the 28th
        at("d", utc(2026, 3, 29, 22, 0), std::nullopt),             // 23:00 BST on the 29th
        at("e", utc(2026, 3, 29, 23, 30), std::nullopt),            // 00:30 BST on the 30th
    };
    // Runs are bucketed by end time, or by update time when unfinished, so b joins the 29th
    // through its 00:30 GMT end. Each day is keyed by its local midnight, so the 30th starts at
    // 22:00 on the 29th? no: at 23:00 UTC on the 29th in BST. Days come in the order their first
    // run appears, and runs keep input order within a day.
    const auto days = byDay(runs, *london);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].day, utc(2026, 3, 29, 0, 0));
    EXPECT_EQ(ids(days[0].runs), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(days[1].day, utc(2026, 3, 28, 0, 0));
    EXPECT_EQ(ids(days[1].runs), std::vector<std::string>{"c"});
    EXPECT_EQ(days[2].day, utc(2026, 3, 29, 23, 0));
    EXPECT_EQ(ids(days[2].runs), std::vector<std::string>{"e"});
    EXPECT_TRUE(byDay({}, *london).empty());
}

TEST(AgentRunList, LabelAndPeopleChoices) {
    auto first = run("a", RunStatus::building);
    first.labels = std::vector<std::string>{"web", "Auth", "éclair", "auth"};
    first.escalatedById = "u1";
    first.escalatedBy = "Zoe from the escalation";
    auto second = run("b", RunStatus::merged);
    second.labels = std::vector<std::string>{"web", "banana", "eclair"};
    second.reviewers = {Pennoak::Person::make("u1", "ada"), Pennoak::Person::make("u3", "Émile")};
    second.escalatedById = "u2";
    second.escalatedBy = "Bo";
    auto third = run("c", RunStatus::merged);
    third.assignees = std::vector<Pennoak::Person>{Pennoak::Person::make("u3", "Emil")};
    third.escalatedById = "u3";
    third.escalatedBy = "Not this";

    // Labels are sorted ignoring case. "Auth" and "auth" both stay, while exact repeats such as
    // "web" appear once. Unaccented "eclair" sorts before "éclair".
    const auto choices = labels({first, second, third});
    ASSERT_EQ(choices.size(), 6u);  // "Auth" and "auth" both stay; "web" once
    EXPECT_EQ(Text::lowercased(choices[0]), "auth");
    EXPECT_EQ(Text::lowercased(choices[1]), "auth");
    EXPECT_EQ((std::vector<std::string>(choices.begin() + 2, choices.end())),
              (std::vector<std::string>{"banana", "eclair", "éclair", "web"}));

    std::vector<std::pair<std::string, std::string>> named;
    // People are gathered from escalations, reviewers and assignees, one per id. u1 takes the
    // reviewer name "ada" over the escalation name, u2 exists only through its escalation, and u3
    // is named "Emil".
    for (const auto& p : people({first, second, third})) named.emplace_back(p.id, p.name);
    EXPECT_EQ(named, (std::vector<std::pair<std::string, std::string>>{{"u1", "ada"}, {"u2", "Bo"}, {"u3", "Emil"}}));
    EXPECT_TRUE(labels({}).empty());
    // Only runs awaiting review are counted, so two of the three here.
    EXPECT_EQ(awaitingCount({run("x", RunStatus::awaitingReview), first, run("y", RunStatus::awaitingReview)}), 2);
}

TEST(AgentRunList, ActiveRunOfALog) {
    auto merged = run("merged", RunStatus::merged, 7);
    auto other = run("other-board", RunStatus::building, 7);
    other.board.slug = "api";
    auto group = run("group", RunStatus::queued, 2);
    group.group = Pennoak::RunGroup{};
    group.group->items = {MadeRuns::member(3, Pennoak::MemberStatus::pending)};
    group.group->epic = Pennoak::RunGroup::Epic{"WEB-7", 7, "Epic", *Url::parse("https://p.example/e")};
    auto approved = run("approved", RunStatus::approved, 3);
    const std::vector<RunSummary> runs{merged, other, group, approved};
    struct Case {
        std::string_view board;
        std::int64_t number;
        std::optional<std::string> run;
    };
    // Matching is by board slug, case-sensitively, and by the run's own number, a group member's
    // number or the epic's. The queued group run answers 7, 3 and 2 on "web", ahead of the merged
    // run with 7 and the approved run with 3 that follows it.
    const Case cases[] = {
        {"web", 7, "group"},       {"web", 3, "group"}, {"web", 2, "group"},
        {"api", 7, "other-board"}, {"web", 4, {}},      {"WEB", 7, {}},
    };
    for (const auto& c : cases) {
        auto found = activeRun(runs, c.board, c.number);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.run) << c.board << "#" << c.number;
    }
    // Without the group run, the approved run counts as active for 3, while the merged run never
    // matches.
    EXPECT_EQ(activeRun({merged, approved}, "web", 3)->id, "approved");
}

}
