/*
 * Tests the Wiring functions that judge a setup step after it has run. `reason` turns a failed
 * call's exit status and output into a sentence for the user. `outcome` sorts a finished step into
 * done, skipped or failed, and masks the key in every text it returns. `verify` rechecks steps
 * that reported success against the state read afterwards. `mcpFailure` judges the MCP server
 * entry a step left behind. Table rows carry their output or name in the failure message, so a
 * broken row can be found without counting.
 */
#include "QuillmarshCore/Setup/Wiring.h"

#include "SetupSamples.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace {

using namespace Wiring;

using SetupSamples::server;
// The key is unwrapped with `*` during static initialisation, so these tests assume `make` accepts
// it. It is handed to `outcome`, which the masking case below expects to replace the key's text
// after its prefix with an ellipsis.
const SetupSecret outcomeKey = *SetupSecret::make("pnok_secret99");

// Builds a minimal step for one account of the given CLI, named after that CLI's executable.
// `calls` holds `calls` empty calls. The count matters: `outcome` lets `existingIsFine` skip an
// "already exists" error only on a one-call step.
Step step(Step::Kind kind, AgentCLI cli = AgentCLI::claude, std::size_t calls = 1) {
    Step made;
    made.id = "s";
    made.kind = kind;
    made.title = "T";
    made.target = {AgentAccount{cli, std::string(cli.executable()), {}, {}}};
    made.calls.resize(calls);
    return made;
}

// Each row runs `reason` on the raw output, its last JSON line and the exit status. Status 127
// means the CLI was missing. Status -1 gives the timeout sentence only when the output says so;
// otherwise the output itself is returned. Text patterns map to the missing-CLI, session,
// already-exists, download and network sentences. JSON `failureCode` and `message` fields come
// next. The fallbacks are the last non-blank trimmed line, a cut to 300 characters (400 'x' give
// 300), and a generic exit-code sentence when the output is empty.
TEST(WiringOutcome, ReasonTable) {
    auto mcp = step(Step::Kind::mcp);
    auto plugin = step(Step::Kind::plugin, AgentCLI::codex);
    struct Case {
        const Step& step;
        std::int32_t status;
        std::string output;
        std::string reason;
    };
    // One expected text shared by three unlike outputs: a JSON `error_permission` code, git
    // failing to ask for a username, and an SSH publickey denial all map to the same download
    // advice.
    auto download = "git couldn't download the Pennoak plugin from GitHub. It's a public repository, so check your "
                    "network, proxy or git settings (git can't ask for a password here), then retry.";
    std::vector<Case> cases = {
        {mcp, 127, "", "Claude Code wasn't found when setup ran. Check the agents step again, then retry."},
        {plugin, -1, "It didn't answer in 30 seconds.",
         "Codex didn't finish in time. Check your connection, then retry."},
        {plugin, -1, "stuck", "stuck"},
        {plugin, 1, "sh: codex: command not found",
         "Codex wasn't found when setup ran. Check the agents step again, then retry."},
        {plugin, 1, "zsh: no such file or directory: codex",
         "Codex wasn't found when setup ran. Check the agents step again, then retry."},
        {mcp, 1, "Error: refused inside a Claude Code session",
         "Claude Code thinks this is one of its own sessions, so it won't take the server's settings. Quit Quillmarsh, "
         "open "
         "it from the Dock or Finder (not from a terminal running Claude Code), then retry."},
        {mcp, 1, "Error: already exists",
         "A server called “pennoak” is already set up in this login, so Quillmarsh left it as it is."},
        {plugin, 1, R"({"outcome":"failed","failureCode":"error_permission"})", download},
        {plugin, 1, "fatal: could not read Username for 'https://github.com'", download},
        {plugin, 1, "Permission denied (publickey).", download},
        {plugin, 1, "fatal: Could not resolve host: github.com",
         "Codex couldn't reach the internet. Check your connection, then retry."},
        {plugin, 1, "Error: getaddrinfo ENOTFOUND",
         "Codex couldn't reach the internet. Check your connection, then retry."},
        {plugin, 1, R"({"failureCode":"not_found"})",
         "The Pennoak plugin wasn't in Codex's copy of the marketplace. Retry: Quillmarsh refreshes the marketplace "
         "first."},
        {plugin, 1, "noise\n{\"message\":\"First line\\nsecond\"}", "First line"},
        {plugin, 1, "one\n  last line  \n\n", "last line"},
        {plugin, 1, std::string(400, 'x'), std::string(300, 'x')},
        {plugin, 2, "", "It stopped with exit code 2."},
    };
    // `lastJSONLine` is computed from the same output, so JSON fields are read only from the final
    // JSON line. For example, "noise" followed by a message object yields only the first line of
    // that message.
    for (const auto& c : cases)
        EXPECT_EQ(reason(c.step, c.output, lastJSONLine(c.output), c.status), c.reason) << c.output;
}

// Covers three things: when an existing entry counts as skipped rather than failed, key masking in
// both text and detail, the wrapped wording for a two-call replace, and the success sentence for
// each step kind.
TEST(WiringOutcome, OutcomesHideTheKeyAndWordSuccess) {
    auto mcp = step(Step::Kind::mcp);
    mcp.existingIsFine = true;
    EXPECT_EQ(outcome(mcp, 1, "Error: already exists", outcomeKey, 1),
              Outcome::skipped("A server called “pennoak” was already there. Quillmarsh checks it below."));
    auto twoCalls = step(Step::Kind::mcp, AgentCLI::claude, 2);
    twoCalls.existingIsFine = true;
    // The same "already exists" output on a two-call step is a failure, because the skip applies
    // only when the step makes a single call.
    EXPECT_EQ(outcome(twoCalls, 1, "Error: already exists", outcomeKey, 1).kind, Outcome::Kind::failed);

    auto failed = outcome(step(Step::Kind::plugin), 1, "token pnok_secret99 refused", outcomeKey, 1);
    // The key is masked in both the shown text and the kept detail, not only in the text.
    EXPECT_EQ(failed, Outcome::failed("token pnok_… refused", "token pnok_… refused"));
    // Exit status 0 is not taken on its word. A JSON line with outcome "failed" makes it a failure
    // whose text is the message and whose detail is the whole output.
    EXPECT_EQ(outcome(step(Step::Kind::plugin), 0, R"({"outcome":"failed","message":"No such plugin"})", outcomeKey, 1),
              Outcome::failed("No such plugin", R"({"outcome":"failed","message":"No such plugin"})"));

    auto replace = step(Step::Kind::mcp, AgentCLI::claude, 2);
    replace.replaces = true;
    // With `replaces` set and the final argument 2, the failure is wrapped in a sentence saying
    // the old entry was removed. The `noKeyForCommand` output selects the refused-key wording with
    // its own no-key explanation.
    EXPECT_EQ(
        outcome(replace, 1, std::string(noKeyForCommand), std::nullopt, 2).text,
        "Quillmarsh removed the old entry, whose key Pennoak had refused, but couldn't add the new one: Quillmarsh has "
        "no key to give this command. Retry to add it.");
    // `updatesBoardHeader` switches the wrapper to the "to update it" wording, and the raw output
    // "boom" is placed inside it.
    replace.updatesBoardHeader = true;
    EXPECT_EQ(outcome(replace, 1, "boom", std::nullopt, 2).text,
              "Quillmarsh removed the old entry to update it, but couldn't add the new one: boom Retry to add it.");
    // The same step with final argument 1 returns the plain output without any wrapper.
    EXPECT_EQ(outcome(replace, 1, "boom", std::nullopt, 1).text, "boom");

    struct Case {
        Step::Kind kind;
        std::string output;
        bool updates;
        std::string words;
    };
    // The success sentence depends on kind and output. An `alreadyAdded` JSON flag or "already
    // installed" picks the already-present wording for marketplace and plugin. An mcp step ignores
    // "already" in its output, and `updatesBoardHeader` picks the update sentence instead.
    for (const auto& c :
         {Case{Step::Kind::marketplace, "", false, "Added the Pennoak marketplace."},
          Case{Step::Kind::marketplace, R"({"alreadyAdded":true})", false, "The marketplace was already added."},
          Case{Step::Kind::plugin, "already installed", false, "The plugin was already installed."},
          Case{Step::Kind::plugin, "ok", false, "Installed the Pennoak plugin."},
          Case{Step::Kind::mcp, "already", false, "Connected to Pennoak's MCP server."},
          Case{Step::Kind::mcp, "", true, "Updated Pennoak's MCP server to use each project's board."}}) {
        auto made = step(c.kind);
        made.updatesBoardHeader = c.updates;
        EXPECT_EQ(outcome(made, 0, c.output, std::nullopt, 1), Outcome::done(c.words)) << c.output;
    }
}

// `verify` replaces a reported success with a failure when the state read afterwards lacks what
// the step should have made. The failure's detail is empty because there is no tool output to
// show.
TEST(WiringOutcome, VerifyDoesNotTakeAToolsWordForIt) {
    auto account = AgentAccount{AgentCLI::claude, "claude", {}, {}};
    auto market = step(Step::Kind::marketplace);
    market.id = "m";
    auto plugin = step(Step::Kind::plugin);
    plugin.id = "p";
    auto mcp = step(Step::Kind::mcp);
    mcp.id = "c";
    Outcomes outcomes{{"m", Outcome::done("x")}, {"p", Outcome::done("x")}, {"c", Outcome::done("x")}};
    // The State fields are marketplace, plugin and server, in that order. All three here show
    // nothing installed, so every done step must fail the check.
    State after{{Marketplace::Kind::absent}, FirstRun::Plugin::disabled(std::nullopt), {Server::Kind::absent}};
    auto checked = verify({market, plugin, mcp}, outcomes, {{account.id(), after}}, server, std::nullopt);
    EXPECT_EQ(checked["m"], Outcome::failed("It said it worked, but the Pennoak marketplace still isn't listed.", ""));
    EXPECT_EQ(checked["p"],
              Outcome::failed("It said it worked, but the Pennoak plugin still isn't installed and on.", ""));
    EXPECT_EQ(checked["c"],
              Outcome::failed("It said it worked, but Pennoak's MCP server still isn't in the settings.", ""));

    // A skipped step without `existingIsFine` is not checked; a missing state leaves it alone.
    Outcomes skipped{{"m", Outcome::skipped("fine")}};
    // The result equals the input, so a skip without `existingIsFine` is passed through untouched.
    EXPECT_EQ(verify({market}, skipped, {{account.id(), after}}, server, std::nullopt), skipped);
    // With no state for the account, a done outcome is kept as it is rather than failed.
    EXPECT_EQ(verify({market}, outcomes, {}, server, std::nullopt)["m"], Outcome::done("x"));

    // `finished` is true for no steps at all. It is false in the next case because step "p" has no
    // outcome yet.
    EXPECT_TRUE(finished({}, {}));
    EXPECT_FALSE(finished({{"m", Outcome::done("x")}}, {market, plugin}));
}

// `mcpFailure` returns nullopt when the entry is acceptable, otherwise the outcome to show.
// Connector and switched-off entries are accepted for the claude account. For the codex account,
// `keyAccepted` decides the result: nullopt means the key could not be checked, false means it was
// refused, true means it passes, unless the entry reads its key from another variable.
TEST(WiringOutcome, MCPFailureTable) {
    auto claude = step(Step::Kind::mcp);
    auto codex = step(Step::Kind::mcp, AgentCLI::codex);
    // Starts from an entry that passes every check (https address, user scope, the expected key
    // variable, board header, connected) and applies one change, so each row isolates a single
    // condition.
    auto entry = [](auto change) {
        Entry made{"https://pennoak.app/api/mcp", "user", Auth::variable("PENNOAK_MCP_KEY")};
        made.boardHeader = true;
        made.connected = true;
        change(made);
        return Server::of(made);
    };
    auto same = [](Entry&) {};
    struct Case {
        const char* name;
        const Step& step;
        Server state;
        bool wrote;
        std::optional<bool> keyAccepted;
        std::optional<Outcome> result;
    };
    std::vector<Case> cases = {
        {"unreadable",
         claude,
         {Server::Kind::unknown},
         true,
         std::nullopt,
         Outcome::failed(
             "Quillmarsh couldn't read Claude Code's MCP settings to check the server. Retry to check again.", "")},
        {"connector", claude, {Server::Kind::connector}, true, std::nullopt, std::nullopt},
        {"foreign", claude, entry([](Entry& e) { e.url = "https://evil.example/mcp"; }), true, std::nullopt,
         Outcome::blocked(
             "An MCP server called “pennoak” is already set up, pointing at https://evil.example/mcp. Quillmarsh "
             "won't replace it. Rename or remove it (`claude mcp remove pennoak`), then retry.")},
        {"switched off", claude, entry([](Entry& e) { e.enabled = false; }), true, std::nullopt, std::nullopt},
        {"in the clear", claude, entry([](Entry& e) { e.url = "http://pennoak.app/api/mcp"; }), true, std::nullopt,
         Outcome::failed(
             "Pennoak's MCP server in Claude Code would send your key without encryption. Retry: Quillmarsh "
             "replaces it with the secure address.",
             "")},
        {"rejected", claude, entry([](Entry& e) { e.rejected = true; }), false, std::nullopt,
         Outcome::failed("Pennoak refused the key Claude Code would send. Retry: Quillmarsh makes a new one.", "")},
        {"not connected", claude, entry([](Entry& e) { e.connected.reset(); }), true, std::nullopt,
         Outcome::failed(
             "Quillmarsh couldn't reach Pennoak through the new server to check it. Check your connection, then "
             "retry.",
             "")},
        {"no board header", claude, entry([](Entry& e) { e.boardHeader = false; }), true, std::nullopt,
         Outcome::failed(
             "It said it worked, but the server doesn't pass on each project's board yet. Retry to add it again.", "")},
        {"fine", claude, entry(same), true, std::nullopt, std::nullopt},
        {"Codex, unchecked", codex, entry(same), true, std::nullopt,
         Outcome::failed("Quillmarsh couldn't reach Pennoak to check the key. Check your connection, then retry.", "")},
        {"Codex, refused", codex, entry(same), false, false,
         Outcome::failed("Pennoak refused the key Codex would send. Retry: Quillmarsh makes a new one.", "")},
        {"Codex, accepted", codex, entry(same), true, true, std::nullopt},
        {"Codex, other auth", codex, entry([](Entry& e) { e.auth = Auth::variable("OTHER"); }), true, true,
         Outcome::failed("It said it worked, but the server doesn't read its key from $PENNOAK_MCP_KEY.", "")},
    };
    // `c.wrote` is passed for both boolean parameters, so each row sets them together.
    for (const auto& c : cases)
        EXPECT_EQ(mcpFailure(c.step, c.state, c.wrote, c.wrote, server, c.keyAccepted), c.result) << c.name;
}

}
