/*
 * Checks the static helpers that turn the done-work feed into WorkReport closures. feedDays says
 * how many days of feed to ask for a period. feed says whether a feed reaching back n days covers
 * a period. closures keeps the finished items of the boards that belong to a project and fall
 * inside the period. Every period is built relative to one fixed `now`.
 */
#include "PennoakCore/Reports/WorkReport.h"

#include "ReportSamples.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using ReportSamples::at;
using namespace std::chrono_literals;

const Date now = at("2026-03-20T12:00:00Z");

// A one-hour period starting `ago` before `now`; a negative `ago` puts it in the future.
DateInterval startingAgo(std::chrono::milliseconds ago) { return {now - ago, 1h}; }

// Even numbers become agent closures, and orgId defaults to org-1.
Pennoak::DoneWork::Finished finished(std::string slug, std::int64_t number, std::string_view doneAt,
                                     std::string title = "Done", std::string orgId = "org-1") {
    Pennoak::DoneWork::Finished out;
    out.item.project.slug = std::move(slug);
    out.item.project.orgId = std::move(orgId);
    out.item.number = number;
    out.item.ref = "KEP-" + std::to_string(number);
    out.item.title = std::move(title);
    out.doneAt = at(doneAt);
    out.agent = number % 2 == 0;
    return out;
}

Project claiming(std::string id, std::vector<std::string> boards) {
    Project out = TimeSamples::project(std::move(id));
    out.boards = std::move(boards);
    return out;
}

// Returns sorted "id title" strings, so the checks do not depend on the order closures returns.
std::vector<std::string> ids(std::vector<WorkReport::Closure> closures) {
    std::vector<std::string> out;
    for (const auto& closure : closures) out.push_back(closure.id() + " " + closure.title);
    std::sort(out.begin(), out.end());
    return out;
}

}

TEST(WorkReportFeed, DaysToAskForAtTheBoundaries) {
    struct Case {
        std::chrono::milliseconds ago;
        std::optional<int> days;
    };
    // The cases fit whole days back from `now`, rounded up, plus one: 5 h gives 2, 7 days give 8,
    // 7 days and 1 ms give 9, and 58.5 days give 60. Past 60 there is no answer, and a future
    // period asks for 1.
    for (auto [ago, days] : std::vector<Case>{{0h, 1},
                                              {-30 * 24h, 1},  // a period that has not begun
                                              {5h, 2},
                                              {7 * 24h, 8},
                                              {7 * 24h + 1ms, 9},
                                              {std::chrono::milliseconds(std::int64_t(6.2 * 86'400'000)), 8},
                                              {std::chrono::milliseconds(std::int64_t(58.5 * 86'400'000)), 60},
                                              {59 * 24h, 60},
                                              {59 * 24h + 1ms, std::nullopt},
                                              {60 * 24h, std::nullopt}})
        EXPECT_EQ(WorkReport::feedDays(startingAgo(ago), now), days) << ago.count() << " ms ago";
}

TEST(WorkReportFeed, ReachesBackExactlySoManyDays) {
    // A 7-day feed covers a period starting exactly 7 days back, but not one starting a second
    // earlier.
    EXPECT_TRUE(WorkReport::feed(7, now, startingAgo(6 * 24h)));
    EXPECT_TRUE(WorkReport::feed(7, now, startingAgo(7 * 24h)));
    EXPECT_FALSE(WorkReport::feed(7, now, startingAgo(7 * 24h + 1s)));
    EXPECT_TRUE(WorkReport::feed(1, now, startingAgo(-24h)));
}

TEST(WorkReportFeed, ClosuresOfTheProjectsBoardsInsideThePeriod) {
    Project mine = claiming("P-MINE", {"web", "app"});
    Project organisation = TimeSamples::project("P-ORG");
    organisation.pennoakOrgId = "org-1";
    std::vector<Project> projects{mine, claiming("P-API", {"api"}), organisation};
    DateInterval period = ReportSamples::span("2026-03-02T00:00:00Z", "2026-03-09T00:00:00Z");
    std::vector<Pennoak::DoneWork::Finished> feed{
        finished("web", 1, "2026-03-02T00:00:00Z", "At the start"),
        finished("web", 2, "2026-03-09T00:00:00Z", "At the end"),
        finished("web", 3, "2026-03-03T10:00:00Z", "First closing"),
        finished("web", 3, "2026-03-05T10:00:00Z", "Closed again"),
        finished("web", 4, "2026-03-05T10:00:00Z", "First of equals"),
        finished("web", 4, "2026-03-05T10:00:00Z", "Second of equals"),
        finished("app", 1, "2026-03-04T10:00:00Z", "Same number, other board"),
        finished("api", 5, "2026-03-04T10:00:00Z", "Another project's board"),
        finished("docs", 6, "2026-03-04T10:00:00Z", "The organisation's board"),
        finished("ops", 7, "2026-03-04T10:00:00Z", "Nobody's board", "org-9"),
    };
    // web#1 at the start is in and web#2 at the end is out. web#3's later closing and the first of
    // web#4's equal closings are kept. app#1 stays apart from web#1. api belongs to P-API, docs to
    // the organisation project, and ops to no project.
    auto closures = WorkReport::closures(feed, mine, projects, period);
    EXPECT_EQ(ids(closures), (std::vector<std::string>{"app#1 Same number, other board", "web#1 At the start",
                                                        "web#3 Closed again", "web#4 First of equals"}));
    auto four = std::find_if(closures.begin(), closures.end(), [](const auto& closure) { return closure.id() == "web#4"; });
    // The fields carry over from the feed item, and 4 is even, so this closure is by an agent.
    EXPECT_EQ(*four, (WorkReport::Closure{"web", 4, "KEP-4", "First of equals", at("2026-03-05T10:00:00Z"), true}));

    // The organisation project gets only the org-1 board that no project claims; web, app and api
    // stay with their own projects.
    EXPECT_EQ(ids(WorkReport::closures(feed, organisation, projects, period)),
              std::vector<std::string>{"docs#6 The organisation's board"});
    EXPECT_TRUE(WorkReport::closures({}, mine, projects, period).empty());

    // An archived project counts for no board, so nothing is completed for it.
    projects[0].archived = true;
    EXPECT_TRUE(WorkReport::closures(feed, projects[0], projects, period).empty());
}
