/*
 * Tests `plan`, which turns a target account and the State read for it into three steps:
 * marketplace, plugin and mcp, in that order. Each step has an id, title, disposition,
 * dependencies and CLI calls. A target whose CLI is not handled gets none. The tests also cover
 * the helpers around it: `slug` and `typed` for naming and shown commands, `needsKey`,
 * `otherKeyWords` and `carriedForms`. Table tests vary one part of the state, usually the MCP
 * server entry, and read the third step through `mcpStep`.
 */
#include "QuillmarshCore/Setup/Wiring.h"

#include "SetupSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace Wiring;
using Disposition = Step::Disposition;

using SetupSamples::server;
using SetupSamples::mcp;

using SetupSamples::claude;
// A codex account with no config directory, so its calls run against the default login.
Target codex() { return {AgentAccount{AgentCLI::codex, "codex", {}, {}}}; }
// A claude account named "Work" with its own config directory. The plan sets CLAUDE_CONFIG_DIR to
// that directory on every call and uses the name in ids and titles.
Target work() { return {AgentAccount{AgentCLI::claude, "Work", "/Users/me/.claude-work", {}}}; }

// Defaults to our marketplace and an installed plugin so that only the server varies. The
// marketplace and plugin steps then skip, and the mcp step's disposition is the only one under
// test.
State withServer(Server server, Marketplace marketplace = {Marketplace::Kind::ours},
                 FirstRun::Plugin plugin = FirstRun::Plugin::present(FirstRun::Version(0, 6, 1))) {
    return {marketplace, plugin, std::move(server)};
}

// An entry at the expected address in user scope. `boardHeader` defaults to false, which `plan`
// treats as needing an update when the entry reads the key from our own variable.
Entry ours(Auth auth, bool boardHeader = false) {
    Entry entry{"https://pennoak.app/api/mcp", "user", std::move(auth)};
    entry.boardHeader = boardHeader;
    return entry;
}

// `storage` is the key form asked for; `again` is the form carried over from an earlier run. Index
// 2 is the mcp step, and `.at` throws if `plan` returns fewer than three steps.
Step mcpStep(const Target& target, const State& state, std::optional<KeyStorage> storage = std::nullopt,
             std::optional<KeyStorage> again = std::nullopt) {
    return plan(target, state, server, mcp, storage, again).at(2);
}

// `.at` throws when the step has fewer calls than asked for, so a skipped step with no calls fails
// loudly here.
std::vector<std::string> argumentsOf(const Step& step, std::size_t call = 0) { return step.calls.at(call).arguments; }

// The "Work" account slugs to "work", giving the "claude-work-" prefix on every id. The plugin
// step depends on the marketplace step, while the mcp step depends on nothing. The non-default
// login sets its config directory and unsets 7 variables. The default login unsets 8,
// CLAUDE_CONFIG_DIR first, so an inherited value cannot redirect it.
TEST(WiringPlan, NamesIdsAndCallsOfALogin) {
    auto steps =
        plan(work(), withServer({Server::Kind::absent}, {Marketplace::Kind::absent}, FirstRun::Plugin::absent()),
             server, mcp, std::nullopt, std::nullopt);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].id, "claude-work-marketplace");
    EXPECT_EQ(steps[1].id, "claude-work-plugin");
    EXPECT_EQ(steps[2].id, "claude-work-mcp");
    EXPECT_EQ(steps[0].title, "Add the Pennoak plugin marketplace to Claude Code (Work)");
    EXPECT_EQ(steps[1].after, std::vector<std::string>{"claude-work-marketplace"});
    EXPECT_TRUE(steps[2].after.empty());
    for (const auto& step : steps) {
        EXPECT_EQ(step.calls.at(0).environment,
                  (std::map<std::string, std::string>{{"CLAUDE_CONFIG_DIR", "/Users/me/.claude-work"}}));
        EXPECT_EQ(step.calls.at(0).unset.size(), 7u);
    }
    auto defaults = plan(claude(), withServer({Server::Kind::absent}), server, mcp, std::nullopt, std::nullopt);
    EXPECT_EQ(defaults[2].id, "claude-default-mcp");
    EXPECT_EQ(defaults[2].calls.at(0).unset.front(), "CLAUDE_CONFIG_DIR");
    EXPECT_EQ(defaults[2].calls.at(0).unset.size(), 8u);

    // Characters outside lowercase letters and digits become dashes, and the two-byte ü gives a
    // single dash just as the space does. An empty name falls back to "login".
    EXPECT_EQ(slug(AgentAccount{AgentCLI::claude, "Büro 2", "/x", {}}), "b-ro-2");
    EXPECT_EQ(slug(AgentAccount{AgentCLI::claude, "", "/x", {}}), "login");
    // `typed` prefixes the CLAUDE_CONFIG_DIR assignment only when the account has a config
    // directory.
    EXPECT_EQ(typed(work(), "mcp remove pennoak"),
              "CLAUDE_CONFIG_DIR=/Users/me/.claude-work claude mcp remove pennoak");
    EXPECT_EQ(typed(claude(), "mcp remove pennoak"), "claude mcp remove pennoak");

    // A gemini target gets no steps. The multi-target overload concatenates per-target plans, so
    // three targets give 3 + 3 + 0 = 6 steps, with codex starting at index 3.
    EXPECT_TRUE(
        plan(Target{AgentAccount{AgentCLI::gemini, "gemini", {}, {}}}, State{}, server, mcp, std::nullopt, std::nullopt)
            .empty());
    auto many = plan(
        {{claude(), State{}}, {codex(), State{}}, {Target{AgentAccount{AgentCLI::gemini, "gemini", {}, {}}}, State{}}},
        server, mcp, std::nullopt, {});
    ASSERT_EQ(many.size(), 6u);
    EXPECT_EQ(many[3].id, "codex-default-marketplace");
}

// Each row sets the marketplace and plugin state and checks both dispositions and the plugin
// step's call count. A foreign marketplace is tolerated when the plugin is present but blocks when
// the plugin is unknown, and then the plugin step waits on it. An unknown marketplace is re-added
// for the claude account but blocks for codex, whose add would replace a same-named marketplace.
// An outdated plugin needs two calls.
TEST(WiringPlan, MarketplaceAndPluginSteps) {
    using K = Marketplace::Kind;
    auto present = FirstRun::Plugin::present(FirstRun::Version(0, 7, 0));
    struct Case {
        Target target;
        Marketplace marketplace;
        FirstRun::Plugin plugin;
        Disposition market;
        Disposition plugged;
        std::size_t pluginCalls;
    };
    std::vector<Case> cases = {
        {claude(),
         {K::ours},
         present,
         Disposition::skip("The Pennoak marketplace is already added."),
         Disposition::skip("Pennoak plugin 0.7.0 is installed."),
         0},
        {claude(),
         {K::foreign, "/x"},
         present,
         Disposition::skip("The Pennoak plugin is already installed."),
         Disposition::skip("Pennoak plugin 0.7.0 is installed."),
         0},
        {claude(), {K::absent}, FirstRun::Plugin::absent(), Disposition::run(), Disposition::run(), 1},
        {claude(),
         {K::foreign, "/x"},
         FirstRun::Plugin::unknown(),
         Disposition::blocked(
             "A plugin marketplace called “pennoak” is already added in Claude Code, from /x. Quillmarsh "
             "won't replace it. Remove it (`claude plugin marketplace remove pennoak`), then retry."),
         Disposition::blocked("Waits on the marketplace above."),
         0},
        {claude(),
         {K::unknown},
         FirstRun::Plugin::outdated(FirstRun::Version(0, 4, 0)),
         Disposition::run(),
         Disposition::run(),
         2},
        {codex(),
         {K::unknown},
         FirstRun::Plugin::absent(),
         Disposition::blocked(
             "Quillmarsh couldn't read Codex's plugin marketplaces, so it hasn't added one: Codex would "
             "replace another marketplace called “pennoak” without asking. Check again, then retry."),
         Disposition::blocked("Waits on the marketplace above."),
         0},
        {codex(),
         {K::ours},
         FirstRun::Plugin::disabled(std::nullopt),
         Disposition::skip("The Pennoak marketplace is already added."),
         Disposition::run(),
         1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        auto steps = plan(c.target, {c.marketplace, c.plugin, Server{Server::Kind::absent}}, server, mcp, std::nullopt,
                          std::nullopt);
        EXPECT_EQ(steps[0].disposition, c.market) << i;
        EXPECT_EQ(steps[1].disposition, c.plugged) << i;
        EXPECT_EQ(steps[1].calls.size(), c.pluginCalls) << i;
    }
    // For an outdated codex plugin, the first call upgrades the marketplace and the second adds
    // the plugin with `--json`, giving `outcome` a JSON line to read.
    auto outdated = plan(codex(), {{K::ours}, FirstRun::Plugin::outdated(FirstRun::Version(0, 4, 0)), Server{}}, server,
                         mcp, std::nullopt, std::nullopt);
    EXPECT_EQ(argumentsOf(outdated[1], 0), (std::vector<std::string>{"plugin", "marketplace", "upgrade", "pennoak"}));
    EXPECT_EQ(argumentsOf(outdated[1], 1), (std::vector<std::string>{"plugin", "add", "pennoak@pennoak", "--json"}));
}

// The Case defaults (no calls, no flags) describe a skip or block. `existingIsFine` marks an add
// that may meet an existing entry. `replaces` marks a remove-then-add pair of calls. `updates`
// marks a replace made only to add the board header.
TEST(WiringPlan, TheMCPDispositionTable) {
    using SK = Server::Kind;
    // A refused entry is also marked unconnected, matching what a failed key check would report.
    auto rejected = [](Entry entry) {
        entry.rejected = true;
        entry.connected = false;
        return entry;
    };
    auto with = [](Entry entry, auto change) {
        change(entry);
        return entry;
    };
    auto removal = "`claude mcp remove pennoak`";
    struct Case {
        const char* name;
        Target target;
        Server server;
        Disposition disposition;
        std::size_t calls = 0;
        bool existingIsFine = false;
        bool replaces = false;
        bool updates = false;
    };
    // An unknown server for the claude account still runs one add with `existingIsFine`, while for
    // codex the same unknown state blocks. Plain http gets two calls, remove then add, for the
    // claude account but one for codex.
    std::vector<Case> cases = {
        {"unknown, Claude Code", claude(), {SK::unknown}, Disposition::run(), 1, true},
        {"unknown, Codex",
         codex(),
         {SK::unknown},
         Disposition::blocked(
             "Quillmarsh couldn't read Codex's MCP settings, so it hasn't changed them. Check again, then retry.")},
        {"absent", claude(), {SK::absent}, Disposition::run(), 1},
        {"connector",
         claude(),
         {SK::connector},
         Disposition::skip(
             "Claude Code already reaches your Pennoak boards through Pennoak's connector in the Claude app, "
             "so Quillmarsh leaves it as it is.")},
        {"not ours", claude(),
         Server::of(with(ours(Auth::variable("K")), [](Entry& e) { e.url = "https://evil.example/api/mcp"; })),
         Disposition::blocked(
             std::string("An MCP server called “pennoak” in Claude Code already points at "
                         "https://evil.example/api/mcp. Quillmarsh won't replace it. Rename or remove it (") +
             removal + "), then retry.")},
        {"not ours, no address", claude(), Server::of(with(ours(Auth::variable("K")), [](Entry& e) { e.url.reset(); })),
         Disposition::blocked(std::string("An MCP server called “pennoak” in Claude Code already points at another "
                                          "address. Quillmarsh won't replace it. Rename or remove it (") +
                              removal + "), then retry.")},
        {"switched off", codex(),
         Server::of(with(ours(Auth::variable("PENNOAK_MCP_KEY")), [](Entry& e) { e.enabled = false; })),
         Disposition::skip(
             "Pennoak's MCP server is switched off in Codex. Quillmarsh leaves your setup as it is. Switch it "
             "back on in Codex's settings to use Pennoak there.")},
        {"plain http holding the key", claude(),
         Server::of(with(ours({Auth::Kind::inlined}), [](Entry& e) { e.url = "http://pennoak.app/api/mcp"; })),
         Disposition::run(), 2, false, true},
        {"plain http, Codex", codex(),
         Server::of(
             with(ours(Auth::variable("PENNOAK_MCP_KEY")), [](Entry& e) { e.url = "http://pennoak.app/api/mcp"; })),
         Disposition::run(), 1},
        {"local scope", claude(),
         Server::of(with(ours(Auth::variable("PENNOAK_MCP_KEY")), [](Entry& e) { e.scope = "local"; })),
         Disposition::run(), 1, true},
        {"helper, rejected", claude(), Server::of(rejected(ours({Auth::Kind::helper}))),
         Disposition::blocked(
             std::string("Pennoak refused the key Claude Code's MCP server sends. Quillmarsh leaves your "
                         "setup as it is. Fix it, or remove the server (") +
             removal + ") and retry.")},
        {"helper", codex(), Server::of(ours({Auth::Kind::helper})),
         Disposition::skip("Pennoak's MCP server is already set up in Codex.")},
        {"no key, signed in", claude(),
         Server::of(with(ours({Auth::Kind::none}), [](Entry& e) { e.connected = true; })),
         Disposition::skip("Pennoak's MCP server is set up in Claude Code and signed in without a key.")},
        {"no key, Claude Code", claude(), Server::of(ours({Auth::Kind::none})),
         Disposition::blocked(
             std::string("Pennoak's MCP server in Claude Code has no key. Quillmarsh leaves your setup as "
                         "it is. Either sign it in with /mcp in Claude Code, or remove it (") +
             removal + ") and retry so Quillmarsh adds one with a key.")},
        {"no key, Codex", codex(), Server::of(ours({Auth::Kind::none})),
         Disposition::blocked(
             "Pennoak's MCP server in Codex has no key. Quillmarsh leaves your setup as it is. Either sign "
             "it in (`codex mcp login pennoak`), or remove it (`codex mcp remove pennoak`) and retry so "
             "Quillmarsh adds one with a key.")},
        {"inline refused, Codex", codex(), Server::of(rejected(ours({Auth::Kind::inlined}))),
         Disposition::blocked(
             "Pennoak refused the key written in Codex's settings. Quillmarsh leaves your setup as it is. "
             "Remove the server (`codex mcp remove pennoak`), then retry.")},
        {"inline refused, Claude Code", claude(), Server::of(rejected(ours({Auth::Kind::inlined}))), Disposition::run(),
         2, false, true},
        {"inline with board header", claude(), Server::of(ours({Auth::Kind::inlined}, true)),
         Disposition::skip("Pennoak's MCP server is already set up in Claude Code.")},
        {"inline, failing", claude(),
         Server::of(with(ours({Auth::Kind::inlined}),
                         [](Entry& e) {
                             // An inline entry that holds our key but is known not to connect is
                             // skipped. The next row, the same entry with `connected` left unset,
                             // is replaced to add the board header.
                             e.connected = false;
                             e.holdsKey = true;
                         })),
         Disposition::skip("Pennoak's MCP server is already set up in Claude Code.")},
        {"inline, kept key", claude(),
         Server::of(with(ours({Auth::Kind::inlined}), [](Entry& e) { e.holdsKey = true; })), Disposition::run(), 2,
         false, true, true},
        {"inline, other key", claude(), Server::of(ours({Auth::Kind::inlined})),
         Disposition::skip(otherKeyWords(claude()))},
        {"our variable refused", claude(), Server::of(rejected(ours(Auth::variable("PENNOAK_MCP_KEY")))),
         Disposition::blocked(
             "Pennoak refused the key Quillmarsh gives $PENNOAK_MCP_KEY. Retry: Quillmarsh makes a new one.")},
        {"their variable refused", claude(), Server::of(rejected(ours(Auth::variable("MY_KEY")))),
         Disposition::blocked(
             std::string("Pennoak's MCP server in Claude Code reads its key from $MY_KEY, and Pennoak "
                         "refused it. Quillmarsh leaves your setup as it is. Update $MY_KEY, or remove the "
                         "server (") +
             removal + ") and retry.")},
        {"our variable, no board header", claude(), Server::of(ours(Auth::variable("PENNOAK_MCP_KEY"))),
         Disposition::run(), 2, false, true, true},
        {"variable, set up", codex(), Server::of(ours(Auth::variable("PENNOAK_MCP_KEY"))),
         Disposition::skip("Pennoak's MCP server is already set up in Codex, reading its key from $PENNOAK_MCP_KEY.")},
    };
    // Every row checks the disposition, the call count and all three flags, so a row with the
    // default of zero calls also asserts that nothing would run.
    for (const auto& c : cases) {
        auto step = mcpStep(c.target, withServer(c.server));
        EXPECT_EQ(step.disposition, c.disposition) << c.name;
        EXPECT_EQ(step.calls.size(), c.calls) << c.name;
        EXPECT_EQ(step.existingIsFine, c.existingIsFine) << c.name;
        EXPECT_EQ(step.replaces, c.replaces) << c.name;
        EXPECT_EQ(step.updatesBoardHeader, c.updates) << c.name;
    }
    // An inline entry without our key is skipped, and its note carries the same wording as the
    // skip reason.
    auto other = mcpStep(claude(), withServer(Server::of(ours({Auth::Kind::inlined}))));
    EXPECT_EQ(other.note, otherKeyWords(claude()));
    EXPECT_EQ(
        otherKeyWords(claude()),
        "Claude Code uses a different key from the one Quillmarsh keeps for this team, so Quillmarsh left its Pennoak "
        "connection as it is. To have it use each project's board, remove it (`claude mcp remove pennoak -s user`), "
        "then choose Connect Claude Code again.");
    // Our variable without a board header produces the update title, and its first call removes
    // the entry from user scope before re-adding it.
    auto update = mcpStep(claude(), withServer(Server::of(ours(Auth::variable("PENNOAK_MCP_KEY")))));
    EXPECT_EQ(update.title, "Update the Pennoak server in Claude Code to use each project's board");
    EXPECT_EQ(argumentsOf(update, 0), (std::vector<std::string>{"mcp", "remove", "pennoak", "--scope", "user"}));
}

// A new entry uses the environment form unless the inline form is asked for. The inline form pipes
// the settings into add-json, and `needsKey` is true only then. Codex always gets the environment
// form, with `--bearer-token-env-var`.
TEST(WiringPlan, KeyFormsOfANewEntry) {
    auto absent = withServer({Server::Kind::absent});
    // The environment form unless the inline form is asked for, and never inline for Codex.
    auto plain = mcpStep(claude(), absent);
    EXPECT_EQ(plain.addsIn, KeyStorage::environment);
    EXPECT_EQ(argumentsOf(plain), (std::vector<std::string>{"mcp", "add", "--transport", "http", "--scope", "user",
                                                            "pennoak", "https://pennoak.app/api/mcp", "--header",
                                                            "Authorization: Bearer ${PENNOAK_MCP_KEY}", "--header",
                                                            "X-Pennoak-Board: ${PENNOAK_BOARD:-}"}));
    EXPECT_FALSE(needsKey(plan(claude(), absent, server, mcp, std::nullopt, std::nullopt)));

    auto inlined = mcpStep(claude(), absent, KeyStorage::inlined);
    EXPECT_EQ(inlined.addsIn, KeyStorage::inlined);
    EXPECT_EQ(argumentsOf(inlined), (std::vector<std::string>{"mcp", "add-json", "--scope", "user", "pennoak", "-"}));
    // `Call::Keyed` holds two pieces: the first ends with "Bearer " and the second begins with the
    // closing quote, so the key is written between them. `display` shows a placeholder instead of
    // the key.
    EXPECT_EQ(inlined.calls[0].stdin,
              (Call::Keyed{R"({"type":"http","url":"https://pennoak.app/api/mcp","headers":{"Authorization":"Bearer )",
                           R"(","X-Pennoak-Board":"${PENNOAK_BOARD:-}"}})"}));
    EXPECT_EQ(inlined.calls[0].display(),
              "(the server's settings, with your key) | claude mcp add-json --scope user pennoak -");
    EXPECT_TRUE(needsKey(plan(claude(), absent, server, mcp, KeyStorage::inlined, std::nullopt)));

    auto codexAdd = mcpStep(codex(), absent, KeyStorage::inlined);
    EXPECT_EQ(codexAdd.addsIn, KeyStorage::environment);
    EXPECT_EQ(argumentsOf(codexAdd),
              (std::vector<std::string>{"mcp", "add", "pennoak", "--url", "https://pennoak.app/api/mcp",
                                        "--bearer-token-env-var", "PENNOAK_MCP_KEY"}));

    // A carried form wins over the asked one only while the server is absent.
    EXPECT_EQ(mcpStep(claude(), absent, KeyStorage::environment, KeyStorage::inlined).addsIn, KeyStorage::inlined);
    EXPECT_EQ(mcpStep(claude(), absent, KeyStorage::inlined, KeyStorage::environment).addsIn, KeyStorage::environment);
    EXPECT_EQ(
        mcpStep(claude(), withServer({Server::Kind::unknown}), KeyStorage::environment, KeyStorage::inlined).addsIn,
        KeyStorage::environment);
}

// The first case passes in an inlined form, but the plan replaces the variable entry and adds it
// in the environment form, so that form is what gets carried. A settled entry with a board header
// yields no steps to carry from, so the result is empty. With no steps and an absent server, the
// form passed in is kept.
TEST(WiringPlan, CarriedForms) {
    auto entryState = withServer(Server::of(ours(Auth::variable("PENNOAK_MCP_KEY"))));
    auto id = claude().account.id();
    auto steps = plan(claude(), entryState, server, mcp, std::nullopt, std::nullopt);
    EXPECT_EQ(carriedForms(steps, {{claude(), entryState}}, {{id, KeyStorage::inlined}}),
              (CarriedForms{{id, KeyStorage::environment}}));
    auto settled = withServer(Server::of(ours(Auth::variable("PENNOAK_MCP_KEY"), true)));
    auto none = plan(claude(), settled, server, mcp, std::nullopt, std::nullopt);
    EXPECT_EQ(carriedForms(none, {{claude(), settled}}, {{id, KeyStorage::inlined}}), CarriedForms{});
    auto absent = withServer({Server::Kind::absent});
    EXPECT_EQ(carriedForms({}, {{claude(), absent}}, {{id, KeyStorage::inlined}}),
              (CarriedForms{{id, KeyStorage::inlined}}));
}

}
