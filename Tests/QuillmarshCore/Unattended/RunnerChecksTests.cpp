#include "QuillmarshCore/Unattended/RunnerChecks.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Kind = RunnerCheck::Kind;
using Output = GitHubCLI::Output;

// Answers by program and first argument; a program left out is not found.
RunnerTool::Runner answering(std::map<std::string, Output> answers, std::vector<std::string>* calls = nullptr) {
    return [answers, calls](const std::string& program, const std::vector<std::string>& arguments,
                            const std::optional<std::filesystem::path>&) -> std::optional<Output> {
        auto key = program + " " + (arguments.empty() ? "" : arguments.front());
        if (calls) calls->push_back(key);
        auto found = answers.find(key);
        if (found == answers.end()) return std::nullopt;
        return found->second;
    };
}

const std::map<std::string, Output> healthy{
    {"node --version", {0, "v22.0.0\n", ""}},
    {"claude --version", {0, "2.1.0 (Claude Code)\n", ""}},
    {"claude auth", {1, R"({"loggedIn": true, "authMethod": "claude.ai"})", ""}},
    {"gh auth", {0, "", ""}},
    {"git --version", {0, "git version 2.44.0\n", ""}},
    {"sh -c", {0, "/usr/bin/script\n", ""}},
};

RunnerChecks::Facts facts() {
    RunnerChecks::Facts facts;
    facts.source = "/s/runner/tollgrave-runner/";
    facts.hasCode = true;
    facts.hasKey = true;
    facts.repos = {"a/b", "c/d"};
    facts.confirmed = {"githubConnected", "environment"};
    return facts;
}

RunnerCheck probe(Kind kind, std::map<std::string, Output> changes, const std::vector<std::string>& removed = {}) {
    auto answers = healthy;
    for (auto& [key, value] : changes) answers[key] = value;
    for (const auto& key : removed) answers.erase(key);
    for (auto& check : RunnerChecks::all(answering(answers), facts()))
        if (check.kind == kind) return check;
    return {};
}

TEST(RunnerChecks, AllPassOnAHealthyMachineInOrder) {
    auto checks = RunnerChecks::all(answering(healthy), facts());
    ASSERT_EQ(checks.size(), 10u);
    for (std::size_t i = 0; i < checks.size(); ++i) {
        EXPECT_EQ(checks[i].kind, static_cast<Kind>(i));
        EXPECT_TRUE(checks[i].passed) << checks[i].id() << ": " << checks[i].detail;
    }
    EXPECT_TRUE(RunnerChecks::ready(checks));
    EXPECT_EQ(checks[0].detail, "v22.0.0");
    EXPECT_EQ(checks[1].detail, "2.1.0, logged in with claude.ai");
    EXPECT_EQ(checks[3].detail, "git version 2.44.0");
    EXPECT_EQ(checks[7].detail, "a/b, c/d");
    EXPECT_EQ(fromRawValue<Kind>("githubConnected"), Kind::githubConnected);
    EXPECT_EQ(fromRawValue<Kind>("Node"), std::nullopt);
}

TEST(RunnerChecks, ProbeFailuresSayWhatToDo) {
    struct Case {
        Kind kind;
        std::map<std::string, Output> changes;
        std::vector<std::string> removed;
        std::string detail;
    };
    const Case cases[] = {
        {Kind::node, {{"node --version", {0, "v21.7.3\n", ""}}}, {}, "Found v21.7.3. The runner needs 22 or newer."},
        {Kind::node, {{"node --version", {0, "22.1.0", ""}}}, {}, "node --version didn't say which version it is."},
        {Kind::node, {}, {"node --version"}, "Node isn't on your PATH. The runner is a Node program."},
        {Kind::claude, {{"claude --version", {127, "", ""}}}, {}, "The claude command isn't on your PATH."},
        {Kind::claude,
         {{"claude auth", {0, "[]", ""}}},
         {},
         "claude auth status gave no answer. Update Claude Code, then log in."},
        {Kind::claude,
         {{"claude auth", {0, "", ""}}},
         {},
         "claude auth status gave no answer. Update Claude Code, then log in."},
        {Kind::claude,
         {{"claude auth", {0, R"({"loggedIn": "true"})", ""}}},
         {},
         "Claude Code isn't logged in. Run claude auth login in a terminal."},
        {Kind::claude,
         {{"claude auth", {0, R"({"loggedIn": true, "authMethod": "api-key"})", ""}}},
         {},
         "Claude Code is logged in another way than with claude.ai. Cloud sessions need a claude.ai login."},
        {Kind::github,
         {{"gh auth", {1, "", ""}}},
         {},
         "gh isn't signed in to GitHub. Run gh auth login in a terminal."},
        {Kind::github, {}, {"gh auth"}, "The gh command isn't on your PATH."},
        {Kind::git, {{"git --version", {1, "", ""}}}, {}, "git isn't installed. The Command Line Tools have it."},
        {Kind::script,
         {{"sh -c", {1, "", ""}}},
         {},
         "The script command isn't on your PATH. macOS has it at /usr/bin/script; the runner starts each cloud session "
         "through it."},
    };
    for (const auto& c : cases) {
        auto check = probe(c.kind, c.changes, c.removed);
        EXPECT_FALSE(check.passed) << c.detail;
        EXPECT_EQ(check.detail, c.detail);
        EXPECT_EQ(check.fixes.empty(), c.kind == Kind::script) << c.detail;
    }
    EXPECT_EQ(probe(Kind::claude, {{"claude --version", {0, "   ", ""}}}).detail, "Logged in with claude.ai");
}

TEST(RunnerChecks, AClaudeThatIsMissingIsNotAskedForItsLogin) {
    std::vector<std::string> calls;
    auto answers = healthy;
    answers.erase("claude --version");
    RunnerChecks::all(answering(answers, &calls), facts());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "claude auth"), 0);
    EXPECT_EQ(calls.size(), 5u);
}

TEST(RunnerChecks, FactChecksAndTheirFixes) {
    auto without = facts();
    without.hasCode = false;
    without.hasKey = false;
    without.repos.clear();
    without.confirmed = {"environment"};
    without.hasSetupScript = true;
    without.setupScriptProblems = {"Line 1 runs claude without a timeout.", "Line 4 runs claude without </dev/null."};
    auto checks = RunnerChecks::refreshed(RunnerChecks::all(answering(healthy), facts()), without);
    ASSERT_EQ(checks.size(), 10u);
    EXPECT_TRUE(checks[0].passed);  // probes kept
    EXPECT_EQ(checks[5].detail, "Not fetched yet. Quillmarsh keeps its own copy of tessel-co/tollgrave-runner.");
    EXPECT_EQ(checks[5].fixes,
              std::vector<RunnerCheck::Fix>{RunnerCheck::Fix::act("Get the runner", RunnerCheck::Action::getCode)});
    EXPECT_FALSE(checks[6].passed);
    EXPECT_EQ(checks[6].fixes.size(), 1u);
    EXPECT_FALSE(checks[7].passed);
    EXPECT_FALSE(checks[8].passed);
    EXPECT_TRUE(checks[9].passed);
    EXPECT_EQ(checks[9].fixes.size(), 2u);
    EXPECT_TRUE(checks[9].detail.ends_with(
        " In this project's script: Line 1 runs claude without a timeout. Line 4 runs claude without </dev/null."));
    EXPECT_FALSE(RunnerChecks::ready(checks));

    without.ownFolder = true;
    auto own = RunnerChecks::refreshed(checks, without);
    EXPECT_EQ(own[5].detail, "/s/runner/tollgrave-runner/ has no bin/tollgrave.mjs. Choose the folder of an "
                             "tollgrave-runner checkout, or use Quillmarsh's own copy.");
    EXPECT_TRUE(own[5].fixes.empty());

    without.hasSetupScript = false;
    EXPECT_EQ(RunnerChecks::manual(without)[1].fixes.size(), 1u);
    EXPECT_EQ(RunnerChecks::manual(without)[1].detail.find("In this project"), std::string::npos);

    std::vector<RunnerCheck> partial{checks[0], checks[5]};
    EXPECT_EQ(RunnerChecks::refreshed(partial, facts()).size(), 2u);
    EXPECT_TRUE(RunnerChecks::refreshed(partial, facts())[1].passed);
    EXPECT_FALSE(RunnerChecks::ready({}));
}

TEST(RunnerChecks, NodeMajor) {
    EXPECT_EQ(RunnerChecks::nodeMajor(" v22.3.0\n"), 22);
    EXPECT_EQ(RunnerChecks::nodeMajor("22.3.0"), std::nullopt);
    EXPECT_EQ(RunnerChecks::nodeMajor("v"), std::nullopt);
    EXPECT_EQ(RunnerChecks::nodeMajor("v99999999999999"), std::nullopt);
}

}
