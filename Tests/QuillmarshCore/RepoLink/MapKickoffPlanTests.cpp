/*
 * Exercises MapKickoff planning. plan turns a Request (command, agent CLI, model, map state,
 * board, account, binary, skill file) into a refusal, an unsupported message or a Start whose
 * launch carries a brief, extra environment and a shell command. The helpers behind it, refusal,
 * unsupported, outcome, commitCommand and codexBrief, are also tested alone so each message is
 * pinned once. The commit test runs real git in a temporary repository, and the Codex briefs are
 * compared with golden files.
 */
#include "QuillmarshCore/RepoLink/MapKickoffPlan.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "QuillmarshCore/Map/MapPrompts.h"
#include "QuillmarshCore/Git/GitFixtures.h"

#include <algorithm>

namespace {

using MapKickoff::Command;
using MapKickoff::Outcome;
using MapKickoff::State;
namespace fs = std::filesystem;

// Hands TestSupport::golden the fixture path under QM_FIXTURES/MapBriefs together with the
// produced text, and the brief test compares the produced text against that result.
std::string golden(const std::string& name, const std::string& actual) {
    return TestSupport::golden(fs::path(QM_FIXTURES) / "MapBriefs" / name, actual);
}

// Fills a request with a fixed root, repo and session folder. It records the plugin as checked for
// the same CLI, so the plugin check passes unless a test changes plugin.cli.
MapKickoff::Request request(Command command, AgentCLI cli, AgentModel model, State state) {
    MapKickoff::Request request;
    request.command = command;
    request.cli = cli;
    request.model = std::move(model);
    request.state = std::move(state);
    request.root = "/work/shop";
    request.repo = "acme/shop";
    request.sessionDirectory = "/s";
    request.plugin.cli = cli;
    return request;
}

const MapKickoff::Start& started(const MapKickoff::Plan& plan) {
    // Returned when the plan is no Start, after EXPECT_TRUE has already failed, so callers can go
    // on reading fields instead of reading through null. Its title makes later comparisons fail
    // too.
    static const MapKickoff::Start none{AgentCLI::gemini, Command::refresh, {}, "(not started)"};
    auto* start = std::get_if<MapKickoff::Start>(&plan.value);
    EXPECT_TRUE(start);
    return start ? *start : none;
}

// The state is judged before the tool. Gemini with a map present gets the refusal, and only with
// no map does it get the unsupported message. A plugin checked for a different CLI is unsupported
// as well, with a sentence naming both tools.
TEST(MapKickoffPlan, RefusesBeforeAskingTheTool) {
    auto gemini = MapKickoff::plan(request(Command::initialize, AgentCLI::gemini, AgentModel::sonnet, State::present()));
    ASSERT_TRUE(std::holds_alternative<MapKickoff::Plan::Refused>(gemini.value));
    EXPECT_TRUE(std::get<MapKickoff::Plan::Refused>(gemini.value).reason.starts_with("This repo already has a map"));
    gemini = MapKickoff::plan(request(Command::initialize, AgentCLI::gemini, AgentModel::sonnet, State::absent()));
    EXPECT_EQ(gemini, MapKickoff::Plan::unsupported(*MapKickoff::unsupported(AgentCLI::gemini, AgentModel::sonnet, {})));

    auto asked = request(Command::initialize, AgentCLI::claude, AgentModel::sonnet, State::absent());
    asked.plugin.cli = AgentCLI::codex;
    EXPECT_EQ(MapKickoff::plan(asked), MapKickoff::Plan::unsupported("The plugin was checked for Codex, not Claude Code."));
}

// The board goes into PENNOAK_BOARD lowercased, and names that are no slug, such as non-ASCII ones
// or ones starting with a hyphen, leave the variable out rather than failing the plan. Without an
// account folder the command unsets CLAUDE_CONFIG_DIR. With one, the folder is passed in the
// environment and the given binary, single-quoted because of its space, starts the command.
TEST(MapKickoffPlan, BuildsTheLaunchForTheToolAndAccount) {
    auto asked = request(Command::initialize, AgentCLI::claude, AgentModel::sonnet, State::absent());
    asked.board = "Shop-App";
    auto start = started(MapKickoff::plan(asked));
    EXPECT_EQ(start.title, "Create the map");
    EXPECT_EQ(start.launch.brief, MapPrompts::createMap("acme/shop"));
    EXPECT_EQ(start.launch.environment.at("PENNOAK_BOARD"), "shop-app");
    EXPECT_EQ(start.launch.command, "env -u CLAUDE_CONFIG_DIR claude --model sonnet --settings "
                                    "\"$PENNOAK_AGENT_SETTINGS\" \"$(cat \"$PENNOAK_BRIEF\")\"");

    for (const char* board : {"Caf\u00e9", "-shop"}) {
        asked.board = board;
        EXPECT_FALSE(started(MapKickoff::plan(asked)).launch.environment.contains("PENNOAK_BOARD")) << board;
    }
    asked.command = Command::refresh;
    asked.state = State::present();
    asked.account = AgentAccount{AgentCLI::claude, "work", "/home/me/.claude-work", std::nullopt};
    asked.binary = "/opt/my tools/claude";
    start = started(MapKickoff::plan(asked));
    EXPECT_EQ(start.title, "Refresh the map");
    EXPECT_EQ(start.launch.brief, MapPrompts::catchUp("acme/shop", std::nullopt, false, {}));
    EXPECT_EQ(start.launch.environment.at("CLAUDE_CONFIG_DIR"), "/home/me/.claude-work");
    EXPECT_TRUE(start.launch.command.starts_with("'/opt/my tools/claude' --model sonnet --settings ")) << start.launch.command;

    // For Codex the brief points at the given skill file, and the command unsets CODEX_HOME
    // instead.
    auto codex = request(Command::refresh, AgentCLI::codex, AgentModel::sol, State::present());
    codex.skillFile = "/h/.codex/plugins/cache/pennoak/pennoak/1.0.0/skills/map/SKILL.md";
    start = started(MapKickoff::plan(codex));
    EXPECT_EQ(start.launch.brief, MapKickoff::codexBrief(Command::refresh, "acme/shop", *codex.skillFile));
    EXPECT_TRUE(start.launch.command.starts_with("env -u CODEX_HOME codex --model ")) << start.launch.command;
}

// Initialize's raw word is "init", and the case name "initialize" is not accepted.
TEST(MapKickoffCommand, ReadsItsWords) {
    EXPECT_EQ(rawValue(Command::initialize), "init");
    EXPECT_EQ(fromRawValue<Command>("refresh"), Command::refresh);
    EXPECT_EQ(fromRawValue<Command>("initialize"), std::nullopt);
}

// A map already on the base branch refuses both commands, even with again set. Refresh needs a map
// here, so a branch, a worktree in progress or nothing at all are refused. Initialize is refused
// by a present map, by a first map on a branch and by a written but uncommitted worktree; an
// unfinished worktree refuses only until again is set.
TEST(MapKickoffRefusal, FollowsTheStateAndTheAgainFlag) {
    struct Case {
        Command command;
        State state;
        bool again;
        std::optional<std::string> expected;
    };
    const std::string onMain =
        "The map is on main already, but this checkout is older. Pull or merge main to have it here.";
    const std::string nothingToRefresh = "There's no map here to refresh yet. Make the first map instead.";
    const Case cases[] = {
        {Command::refresh, State::onBase("main"), false, onMain},
        {Command::initialize, State::onBase("main"), true, onMain},
        {Command::refresh, State::onBranch("map/init-1", std::nullopt), false,
         "The map is on the branch map/init-1, not here yet. Merge it first, then refresh."},
        {Command::refresh, State::inProgress("map/init-1", "/w", false), true, nothingToRefresh},
        {Command::refresh, State::absent(), false, nothingToRefresh},
        {Command::refresh, State::present(), false, std::nullopt},
        {Command::initialize, State::onBranch("origin/map/init-1", std::nullopt), false,
         "A first map is already written, on the branch origin/map/init-1. Open it there, or merge it."},
        {Command::initialize, State::inProgress("map/init-1", "/w", true), true,
         "A first map is written on the branch map/init-1 but not committed. Open that worktree to see why."},
        {Command::initialize, State::inProgress("map/init-1", "/w", false), false,
         "A first map is being written on the branch map/init-1. Open that worktree to see how it's going, or start "
         "again if its agent stopped."},
        {Command::initialize, State::inProgress("map/init-1", "/w", false), true, std::nullopt},
        {Command::initialize, State::present(), false,
         "This repo already has a map (.pennoak/map/map.json). Making a first map never overwrites one: open it, or "
         "refresh it."},
        {Command::initialize, State::absent(), false, std::nullopt},
    };
    for (const auto& item : cases)
        EXPECT_EQ(MapKickoff::refusal(item.command, item.state, item.again), item.expected);
}

// Checks run tool, then skill file, then model. Gemini is refused even with a skill file, Codex
// without one gets the install hint, and Codex with one still rejects Sonnet. Claude needs no
// skill file.
TEST(MapKickoffUnsupported, ToolThenSkillFileThenModel) {
    const std::string gemini = "Gemini CLI can't make the map from here yet: Quillmarsh starts the map with the "
                               "Pennoak plugin's map skill, which Gemini CLI doesn't run. Use Claude Code for the map.";
    EXPECT_EQ(MapKickoff::unsupported(AgentCLI::gemini, AgentModel::sonnet, fs::path("/s/SKILL.md")), gemini);
    auto noSkill = MapKickoff::unsupported(AgentCLI::codex, AgentModel::sol, std::nullopt);
    ASSERT_TRUE(noSkill);
    EXPECT_TRUE(noSkill->starts_with("Codex can't make the map from here yet. ")) << *noSkill;
    EXPECT_TRUE(noSkill->ends_with("Use Claude Code for the map, or install the Pennoak plugin and check again."));
    EXPECT_EQ(MapKickoff::unsupported(AgentCLI::codex, AgentModel::sonnet, fs::path("/s/SKILL.md")),
              "Sonnet isn't a Codex model. Choose one of Codex's.");
    EXPECT_EQ(MapKickoff::unsupported(AgentCLI::codex, AgentModel::sol, fs::path("/s/SKILL.md")), std::nullopt);
    EXPECT_EQ(MapKickoff::unsupported(AgentCLI::claude, AgentModel::opus, std::nullopt), std::nullopt);
}

// Initialize reports written only when the state has changed to a branch. With the same branch
// before and after, it is mapping while running and stoppedWithoutMap once stopped. A written but
// uncommitted worktree is mapping while running and uncommitted once stopped. Refresh is mapping
// while running, then refreshed if the map remains, or stoppedWithoutMap if it is gone.
TEST(MapKickoffOutcome, TellsWhatTheRunCameTo) {
    auto branch = State::onBranch("map/init-1", fs::path("/w"));
    auto written = State::inProgress("map/init-1", "/w", true);
    struct Case {
        Command command;
        State before, now;
        bool running;
        Outcome expected;
    };
    const Case cases[] = {
        {Command::initialize, State::absent(), branch, true, Outcome::written(branch)},
        {Command::initialize, State::absent(), written, false, Outcome::uncommitted("/w")},
        {Command::initialize, State::absent(), written, true, Outcome::mapping()},
        {Command::initialize, State::absent(), State::inProgress("map/init-1", "/w", false), false,
         Outcome::stoppedWithoutMap()},
        {Command::initialize, branch, branch, true, Outcome::mapping()},
        {Command::initialize, branch, branch, false, Outcome::stoppedWithoutMap()},
        {Command::refresh, State::present(), State::present(), true, Outcome::mapping()},
        {Command::refresh, State::present(), State::present(), false, Outcome::refreshed()},
        {Command::refresh, State::present(), State::absent(), false, Outcome::stoppedWithoutMap()},
    };
    for (const auto& item : cases)
        EXPECT_EQ(MapKickoff::outcome(item.command, item.before, item.now, item.running), item.expected);
}

// The worktree name has a space, to exercise the single quoting. Two conventional-style commits
// switch the message to the "docs:" form. other.txt is staged beforehand and must stay staged and
// out of the commit, because both add and commit are limited to .pennoak/map.
TEST(MapKickoffCommitCommand, CommitsOnlyTheMapInTheRepositorysStyle) {
    for (bool conventional : {false, true}) {
        GitFixtures::Repository repo;
        auto worktree = repo.dir().path() / "shop map";
        repo.run("git worktree add -q -b map/init-1 '" + worktree.string() + "'");
        if (conventional)
            GitFixtures::sh(worktree, "git commit -q --allow-empty -m 'feat: one' && git commit -q --allow-empty -m "
                                      "'fix(ui): two'");
        TestSupport::writeFile(worktree / ".pennoak/map/map.json", "{}");
        TestSupport::writeFile(worktree / "other.txt", "staged");
        GitFixtures::sh(worktree, "git add other.txt");

        auto command = MapKickoff::commitCommand(worktree);
        auto message = conventional ? "docs: add the architecture map" : "Add the architecture map";
        EXPECT_EQ(command, "git -C '" + worktree.string() + "' add -- .pennoak/map && git -C '" + worktree.string() +
                               "' commit -m '" + message + "' -- .pennoak/map");
        // Running from / shows the command depends only on its -C paths and not on the current
        // folder. stderr is merged so that a failure prints git's own message.
        auto run = TestSupport::shell("cd / && /bin/bash -c " + TerminalCommand::quote(command) + " 2>&1");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(GitFixtures::sh(worktree, "git log -1 --format=%s"), std::string(message) + "\n");
        EXPECT_EQ(GitFixtures::sh(worktree, "git show --name-only --format= HEAD"), ".pennoak/map/map.json\n");
        EXPECT_EQ(GitFixtures::sh(worktree, "git diff --cached --name-only"), "other.txt\n");
    }
}

TEST(MapKickoffCodexBrief, PointsAtTheSkillFile) {
    const fs::path skill = "/home/me/.codex/plugins/cache/pennoak/pennoak/0.9.2/skills/map/SKILL.md";
    auto init = MapKickoff::codexBrief(Command::initialize, "acme/web", skill);
    auto refresh = MapKickoff::codexBrief(Command::refresh, "acme/web", skill);
    EXPECT_EQ(init, golden("codex-init.md", init));
    EXPECT_EQ(refresh, golden("codex-refresh.md", refresh));
    // Besides the golden match, the newline counts pin each brief's shape: ten lines for init and
    // eight for refresh.
    EXPECT_EQ(std::ranges::count(init, '\n'), 10);
    EXPECT_EQ(std::ranges::count(refresh, '\n'), 8);
}

}
