/*
 * Checks how first-run facts about the claude, codex and gemini command-line tools become one
 * status row per tool, with a row per login. A row's state follows the tool's default login, while
 * each login row shows its own sign-in state and whether the plugin and MCP server wire it. It
 * also checks which logins are offered for wiring once some are left unwired by choice.
 */
#include "QuillmarshCore/FirstRun/FirstRunAgents.h"

#include <gtest/gtest.h>

namespace {
// A namespace of its own keeps the using-directives and helpers below out of the other tests of
// this folder, which compile in one unit with these.
namespace AgentsTests {

using namespace FirstRun;

// An account with a config folder is named "work", and one without it takes the tool's executable
// name.
AgentAccount account(AgentCLI cli, std::optional<std::string> folder = std::nullopt,
                     std::optional<std::string> email = std::nullopt) {
    return {cli, folder ? "work" : std::string(cli.executable()), folder, email};
}

// Only the account, sign-in answer, plugin and MCP matter here, and the three fields between them
// stay empty.
Login login(AgentAccount account, std::optional<bool> loggedIn, Plugin plugin = Plugin::absent(),
            MCP mcp = MCP::absent()) {
    return {std::move(account), loggedIn, std::nullopt, std::nullopt, std::nullopt, plugin, mcp};
}

const AgentBinary claudeBinary{AgentCLI::claude, "/opt/bin/claude", "/opt/lib/claude/cli.js", true};

TEST(FirstRunAgentRows, OneRowPerToolAlways) {
    // With no facts yet, all three tools still get rows, in a fixed order, each checking and with
    // no logins.
    auto rows = agentRows(Facts{});
    ASSERT_EQ(rows.size(), 3u);
    const AgentCLI order[] = {AgentCLI::claude, AgentCLI::codex, AgentCLI::gemini};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].cli, order[i]);
        EXPECT_EQ(rows[i].state, AgentRow::State{AgentRow::Checking{}});
        EXPECT_TRUE(rows[i].logins.empty());
    }

    Facts facts;
    // With the second field false, claude yields NeedsNode carrying the script path from its
    // binary. Codex, with no binary, yields NotInstalled with its install URL. Neither lists its
    // logins.
    facts.claude = Agent{AgentCLI::claude, false, std::nullopt, claudeBinary, true, {login(account(AgentCLI::claude), true)}};
    facts.codex = Agent{AgentCLI::codex, false, std::nullopt, std::nullopt, false, {login(account(AgentCLI::codex), true)}};
    rows = agentRows(facts);
    EXPECT_EQ(rows[0], (AgentRow{AgentCLI::claude, AgentRow::NeedsNode{}, std::nullopt, "/opt/lib/claude/cli.js", {}}));
    EXPECT_EQ(rows[1], (AgentRow{AgentCLI::codex, AgentRow::NotInstalled{std::string(AgentCLI(AgentCLI::codex).installURL())},
                                 std::nullopt, std::nullopt, {}}));
}

TEST(FirstRunAgentRows, TheDefaultLoginDecidesAndEachLoginGetsARow) {
    auto gate = Plugin::present(*Version::parse("0.5.0"));
    auto work = account(AgentCLI::claude, "/h/.claude-w", "w@b.c");
    Facts facts;
    // The "work" login is signed in, but the default login, the one without a folder, is signed
    // out. The expected tool state is SignedOut, so the default login decides.
    facts.claude = Agent{AgentCLI::claude, true, "2.1.3", claudeBinary, false,
                         {login(work, true, gate, MCP::connector()), login(account(AgentCLI::claude), false, gate,
                                                                           MCP::server("local", false))}};
    facts.codex = Agent{AgentCLI::codex, true, "0.46.0", std::nullopt, false,
                        {login(account(AgentCLI::codex, std::nullopt, "c@b.c"), true,
                               Plugin::outdated(*Version::parse("0.4.0")), MCP::server("user", true))}};
    facts.gemini = Agent{AgentCLI::gemini, true, "0.9.0", std::nullopt, false, {login(account(AgentCLI::gemini), std::nullopt)}};
    auto rows = agentRows(facts);

    EXPECT_EQ(rows[0].state, AgentRow::State{AgentRow::SignedOut{}});
    EXPECT_EQ(rows[0].version, "2.1.3");
    ASSERT_EQ(rows[0].logins.size(), 2u);
    EXPECT_EQ(rows[0].logins[0], (LoginRow{work, LoginRow::SignedIn{std::nullopt, "w@b.c", std::nullopt}, true}));
    auto signIn = std::get_if<LoginRow::SignedOut>(&rows[0].logins[1].state);
    ASSERT_NE(signIn, nullptr);
    // The sign-in line for the default login unsets `CLAUDE_CONFIG_DIR` so the tool uses its
    // default folder, and runs the binary's full path.
    EXPECT_TRUE(signIn->signIn.line.starts_with("env -u CLAUDE_CONFIG_DIR /opt/bin/claude")) << signIn->signIn.line;
    EXPECT_TRUE(rows[0].logins[1].wired);  // a server of any scope and connection

    // Codex's only login is signed in, so its row is Ready, but an outdated plugin leaves that
    // login unwired.
    EXPECT_EQ(rows[1].state, AgentRow::State{AgentRow::Ready{}});
    EXPECT_EQ(rows[1].logins[0].state, (LoginRow::State{LoginRow::SignedIn{std::nullopt, "c@b.c", std::nullopt}}));
    EXPECT_FALSE(rows[1].logins[0].wired);  // outdated plugin

    // An unknown sign-in shows as Unknown on the login and as SignedOut for the tool.
    EXPECT_EQ(rows[2].state, AgentRow::State{AgentRow::SignedOut{}});
    EXPECT_EQ(rows[2].logins[0].state, LoginRow::State{LoginRow::Unknown{}});
}

TEST(FirstRunAgentRows, WireableLogins) {
    auto wiredLogin = login(account(AgentCLI::claude), true, Plugin::present(*Version::parse("0.6.0")), MCP::connector());
    auto chosenOut = login(account(AgentCLI::claude, "/h/.claude-w"), true);
    auto signedOut = login(account(AgentCLI::claude, "/h/.claude-x"), false);
    Facts facts;
    facts.claude = Agent{AgentCLI::claude, true, "2.1.3", claudeBinary, false, {wiredLogin, chosenOut, signedOut}};
    facts.codex = Agent{AgentCLI::codex, false, std::nullopt, std::nullopt, false, {login(account(AgentCLI::codex), true)}};
    facts.gemini = Agent{AgentCLI::gemini, true, "0.9.0", std::nullopt, false, {login(account(AgentCLI::gemini), true)}};
    Progress progress;
    // A login whose folder was unwired by choice is not offered, and neither is the signed-out
    // one, leaving only claude's default login. Clearing the choice adds a second entry.
    progress.unwiredByChoice = {"/h/.claude-w"};
    EXPECT_EQ(wireable(facts, progress), (std::vector<Wireable>{{AgentCLI::claude, claudeBinary, wiredLogin}}));
    progress.unwiredByChoice.clear();
    EXPECT_EQ(wireable(facts, progress).size(), 2u);
}

}
}
