/*
 * Tests the decision functions behind connecting Claude Code: whether the menu item is available
 * and what its texts say, which Claude logins a Discovery yields as targets, how `advance` moves a
 * setup run through its phases, and how `summary` and `notice` turn step outcomes into what the
 * user reads. Each test builds plain values and compares the results with expected values, so no
 * terminal or shell is started. The helpers `connectKey`, `namedBoard` and `step` build the shared
 * inputs.
 */
#include "QuillmarshCore/Setup/ConnectClaude.h"

#include <gtest/gtest.h>

namespace {

using namespace ConnectClaude;
using EK = Event::Kind;
using PK = Phase::Kind;

// The key's text shows up in failure texts below, so the tests can check that outputs cut it to
// "pnok_…".
const SetupSecret connectKey = *SetupSecret::make("pnok_connectKey");

// Every field comes from `slug` and `org`, so boards with one slug in different orgs stay
// distinct; for example ("a", "t1") gives id "a-id", title "Board a" and org name "Org t1".
Pennoak::ProjectRef namedBoard(std::string slug, std::string org, bool personal = false) {
    return {slug + "-id", slug, "Board " + slug, org, "Org " + org, personal};
}

TEST(ConnectClaude, AvailabilityAndMenuTexts) {
    Pennoak::Me me;
    me.orgs = {{"t1", "Team", false}, {"t2", "Team 2", false}, {"p", "Me", true}};
    me.projects = {namedBoard("a", "t1"), namedBoard("b", "t2"), namedBoard("a", "t2"), namedBoard("mine", "p", true)};
    auto unavailable = [](std::string_view reason) {
        return Availability{Availability::Unavailable{std::string(reason)}};
    };
    // With the first flag true, the result is the sample reason even though a Me and a linked slug
    // are both given.
    EXPECT_EQ(availability(true, true, me, std::nullopt, true), unavailable(sampleReason));
    EXPECT_EQ(availability(false, false, std::nullopt, std::nullopt, false), unavailable(signedOutReason));
    EXPECT_EQ(availability(false, true, std::nullopt, std::nullopt, true), unavailable(loadingReason));
    // A loaded Me with the last flag false gives noProjectReason, not a board or a choice.
    EXPECT_EQ(availability(false, true, me, std::nullopt, false), unavailable(noProjectReason));
    // Two boards have slug "a"; the linked slug resolves to the first one, t1's, in the order of
    // `me.projects`.
    EXPECT_EQ(availability(false, true, me, "a", true), (Availability{Availability::Board{namedBoard("a", "t1")}}));
    // An unknown linked slug offers a choice of the team boards in Me's order and leaves out the
    // personal board "mine".
    EXPECT_EQ(availability(false, true, me, "gone", true),
              (Availability{Availability::Choose{{namedBoard("a", "t1"), namedBoard("b", "t2"), namedBoard("a", "t2")}}}));
    Pennoak::Me lonely;
    lonely.orgs = {{"t1", "Team", false}};
    // A team org with no boards at all gives noBoardReason, while only a personal org gives
    // personalOnlyReason.
    EXPECT_EQ(availability(false, true, lonely, std::nullopt, true), unavailable(noBoardReason));
    lonely.orgs = {{"p", "Me", true}};
    EXPECT_EQ(availability(false, true, lonely, std::nullopt, true), unavailable(personalOnlyReason));
    EXPECT_EQ(unavailable(sampleReason).reason(), std::string(sampleReason));

    // The title joins the board's title and its org's name with " — ".
    EXPECT_EQ(boardTitle(namedBoard("a", "t1")), "Board a — Org t1");
    EXPECT_EQ(
        boardHelp(namedBoard("a", "t1"), false),
        "Set up the Pennoak plugin and MCP server in every Claude Code login on this Mac, for Board a — Org t1, in a "
        "terminal you can watch");
    // With the second argument true, the help text ends with a period.
    EXPECT_TRUE(boardHelp(namedBoard("a", "t1"), true).ends_with("in a terminal you can watch."));
    EXPECT_EQ(chooseHelp(false), "Pick the board whose team's key Claude Code uses");
}

TEST(ConnectClaude, TargetsOfTheClaudeLogins) {
    AgentBinary binary(AgentCLI::claude, "/opt/bin/claude", std::nullopt, false);
    // The Discovery finds a claude binary in /opt/bin, but its only accounts belong to codex and
    // gemini.
    Discovery discovery{
        {AgentBinaries::Found::Kind::found, binary},
        {AgentAccount{AgentCLI::codex, "codex", {}, {}}, AgentAccount{AgentCLI::gemini, "gemini", {}, {}}},
        "/usr/bin:/bin"};
    // With no Claude account, one default target named "claude" is made, and the binary's folder
    // goes in front of the Discovery's PATH.
    auto only = std::get<Targets>(targets(discovery));
    ASSERT_EQ(only.targets.size(), 1u);
    EXPECT_EQ(only.targets[0].account, (AgentAccount{AgentCLI::claude, "claude", {}, {}}));
    EXPECT_EQ(only.targets[0].binary, binary);
    EXPECT_TRUE(only.path.starts_with("/opt/bin:"));
    // Each Claude account becomes its own target.
    discovery.accounts = {AgentAccount{AgentCLI::claude, "a", "/a", {}}, AgentAccount{AgentCLI::claude, "b", "/b", {}}};
    EXPECT_EQ(std::get<Targets>(targets(discovery)).targets.size(), 2u);
    // A binary that needs Node and a default, empty Found map to different failure kinds.
    discovery.found.kind = AgentBinaries::Found::Kind::needsNode;
    EXPECT_EQ(std::get<Failure>(targets(discovery)).kind, Failure::Kind::needsNode);
    discovery.found = {};
    EXPECT_EQ(std::get<Failure>(targets(discovery)).kind, Failure::Kind::notInstalled);
}

// Each row pairs a starting phase and an event with the Transition `advance` should return. A
// nullopt row means the event doesn't apply in that phase, for example started while preparing or
// retried after finished.
TEST(ConnectClaude, TheRunsStateMachine) {
    Phase preparing{PK::preparing}, running{PK::running}, waiting{PK::waiting}, checking{PK::checking};
    Phase finished{PK::finished, Summary{}};
    auto event = [](EK kind) { return Event{kind}; };
    struct Case {
        Phase from;
        Event event;
        std::optional<Transition> to;
    };
    Event shellEnded{EK::shellEnded};
    // This shellEnded event also says the script ended, so from running it gives no transition. A
    // plain shellEnded fails the run.
    Event scriptThenShell{EK::shellEnded};
    scriptThenShell.scriptEnded = true;
    // Quitting while the shell lives on abandons the run from waiting or checking; only the flag
    // in the Transition differs between the two rows.
    Event quitLiving{EK::quitting};
    quitLiving.shellLivesOn = true;
    Event refused{EK::refused, std::nullopt, Failure{Failure::Kind::prepare, "no"}};
    Event checked{EK::checked, Summary{}};
    std::vector<Case> cases = {
        {preparing, event(EK::typed), Transition{running, false}},
        {preparing, refused, Transition{{PK::failed, std::nullopt, Failure{Failure::Kind::prepare, "no"}}, true}},
        {running, event(EK::slowToStart), Transition{waiting, false}},
        {waiting, event(EK::started), Transition{running, false}},
        {running, event(EK::gaveUp), Transition{{PK::failed, std::nullopt, Failure{Failure::Kind::didNotStart}}, true}},
        {running, event(EK::scriptEnded), Transition{checking, true}},
        {checking, checked, Transition{finished, false}},
        {running, shellEnded, Transition{{PK::failed, std::nullopt, Failure{Failure::Kind::shellEnded}}, true}},
        {running, scriptThenShell, std::nullopt},
        {checking, shellEnded, std::nullopt},
        {waiting, quitLiving, Transition{{PK::abandoned, std::nullopt, std::nullopt, Abandoned::quitting}, false}},
        {checking, quitLiving, Transition{{PK::abandoned, std::nullopt, std::nullopt, Abandoned::quitting}, true}},
        {checking, event(EK::closed), Transition{{PK::abandoned, std::nullopt, std::nullopt, Abandoned::closed}, true}},
        {preparing, event(EK::started), std::nullopt},
        {running, event(EK::typed), std::nullopt},
        {preparing, event(EK::scriptEnded), std::nullopt},
        {finished, event(EK::retried), std::nullopt},
    };
    // Streaming the index names the failing row of the table.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(advance(cases[i].from, cases[i].event), cases[i].to) << i;
}

// The title "Title " + id is what `summary` puts in front of each problem line.
Wiring::Step step(std::string id, bool updates = false, std::optional<std::string> note = std::nullopt) {
    Wiring::Step made;
    made.id = id;
    made.title = "Title " + id;
    made.updatesBoardHeader = updates;
    made.note = note;
    return made;
}

TEST(ConnectClaude, SummariesAndNotices) {
    using K = Summary::Kind;
    using O = Wiring::Outcome;
    auto done = O::done("ok");
    // No steps gives alreadyConnected. With the last argument true, the notes equal
    // `Wiring::doneNotes(true)`.
    EXPECT_EQ(summary({}, {}, connectKey, {}, false), (Summary{K::alreadyConnected}));
    EXPECT_EQ(summary({}, {}, connectKey, {}, true).notes, Wiring::doneNotes(true));
    // When every step is skipped, the result is leftAsIs, and step b's note "n" is kept.
    EXPECT_EQ(
        summary({step("a"), step("b", false, "n")}, {{"a", O::skipped("x")}, {"b", O::skipped("y")}}, connectKey, {}, false),
        (Summary{K::leftAsIs, {}, {"n"}}));
    // If every step is done and one of them updates the board header, the result is connected. If
    // the only step is a header step, the result is updated.
    EXPECT_EQ(summary({step("a", true), step("b")}, {{"a", done}, {"b", done}}, connectKey, {}, false).kind, K::connected);
    EXPECT_EQ(summary({step("a", true)}, {{"a", done}}, connectKey, {}, false).kind, K::updated);
    // Step a fails with the key in its text, and step b has no outcome. The result is needsYou:
    // the key is cut to "pnok_…", b is reported as never run, and the unsigned login adds a note.
    auto problems =
        summary({step("a"), step("b")}, {{"a", O::failed("bad pnok_connectKey", "")}}, connectKey, {"Claude Code (w)"}, true);
    EXPECT_EQ(problems,
              (Summary{K::needsYou,
                       {"Title a: bad pnok_…", "Title b: Setup stopped before this step ran."},
                       {"Claude Code (w) isn't signed in to Claude Code yet: Pennoak is set up there and works "
                        "once you sign in."}}));

    // Five problems give the needsYou line, the first three problems, an "And 2 more" line (5 − 3)
    // and then the notes.
    Summary five{K::needsYou, {"1", "2", "3", "4", "5"}, {"note"}};
    auto notice5 = notice({PK::finished, five}, connectKey);
    EXPECT_EQ(notice5.kind, Notice::Kind::warning);
    EXPECT_EQ(notice5.lines, (std::vector<std::string>{std::string(needsYouLine), "1", "2", "3",
                                                       "And 2 more: scroll up in the terminal.", "note"}));
    // Three problems fit without a "more" line: 1 header + 3 = 4 lines.
    EXPECT_EQ(notice({PK::finished, Summary{K::needsYou, {"1", "2", "3"}}}, connectKey).lines.size(), 4u);
    EXPECT_EQ(notice({PK::finished, Summary{K::connected}}, connectKey),
              (Notice{Notice::Kind::info, {std::string(connectedLine)}, false, std::nullopt, true}));
    // A run that is still checking gives a notice that doesn't dismiss.
    EXPECT_FALSE(notice({PK::checking}, connectKey).dismiss);
    EXPECT_EQ(
        notice({PK::failed, std::nullopt, Failure{Failure::Kind::prepare, "It failed: pnok_connectKey"}}, connectKey).lines,
        std::vector<std::string>{"It failed: pnok_…"});
    EXPECT_EQ(notice({PK::failed, std::nullopt, Failure{Failure::Kind::shellEnded}}, connectKey).text(),
              std::string(shellEndedLine));
    // For a notInstalled failure, the failure text is moved into the notice's `install` field.
    auto install =
        notice({PK::failed, std::nullopt, Failure{Failure::Kind::notInstalled, "https://example.invalid/setup"}}, connectKey);
    EXPECT_EQ(install.install, "https://example.invalid/setup");
    EXPECT_EQ(notice({PK::abandoned, std::nullopt, std::nullopt, Abandoned::retried}, connectKey).lines,
              std::vector<std::string>{"Retry started setup again in a fresh terminal."});

    // The default "claude" login is shown plainly, and any other login adds its name in
    // parentheses.
    EXPECT_EQ(loginName(AgentAccount{AgentCLI::claude, "claude", {}, {}}), "Claude Code");
    EXPECT_EQ(loginName(AgentAccount{AgentCLI::claude, "work", "/w", {}}), "Claude Code (work)");
    // holdsKey looks at values, not names: a "pnok_" value under any name counts, and
    // PENNOAK_MCP_KEY without one doesn't.
    EXPECT_TRUE(holdsKey({{"ANYTHING", "x pnok_abc"}}));
    EXPECT_FALSE(holdsKey({{"PENNOAK_MCP_KEY", "nothing"}}));
}

}
