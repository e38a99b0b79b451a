/*
 * Tests how agent accounts are found under a home folder. ClaudeAccounts::aliases reads alias
 * lines from shell startup text for a given variable and command. ClaudeAccounts::discover
 * combines the default account with those aliases and signed-in folders, and AgentAccounts does
 * the same for other CLIs by their sign files. The last tests cover the environment and id an
 * account derives and how the picker moves its selection.
 */
#include "QuillmarshCore/Agents/AgentAccounts.h"
#include "QuillmarshCore/Agents/ClaudeAccounts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using ClaudeAccounts::Alias;
using TestSupport::TempDir;
using TestSupport::writeFile;

TEST(ClaudeAccountsAliases, ReadsStartupFileLines) {
    const std::string zshrc = R"(# my aliases
alias cw='CLAUDE_CONFIG_DIR=~/.claude-work claude'
  alias ch="CLAUDE_CONFIG_DIR=$HOME/.claude-home command claude --model opus"
alias cb="CLAUDE_CONFIG_DIR=\"${HOME}/.claude b\" exec /opt/bin/claude"
alias cx='CLAUDE_CONFIG_DIR=~/.claude-x npx claude'
alias cr='CLAUDE_CONFIG_DIR=relative/folder claude'
alias cq='CLAUDE_CONFIG_DIR="~/.claude-open claude'
alias c_é.1='env CLAUDE_CONFIG_DIR=/abs/folder claude'
alias bad name='CLAUDE_CONFIG_DIR=/x claude'
alias cc='CLAUDE_CONFIG_DIR=/only/a/value'
alias ='CLAUDE_CONFIG_DIR=/x claude'
)";
    // An alias is kept only when it sets the variable to an absolute, ~ or $HOME folder and then
    // runs the named command, directly, by path, or through command, exec or env. npx, a relative
    // folder, an unclosed quote, a space in the name, a missing command or an empty name drops the
    // line.
    EXPECT_EQ(ClaudeAccounts::aliases(zshrc, "/Users/ann", "CLAUDE_CONFIG_DIR", "claude"),
              (std::vector<Alias>{{"cw", "/Users/ann/.claude-work"},
                                  {"ch", "/Users/ann/.claude-home"},
                                  {"cb", "/Users/ann/.claude b"},
                                  {"c_\xC3\xA9.1", "/abs/folder"}}));
    // The same reader serves the other tools, and lines end at any line break.
    EXPECT_EQ(
        ClaudeAccounts::aliases("alias x1='CODEX_HOME=~/.codex-a codex'\r\nalias x2='CODEX_HOME=~ codex'\xE2\x80\xA8",
                                "/h", "CODEX_HOME", "codex"),
        (std::vector<Alias>{{"x1", "/h/.codex-a"}, {"x2", "/h"}}));
}

// A temporary home; path is initialised from dir, which is declared first. state writes a
// .claude.json with the given email, at the home's root when folder is empty.
struct Home {
    TempDir dir;
    std::string path = dir.path().string();
    void state(const std::string& folder, const std::string& email) const {
        writeFile(dir / folder / ".claude.json", R"({"oauthAccount": {"emailAddress": ")" + email + R"("}})");
    }
};

// Expected order: the default account with the email from the home's own .claude.json, then
// aliases with .zshrc before .bashrc, then other signed-in .claude-* folders named without their
// dot. Aliases to .claude or to missing folders are left out, the second cw is named after its
// folder, and a .claude.json without an email does not count.
TEST(ClaudeAccountsDiscover, DefaultAliasesThenSignedInFolders) {
    Home home;
    home.state("", "me@example.com");
    home.state(".claude-work", "work@example.com");
    home.state(".claude-a", "a@example.com");
    writeFile(home.dir / ".claude-nomail/.claude.json", R"({"oauthAccount": {}})");
    writeFile(home.dir / ".claude-fresh/.quillmarsh-login", "note\n");
    fs::create_directories(home.dir / ".claude");
    fs::create_directories(home.dir / "elsewhere");
    writeFile(home.dir / ".zshrc", "alias cw='CLAUDE_CONFIG_DIR=~/.claude-work claude'\n"
                                   "alias cd0='CLAUDE_CONFIG_DIR=~/.claude claude'\n"
                                   "alias gone='CLAUDE_CONFIG_DIR=~/.claude-gone claude'\n");
    writeFile(home.dir / ".bashrc", "alias cw='CLAUDE_CONFIG_DIR=$HOME/elsewhere/ claude'\n");

    auto found = ClaudeAccounts::discover(home.path);
    std::vector<AgentAccount> expected{
        {AgentCLI::claude, "claude", std::nullopt, "me@example.com"},
        {AgentCLI::claude, "cw", home.path + "/.claude-work", "work@example.com"},
        {AgentCLI::claude, "elsewhere", home.path + "/elsewhere", std::nullopt},  // a second "cw"
        {AgentCLI::claude, "claude-a", home.path + "/.claude-a", "a@example.com"},
    };
    EXPECT_EQ(found, expected);

    // The accounts listing adds the unfinished folder that carries a marker.
    expected.push_back({AgentCLI::claude, "claude-fresh", home.path + "/.claude-fresh", std::nullopt});
    EXPECT_EQ(AgentAccounts::discover(AgentCLI::claude, home.path), expected);
}

// Codex folders count when they hold auth.json or a .quillmarsh-account file, but an empty one
// does not; Gemini folders need .gemini/settings.json. Each list starts with the CLI's default
// account, and aliased folders come before the rest.
TEST(AgentAccountsDiscover, OtherToolsByTheirSignFiles) {
    Home home;
    writeFile(home.dir / ".codex-b/auth.json", "{}");
    writeFile(home.dir / ".codex-a/.quillmarsh-account", "x");
    fs::create_directories(home.dir / ".codex-empty");
    writeFile(home.dir / ".gemini-g/.gemini/settings.json", "{}");
    writeFile(home.dir / ".zshrc", "alias cx='CODEX_HOME=~/.codex-b codex'\n");
    auto all = AgentAccounts::discoverAll(home.path);
    EXPECT_EQ(all[AgentCLI::codex],
              (std::vector<AgentAccount>{{AgentCLI::codex, "codex", {}, {}},
                                         {AgentCLI::codex, "cx", home.path + "/.codex-b", {}},
                                         {AgentCLI::codex, "codex-a", home.path + "/.codex-a", {}}}));
    EXPECT_EQ(all[AgentCLI::gemini],
              (std::vector<AgentAccount>{{AgentCLI::gemini, "gemini", {}, {}},
                                         {AgentCLI::gemini, "gemini-g", home.path + "/.gemini-g", {}}}));
    // Claude has only its default account here, because the home holds no Claude state.
    EXPECT_EQ(all[AgentCLI::claude], (std::vector<AgentAccount>{{AgentCLI::claude, "claude", {}, {}}}));
}

// An account with no folder or an empty one sets no environment and unsets the CLI's variable,
// while a folder sets it. The default Claude id is empty, but a Codex id is codex: followed by the
// folder, even an empty one.
TEST(AgentAccount, DerivedEnvironmentAndId) {
    AgentAccount byDefault{AgentCLI::claude, "claude", {}, {}}, empty{AgentCLI::claude, "x", "", {}};
    AgentAccount codex{AgentCLI::codex, "codex-w", "/h/.codex-w", {}};
    EXPECT_EQ(byDefault.id(), "");
    EXPECT_EQ(byDefault.unsetVariables(), std::vector<std::string>{"CLAUDE_CONFIG_DIR"});
    EXPECT_EQ(empty.unsetVariables(), std::vector<std::string>{"CLAUDE_CONFIG_DIR"});
    EXPECT_TRUE(empty.environment().empty());
    EXPECT_EQ(codex.id(), "codex:/h/.codex-w");
    EXPECT_EQ(AgentAccount(AgentCLI::codex, "codex", {}, {}).id(), "codex:");
    EXPECT_EQ(codex.environment(), (std::map<std::string, std::string>{{"CODEX_HOME", "/h/.codex-w"}}));
    EXPECT_TRUE(codex.unsetVariables().empty());
}

// make yields nothing when only the default exists and nothing is chosen. A chosen folder that
// matches no account is appended, named after the folder, and becomes the choice. moved steps the
// selection, and stepping past the last account gives the default. A selection that is no
// account's folder is returned unchanged, and chosen() then finds nothing.
TEST(ClaudeAccountPicker, OffersSignInsAndStepsAround) {
    AgentAccount byDefault{AgentCLI::claude, "claude", {}, {}}, work{AgentCLI::claude, "work", "/h/.claude-work", {}};
    EXPECT_EQ(ClaudeAccountPicker::make({byDefault}, std::nullopt), std::nullopt);
    auto withChosen = ClaudeAccountPicker::make({byDefault}, "/h/.claude-gone");
    ASSERT_TRUE(withChosen);
    EXPECT_EQ(withChosen->accounts.back(), (AgentAccount{AgentCLI::claude, "claude-gone", "/h/.claude-gone", {}}));
    EXPECT_EQ(withChosen->chosen(), withChosen->accounts.back());

    ClaudeAccountPicker picker{{byDefault, work, {AgentCLI::claude, "x", "/h/.claude-x", {}}}, "/h/.claude-x"};
    EXPECT_EQ(picker.moved(1), std::nullopt);  // past the last comes the default
    picker.selected.reset();
    EXPECT_EQ(picker.chosen(), byDefault);
    EXPECT_EQ(picker.moved(-5), "/h/.claude-x");
    EXPECT_EQ(picker.moved(7), "/h/.claude-work");
    picker.selected = "/nowhere";
    EXPECT_EQ(picker.moved(1), "/nowhere");
    EXPECT_EQ(picker.chosen(), std::nullopt);
}

}
