/*
 * Tests how unassigned sessions become per-board rows of unbilled time, and how a project's board
 * list is worked out and changed. The local helpers wrap sessions into an Attribution::Result.
 * UnbilledBoards::rows then takes that result, a set of ignored boards and a span, and the cases
 * expect it to measure covered time per board, sort the rows and summarise their items.
 * ProjectBoards::effective and ProjectBoards::setting are checked against boards spread over two
 * organisations. UnbilledBoards::billing and UnbilledBoards::candidates are checked against the
 * same kind of projects.
 */
#include "PennoakCore/Time/ProjectBoards.h"
#include "PennoakCore/Time/UnbilledBoards.h"

#include "PlannerSamples.h"

#include <gtest/gtest.h>

using namespace PlannerSamples;

namespace {

// Builds a result in which every given session is unassigned and everything else is left default.
Attribution::Result unassigned(std::vector<Schedule::Session> sessions) {
    Attribution::Result out;
    out.unassigned = std::move(sessions);
    return out;
}

// Overrides the board name a session carries, so the rows test can check which session's name a
// row keeps.
Schedule::Session named(Schedule::Session session, std::string name) {
    session.board.name = std::move(name);
    return session;
}

Pennoak::ProjectRef board(std::string slug, std::string org) {
    Pennoak::ProjectRef out;
    out.slug = std::move(slug);
    out.orgId = std::move(org);
    return out;
}

// Keeps the order of the projects, so the expected id lists below are in the order the candidates
// come back.
std::vector<std::string> ids(const std::vector<Project>& projects) {
    std::vector<std::string> out;
    for (const auto& project : projects) out.push_back(project.id);
    return out;
}

}

TEST(UnbilledBoards, RowsMeasureEachBoardsTimeInTheSpan) {
    auto day = span("08:00", "18:00");
    struct Case {
        const char* name;
        std::vector<Schedule::Session> sessions;
        double seconds, agentSeconds;
    };
    // Seconds are the span-clipped time covered by any session of the board, with overlaps counted
    // once. Agent seconds are the part covered only by agent sessions. In the second case 09:00 to
    // 11:00 is covered, giving 7200, and only 10:00 to 11:00 has the agent alone, giving 3600.
    const Case cases[] = {
        {"two people overlapping", {session("web", "09:00", "10:00"), session("web", "09:30", "10:30")}, 5400, 0},
        {"a person and an agent", {session("web", "09:00", "10:00"), session("web", "09:30", "11:00", true)}, 7200, 3600},
        {"an agent alone", {session("web", "09:00", "10:00", true)}, 3600, 3600},
        {"clipped to the span", {session("web", "07:00", "09:00")}, 3600, 0},
        {"an agent outside the span adds no agent time",
         {session("web", "07:00", "07:30", true), session("web", "09:00", "10:00")}, 3600, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = UnbilledBoards::rows(unassigned(c.sessions), {}, day);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].seconds, c.seconds);
        EXPECT_EQ(rows[0].agentSeconds, c.agentSeconds);
        EXPECT_EQ(rows[0].sessions.size(), c.sessions.size());  // whole, those outside the span included
    }
    // Sessions that only touch the span, or lie outside it, and ignored boards give no row.
    auto quiet = unassigned({session("web", "07:00", "08:00"), session("api", "18:00", "19:00"),
                             session("docs", "09:00", "10:00"), session("old", "05:00", "06:00")});
    // Only "docs" overlaps the span, and it is ignored; the others end at 08:00, start at 18:00 or
    // lie wholly before the span.
    EXPECT_TRUE(UnbilledBoards::rows(quiet, {"docs"}, day).empty());
    EXPECT_TRUE(UnbilledBoards::rows(Attribution::Result(), {}, day).empty());
}

TEST(UnbilledBoards, RowsComeMostTimeFirstThenByName) {
    auto later = session("alpha", "13:00", "13:30", false, {item(3, {"closed"}), item(4, {})});
    auto result = unassigned({
        named(session("beta", "09:00", "09:30"), "Beta"),
        named(session("alpha", "10:00", "10:30", false, {item(1, {})}), "Alpha"),
        named(session("gamma", "09:00", "11:00", true, {item(9, {})}), "Gamma"),
        named(later, "Alpha renamed"),
        named(session("beta", "12:00", "12:30", false), "Beta"),
    });
    // Gamma covers two hours. Alpha and Beta each cover one hour over two sessions, so their tie
    // falls to name order.
    auto rows = UnbilledBoards::rows(result, {}, span("08:00", "18:00"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].board.name, "Gamma");
    EXPECT_EQ(rows[1].board.name, "Alpha");  // the name its first session gives
    EXPECT_EQ(rows[2].board.name, "Beta");
    EXPECT_EQ(rows[1].id(), "alpha");
    // Closed items come before updated ones, and within each group the items go in number order
    // across all of the board's sessions.
    EXPECT_EQ(rows[1].summary(), "closed KEP-3, updated KEP-1, updated KEP-4");
    // An agent session marks its items with "(agent)".
    EXPECT_EQ(rows[0].summary(), "updated KEP-9 (agent)");
    EXPECT_EQ(rows[2].summary(), "");
}

TEST(ProjectBoards, EffectiveBoardsAndSwitching) {
    std::vector<Pennoak::ProjectRef> boards{board("a", "X"), board("b", "Y"), board("c", "X")};
    auto following = project(P, std::nullopt, "X");
    auto none = project(P, Names{}, "X");
    // With no list of its own (nullopt), the project follows every board of its organisation, here
    // a and c of X. An empty list follows none, and project(P) with the helper's defaults follows
    // none either.
    EXPECT_EQ(ProjectBoards::effective(following, boards), (std::set<std::string>{"a", "c"}));
    EXPECT_TRUE(ProjectBoards::effective(none, boards).empty());
    EXPECT_TRUE(ProjectBoards::effective(project(P), boards).empty());

    struct Case {
        const char* name;
        Project project;
        std::string board;
        bool on;
        Names expected;
    };
    // Known boards come in the boards' order and unknown ones after them, in plain string order:
    // "b10" sorts before "b2" because '1' < '2'. Switching a board in a following project turns
    // the organisation's boards into an explicit list.
    const Case cases[] = {
        {"b on", following, "b", true, {"a", "b", "c"}},
        {"a off", following, "a", false, {"c"}},
        {"an unknown board on", following, "z", true, {"a", "c", "z"}},
        {"an explicit list in the boards' order", project(P, Names{"q", "c"}), "a", true, {"a", "c", "q"}},
        {"unknown boards in string order", project(P, Names{"q", "b2", "b10"}), "c", false, {"b10", "b2", "q"}},
        {"switching off what is not there", project(P, Names{}), "a", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProjectBoards::setting(c.board, c.on, c.project, boards), c.expected);
    }

    // Billing a board gives back the project with its list set as switching that board on would
    // set it.
    auto billed = UnbilledBoards::billing("b", following, boards);
    auto expected = following;
    expected.boards = Names{"a", "b", "c"};
    EXPECT_EQ(billed, expected);
}

TEST(UnbilledBoards, CandidatesLeaveOutArchivedProjectsAndThoseCoveringTheOrganisation) {
    std::vector<Project> projects{
        project(P, std::nullopt, "X"),                 // already covers X's boards
        project(Q, Names{}, "X"),                      // an empty list covers nothing
        project(R, std::nullopt, "Y"),                 // another organisation
        project("DDDDDDDD-0000-4000-8000-000000000004", Names{"a"}, std::nullopt, true),  // archived
    };
    // P is left out because it follows organisation X. Q, with its empty list, and R, in
    // organisation Y, stay in, and the archived project is absent.
    EXPECT_EQ(ids(UnbilledBoards::candidates("b", "X", projects)), (Names{Q, R}));
    // With no organisation given, P is kept too.
    EXPECT_EQ(ids(UnbilledBoards::candidates("b", std::nullopt, projects)), (Names{P, Q, R}));
}
