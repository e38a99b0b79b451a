/*
 * Exercises the operations TarnState offers on its projects and views: toggling the centre view,
 * per-project log filters, finding projects by board or folder, keeping the personal project on
 * one board, showing, adding and removing boards, and adopting a map of repository paths. Each
 * test builds a fresh state with TarnState::make from projects made by the local helper, calls one
 * operation and checks the fields it should change. The folder tests work in a temporary directory
 * with a symbolic link, so folder matching goes through the real file system.
 */
#include "Platform/JSONEncoder.h"
#include "QuillmarshCore/Workbench/TarnState.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Boards = std::vector<std::string>;
// A fixed instant, so tests can check that new projects take the given time as openedAt.
const Date now{std::chrono::seconds(1750000000)};

// Non-personal projects get the folder /src/<id> and personal ones none; further boards and the
// personal flag are set on the record after make.
TarnProject project(const std::string& id, std::optional<std::string> board, Boards more = {}, bool personal = false) {
    TarnProject p =
        TarnProject::make(id, personal ? std::nullopt : std::optional(Url::file("/src/" + id)), std::nullopt,
                          std::move(board), Date{}, std::nullopt, false, PaneArrangement::single);
    p.moreBoards = std::move(more);
    p.personal = personal;
    return p;
}

// From any centre but terminals the toggle goes to terminals; from terminals it returns to
// lastView when that is offered and not terminals, else to the board.
TEST(TarnStateCentreToggle, GoesBackAndForth) {
    using C = TarnCentre;
    struct Case {
        C centre, lastView;
        std::vector<C> offered;
        C result;
    };
    const Case cases[] = {
        {C::board, C::board, {C::board}, C::terminals},
        {C::terminals, C::map, {C::board, C::map}, C::map},
        {C::terminals, C::map, {C::board}, C::board},
        {C::terminals, C::map, {}, C::board},  // board whether offered or not
        {C::terminals, C::terminals, {C::terminals}, C::board},
    };
    for (const auto& c : cases) {
        auto state = TarnState::make();
        state.setCentre(c.centre);
        state.lastView = c.lastView;
        EXPECT_EQ(state.switchedCentre(c.offered), c.result) << int(c.centre) << " " << int(c.lastView);
    }
}

// A project's own filter takes precedence; with none, or for an unknown or absent project, the
// shared filter applies.
TEST(TarnStateLogFilters, ProjectEntriesOverTheSharedOne) {
    auto state = TarnState::make({project("P", "web")});
    LogListing::Stored mine;
    mine.who.kind = LogListing::Who::Kind::mine;
    EXPECT_EQ(state.logFilterFor("P"), LogListing::Stored{});
    state.setLogFilter(mine, "P");
    EXPECT_EQ(state.logFilterFor("P"), mine);
    EXPECT_EQ(state.logFilterFor(std::nullopt), LogListing::Stored{});
    LogListing::Stored newest;
    newest.sort = LogListing::Sort::newest;
    // Setting without a project changes only the shared filter, and P keeps its own.
    state.setLogFilter(newest, std::nullopt);
    EXPECT_EQ(state.logFilter, newest);
    EXPECT_EQ(state.logFilterFor("P"), mine);
    EXPECT_EQ(state.logFilterFor("other"), newest);
}

// projectForBoard skips the personal project and prefers a main-board match over a further-board
// match.
TEST(TarnStateLookups, ProjectForABoardAndPanes) {
    auto state = TarnState::make({project("me", "web", {}, true), project("A", "api", {"web"}), project("B", "web")});
    EXPECT_EQ(state.projectForBoard("web")->id, "B");  // a later main board beats an earlier further board
    EXPECT_EQ(state.projectForBoard("api")->id, "A");
    EXPECT_EQ(state.projectForBoard("none"), nullptr);
    EXPECT_EQ(TarnState::make({project("me", "web", {}, true)}).projectForBoard("web"), nullptr);
    EXPECT_EQ(state.personalProject()->id, "me");

    Pane a, b;
    // Comma expressions, so each line sets both objects.
    a.id = "a", b.id = "b";
    Workspace one, two;
    one.id = "1", one.panes = {a};
    two.id = "2", two.panes = {b, a};
    state.workspaces = {one, two};
    // Workspaces are walked in order and a pane id held by two of them appears twice.
    EXPECT_EQ(state.allPanes(), (std::vector<Pane>{a, b, a}));
    // The first workspace holding the id, or null.
    EXPECT_EQ(state.workspaceHolding("a")->id, "1");
    EXPECT_EQ(state.workspaceHolding("x"), nullptr);
}

// followPersonal makes the board the personal project's only board and reports a change; the shown
// entry survives only while the main board stays.
TEST(TarnStatePersonal, FollowsABoardAndIsMadeWhenMissing) {
    struct Case {
        Boards more;
        std::optional<std::string> board;
        bool changed;
        bool keepsShown;
    };
    const Case cases[] = {
        {{}, "me", false, true},
        {{"x"}, "me", true, true},
        {{}, "other", true, false},
        {{}, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        auto state = TarnState::make({project("P", "me", c.more, true)});
        state.shownBoards["P"] = "x";
        EXPECT_EQ(state.followPersonal(c.board), c.changed) << c.board.value_or("-");
        EXPECT_EQ(state.projects[0].boardSlug, c.board);
        EXPECT_TRUE(state.projects[0].moreBoards.empty());
        EXPECT_EQ(state.shownBoards.contains("P"), c.keepsShown) << c.board.value_or("-");
    }
    auto none = TarnState::make({project("A", "web")});
    // With no personal project nothing happens and false comes back.
    EXPECT_FALSE(none.followPersonal("web"));
    auto made = none.openPersonal("me", "NEW", now);
    EXPECT_EQ(none.projects.back(), made);
    EXPECT_EQ(made.name, "Personal");
    EXPECT_TRUE(made.personal);
    EXPECT_EQ(made.folder, std::nullopt);
    EXPECT_EQ(made.boardSlug, "me");
    EXPECT_EQ(made.openedAt, now);
    // A second call reuses the personal project: the new id is ignored, the board is set and
    // nothing is added.
    auto again = none.openPersonal("you", "OTHER", now);
    EXPECT_EQ(again.id, "NEW");
    EXPECT_EQ(again.boardSlug, "you");
    EXPECT_EQ(none.projects.size(), 2u);
}

TEST(TarnStateBoards, ShowAddAndRemove) {
    enum class Op { show, add, remove };
    struct Case {
        std::string name;
        TarnProject start;
        Op op;
        std::string board;
        std::optional<std::string> main;
        Boards more;
        std::optional<std::string> shown;
    };
    // Showing the main deletes the shown entry and an unlisted slug changes nothing; an added
    // board becomes main if there is none, else is appended once and shown; Ops and any board on
    // the personal project are refused; removing the main promotes the first further board, and
    // removing the shown one deletes the entry.
    const Case cases[] = {
        {"show an extra", project("P", "a", {"b"}), Op::show, "b", "a", {"b"}, "b"},
        {"show the main", project("P", "a", {"b"}), Op::show, "a", "a", {"b"}, std::nullopt},
        {"show an unlisted", project("P", "a", {"b"}), Op::show, "z", "a", {"b"}, "b"},
        {"add without a main", project("P", std::nullopt), Op::add, "web", "web", {}, std::nullopt},
        {"add an extra", project("P", "a"), Op::add, "c", "a", {"c"}, "c"},
        {"add a listed one", project("P", "a", {"b"}), Op::add, "b", "a", {"b"}, "b"},
        {"add Ops", project("P", "a"), Op::add, "Ops", "a", {}, "b"},
        {"add to personal", project("P", "a", {}, true), Op::add, "c", "a", {}, "b"},
        {"remove the main", project("P", "a", {"b", "c"}), Op::remove, "a", "b", {"c"}, "b"},
        {"remove the only main", project("P", "a"), Op::remove, "a", std::nullopt, {}, "b"},
        {"remove the shown", project("P", "a", {"b", "c"}), Op::remove, "b", "a", {"c"}, std::nullopt},
        {"remove from personal", project("P", "a", {}, true), Op::remove, "a", "a", {}, "b"},
    };
    for (const auto& c : cases) {
        auto state = TarnState::make({c.start});
        state.shownBoards["P"] = "b";
        switch (c.op) {
        case Op::show: state.show(c.board, "P"); break;
        case Op::add: state.addBoard(c.board, "P"); break;
        case Op::remove: state.removeBoard(c.board, "P"); break;
        }
        EXPECT_EQ(state.projects[0].boardSlug, c.main) << c.name;
        EXPECT_EQ(state.projects[0].moreBoards, c.more) << c.name;
        auto shown = state.shownBoards.find("P");
        EXPECT_EQ(shown == state.shownBoards.end() ? std::nullopt : std::optional(shown->second), c.shown) << c.name;
    }
    auto state = TarnState::make({project("P", "a", {"b"})});
    state.shownBoards["P"] = "gone";
    // A recorded board no longer among the project's boards falls back to the main board.
    EXPECT_EQ(state.shownBoard("P"), "a");
    state.shownBoards["P"] = "b";
    EXPECT_EQ(state.shownBoard("P"), "b");
    EXPECT_EQ(state.shownBoard(std::nullopt), std::nullopt);
    EXPECT_EQ(state.shownBoard("nobody"), std::nullopt);
}

// Folders match after resolving the symbolic link, the dot component and a trailing slash; only an
// unknown folder makes a new project.
TEST(TarnStateOpenProject, FindsTheFolderThroughLinksAndDots) {
    TestSupport::TempDir temp;
    std::filesystem::create_directories(temp / "real/repo");
    std::filesystem::create_directory_symlink(temp / "real", temp / "link");
    auto repo = Url::file((temp / "real/repo").string());
    auto withBoard =
        TarnProject::make("R", repo, std::nullopt, "web", Date{}, std::nullopt, false, PaneArrangement::single);
    // The selected personal project has no folder to match, and it stays selected throughout.
    auto state = TarnState::make({project("me", std::nullopt, {}, true), withBoard});
    state.selectedProject = "me";
    for (const auto& path : {temp / "link/repo", temp / "real/repo/."}) {
        auto found = state.openProject(Url::file(path.string()), "api", "NEW", now);
        EXPECT_EQ(found.id, "R") << path;
        EXPECT_EQ(found.boardSlug, "web");  // a found project keeps its main board
    }
    // With its main board cleared, the found project takes the board passed in and stores it.
    state.projects[1].boardSlug.reset();
    EXPECT_EQ(state.openProject(Url::file((temp / "link/repo/").string()), "api", "NEW", now).boardSlug, "api");
    EXPECT_EQ(state.projects[1].boardSlug, "api");

    // An unknown folder gives a new appended project named after its last component, with now as
    // openedAt and the selection unchanged.
    auto made = state.openProject(Url::file((temp / "real").string()), std::nullopt, "NEW", now);
    EXPECT_EQ(made, state.projects.back());
    EXPECT_EQ(made.name, "real");
    EXPECT_EQ(made.openedAt, now);
    EXPECT_EQ(state.projects.size(), 3u);
    EXPECT_EQ(state.selectedProject, "me");
}

// Each map slug no non-personal project holds gets a project, appended in slug order with ids from
// the callback.
TEST(TarnStateAdopt, OpensProjectsForTheMapsBoardsInSlugOrder) {
    TestSupport::TempDir temp;
    std::filesystem::create_directories(temp / "held");
    auto held = TarnProject::make("H", Url::file((temp / "held").string()), std::nullopt, std::nullopt, Date{},
                                  std::nullopt, false, PaneArrangement::single);
    auto state = TarnState::make({project("me", "zeta", {}, true), project("A", "api", {"ops"}), held});
    RepoMap map;
    map.paths = {{"zeta", (temp / "z").string()},
                 {"beta", (temp / "b").string()},
                 {"ops", (temp / "o").string()},
                 {"api", (temp / "elsewhere").string()},
                 {"held", (temp / "held").string()}};
    int next = 0;
    state.adopt(
        map, [&] { return "ID" + std::to_string(++next); }, now);
    // api and ops stay with A though api's path differs, held goes to H, and beta and zeta are
    // new.
    ASSERT_EQ(state.projects.size(), 5u);
    EXPECT_EQ(state.projects[2].boardSlug, "held");  // an existing folder without a board takes it
    EXPECT_EQ(state.projects[3].boardSlug, "beta");
    // The new folder is stored with a trailing slash, and the name is its last component.
    EXPECT_EQ(state.projects[3].folder->filePath(), (temp / "b").string() + "/");
    EXPECT_EQ(state.projects[4].boardSlug, "zeta");  // only the personal project had it
    EXPECT_EQ(state.projects[4].name, "z");
}

// The two setters exclude each other: using the default clears a set root, and setting a root
// clears the default flag.
TEST(TarnProjectWorktreeRoot, SetOrDefault) {
    auto p = project("P", std::nullopt);
    p.useDefaultWorktreeRoot();
    EXPECT_TRUE(p.usesDefaultWorktreeRoot);
    EXPECT_EQ(p.worktreeRoot, std::nullopt);
    p.setWorktreeRoot(Url::file("/work/trees"));
    EXPECT_EQ(p.worktreeRoot, "/work/trees");
    EXPECT_FALSE(p.usesDefaultWorktreeRoot);
}

}
