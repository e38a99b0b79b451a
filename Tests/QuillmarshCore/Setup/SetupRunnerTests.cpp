/*
 * Runs the setup runner against a scripted agent tool in real processes, and against an executor
 * defined in the test. A plan is built from the tool's read state and run. The state is then read
 * again and verified, so outcomes reflect what actually changed and not just exit statuses. The
 * tests show that the key reaches the tool only on standard input and that claimed success without
 * change is reported. They also show that a failed dependency blocks later steps while a skipped
 * one does not, and that a hanging tool and its child are killed at the time limit.
 */
#include "QuillmarshCore/Setup/SetupRunner.h"

#include "SetupSamples.h"

#include <gtest/gtest.h>

#include "FakeAgentTool.h"
#include "Platform/Process.h"

namespace {

using namespace Wiring;

using SetupSamples::server;
using SetupSamples::mcp;
// Key given to every run here; its text is searched for in the tool's records to show where it did
// and did not appear.
const SetupSecret runnerKey = *SetupSecret::make("pnok_runnerKey7");

using SetupSamples::claude;

// Full round trip: read state with a 20-second limit, plan the agent's three steps, run them, read
// state again and verify. storage picks the inline key form, or the environment-variable form when
// empty; after, if given, receives the second read.
Outcomes connect(const FakeAgentTool& tool, std::optional<KeyStorage> storage,
                 std::map<std::string, State>* after = nullptr) {
    auto exec = SetupRunner::live(tool.path(), 20);
    auto before = SetupRunner::state(claude(), runnerKey, std::nullopt, exec);
    auto steps = plan(claude(), before, server, mcp, storage, std::nullopt);
    auto outcomes = SetupRunner::run(steps, runnerKey, exec);
    std::map<std::string, State> read{{claude().account.id(), SetupRunner::state(claude(), runnerKey, std::nullopt, exec)}};
    if (after) *after = read;
    return verify(steps, outcomes, read, server, std::nullopt);
}

TEST(SetupRunner, ConnectsARealProcessAndTheKeyTravelsOnlyOnStandardInput) {
    FakeAgentTool tool;
    auto outcomes = connect(tool, KeyStorage::inlined);
    EXPECT_EQ(outcomes["claude-default-marketplace"], Outcome::done("Added the Pennoak marketplace."));
    EXPECT_EQ(outcomes["claude-default-plugin"], Outcome::done("Installed the Pennoak plugin."));
    EXPECT_EQ(outcomes["claude-default-mcp"], Outcome::done("Connected to Pennoak's MCP server."));

    // In the inline form the MCP entry's JSON, bearer key included, is piped on standard input;
    // the board header refers to a shell variable with an empty default.
    EXPECT_EQ(tool.read("stdin"),
              R"({"type":"http","url":"https://pennoak.app/api/mcp","headers":{"Authorization":"Bearer )"
              "pnok_runnerKey7"
              R"(","X-Pennoak-Board":"${PENNOAK_BOARD:-}"}})");
    // The key never appears in the recorded command lines.
    EXPECT_EQ(tool.read("calls").find(runnerKey.value()), std::string::npos);
    // No command that changes a setting sees the key in its environment.
    auto environment = tool.read("environment");
    // For each command that changes a setting, its line in the environment record is cut at the
    // newline and must not contain with-key.
    for (const char* change : {"plugin marketplace add", "plugin install", "mcp add-json"}) {
        auto at = environment.find(change);
        ASSERT_NE(at, std::string::npos) << change;
        EXPECT_EQ(environment.substr(at, environment.find('\n', at) - at).find("with-key"), std::string::npos)
            << change;
    }
}

TEST(SetupRunner, TheEnvironmentFormIsCheckedWithTheKeyInTheQuestionsEnvironment) {
    FakeAgentTool tool;
    std::map<std::string, State> after;
    auto outcomes = connect(tool, std::nullopt, &after);
    // Without storage the entry refers to the key variable, the tool was asked about it in the env
    // form, verification still succeeds, and nothing is piped on standard input.
    EXPECT_EQ(tool.read("mcp"), "env\n");
    EXPECT_EQ(outcomes["claude-default-mcp"], Outcome::done("Connected to Pennoak's MCP server."));
    EXPECT_EQ(after.begin()->second.server.entry->auth, Auth::variable("PENNOAK_MCP_KEY"));
    EXPECT_EQ(tool.read("stdin"), "");
}

TEST(SetupRunner, AToolThatSaysItWorkedButChangedNothing) {
    FakeAgentTool tool;
    // lie makes the tool report success without changing its state, so verification against the
    // second read fails each step with empty output.
    tool.lie();
    auto outcomes = connect(tool, std::nullopt);
    EXPECT_EQ(outcomes["claude-default-marketplace"],
              Outcome::failed("It said it worked, but the Pennoak marketplace still isn't listed.", ""));
    EXPECT_EQ(outcomes["claude-default-plugin"],
              Outcome::failed("It said it worked, but the Pennoak plugin still isn't installed and on.", ""));
    EXPECT_EQ(outcomes["claude-default-mcp"],
              Outcome::failed("It said it worked, but Pennoak's MCP server still isn't in the settings.", ""));
}

TEST(SetupRunner, DependenciesAndMissingKeysAndPrograms) {
    // Steps marked as replacing an entry, so a failure after the first call is reported as removed
    // but not added.
    auto makeStep = [](std::string id, std::vector<std::string> after, std::vector<Call> calls) {
        Step step;
        step.id = std::move(id);
        step.kind = Step::Kind::mcp;
        step.replaces = true;
        step.target = claude();
        step.after = std::move(after);
        step.calls = std::move(calls);
        return step;
    };
    Call plain{"claude", {"mcp", "remove"}};
    // A keyed call takes the key wrapped between prefix a and suffix b as its input; plain calls
    // take none.
    Call keyed{"claude", {"mcp", "add-json"}, {}, {}, Call::Keyed{"a", "b"}};
    std::vector<std::pair<std::string, std::optional<std::string>>> seen;
    // Records each call's last argument and input, and fails to start only the program named
    // missing.
    SetupRunner::Exec exec = [&](const Call& call,
                                 const std::optional<std::string>& input) -> std::optional<GitHubCLI::Output> {
        seen.emplace_back(call.arguments.back(), input);
        if (call.program == "missing") return std::nullopt;
        return GitHubCLI::Output{0, "", ""};
    };
    auto first = makeStep("first", {}, {plain, keyed});
    auto skipped = makeStep("skipped", {}, {});
    skipped.disposition = Step::Disposition::skip("fine");
    auto waits = makeStep("waits", {"first"}, {plain});
    auto waitsOnSkip = makeStep("after-skip", {"skipped"}, {Call{"missing", {"x"}}});
    // Without a key, first runs its remove, and its keyed call then fails without being executed.
    // waits is blocked by that failure, while after-skip still runs because its dependency was
    // only skipped; its missing program is reported as the agent not found.
    auto outcomes = SetupRunner::run({first, skipped, waits, waitsOnSkip}, std::nullopt, exec);
    EXPECT_EQ(
        outcomes["first"].text,
        "Quillmarsh removed the old entry, whose key Pennoak had refused, but couldn't add the new one: Quillmarsh has "
        "no key to give this command. Retry to add it.");
    EXPECT_EQ(outcomes["first"].output, "Quillmarsh has no key to give this command.\n");
    EXPECT_EQ(outcomes["waits"], Outcome::blocked("Didn't run: a step it needs failed."));
    EXPECT_EQ(outcomes["after-skip"].text,
              "Claude Code wasn't found when setup ran. Check the agents step again, then retry.");
    EXPECT_EQ(seen.size(), 2u);  // the remove of "first" and the missing program

    seen.clear();
    // With a key, the keyed call runs and its input is a, then the key, then b.
    outcomes = SetupRunner::run({first}, runnerKey, exec);
    EXPECT_EQ(outcomes["first"].kind, Outcome::Kind::done);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].second, "a" + runnerKey.value() + "b");
    // A step with no calls counts as done and gets the MCP success text.
    EXPECT_EQ(SetupRunner::run({makeStep("empty", {}, {})}, runnerKey, exec)["empty"],
              Outcome::done("Connected to Pennoak's MCP server."));
}

TEST(SetupRunner, AHangingToolIsStoppedAtItsLimitWithNothingLeft) {
    // Only for plugin list, the script starts a background sleep, records its pid and its own, and
    // waits, so the call hangs with a child still alive.
    FakeAgentTool tool(
        R"(if [ "$*" = "plugin list --json" ]; then sleep 300 & echo $! > "$D/child"; echo $$ > "$D/self"; wait; fi)");
    // The tool must have started its own child before the limit ends it for this test to show
    // anything; on a loaded machine the shell may not get that far in a second, so the limit grows.
    int limit = 1;
    std::optional<GitHubCLI::Output> answer;
    // Doubles the limit through 1, 2, 4, 8 and 16 seconds until the script's own pid has been
    // recorded, giving up at 16.
    for (;; limit *= 2) {
        answer = SetupRunner::live(tool.path(), limit)(Call{"claude", {"plugin", "list", "--json"}}, std::nullopt);
        if (!tool.read("self").empty() || limit >= 16) break;
    }
    auto exec = SetupRunner::live(tool.path(), limit);
    ASSERT_TRUE(answer);
    // A timeout reports status -1 and a stderr that names the limit in seconds.
    EXPECT_EQ(answer->status, -1);
    EXPECT_EQ(answer->stderr, "It didn't answer in " + std::to_string(limit) + " seconds.");
    // A killed process is still closing down for a moment after its pipes close, so each one is
    // given a few seconds to end; one that was never signalled would sleep on for minutes.
    for (const char* name : {"self", "child"})
        EXPECT_TRUE(Process::endsWithin(std::stoi(tool.read(name)), Process::Seconds(10))) << name;
    // A program that cannot be started gives no output at all rather than a status.
    EXPECT_EQ(exec(Call{"no-such-tool", {}}, std::nullopt), std::nullopt);
}

}
