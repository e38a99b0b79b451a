#include "QuillmarshCore/Unattended/UnattendedBrief.h"

#include "QuillmarshCore/ScriptRunner.h"
#include "PennoakCore/Models/LogPrompt.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "UnattendedFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace Unattended;
using UnattendedFixtures::facts;
using UnattendedFixtures::golden;
using List = std::vector<std::string>;
using Environment = std::map<std::string, std::string>;

struct Clock {
    std::unique_ptr<icu::Calendar> calendar = ModelSamples::calendarIn("Europe/Berlin");
    Date now = *Iso8601::parse("2026-03-06T10:00:00Z");
};

// The brief without the hand-off prompt it ends with (which has tests of its own).
std::string ownPart(const Facts& facts) {
    Clock clock;
    auto detail = UnattendedFixtures::detail();
    auto text = brief(detail, facts, clock.now, *clock.calendar);
    auto prompt = LogPrompt::make(detail, clock.now, *clock.calendar);
    EXPECT_TRUE(text.ends_with(prompt));
    return text.substr(0, text.size() - prompt.size());
}

std::string rule(const std::string& brief, int number) {
    for (const auto& line : Text::lines(brief))
        if (line.starts_with(std::to_string(number) + ". ")) return line.substr(3);
    return {};
}

std::string finalLine(const std::string& brief) { return Text::lines(brief).at(9); }

TEST(UnattendedBrief, MatchesTheGoldenFiles) {
    auto everything = facts(Access::sandboxed, true, Remote::github());
    everything.branch = "feat/login-12";
    everything.base = "origin/trunk";
    everything.baseBranch = "trunk";
    everything.port = 4510;
    everything.setupRuns = true;
    everything.skippedPath = "/opt/tools/bin";
    everything.branchBreaksPattern = true;
    everything.localServers = true;

    auto fullOther = facts(Access::full, true, Remote::other("git.example.com"));
    fullOther.branch = "feat/login-12";
    fullOther.port = 4510;
    fullOther.output = "build/KEP-12/evidence";

    auto bare = facts(Access::sandboxed, true, Remote::local("/srv/git/app.git"));

    struct Case {
        const char* file;
        Facts facts;
    } cases[] = {
        {"brief-sandboxed-github.md", everything},
        {"brief-full-other.md", fullOther},
        {"brief-sandboxed-local.md", bare},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto text = ownPart(c.facts);
        EXPECT_EQ(text, golden(c.file, text));
    }
    // Without branch, port, setup or skipped path, rule 3 is the machine sentence alone.
    EXPECT_TRUE(rule(ownPart(bare), 3).starts_with("This is the person's working machine: "));
}

TEST(UnattendedBrief, PublishingRuleAndFinalLineFollowAccessAndRemote) {
    auto withBranch = [](Facts f) {
        f.branch = "feat/x";
        return f;
    };
    struct Case {
        const char* name;
        Facts facts;
        std::string ruleStart;
        std::string ruleEnd;
        std::string finalLine;
    } cases[] = {
        {"full, GitHub", withBranch(facts(Access::full, true, Remote::github())),
         "This is a real run: push your branch (`git push origin feat/x`), open the pull request against the "
         "repository's base branch as the harness describes",
         "Never merge it: the person reads it first. Do not wait for CI: it runs while you finish; record its state on "
         "your head commit as you find it (usually pending, with the run URL).",
         "Your final message is a short summary of report.md, with the PR URL."},
        {"sandboxed, folder", withBranch(facts(Access::sandboxed, true, Remote::local("/srv/a.git"))),
         "This is a real run: push your branch (`git push origin feat/x`, without `-u`: the repository's config is "
         "not yours to write). This repository's `origin` is a folder on this machine",
         "so the pushed branch is the whole of it, and your report says so.",
         "Your final message is a short summary of report.md, with the PR URL, or the branch you pushed."},
        {"sandboxed, another machine", facts(Access::sandboxed, true, Remote::other("gitlab.com")),
         "Do not push, and do not open a pull request: this repository's `origin` is not on github.com, which is the "
         "only place this session can push to",
         "/pr-body.md`. Record CI as not run.",
         "Your final message is a short summary of report.md, and what is committed and ready to push."},
        {"sandboxed, not publishing", facts(Access::sandboxed, false, Remote::github()),
         "Do not push, and do not open a pull request: this session has no GitHub login", "Record CI as not run.",
         "Your final message is a short summary of report.md, and what is committed and ready to push."},
        {"full, not publishing", facts(Access::full, false, Remote::github()),
         "Do not push, and do not open a pull request: the person chose to do both themselves", "Record CI as not run.",
         "Your final message is a short summary of report.md, and what is committed and ready to push."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = ownPart(c.facts);
        auto five = rule(text, 5);
        EXPECT_TRUE(five.starts_with(c.ruleStart)) << five;
        EXPECT_TRUE(five.ends_with(c.ruleEnd)) << five;
        EXPECT_EQ(finalLine(text), c.finalLine);
    }
}

TEST(UnattendedBrief, BranchWithoutBaseAndPortsByAccess) {
    auto sandbox = facts(Access::sandboxed, false, Remote::none());
    sandbox.branch = "feat/x";
    sandbox.port = 4510;
    auto three = rule(ownPart(sandbox), 3);
    EXPECT_TRUE(three.starts_with("The branch `feat/x` is already checked out in this worktree. Work on it; do not "
                                  "create another. `JOB_PORT` is exported for you (4510)"))
        << three;
    EXPECT_EQ(rule(ownPart(sandbox), 4).find("4510"), std::string::npos);  // no local servers: rule 3 only

    sandbox.localServers = true;
    EXPECT_NE(rule(ownPart(sandbox), 4).find("Start what the harness says to start, on `JOB_PORT` (4510), listening"),
              std::string::npos);
    sandbox.access = Access::full;
    EXPECT_NE(rule(ownPart(sandbox), 4).find("start the dev server on `JOB_PORT` (4510), bring up"), std::string::npos);
}

TEST(UnattendedLauncher, MatchesTheGoldenFilesAndPassesCheckedNamesOnce) {
    List names{"PATH", "MY_VAR", "PATH-X", "1ABC", "", "MY_VAR", "_other2"};
    auto sandboxed = launcher("claude", names, true, false, Access::sandboxed);
    EXPECT_EQ(sandboxed, golden("launch-sandboxed.sh", sandboxed));
    auto full = launcher("claude", names, true, true, Access::full);
    EXPECT_EQ(full, golden("launch-full.sh", full));

    EXPECT_NE(sandboxed.find("\nfor name in HOME USER LOGNAME SHELL PATH TERM COLORTERM TERM_PROGRAM LANG LC_ALL "
                             "LC_CTYPE LC_MESSAGES TZ TMPDIR ANTHROPIC_API_KEY ANTHROPIC_AUTH_TOKEN "
                             "CLAUDE_CODE_OAUTH_TOKEN PENNOAK_RUN_TOKEN ANTHROPIC_BASE_URL CLAUDE_CONFIG_DIR MY_VAR "
                             "_other2; do\n"),
              std::string::npos);
    auto noLogin = launcher("claude", names, false, false, Access::sandboxed);
    EXPECT_EQ(noLogin.find("GH_"), std::string::npos);
    EXPECT_NE(noLogin.find("Quillmarsh: unattended build of %s\\n"), std::string::npos);
}

TEST(UnattendedLauncher, CommandLines) {
    struct Case {
        bool localSettings;
        Access access;
        std::string line;
    } cases[] = {
        {false, Access::sandboxed,
         R"(claude --settings "$PENNOAK_AGENT_SETTINGS" --setting-sources user --permission-mode acceptEdits )"
         R"sh("$(cat "$PENNOAK_BRIEF")")sh"},
        {true, Access::sandboxed,
         R"(claude --settings "$PENNOAK_AGENT_SETTINGS" --setting-sources user,local --permission-mode acceptEdits )"
         R"sh("$(cat "$PENNOAK_BRIEF")")sh"},
        {true, Access::full,
         R"sh(claude --settings "$PENNOAK_AGENT_SETTINGS" --permission-mode acceptEdits "$(cat "$PENNOAK_BRIEF")")sh"},
    };
    for (const auto& c : cases) EXPECT_EQ(command("claude", c.localSettings, c.access), c.line);
}

TEST(UnattendedLauncher, VariableNames) {
    for (const char* name : {"PATH", "_", "a1", "_x_Y9"}) EXPECT_TRUE(isVariableName(name)) << name;
    for (const char* name : {"", "1ABC", "PATH-X", "A B", "A=B", "Ä", "$X"}) EXPECT_FALSE(isVariableName(name)) << name;
}

// "env -i" and `variables`, quoted for the shell: a clean environment of just those.
std::string cleanEnvironment(const Environment& variables) {
    std::string words = "env -i";
    for (const auto& [name, value] : variables) words += " " + TerminalCommand::singleQuoted(name + "=" + value);
    return words;
}

// Runs the launcher `script` with `shell` in a clean environment of `variables`, the stubs first on PATH.
TestSupport::ShellResult launch(const std::string& shell, const std::string& script, const Environment& variables,
                                const TestSupport::TempDir& session) {
    TestSupport::writeFile(session / "launch.sh", script);
    return TestSupport::shell("cd '" + session.path().string() + "' && " + cleanEnvironment(variables) + " " + shell +
                              " launch.sh 2>&1");
}

struct LaunchFixture {
    TestSupport::TempDir session;
    const std::string brief = "Build it.\nQuote: \"$HOME\" `x` 'y'\n";
    Environment variables(const UnattendedFixtures::Stubs& stubs) const {
        TestSupport::writeFile(session / "brief.md", brief);
        return {
            {"HOME", "/home/person"},
            {"PATH", stubs.bin().string() + ":/usr/bin:/bin"},
            {"PENNOAK_BRIEF", (session / "brief.md").string()},
            {"PENNOAK_AGENT_SETTINGS", (session / "agent-settings.json").string()},
            {"PENNOAK_ITEM", "KEP-12"},
            {"SHELL", "/bin/sh"},  // bash sets SHELL and TERM itself when they are missing
            {"TERM", "xterm"},
            {"QUILLMARSH_GH_CONFIG", (session / "gh").string()},
            {"LISTED", "x y"},
            {"EMPTY", ""},
            {"NOT_LISTED", "z"},
            {"PATH-X", "1"},
            {"1ABC", "2"},
            {"ANTHROPIC_API_KEY", "sk-ant-secret-1"},
        };
    }
};

TEST(UnattendedLauncher, SandboxedAgentGetsExactlyTheListedVariables) {
    const List names{"LISTED", "EMPTY", "UNSET", "PATH-X", "1ABC", "PENNOAK_RUN_ID"};
    for (const char* shell : {"dash", "bash"}) {
        SCOPED_TRACE(shell);
        for (bool signedIn : {true, false}) {
            SCOPED_TRACE(signedIn ? "gh signed in" : "gh signed out");
            LaunchFixture f;
            UnattendedFixtures::Stubs stubs(signedIn ? "gho_stubtoken" : "");
            auto variables = f.variables(stubs);
            auto result =
                launch(shell, launcher("claude", names, true, false, Access::sandboxed), variables, f.session);
            EXPECT_EQ(result.status, 0) << result.output;
            EXPECT_NE(result.output.find("Quillmarsh: unattended build of KEP-12"), std::string::npos);
            EXPECT_EQ(result.output.find("gh is not signed in") != std::string::npos, !signedIn);

            Environment expected{{"HOME", "/home/person"},
                                 {"PATH", variables["PATH"]},
                                 {"SHELL", "/bin/sh"},
                                 {"TERM", "xterm"},
                                 {"LISTED", "x y"},
                                 {"EMPTY", ""},
                                 {"ANTHROPIC_API_KEY", "sk-ant-secret-1"}};
            if (signedIn)
                expected.insert({{"GH_TOKEN", "gho_stubtoken"},
                                 {"GH_CONFIG_DIR", (f.session / "gh").string()},
                                 {"GH_PROMPT_DISABLED", "1"},
                                 {"GH_NO_UPDATE_NOTIFIER", "1"}});
            EXPECT_EQ(stubs.environment(), expected);
            EXPECT_EQ(stubs.arguments(),
                      (List{"--settings", variables["PENNOAK_AGENT_SETTINGS"], "--setting-sources", "user",
                            "--permission-mode", "acceptEdits", f.brief.substr(0, f.brief.size() - 1)}));
        }
    }
}

TEST(UnattendedLauncher, FullAccessInheritsTheWholeEnvironment) {
    for (const char* shell : {"dash", "bash"}) {
        SCOPED_TRACE(shell);
        LaunchFixture f;
        UnattendedFixtures::Stubs stubs;
        auto variables = f.variables(stubs);
        variables["QUILLMARSH_PATH_PREPEND"] = "/opt/tool chain";
        auto result = launch(shell, launcher("claude", {}, true, true, Access::full), variables, f.session);
        EXPECT_EQ(result.status, 0) << result.output;
        auto seen = stubs.environment();
        for (const auto& [name, value] : variables)
            if (name != "PATH" && isVariableName(name)) {  // dash passes on only variable names
                EXPECT_EQ(seen[name], value) << name;
            }
        EXPECT_EQ(seen["PATH"], "/opt/tool chain:" + variables["PATH"]);
        EXPECT_EQ(stubs.arguments(), (List{"--settings", variables["PENNOAK_AGENT_SETTINGS"], "--permission-mode",
                                           "acceptEdits", f.brief.substr(0, f.brief.size() - 1)}));
    }
}

// Values handed to the agent travel in its environment: no program the launcher starts on the way
// is given a token or key as an argument, where any user of the machine can read it.
TEST(UnattendedLauncher, NoSecretStandsOnACommandLine) {
    if (TestSupport::shell("strace -qq -f -e trace=execve -o /dev/null true").status != 0)
        GTEST_SKIP() << "strace cannot trace here";
    LaunchFixture f;
    UnattendedFixtures::Stubs stubs;
    auto variables = f.variables(stubs);
    variables["PENNOAK_RUN_TOKEN"] = "run-token-secret";
    TestSupport::writeFile(f.session / "launch.sh",
                           launcher("claude", {"PENNOAK_RUN_TOKEN"}, true, false, Access::sandboxed));
    auto trace = f.session / "trace";
    auto result =
        TestSupport::shell("strace -qq -f -e trace=execve -s 65536 -o '" + trace.string() + "' " +
                           cleanEnvironment(variables) + " dash '" + (f.session / "launch.sh").string() + "' 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(stubs.environment()["GH_TOKEN"], "gho_stubtoken");
    EXPECT_EQ(stubs.environment()["PENNOAK_RUN_TOKEN"], "run-token-secret");
    auto calls = TestSupport::readFile(trace);
    calls.erase(0, calls.find("execve(\"/usr/bin/dash\""));  // the test's own start holds them all
    EXPECT_NE(calls.find("execve(\"/usr/bin/env\""), std::string::npos) << calls;
    for (const char* secret : {"gho_stubtoken", "sk-ant-secret-1", "run-token-secret"})
        EXPECT_EQ(calls.find(secret), std::string::npos) << secret << "\n" << calls;
}

TEST(UnattendedLauncher, ShellcheckFindsNothing) {
    for (const auto& script : {launcher("claude", {"A"}, true, true, Access::sandboxed),
                               launcher("claude", {"A"}, false, false, Access::sandboxed),
                               launcher("claude", {}, false, false, Access::full)})
        EXPECT_EQ(ScriptRunner::shellcheck(script), "");
}

}
