/*
 * Checks the pure helpers behind the first-run extra cards: file counts and job sizes, which agent
 * login a job runs on and who pays for it, plan-limit warnings, and the state each card shows. The
 * `login` and `agent` helpers build fixtures where only the fields these checks vary are set. The
 * map-card table passes a built MapCard, a runner, an offline flag and an optional reason to
 * `mapState`. It then compares the returned state, its word and whether it offers a start. Cases
 * sit in tables so a failure reports its name or input.
 */
#include "QuillmarshCore/FirstRun/FirstRunExtras.h"

#include <gtest/gtest.h>

namespace {
// A namespace of its own keeps the using-directives and helpers below out of the other tests of
// this folder, which compile in one unit with these.
namespace ExtrasTests {

using namespace FirstRun;
using namespace FirstRun::Extras;
using Plain = Extras::State::Plain;

// Fills the account part with `cli`, a fixed "x" and `folder`, and leaves plugin and MCP unknown.
// Only sign-in, method, email and plan differ between cases.
Login login(AgentCLI cli, std::optional<std::string> folder, bool signedIn, std::optional<std::string> method = std::nullopt,
            std::optional<std::string> email = std::nullopt, std::optional<std::string> plan = std::nullopt) {
    return {{cli, "x", folder, std::nullopt}, signedIn, method, email, plan, FirstRun::Plugin::unknown(), MCP::unknown()};
}

// An agent with the `true` flag and version "1.0", no binary and the trailing flag false. Only its
// CLI and logins vary.
Agent agent(AgentCLI cli, std::vector<Login> logins) { return {cli, true, "1.0", std::nullopt, false, std::move(logins)}; }

// The size bands these cases pin down are: up to 299 files is small, 300 through 3000 is medium,
// and above 3000 is large.
TEST(FirstRunExtras, SizesAndCounts) {
    EXPECT_EQ(count(1234), "1,234");
    EXPECT_EQ(count(7), "7");
    struct Case {
        std::int64_t files;
        Size size;
    };
    // Each band edge is checked on both sides, 299/300 and 3000/3001, so an off-by-one in either
    // threshold fails here.
    for (auto c : {Case{0, Size::small}, Case{299, Size::small}, Case{300, Size::medium}, Case{3000, Size::medium},
                   Case{3001, Size::large}})
        EXPECT_EQ(size(c.files), c.size) << c.files;
    // The count goes through `count`, so 1234 reads "1,234". A count of 1 uses the singular
    // "file". With no count, the "for N files" tail is dropped entirely.
    EXPECT_EQ(sizeLine(Size::small, 1), "Small job: a few minutes for 1 file");
    EXPECT_EQ(sizeLine(Size::medium, 1234), "Medium job: about 10 to 20 minutes for 1,234 files");
    EXPECT_EQ(sizeLine(Size::large, std::nullopt), "Large job: 30 minutes or more");
}

TEST(FirstRunExtras, RunnerAndWhoPays) {
    auto folderOnly = agent(AgentCLI::claude, {login(AgentCLI::claude, "/h/.claude-w", true)});
    auto codexReady = agent(AgentCLI::codex, {login(AgentCLI::codex, std::nullopt, true, "apiKey")});
    // The Claude agent's only signed-in login lives in an extra folder, and that does not make it
    // the runner. The Codex agent, signed in on its default login with an API key, is chosen
    // instead. Without that second agent there is no runner at all.
    auto fromCodex = runner(folderOnly, codexReady);
    ASSERT_TRUE(fromCodex);
    EXPECT_EQ(fromCodex->cli, AgentCLI::codex);
    EXPECT_EQ(runner(folderOnly, std::nullopt), std::nullopt);
    EXPECT_EQ(runner(std::nullopt, std::nullopt), std::nullopt);

    struct Case {
        Runner runner;
        std::string text;
    };
    // "PRO" is shown as "Pro", while "free" or no login at all gives "plan not shown". The
    // "console" and "shellKey" methods mean a per-use API key: the plan is ignored ("max" never
    // shows), and the email follows a "·" when there is one. For Codex, "apiKey" names OpenAI
    // billing and "chatgpt" names the Codex plan.
    const Case cases[] = {
        {{AgentCLI::claude, login(AgentCLI::claude, std::nullopt, true, "claude.ai", std::nullopt, "PRO")},
         "your Claude plan (Pro)"},
        {{AgentCLI::claude, login(AgentCLI::claude, std::nullopt, true, "claude.ai", std::nullopt, "free")},
         "your Claude login (plan not shown)"},
        {{AgentCLI::claude, std::nullopt}, "your Claude login (plan not shown)"},
        {{AgentCLI::claude, login(AgentCLI::claude, std::nullopt, true, "console", "a@b.c", "max")},
         "your Claude API key: billed per use · a@b.c"},
        {{AgentCLI::claude, login(AgentCLI::claude, std::nullopt, true, "shellKey")}, "your Claude API key: billed per use"},
        {{AgentCLI::codex, login(AgentCLI::codex, std::nullopt, true, "apiKey")}, "your OpenAI API key: billed per use"},
        {{AgentCLI::codex, login(AgentCLI::codex, std::nullopt, true, "chatgpt", "c@d.e")}, "your Codex plan · c@d.e"},
        {{AgentCLI::gemini, std::nullopt}, "your Gemini CLI login"},
    };
    for (const auto& c : cases) EXPECT_EQ(runsOn(c.runner), c.text);
}

TEST(FirstRunExtras, Warnings) {
    // The plan is written "Pro" here and "PRO" in the case above, and both are read as Pro.
    Runner pro{AgentCLI::claude, login(AgentCLI::claude, std::nullopt, true, "claude.ai", std::nullopt, "Pro")};
    const std::string proSentence = "You're on Claude Pro. A job this size can use a large part of a Pro session's limit. "
                                    "Haiku uses less; Opus uses more.";
    // The Pro-session sentence appears for medium and large jobs but not small ones. Opus appends
    // its own sentence, and with no size only the Opus sentence is left.
    EXPECT_EQ(warning(pro, Size::medium, AgentModel::sonnet), proSentence);
    EXPECT_EQ(warning(pro, Size::large, AgentModel::opus), proSentence + " Opus uses your limit fastest.");
    EXPECT_EQ(warning(pro, Size::small, AgentModel::sonnet), std::nullopt);
    EXPECT_EQ(warning(pro, std::nullopt, AgentModel::opus), "Opus uses your limit fastest.");
    // A Codex runner on a "pro" plan gets only the model sentence, so the Pro-session sentence
    // belongs to Claude runners. That sentence is built from the model's own `name`.
    Runner codex{AgentCLI::codex, login(AgentCLI::codex, std::nullopt, true, std::nullopt, std::nullopt, "pro")};
    EXPECT_EQ(warning(codex, Size::large, AgentModel::astra), AgentModel::astra.name + " uses your limit fastest.");
    // The last flag switches the title from the card's verb to "Start again on …".
    EXPECT_EQ(startTitle(Card::map, AgentModel::sonnet, false), "Map on Sonnet");
    EXPECT_EQ(startTitle(Card::harness, AgentModel::sonnet, true), "Start again on Sonnet");
}

TEST(FirstRunExtras, MapCardStates) {
    const MapCard::AgentKey claude{AgentCLI::claude, std::nullopt};
    const Runner runner{AgentCLI::claude, std::nullopt};
    // Passing false for `passes` leaves the plugin unchecked, which the table expects to read as
    // "Checking" with no start offered.
    auto card = [&](MapCard::Phase phase, std::optional<MapKickoff::State> map, bool passes = true) {
        MapCard out;
        out.phase = std::move(phase);
        out.repo = "/work/app";
        out.agent = claude;
        out.map = std::move(map);
        if (passes) out.plugin = {MapCard::Plugin::Passes{claude}};
        return out;
    };
    using Phase = MapCard::Phase;
    // Both are the same in-progress branch and folder. The third argument decides the outcome:
    // after a stop, a written map shows as uncommitted at "/w/map", while an idle card with a
    // stalled run shows as failed with `stalledBefore`.
    auto written = MapKickoff::State::inProgress("map/init", "/w/map", true);
    auto stalled = MapKickoff::State::inProgress("map/init", "/w/map", false);
    struct Case {
        std::string name;
        MapCard card;
        std::optional<Runner> runner;
        bool offline;
        Extras::State state;
        std::string_view word;
        bool offersStart;
    };
    // Offline only turns "ready" into "offline". A failed run without a runner needs an agent. A
    // map that has not been read yet (nullopt) means "Checking". A present map is done and offers
    // no start, while the failed states offer one.
    const Case cases[] = {
        {"ready offline", card({Phase::Idle{}}, MapKickoff::State::absent()), runner, true, Extras::State::plain(Plain::offline),
         "Ready", true},
        {"ready", card({Phase::Idle{}}, MapKickoff::State::absent()), runner, false, Extras::State::plain(Plain::ready),
         "Ready", true},
        {"stopped, written, uncommitted", card({Phase::Stopped{MapKickoff::State::absent()}}, written), runner, false,
         {Extras::State::Uncommitted{"/w/map"}}, "Stopped", false},
        {"stopped without a map", card({Phase::Stopped{MapKickoff::State::absent()}}, MapKickoff::State::absent()), runner,
         false, {Extras::State::Failed{std::string(stoppedBeforeMap)}}, "Stopped", true},
        {"failed without a runner", card({Phase::Failed{"No shell"}}, MapKickoff::State::absent()), std::nullopt, false,
         Extras::State::plain(Plain::needsAgent), "Needs an agent", false},
        {"an earlier run stalled", card({Phase::Idle{}}, stalled), runner, false,
         {Extras::State::Failed{std::string(stalledBefore)}}, "Stopped", true},
        {"done", card({Phase::Idle{}}, MapKickoff::State::present()), runner, false,
         {Extras::State::Done{MapKickoff::State::present()}}, "Done", false},
        {"not read yet", card({Phase::Idle{}}, std::nullopt), runner, false, Extras::State::plain(Plain::checking),
         "Checking", false},
        {"plugin not checked", card({Phase::Idle{}}, MapKickoff::State::absent(), false), runner, false,
         Extras::State::plain(Plain::checking), "Checking", false},
        {"running and waiting", [&] {
             // A running phase whose card is waiting maps to `Running{true}`, and it still reads
             // "Running" with no start.
             auto c = card({Phase::Running{3, "P", MapKickoff::State::absent()}}, MapKickoff::State::absent());
             c.waiting = true;
             return c;
         }(), runner, false, {Extras::State::Running{true}}, "Running", false},
        {"no repo", card({Phase::NoRepo{}}, std::nullopt), std::nullopt, false, Extras::State::plain(Plain::needsRepo),
         "Needs a repo", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No unavailability reason is given, so each row exercises the card's own state.
        auto state = mapState(c.card, c.runner, c.offline, std::nullopt);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(state.word(), c.word);
        EXPECT_EQ(state.offersStart(), c.offersStart);
    }

    // A plugin check that stopped turns into `NeedsPlugin` carrying the check's own text. A reason
    // passed as the last argument takes precedence over it, and the word becomes "Not available".
    auto stops = card({Phase::Idle{}}, MapKickoff::State::absent(), false);
    stops.plugin = {MapCard::Plugin::Stops{claude, "Update the plugin"}};
    EXPECT_EQ(mapState(stops, runner, false, std::nullopt), (Extras::State{Extras::State::NeedsPlugin{"Update the plugin"}}));
    EXPECT_EQ(mapState(stops, runner, false, "Gemini CLI can't write maps").word(), "Not available");
}

TEST(FirstRunExtras, AnnouncedCards) {
    // With both flags true, the harness card is announced as coming in an update. With the second
    // flag false, it is hidden.
    EXPECT_EQ(harnessState(true, true), (Extras::State{Extras::State::Unavailable{std::string(comesInAnUpdate)}}));
    EXPECT_EQ(harnessState(true, false), Extras::State::plain(Plain::hidden));
    // The cloud card says "Not available" when its flag is false and shows no word when it is
    // true.
    EXPECT_EQ(cloudState(false).word(), "Not available");
    EXPECT_EQ(cloudState(true).word(), "");
    EXPECT_EQ(title(Card::harness), "Turn CLAUDE.md into a harness");
    // `rawValue` gives the card's lower-case key, while `title` gives the sentence shown to the
    // user.
    EXPECT_EQ(rawValue(Card::cloud), "cloud");
}

}
}
