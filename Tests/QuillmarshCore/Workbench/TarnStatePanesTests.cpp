/*
 * Tests how TarnState steps through, arranges, resizes, reorders, adds and closes the panes of the
 * selected project, and when closing a pane asks for confirmation. Most tests start from
 * document(), which builds project P from workspaces of pane ids, normalizes the state and then
 * focuses one pane; abc() is the common case of one workspace holding a, b and c. The project's
 * strip, read through paneOrder(), is the order that stepping, drops and moves work on, while the
 * workspaces hold the panes themselves. Closing leaves stale ids in the strip and the focus until
 * normalized() repairs the document.
 */
#include "QuillmarshCore/Workbench/PaneClosing.h"
#include "QuillmarshCore/Workbench/TarnState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Ids = std::vector<std::string>;
using Drop = PaneDrop<std::string>;

Pane pane(const std::string& id) {
    Pane p;
    p.id = id;
    return p;
}

// A workspace in the given project; its first pane, if any, is selected.
Workspace workspace(const std::string& id, const std::string& project, const Ids& panes) {
    Workspace w;
    w.id = id;
    w.projectID = project;
    for (const auto& p : panes) w.panes.push_back(pane(p));
    if (!panes.empty()) w.selectedPane = panes.front();
    return w;
}

// Columns by default, so most tests show more than one pane.
TarnProject project(const std::string& id, PaneArrangement arrangement = PaneArrangement::columns) {
    return TarnProject::make(id, Url::file("/src/" + id + "/"), std::nullopt, std::nullopt, Date{}, std::nullopt, false,
                             arrangement);
}

// Project P showing panes in its arrangement, workspace by workspace, the pane `focused` focused.
TarnState document(const std::vector<std::pair<std::string, Ids>>& workspaces, const std::string& focused,
                   PaneArrangement arrangement = PaneArrangement::columns) {
    TarnState state = TarnState::make({project("P", arrangement)});
    for (const auto& [id, panes] : workspaces) state.workspaces.push_back(workspace(id, "P", panes));
    state.selectedProject = "P";
    // The state is normalized once the workspaces are in and before focusing, so the focus lands
    // on a repaired document.
    state = state.normalized();
    state.focus(focused);
    return state;
}

// One workspace W with a, b and c; b is focused unless another is given.
TarnState abc(const std::string& focused = "b", PaneArrangement arrangement = PaneArrangement::columns) {
    return document({{"W", {"a", "b", "c"}}}, focused, arrangement);
}

// Steps count from the focused pane and wrap modulo the pane count: from c at index 2, -4 gives
// -2, that is 1, b.
TEST(TarnStatePanes, NumbersAndNeighboursWrap) {
    TarnState state = abc("c");
    EXPECT_EQ(state.paneAfter(1), "a");
    EXPECT_EQ(state.paneAfter(-4), "b");
    EXPECT_EQ(state.paneAfter(0), "c");
    EXPECT_EQ(state.paneAfter(std::numeric_limits<std::int64_t>::min()), "a");  // -2 places, no overflow
    // Panes are numbered from 1, so 0 and 4 fall outside a, b, c.
    EXPECT_EQ(state.paneAt(1), "a");
    EXPECT_EQ(state.paneAt(3), "c");
    EXPECT_EQ(state.paneAt(0), std::nullopt);
    EXPECT_EQ(state.paneAt(4), std::nullopt);

    // Without a focused pane, stepping back starts at the last pane and forward at the first.
    state.selectedWorkspace.reset();
    EXPECT_EQ(state.focusedPane(), std::nullopt);
    EXPECT_EQ(state.paneAfter(-1), "c");
    EXPECT_EQ(state.paneAfter(1), "a");

    // Only the panes on screen count for visible stepping: single shows the focused one alone.
    TarnState single = abc("b", PaneArrangement::single);
    // The single pane shown wraps onto itself.
    EXPECT_EQ(single.visiblePanes(), Ids{"b"});
    EXPECT_EQ(single.visiblePaneAfter(1), "b");
    EXPECT_EQ(TarnState::make().paneAfter(1), std::nullopt);
}

// The selected workspace must belong to the selected project for a pane to count as focused.
TEST(TarnStatePanes, FocusedPaneNeedsTheSelectedWorkspaceInTheSelectedProject) {
    TarnState state = abc("b");
    EXPECT_EQ(state.focusedPane(), "b");
    state.selectedProject = "Q";
    EXPECT_EQ(state.focusedPane(), std::nullopt);
    // Q has no project record, so there is no strip and the arrangement reads as single.
    EXPECT_EQ(state.paneOrder(), Ids{});
    EXPECT_EQ(state.arrangement(), PaneArrangement::single);
}

// From C at index 2, four places gives 6 mod 3 = 0, A; an unknown selection or an empty list gives
// nothing, and with no selection one step back gives A.
TEST(TarnStatePanes, ProjectsStepAndWrap) {
    struct Case {
        Ids projects;
        std::optional<std::string> selected;
        std::int64_t offset;
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {{"A"}, "A", 1, std::nullopt},  // a sole selected project has nowhere to go
        {{"A", "B"}, std::nullopt, -1, "A"}, {{"A", "B", "C"}, "A", -1, "C"},     {{"A", "B", "C"}, "C", 4, "A"},
        {{"A", "B"}, "X", 1, std::nullopt},  {{}, std::nullopt, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        TarnState state;
        for (const auto& id : c.projects) state.projects.push_back(project(id));
        state.selectedProject = c.selected;
        EXPECT_EQ(state.projectAfter(c.offset), c.result) << c.projects.size() << " " << c.offset;
    }
}

// focus selects the pane's project and workspace and remembers the pane on the project; select
// brings that pane back.
TEST(TarnStatePanes, FocusAndSelectRestoreEachProjectsPane) {
    TarnState state = TarnState::make({project("P"), project("Q"), project("R")});
    state.workspaces = {workspace("W1", "P", {"a"}), workspace("W2", "Q", {"x", "y"}), workspace("W3", "Q", {"z"})};
    state = state.normalized();

    state.focus("y");
    EXPECT_EQ(state.selectedProject, "Q");
    EXPECT_EQ(state.selectedWorkspace, "W2");
    EXPECT_EQ(state.project("Q")->focusedPane, "y");
    EXPECT_EQ(state.focusedPane(), "y");

    state.focus("a");
    state.select("Q");  // brings y back
    EXPECT_EQ(state.selectedWorkspace, "W2");
    EXPECT_EQ(state.focusedPane(), "y");

    // The remembered pane is gone: the selected workspace stays when it is the project's ...
    state.project("Q")->focusedPane = "gone";
    state.selectedWorkspace = "W3";
    state.select("Q");
    EXPECT_EQ(state.selectedWorkspace, "W3");
    // ... else the project's first workspace, else none.
    state.selectedWorkspace = "W1";
    state.select("Q");
    EXPECT_EQ(state.selectedWorkspace, "W2");
    state.select("R");
    EXPECT_EQ(state.selectedProject, "R");
    EXPECT_EQ(state.selectedWorkspace, std::nullopt);

    // Unknown ids leave the whole state equal to before.
    TarnState before = state;
    state.select("nothing");
    state.focus("nothing");
    EXPECT_EQ(state, before);
}

// Refused in single or with one pane; true whenever it turns maximising on or off.
TEST(TarnStatePanes, MaximisingNeedsTwoArrangedPanes) {
    EXPECT_FALSE(abc("b", PaneArrangement::single).toggleMaximised());
    TarnState one = document({{"W", {"a"}}}, "a");
    EXPECT_FALSE(one.toggleMaximised());

    TarnState state = abc("b");
    ASSERT_TRUE(state.toggleMaximised());
    EXPECT_TRUE(state.isMaximised());
    // Only the maximised pane is visible, but all three stay arranged.
    EXPECT_EQ(state.visiblePanes(), Ids{"b"});
    EXPECT_EQ(state.arrangedPanes(), (Ids{"a", "b", "c"}));
    state.focus("c");  // a maximised project shows the newly focused pane
    EXPECT_EQ(state.visiblePanes(), Ids{"c"});
    EXPECT_TRUE(state.toggleMaximised());
    EXPECT_FALSE(state.isMaximised());

    ASSERT_TRUE(state.toggleMaximised());
    // Choosing another arrangement ends maximising.
    state.arrange(PaneArrangement::grid);
    EXPECT_FALSE(state.isMaximised());
    EXPECT_EQ(state.arrangement(), PaneArrangement::grid);
}

// Weights are recorded only when their count matches the columns or rows the arrangement shows and
// each is finite and positive; otherwise sizes stay as they were.
TEST(TarnStatePanes, ResizeTakesOneFinitePositiveWeightPerColumnOrRow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Ids five{"a", "b", "c", "d", "e"};
    struct Case {
        PaneArrangement arrangement;
        Ids panes;
        PaneAxis axis;
        std::vector<double> weights;
        bool recorded;
    };
    // Three panes in columns give three columns and no rows; five in a grid give three columns and
    // two rows, so three row weights are refused; single takes none.
    const Case cases[] = {
        {PaneArrangement::columns, {"a", "b", "c"}, PaneAxis::columns, {1, 2, 1}, true},
        {PaneArrangement::columns, {"a", "b", "c"}, PaneAxis::columns, {1, 2}, false},
        {PaneArrangement::columns, {"a", "b", "c"}, PaneAxis::rows, {1}, false},
        {PaneArrangement::columns, {"a", "b", "c"}, PaneAxis::columns, {1, nan, 1}, false},
        {PaneArrangement::columns, {"a", "b", "c"}, PaneAxis::columns, {1, inf, 1}, false},
        {PaneArrangement::columns, {"a", "b", "c"}, PaneAxis::columns, {1, 0, 1}, false},
        {PaneArrangement::columns, {"a", "b", "c"}, PaneAxis::columns, {1, -2, 1}, false},
        {PaneArrangement::grid, five, PaneAxis::columns, {1, 2, 3}, true},
        {PaneArrangement::grid, five, PaneAxis::rows, {1, 3}, true},
        {PaneArrangement::grid, five, PaneAxis::rows, {1, 1, 1}, false},
        {PaneArrangement::single, {"a", "b"}, PaneAxis::columns, {1}, false},
    };
    for (const auto& c : cases) {
        TarnState state = document({{"W", c.panes}}, "a", c.arrangement);
        PaneSizes before = state.sizes();
        EXPECT_EQ(state.resize(c.axis, c.weights), c.recorded) << int(c.arrangement) << " " << c.weights.size();
        if (c.recorded)
            EXPECT_EQ(state.sizes().weights(c.axis, c.arrangement), c.weights);
        else
            EXPECT_EQ(state.sizes(), before);
    }

    TarnState columns = abc();
    // Weights are rounded to four decimals, 1.23456 becoming 1.2346, and stored with the ids of
    // the panes they apply to.
    ASSERT_TRUE(columns.resize(PaneAxis::columns, {1.23456, 2, 1}));
    EXPECT_EQ(columns.sizes().columns, (std::vector<double>{1.2346, 2, 1}));
    EXPECT_EQ(columns.sizes().columnPanes, (Ids{"a", "b", "c"}));
}

// Only the axis given is cleared, or both when none is given.
TEST(TarnStatePanes, EqualiseClearsTheAxesAsked) {
    TarnState state = document({{"W", {"a", "b", "c", "d", "e"}}}, "a", PaneArrangement::grid);
    auto sized = [&] {
        state.resize(PaneAxis::columns, {1, 2, 3});
        state.resize(PaneAxis::rows, {1, 3});
    };
    sized();
    state.equalise(PaneAxis::rows);
    EXPECT_EQ(state.sizes().gridColumns, (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(state.sizes().gridRows.empty());
    sized();
    state.equalise(std::nullopt);
    EXPECT_EQ(state.sizes(), PaneSizes{});

    TarnState columns = abc();
    columns.resize(PaneAxis::columns, {1, 2, 1});
    columns.equalise(PaneAxis::columns);
    // Clearing the columns also clears the pane ids stored with them.
    EXPECT_EQ(columns.sizes(), PaneSizes{});
}

TEST(TarnStatePanes, DropReordersAndFocusesOnlyOnAChange) {
    struct Case {
        std::string pane;
        Drop target;
        bool changed;
        Ids order;
    };
    // Position 99 clamps to the end and -3 to the start; swapping with itself, or with or from an
    // unknown id, changes nothing, and only a change focuses the dropped pane.
    const Case cases[] = {
        {"a", Drop::at(99), true, {"b", "c", "a"}},     {"c", Drop::at(-3), true, {"c", "a", "b"}},
        {"a", Drop::at(1), true, {"b", "a", "c"}},      {"a", Drop::at(0), false, {"a", "b", "c"}},  // where it was
        {"a", Drop::swap("c"), true, {"c", "b", "a"}},  {"a", Drop::swap("a"), false, {"a", "b", "c"}},
        {"a", Drop::swap("x"), false, {"a", "b", "c"}}, {"x", Drop::at(0), false, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        TarnState state = abc("b");
        EXPECT_EQ(state.drop(c.pane, c.target), c.changed) << c.pane << " " << c.target.position;
        EXPECT_EQ(state.paneOrder(), c.order) << c.pane;
        EXPECT_EQ(state.focusedPane(), c.changed ? c.pane : "b") << c.pane;
    }
}

TEST(TarnStatePanes, MoveIsHeldToTheStripAndKeepsTheFocus) {
    struct Case {
        std::string pane;
        std::int64_t offset;
        bool changed;
        Ids order;
    };
    // The offset is held to the strip's ends, even at the int64 maximum; c is already last, so +1
    // does nothing.
    const Case cases[] = {
        {"b", -5, true, {"b", "a", "c"}},
        {"a", 1, true, {"b", "a", "c"}},
        {"a", std::numeric_limits<std::int64_t>::max(), true, {"b", "c", "a"}},
        {"c", 1, false, {"a", "b", "c"}},
        {"a", 0, false, {"a", "b", "c"}},
        {"x", 1, false, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        TarnState state = abc("b");
        EXPECT_EQ(state.move(c.pane, c.offset), c.changed) << c.pane << " " << c.offset;
        EXPECT_EQ(state.paneOrder(), c.order) << c.pane << " " << c.offset;
        EXPECT_EQ(state.focusedPane(), "b");
    }
}

TEST(TarnStatePanes, AddPlacesThePaneOnceInTheStrip) {
    TarnState state = abc("b");
    state.project("P")->paneOrder.push_back("n");  // a stale entry of the id being added
    // Placed after a in both the strip and the workspace; select false keeps the focus on b.
    state.add(pane("n"), "W", "a", false);
    EXPECT_EQ(state.paneOrder(), (Ids{"a", "n", "b", "c"}));
    EXPECT_EQ(state.workspaces[0].panes[1].id, "n");
    EXPECT_EQ(state.focusedPane(), "b");

    // An anchor not in the workspace appends the pane; select true focuses it and records it on
    // the project.
    state.add(pane("m"), "W", "missing", true);
    EXPECT_EQ(state.paneOrder(), (Ids{"a", "n", "b", "c", "m"}));
    EXPECT_EQ(state.focusedPane(), "m");
    EXPECT_EQ(state.project("P")->focusedPane, "m");

    TarnState before = state;
    // An unknown workspace leaves everything unchanged.
    state.add(pane("z"), "nowhere", std::nullopt, true);
    EXPECT_EQ(state, before);
}

TEST(TarnStatePanes, CloseMovesTheFocusOnAndRemovesEmptiedWorkspaces) {
    struct Case {
        std::set<std::string> closing;
        std::optional<std::string> focused;  // the project's
        std::optional<std::string> selectedWorkspace;
        Ids removed;
        Ids left;  // workspaces
    };
    // Closing b moves the focus to c, next in the strip; closing b and c leaves a, selects W1 and
    // removes W2; closing a removes W1 only.
    const Case cases[] = {
        {{"b"}, "c", "W2", {}, {"W1", "W2"}},
        {{"b", "c"}, "a", "W1", {"W2"}, {"W1"}},
        // Nothing stays: the focus keeps the closed id until the document is repaired.
        {{"a", "b", "c"}, "b", "W2", {"W1", "W2"}, {}},
        {{"a"}, "b", "W2", {"W1"}, {"W2"}},
    };
    for (const auto& c : cases) {
        TarnState state = document({{"W1", {"a"}}, {"W2", {"b", "c"}}}, "b");
        std::vector<Workspace> removed = state.close(c.closing);
        Ids removedIDs, leftIDs;
        for (const auto& w : removed) {
            removedIDs.push_back(w.id);
            EXPECT_TRUE(w.panes.empty());
        }
        for (const auto& w : state.workspaces) leftIDs.push_back(w.id);
        EXPECT_EQ(removedIDs, c.removed) << c.closing.size();
        EXPECT_EQ(leftIDs, c.left) << c.closing.size();
        EXPECT_EQ(state.project("P")->focusedPane, c.focused) << c.closing.size();
        EXPECT_EQ(state.selectedWorkspace, c.selectedWorkspace) << c.closing.size();
        EXPECT_EQ(state.selectedProject, "P");
        // The strip keeps the closed ids until the repair.
        EXPECT_EQ(state.paneOrder(), (Ids{"a", "b", "c"}));
        // Where the remembered focus is still the closed b, focusedPane() is not checked.
        if (c.focused != "b") { EXPECT_EQ(state.focusedPane(), c.focused); }
    }
}

TEST(TarnStatePanes, RepairAfterCloseTidiesTheStripAndTheMaximisedPane) {
    TarnState state = abc("c");
    ASSERT_TRUE(state.toggleMaximised());
    ASSERT_TRUE(state.resize(PaneAxis::columns, {1, 2, 1}));
    state.close({"a"});
    // The focused pane was not closed: no successor is chosen, the maximised id stays.
    EXPECT_EQ(state.focusedPane(), "c");
    EXPECT_EQ(state.visiblePanes(), Ids{"c"});
    // Closing the focused, maximised pane moves the focus to b but leaves maximisedPane at c until
    // the repair.
    state.close({"c"});
    EXPECT_EQ(state.project("P")->focusedPane, "b");
    EXPECT_EQ(state.project("P")->maximisedPane, "c");

    // The repair drops closed ids from the strip, ends maximising on the missing pane and clears
    // the column weights recorded for the old strip.
    TarnState repaired = state.normalized();
    EXPECT_EQ(repaired.paneOrder(), Ids{"b"});
    EXPECT_FALSE(repaired.isMaximised());
    EXPECT_TRUE(repaired.sizes().columns.empty());
}

// A confirmation is asked only when the pane is running and awake and its agent has a phase other
// than ended.
TEST(PaneClosingConfirmation, AsksOnlyWhileTheAgentHasItsSessionOpen) {
    using Phase = AgentState::Phase;
    const std::string tail = ". Closing ends it where it is. The worktree and branch stay.";
    struct Case {
        bool running;
        std::optional<Phase> phase;
        std::optional<std::string> ref;
        std::string title;
        bool asleep;
        std::optional<PaneClosing::Confirmation> result;
    };
    // Question, detail with the shared tail appended, and the button text.
    auto asks = [&](std::string question, std::string detail) {
        return std::optional(PaneClosing::Confirmation{std::move(question), detail + tail, "Close Terminal"});
    };
    // The question names the ref, else the title; the detail quotes the title only when there is
    // both a ref and a non-empty title, else it says in this terminal; each phase has its own
    // wording.
    const Case cases[] = {
        {true, Phase::working(), "KEP-12", "Fix login", false,
         asks("Close the terminal on KEP-12?", "The agent on \u201CFix login\u201D is working")},
        {true, Phase::waitingOnPerson(AgentEvent::WaitReason::permission), std::nullopt, "Claude", false,
         asks("Close the terminal on Claude?", "The agent in this terminal is waiting on you")},
        {true, Phase::roundDone(), "KEP-3", "", false,
         asks("Close the terminal on KEP-3?",
              "The agent in this terminal has finished its turn and still has its session open")},
        {true, Phase::starting(), std::nullopt, "Shell 2", false,
         asks("Close the terminal on Shell 2?", "The agent in this terminal is starting")},
        {true, Phase::working(), "KEP-12", "Fix login", true, std::nullopt},
        {true, Phase::ended(), "KEP-12", "Fix login", false, std::nullopt},
        {false, Phase::working(), "KEP-12", "Fix login", false, std::nullopt},
        {true, std::nullopt, "KEP-12", "Fix login", false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaneClosing::confirmation(c.running, c.phase, c.ref, c.title, c.asleep), c.result) << c.title;
}

}
