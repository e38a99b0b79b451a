/*
 * Checks how Attribution picks a project for a board or a schedule block, hands recorded sessions
 * to planned blocks or, failing that, to the project of their board, and totals planned, unplanned
 * and clock seconds. Table-driven tests run each case under SCOPED_TRACE so a failure names it,
 * and project lookups are compared through idOf.
 */
#include "PennoakCore/Time/Attribution.h"

#include "PlannerSamples.h"

#include <gtest/gtest.h>

using namespace PlannerSamples;

namespace {
// Compares lookups by id alone, with an empty result staying std::nullopt.
std::optional<std::string> idOf(const std::optional<Project>& project) {
    return project ? std::optional(project->id) : std::nullopt;
}
}

TEST(Attribution, BoardFindsItsProject) {
    struct Case {
        const char* name;
        std::vector<Project> projects;
        std::string board;
        std::optional<std::string> org;
        std::optional<std::string> expected;
    };
    // These cases fix the order of lookup. An active project listing the board wins, and the first
    // one in input order wins among several. Only then does a project with no list (not an empty
    // one) take every board of the organisation. Archived projects are skipped both ways, and
    // slugs match case-sensitively but after Unicode canonical equivalence.
    const Case cases[] = {
        {"an archived lister loses to a later active one", {project(P, Names{"web"}, {}, true), project(Q, Names{"web"})},
         "web", {}, Q},
        {"the first of two listers", {project(P, Names{"api", "web"}), project(Q, Names{"web"})}, "web", {}, P},
        {"without a list, the organisation's boards", {project(P, std::nullopt, "X")}, "web", "X", P},
        {"an empty list takes none", {project(P, Names{}, "X")}, "web", "X", std::nullopt},
        {"a lister of the organisation wins after", {project(P, std::nullopt, "X"), project(Q, Names{"web"}, "X")}, "web",
         "X", Q},
        {"a lister of the organisation wins before", {project(Q, Names{"web"}, "X"), project(P, std::nullopt, "X")}, "web",
         "X", Q},
        {"an archived organisation project", {project(P, std::nullopt, "X", true)}, "web", "X", std::nullopt},
        {"another organisation", {project(P, std::nullopt, "Y")}, "web", "X", std::nullopt},
        {"no organisation and no lister", {project(P, std::nullopt, "X")}, "web", std::nullopt, std::nullopt},
        {"slugs compare case-sensitively", {project(P, Names{"Web"})}, "web", {}, std::nullopt},
        {"canonically equal slugs match", {project(P, Names{"caf\u00e9"})}, "cafe\u0301", {}, P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idOf(Attribution::project(c.board, c.org, c.projects)), c.expected);
    }
}

TEST(Attribution, BlockFindsItsProjectByKeyThenByItsLogs) {
    std::vector<Project> projects{project(P, std::nullopt, std::nullopt, true), project(Q, Names{"web"}),
                                  project(R, std::nullopt, "X")};
    Attribution::BoardOrgs orgs{{"api", "X"}};
    // Gives the block one item per board, and these boards are what a failed key lookup falls back
    // to.
    auto block = [](std::optional<std::string> key, std::vector<std::string> boards) {
        Schedule::Block out;
        out.id = "b1";
        out.clientKey = std::move(key);
        for (auto& board : boards) out.items.push_back(Schedule::BlockItem::make(board, 1));
        return out;
    };
    struct Case {
        const char* name;
        Schedule::Block block;
        std::optional<std::string> expected;
    };
    // A key naming a project wins even if that project is archived, whatever its letter case.
    // Otherwise the boards are tried in order: "docs" finds nothing so "web" gives Q, and "api"
    // reaches R through organisation X.
    const Case cases[] = {
        {"the key names an archived project", block(P, {"web"}), P},
        {"a lower-case key", block("aaaaaaaa-0000-4000-8000-000000000001", {}), P},
        {"a key that is no UUID falls back to the logs", block("AAAAAAAA", {"docs", "web"}), Q},
        {"a key naming no project falls back", block("DDDDDDDD-0000-4000-8000-000000000004", {"api"}), R},
        {"no key, no board with a project", block(std::nullopt, {"docs"}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idOf(Attribution::project(c.block, orgs, projects)), c.expected);
    }
}

TEST(Attribution, GivesEachSessionToTheBlockItOverlapsMost) {
    std::vector<Project> projects{project(P, Names{"web"}), project(Q, Names{"api"})};
    // Ties and edges: "short" and "long" abut at 09:10, "b10" and "b2" halve 13:00–14:00, and
    // "other" (Q) and "none" (no project) cover the same hours.
    std::vector<Attribution::PlannedBlock> planned{
        block("short", P, "09:00", "09:10"),  block("long", P, "09:10", "10:00"),
        block("b10", P, "13:00", "13:30"),    block("b2", P, "13:30", "14:00"),
        block("touch", P, "15:00", "16:00"),  block("other", Q, "17:00", "19:00"),
        block("none", std::nullopt, "17:00", "19:00"),
    };
    auto tenAndTwenty = session("web", "08:50", "09:30");
    auto equal = session("web", "13:15", "13:45");
    auto touching = session("web", "16:00", "16:30");
    auto insideOther = session("web", "17:30", "18:00");
    auto reversed = session("web", "15:30", "15:00");
    auto noProject = session("docs", "09:20", "09:40");
    auto apiLate = session("api", "18:00", "18:30", true);
    auto apiEarly = session("api", "17:00", "17:15");

    auto result = Attribution::attribute(
        planned, {apiLate, touching, noProject, equal, insideOther, reversed, tenAndTwenty, apiEarly}, projects,
        {{"docs", "X"}});

    Attribution::Result expected;
    // tenAndTwenty overlaps short for 10 minutes and long for 20, so long wins. equal overlaps b10
    // and b2 for 15 minutes each, and the tie goes to "b2", the greater id bytewise. Each list is
    // ordered by start, not by input order.
    expected.byBlock = {{"long", {tenAndTwenty}}, {"b2", {equal}}, {"other", {apiEarly, apiLate}}};
    // Sessions with no positive overlap with a block of their own project fall back to their
    // board's project. touching only meets touch at 16:00, insideOther lies in blocks of Q and of
    // no project, and reversed has negative length. No project holds organisation X, so noProject
    // stays unassigned.
    expected.fromLogs = {{reversed, P}, {touching, P}, {insideOther, P}};
    expected.unassigned = {noProject};
    EXPECT_EQ(result, expected);
    EXPECT_EQ(result.sessions("other"), (std::vector{apiEarly, apiLate}));
    EXPECT_TRUE(result.sessions("short").empty());
    EXPECT_EQ(result.assigned(), (std::vector<Attribution::Assigned>{{reversed, P}, {touching, P}, {insideOther, P}}));
    EXPECT_EQ(result.fromLogs.front().id(), reversed.id());
    // A reversed session's interval collapses to zero length at its start.
    EXPECT_EQ(result.fromLogs.front().interval(), span("15:30", "15:30"));
}

TEST(Attribution, EqualStartsKeepTheirOrderAndTiesGoToTheGreatestId) {
    std::vector<Project> projects{project(P, Names{"web"})};
    // Composed ids order by bytes: "é" (C3 A9) after "z".
    std::vector<Attribution::PlannedBlock> planned{block("b\u00e9", P, "09:00", "10:00"), block("bz", P, "09:00", "10:00")};
    auto first = session("web", "09:00", "09:30", false, {item(1, {})});
    auto second = session("web", "09:00", "09:30", true, {item(2, {})});
    auto result = Attribution::attribute(planned, {first, second}, projects, {});
    // Both sessions go to "bé", the byte-greater id, and first stays ahead of second because equal
    // starts keep their input order.
    EXPECT_EQ(result.byBlock, (std::map<std::string, std::vector<Schedule::Session>>{{"b\u00e9", {first, second}}}));
}

TEST(Attribution, PlannedSecondsCountBillableTimeOncePerProject) {
    struct Case {
        const char* name;
        std::vector<Attribution::PlannedBlock> planned;
        std::optional<std::string> project;
        double seconds;
    };
    // Against 08:00–18:00, one project's overlapping blocks merge to 3 hours and two projects
    // count 2 hours each. Non-billable or project-less blocks add nothing, and 07–09 and 17–19
    // keep one hour each.
    const Case cases[] = {
        {"overlapping blocks of one project", {block("a", P, "09:00", "11:00"), block("b", P, "10:00", "12:00")}, {}, 3 * 3600},
        {"of two projects", {block("a", P, "09:00", "11:00"), block("b", Q, "10:00", "12:00")}, {}, 4 * 3600},
        {"one project asked", {block("a", P, "09:00", "11:00"), block("b", Q, "10:00", "12:00")}, Q, 2 * 3600},
        {"not billable or without project",
         {block("a", P, "09:00", "11:00", false), block("b", std::nullopt, "10:00", "12:00")}, {}, 0},
        {"clipped to the range", {block("a", P, "07:00", "09:00"), block("b", P, "17:00", "19:00")}, {}, 2 * 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Attribution::plannedSeconds(c.planned, span("08:00", "18:00"), c.project), c.seconds);
    }
}

TEST(Attribution, UnplannedLogSecondsLeaveOutPlansAndEntriesOfTheSameProject) {
    auto day = span("00:00", "23:59");
    auto activity = session("web", "09:00", "12:00");
    auto running = entry(P, "11:00", std::nullopt);
    struct Case {
        const char* name;
        std::vector<Attribution::Assigned> sessions;
        std::vector<Attribution::PlannedBlock> planned;
        std::vector<TimeEntry> tracked, tollgrave;
        std::optional<std::string> project;
        double seconds;
    };
    // P's activity runs 09–12 and now is 12:30, so the running entry covers 11–12. Only P's own
    // plans and entries subtract. Even a non-billable block plus the running entry leave one hour,
    // the Tollgrave entry to 11:30 leaves 30 minutes, and Q's block or entry leaves all 3 hours.
    // Identical time for two projects counts once.
    const Case cases[] = {
        {"a block and a running entry", {{activity, P}}, {block("a", P, "09:00", "10:00", false)}, {running}, {}, {}, 3600},
        {"a block of another project", {{activity, P}}, {block("a", Q, "09:00", "10:00")}, {running}, {}, {}, 2 * 3600},
        {"a Tollgrave entry covers too", {{activity, P}}, {}, {}, {entry(P, "09:00", "11:30", EntryKind::tollgrave)}, {}, 1800},
        {"an entry of another project", {{activity, P}}, {}, {entry(Q, "09:00", "12:00")}, {}, {}, 3 * 3600},
        {"the same time for two projects counts once", {{activity, P}, {activity, Q}}, {}, {}, {}, {}, 3 * 3600},
        {"covered for one project, not the other", {{activity, P}, {activity, Q}}, {}, {entry(P, "09:00", "12:00")}, {},
         {}, 3 * 3600},
        {"one project asked", {{activity, P}, {session("api", "13:00", "14:00"), Q}}, {}, {}, {}, Q, 3600},
        {"no project never counts", {{activity, std::nullopt}}, {}, {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Attribution::unplannedLogSeconds(c.sessions, c.planned, c.tracked, c.tollgrave, t("12:30"), day, c.project),
                  c.seconds);
    }
}

TEST(Attribution, ClockSecondsCountThePersonsOwnTimeOnce) {
    // P 09–10 and Q 09:30–10:30 merge to 90 minutes, the Tollgrave entry adds nothing, and the
    // running entry counts 16:00 to 17:00. Clipped to 09:45–16:30, that becomes 45 plus 30
    // minutes.
    std::vector<TimeEntry> entries{entry(P, "09:00", "10:00"), entry(Q, "09:30", "10:30"),
                                   entry(P, "11:00", "15:00", EntryKind::tollgrave), entry(P, "16:00", std::nullopt)};
    EXPECT_EQ(Attribution::clockSeconds(entries, t("17:00"), span("00:00", "23:59")), 90 * 60 + 3600);
    EXPECT_EQ(Attribution::clockSeconds(entries, t("17:00"), span("09:45", "16:30")), 45 * 60 + 1800);
}
