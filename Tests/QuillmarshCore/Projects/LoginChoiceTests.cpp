/*
 * Checks which agent login a project's local terminals start in. line builds the row offered for
 * one tool from the project's stored folder, the logins found and a folder-exists test. applying
 * turns that choice into the terminal environment, and saving writes a new choice back into the
 * project. sentence and help give the texts shown. existing replaces the file system check with a
 * fixed set of paths, so no real folders are read.
 */
#include "QuillmarshCore/Projects/LoginChoice.h"

#include <gtest/gtest.h>

namespace {

using LoginChoice::Line;

// The default login has no config folder; the other two each name one.
const AgentAccount claudeDefault{AgentCLI::claude, "claude", {}, {}};
const AgentAccount work{AgentCLI::claude, "claude-work", "/h/.claude-work", {}};
const AgentAccount codexWork{AgentCLI::codex, "codex-work", "/h/.codex-work", {}};

// The stored choice is under the "claude" key.
TarnProject storing(const std::string& folder) {
    TarnProject project;
    project.localAccounts["claude"] = folder;
    return project;
}

// Captures the set by copy, so the returned test outlives the argument.
auto existing(std::set<std::string> folders) {
    return [folders](const std::string& path) { return folders.contains(path); };
}

TEST(LoginChoice, RowPerStoredChoice) {
    auto none = existing({});
    // Only the default login (the one of another tool is ignored): no row.
    EXPECT_EQ(LoginChoice::line(AgentCLI::claude, TarnProject{}, {claudeDefault, codexWork}, none), std::nullopt);

    // Nothing stored and a single non-default login found: a row is still offered, not saved, with
    // the default chosen.
    auto offered = LoginChoice::line(AgentCLI::claude, TarnProject{}, {work}, none);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->accounts, (std::vector<AgentAccount>{claudeDefault, work}));  // a made-up default first
    EXPECT_EQ(offered->chosen, claudeDefault);
    EXPECT_FALSE(offered->saved);

    // A stored folder that exists but was not found is offered, named after the folder.
    auto kept =
        LoginChoice::line(AgentCLI::claude, storing("/h/.claude-old"), {claudeDefault}, existing({"/h/.claude-old"}));
    ASSERT_TRUE(kept);
    AgentAccount old{AgentCLI::claude, ".claude-old", "/h/.claude-old", {}};
    EXPECT_EQ(*kept, (Line{AgentCLI::claude, {claudeDefault, old}, old, false, true, std::nullopt}));

    // A stored folder that is gone: the default, stale, shown even with a single login.
    auto stale = LoginChoice::line(AgentCLI::claude, storing("/h/.claude-gone"), {claudeDefault}, none);
    ASSERT_TRUE(stale);
    EXPECT_EQ(*stale, (Line{AgentCLI::claude, {claudeDefault}, claudeDefault, true, false, "/h/.claude-gone"}));
    // The gone folder is named by its last path part.
    EXPECT_EQ(stale->sentence(), "The login this project chose (.claude-gone) is gone from this Mac, so Claude Code "
                                 "starts on its default login. Choose another to change that.");
}

TEST(LoginChoice, TerminalEnvironmentAndSaving) {
    auto none = existing({});
    LoginChoice::Environment inherited{{"CLAUDE_CONFIG_DIR", "/inherited"}, {"PATH", "/bin"}};
    // With nothing stored the default login applies, so the inherited CLAUDE_CONFIG_DIR is removed
    // instead of passed on.
    EXPECT_EQ(LoginChoice::applying(AgentCLI::claude, TarnProject{}, {work}, none, inherited),
              (LoginChoice::Environment{{"PATH", "/bin"}}));
    // A stored folder that matches a found login sets the variable to it, replacing the inherited
    // value.
    EXPECT_EQ(LoginChoice::applying(AgentCLI::claude, storing(*work.configDir), {work}, none, inherited),
              (LoginChoice::Environment{{"CLAUDE_CONFIG_DIR", "/h/.claude-work"}, {"PATH", "/bin"}}));
    // Names that are absent are ignored.
    EXPECT_EQ(LoginChoice::unsetting({"A", "MISSING"}, {{"A", "1"}, {"B", "2"}}),
              (LoginChoice::Environment{{"B", "2"}}));

    TarnProject project = storing("/h/.claude-old");
    // Saving replaces the tool's folder; a relative path clears the entry. After a codex path and
    // then nullopt, nothing is stored.
    LoginChoice::saving("/h/.claude-new", AgentCLI::claude, project);
    EXPECT_EQ(project.localAccounts, (std::map<std::string, std::string>{{"claude", "/h/.claude-new"}}));
    LoginChoice::saving("relative", AgentCLI::claude, project);
    EXPECT_TRUE(project.localAccounts.empty());
    LoginChoice::saving("/h/.codex-w", AgentCLI::codex, project);
    LoginChoice::saving(std::nullopt, AgentCLI::codex, project);
    EXPECT_TRUE(project.localAccounts.empty());
}

TEST(LoginChoice, TextsNameTheTool) {
    EXPECT_EQ(LoginChoice::help(AgentCLI::gemini),
              "The Gemini CLI login this project's local terminals start in. Cloud sessions keep their own account.");
}

}
