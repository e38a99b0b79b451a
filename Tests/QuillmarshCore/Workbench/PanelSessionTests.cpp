/*
 * Tests how PanelSession chooses the pane its panel shows. The static pane ranks a workspace's
 * panes. Picks keeps one pick per workspace plus a single pane shown for the moment. A few static
 * predicates decide where centre content and keys go. Running is faked by a lambda that can also
 * record which pane ids were asked about, so tests can check the order of the search and how early
 * it stops. Picks is mutable: pick, show, endShowing and forget change what later pane and picked
 * calls return.
 */
#include "QuillmarshCore/Workbench/PanelSession.h"

#include <gtest/gtest.h>

namespace {

using Kind = Pane::Kind;
using Ids = std::vector<std::string>;

// Builds a Workspace whose panes keep the given order, which matters because ranking ties follow
// pane order. The selected id may name a pane that is not in the list.
Workspace workspace(const std::string& id, const std::vector<std::pair<std::string, Kind>>& panes,
                    std::optional<std::string> selected = std::nullopt) {
    Workspace w;
    w.id = id;
    for (const auto& [paneID, kind] : panes) {
        Pane p;
        p.id = paneID;
        p.kind = kind;
        w.panes.push_back(p);
    }
    w.selectedPane = selected;
    return w;
}

// Returns an IsRunning predicate that answers by membership in ids. The lambda copies ids and the
// asked pointer, so the vector behind asked must outlive every call to the predicate.
PanelSession::IsRunning running(const Ids& ids, Ids* asked = nullptr) {
    return [=](const std::string& id) {
        if (asked) asked->push_back(id);
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
}

// The cases show the ranking: agent and unattended panes first, then shells, then the other kinds.
// Within a rank the selected pane comes first, then pane order. The first running pane wins, and
// if nothing runs the first ranked pane is returned. A pick that still exists wins even when it is
// not running; a pick that is gone is ignored.
TEST(PanelSession, ThePickWinsElseTheRankingRunningFirst) {
    const Workspace w = workspace("W",
                                  {{"review", Kind::reviewer},
                                   {"shell", Kind::shell},
                                   {"agent", Kind::agent},
                                   {"gate", Kind::gate},
                                   {"robot", Kind::unattended}},
                                  "shell");
    struct Case {
        const char* name;
        std::optional<std::string> picked;
        Ids running;
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {"a pick that does not run", "gate", {"agent", "shell"}, "gate"},
        {"a pick that was closed", "gone", {"shell"}, "shell"},
        {"agents first, in their order", std::nullopt, {"robot", "agent", "shell"}, "agent"},
        {"an unattended pane ranks with agents", std::nullopt, {"robot", "shell"}, "robot"},
        {"a selected shell after any agent", std::nullopt, {"shell", "review", "robot"}, "robot"},
        {"a shell above the other kinds", std::nullopt, {"review", "shell"}, "shell"},
        {"nothing runs: the first by rank", std::nullopt, {}, "agent"},
    };
    for (const auto& c : cases) EXPECT_EQ(PanelSession::pane(w, c.picked, running(c.running)), c.result) << c.name;

    // The selected pane leads its own rank; the test stops at the first pane that runs.
    const Workspace agents = workspace("W", {{"a", Kind::agent}, {"b", Kind::agent}, {"s", Kind::shell}}, "b");
    Ids asked;
    // Both agents run, but only b is asked: it is selected, so it leads the agent rank and ends
    // the search at once.
    EXPECT_EQ(PanelSession::pane(agents, running({"a", "b"}, &asked)), "b");
    EXPECT_EQ(asked, Ids{"b"});
    asked.clear();
    // No agent runs, so the asking order is b (selected), then a, then the shell s, which runs.
    EXPECT_EQ(PanelSession::pane(agents, running({"s"}, &asked)), "s");
    EXPECT_EQ(asked, (Ids{"b", "a", "s"}));
    // An empty workspace has no candidate at all, so the result is nullopt rather than a fallback.
    EXPECT_EQ(PanelSession::pane(workspace("E", {}), running({})), std::nullopt);
}

// show overrides the pick only in the workspace it was shown for. A pick ends any showing in every
// workspace. A shown pane that no longer exists gives way to the pick.
TEST(PanelSession, PicksAndAPaneShownForTheMoment) {
    const Workspace one = workspace("W1", {{"a", Kind::agent}, {"b", Kind::shell}});
    const Workspace two = workspace("W2", {{"c", Kind::agent}});
    PanelSession::Picks picks;
    EXPECT_TRUE(picks.isEmpty());

    picks.pick("a", "W1");
    picks.show("b", "W1");
    EXPECT_TRUE(picks.isShowing());
    EXPECT_EQ(picks.pane(one), "b");
    EXPECT_EQ(picks.picked(one), "a");
    picks.show("c", "W2");  // shown for another workspace: this one answers its pick
    EXPECT_EQ(picks.pane(one), "a");
    EXPECT_EQ(picks.pane(two), "c");
    picks.pick("b", "W1");  // a pick ends the showing, in every workspace
    EXPECT_FALSE(picks.isShowing());
    // The pick ended the showing of c, and W2 has no pick of its own, so nothing is returned.
    EXPECT_EQ(picks.pane(two), std::nullopt);
    EXPECT_EQ(picks.pane(one), "b");

    // A shown pane that was closed falls back to the pick.
    picks.show("gone", "W1");
    EXPECT_EQ(picks.pane(one), "b");
    picks.endShowing();
    EXPECT_FALSE(picks.isShowing());
    // endShowing clears only the shown pane, so the W1 pick keeps Picks from being empty.
    EXPECT_FALSE(picks.isEmpty());
}

// forget prunes picks and the shown pane against a list of workspaces in which only the first
// workspace with a given id counts. W2's first copy has no panes, so both its pick c and the
// showing of c are dropped. That leaves exactly the pick a in W1, which is what the equality with
// expected checks.
TEST(PanelSession, ForgetKeepsOnlyWhatStillExists) {
    PanelSession::Picks picks;
    picks.pick("a", "W1");
    picks.pick("c", "W2");
    picks.show("c", "W2");

    PanelSession::Picks kept = picks;
    // W2 now lives only in a later duplicate: the first of an id counts.
    kept.forget({workspace("W1", {{"a", Kind::agent}}), workspace("W2", {}), workspace("W2", {{"c", Kind::agent}})});
    EXPECT_EQ(kept.picked(workspace("W1", {{"a", Kind::agent}})), "a");
    EXPECT_FALSE(kept.isShowing());
    PanelSession::Picks expected;
    expected.pick("a", "W1");
    EXPECT_EQ(kept, expected);

    // An empty workspace list removes every entry.
    picks.forget({});
    EXPECT_TRUE(picks.isEmpty());
}

TEST(PanelSession, TheWindowsQuestions) {
    using C = TarnCentre;
    // In the terminals centre a pane counts as shown when it is among the listed ids; the last
    // argument alone does not make it shown. In the lab centre the last argument decides, and in
    // the board case shown it is false.
    EXPECT_TRUE(PanelSession::shownInCentre("p", C::terminals, {"q", "p"}, std::nullopt));
    EXPECT_FALSE(PanelSession::shownInCentre("p", C::terminals, {"q"}, "p"));
    EXPECT_TRUE(PanelSession::shownInCentre("p", C::lab, {}, "p"));
    EXPECT_FALSE(PanelSession::shownInCentre("p", C::lab, {"p"}, std::nullopt));
    EXPECT_FALSE(PanelSession::shownInCentre("p", C::board, {"p"}, "p"));

    // Checks every centre against both flag values: code-tab keys go to files only in the code
    // centre with the flag false.
    for (C centre : allTarnCentres)
        for (bool terminal : {false, true})
            EXPECT_EQ(PanelSession::codeTabKeysGoToFiles(centre, terminal), centre == C::code && !terminal);

    // Keys go to the given pane only when the flag is set and a pane is named; otherwise they go
    // to the centre.
    EXPECT_EQ(PanelSession::terminalKeys(true, "p"), PanelSession::TerminalKeys{"p"});
    EXPECT_EQ(PanelSession::terminalKeys(true, std::nullopt), PanelSession::TerminalKeys::centre());
    EXPECT_EQ(PanelSession::terminalKeys(false, "p"), PanelSession::TerminalKeys::centre());
}

}
