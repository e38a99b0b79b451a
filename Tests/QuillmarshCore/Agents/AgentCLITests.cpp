/*
 * Checks AgentCLI, the value naming each supported agent tool. It covers recognizing a tool from a
 * typed command line, storing it as JSON, and forming session and resume options. It also covers
 * refusing Claude-only features and producing hook and install lines. The hook and install tests
 * run real shells, so those lines are checked as the shell actually parses them.
 */
#include "QuillmarshCore/Agents/AgentCLI.h"

#include <gtest/gtest.h>

#include "Platform/Json.h"
#include "Platform/Process.h"
#include "Support/TestSupport.h"

namespace {

TEST(AgentCLI, ProgramOfACommandLineIsItsFirstWord) {
    struct Case {
        std::string line;
        std::optional<AgentCLI> cli;
    };
    // program takes the first space-separated word, unquotes a single-quoted path, keeps the last
    // path component minus a .js suffix, and matches case-sensitively. So a tab doesn't separate
    // words, and "npx claude" names npx.
    const Case cases[] = {
        {"claude --model opus", AgentCLI::claude},
        {"'/Users/me/My Tools/claude' --resume x", AgentCLI::claude},  // spaces inside the quotes stay
        {"/opt/homebrew/bin/codex exec", AgentCLI::codex},
        {"gemini.js -i hello", AgentCLI::gemini},
        {"/usr/lib/node_modules/gemini.js", AgentCLI::gemini},
        {"   codex", AgentCLI::codex},
        {"'claude --model opus", std::nullopt},  // no closing quote: the first word keeps its quote
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"npx claude", std::nullopt},
        {"Claude", std::nullopt},
        {"claude\t--model opus", std::nullopt},  // only spaces separate words
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AgentCLI::program(c.line), c.cli) << c.line;
        // isClaudeCode must agree with program on every line.
        EXPECT_EQ(AgentCLI::isClaudeCode(c.line), c.cli == AgentCLI::claude) << c.line;
    }
    // A trailing slash is ignored, and a path made only of slashes names nothing.
    EXPECT_EQ(AgentCLI::named("claude/"), AgentCLI::claude);
    EXPECT_EQ(AgentCLI::named("///"), std::nullopt);
}

TEST(AgentCLI, StoredAsItsRawValue) {
    // Every tool round-trips through JSON; decoding needs an exact-case string and throws
    // Json::DecodeError otherwise.
    for (AgentCLI cli : AgentCLI::allCases) EXPECT_EQ(AgentCLI::fromJson(cli.toJson()), cli);
    EXPECT_EQ(AgentCLI::fromJson(Json::parse("\"claude\"")), AgentCLI::claude);
    EXPECT_THROW(AgentCLI::fromJson(Json::parse("\"Claude\"")), Json::DecodeError);
    EXPECT_THROW(AgentCLI::fromJson(Json::parse("1")), Json::DecodeError);
}

TEST(AgentCLI, SessionOptionsWriteTheUuidInLowerCase) {
    const std::string uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E", lower = "0f8fad5b-d9cb-469f-a165-70867728950e";
    AgentCLI claude = AgentCLI::claude, codex = AgentCLI::codex, gemini = AgentCLI::gemini;
    // Only claude takes a session id option. codex resumes through a subcommand without dashes,
    // and gemini has no resume.
    EXPECT_EQ(claude.sessionIDOption(uuid), "--session-id " + lower);
    EXPECT_EQ(codex.sessionIDOption(uuid), std::nullopt);
    EXPECT_EQ(claude.resumeArguments(uuid), "--resume " + lower);
    EXPECT_EQ(codex.resumeArguments(uuid), "resume " + lower);
    EXPECT_EQ(gemini.resumeArguments(uuid), std::nullopt);
    // These go into a typed command line: text that is no UUID never does.
    EXPECT_EQ(claude.resumeArguments("x; rm -rf ~"), std::nullopt);
    // One character short is refused too, so the whole UUID shape is checked.
    EXPECT_EQ(claude.sessionIDOption("0f8fad5b-d9cb-469f-a165-70867728950"), std::nullopt);
}

TEST(AgentCLI, UnavailableRefusesClaudeOnlyFeaturesToOtherTools) {
    for (auto feature : AgentCLI::allFeatures) EXPECT_EQ(AgentCLI(AgentCLI::claude).unavailable(feature), std::nullopt);
    AgentCLI codex = AgentCLI::codex, gemini = AgentCLI::gemini;
    EXPECT_EQ(codex.unavailable(AgentCLI::ClaudeOnly::cloud),
              "Cloud sessions use Claude Code. This project runs Codex.");
    EXPECT_EQ(gemini.unavailable(AgentCLI::ClaudeOnly::tollgrave),
              "Tollgrave runs use Claude Code. This project runs Gemini CLI.");
    EXPECT_EQ(gemini.unavailable(AgentCLI::ClaudeOnly::teleport), "Bringing a cloud session here needs Claude Code.");
    EXPECT_EQ(codex.unavailable(AgentCLI::ClaudeOnly::skills), "Codex can't run Pennoak's skills yet.");
}

// The hook options are typed into a shell with the rest of the line: the shell expands the
// settings variable into exactly one argument, whatever the path or the file holds.
TEST(AgentCLI, HookOptionsReachTheToolAsOneArgumentEach) {
    TestSupport::TempDir dir;
    auto settings = dir / "a folder/agent settings";
    // Quotes and $HOME in the file show that codex receives the contents unexpanded.
    TestSupport::writeFile(settings, "hooks = { say = \"it's $HOME\" }");
    struct Case {
        AgentCLI cli;
        std::string arguments;
    };
    const Case cases[] = {
        {AgentCLI::claude, "[--settings][" + settings.string() + "]"},
        {AgentCLI::codex, "[-c][hooks = { say = \"it's $HOME\" }]"},
        {AgentCLI::gemini, ""},
    };
    for (const auto& c : cases) {
        Process::Options options;
        options.executable = "/bin/bash";
        // printf '[%s]' brackets each argument, so the output shows how bash split the hook
        // options. With no options it prints "[]" once.
        options.arguments = {"-c", "printf '[%s]'" + std::string(c.cli.hookOptions())};
        options.environment =
            Process::Environment{{"PENNOAK_AGENT_SETTINGS", settings.string()}, {"PATH", "/usr/bin:/bin"}};
        auto result = Process::run(options);
        EXPECT_EQ(result.output, c.arguments.empty() ? "[]" : c.arguments) << c.cli.rawValue();
    }
}

TEST(AgentCLI, InstallLinesUseAPackageRegistry) {
    for (AgentCLI cli : AgentCLI::allCases) {
        // Each install line is an npm install -g of a scoped package with no curl. sh -n parses it
        // without running it, inside single quotes, so the line must contain none.
        std::string line(cli.installCommand());
        EXPECT_EQ(line.find("curl"), std::string::npos) << line;
        EXPECT_NE(line.find("npm install -g @"), std::string::npos) << line;
        EXPECT_EQ(TestSupport::shell("sh -n -c '" + line + "'").status, 0) << line;
    }
}

}
