/*
 * Checks the first-run probes of agent command-line tools. One part is how a probe command is
 * wrapped in `env` so that it sets or unsets each tool's configuration-folder variable. The other
 * is how a status command's output, or the files in a Gemini folder, are read into a sign-in
 * state. Each reader is fed rows of exit code, stdout and stderr. In every reader, missing output
 * (`nullopt`) gives an empty status.
 */
#include "QuillmarshCore/FirstRun/FirstRunAgentProbe.h"

#include <gtest/gtest.h>

#include "Support/TestSupport.h"

namespace {

using namespace FirstRunProbe;
using GitHubCLI::Output;

TEST(FirstRunProbeCommand, SetsOrRemovesTheConfigurationVariable) {
    // An account with a folder passes it as `CODEX_HOME=folder`. With no executable path given,
    // the bare tool name is run.
    EXPECT_EQ(command({AgentCLI::codex, "codex-work", "/Users/a/.codex-work", {}}, {"login", "status"}, std::nullopt),
              (Command{"env", {"CODEX_HOME=/Users/a/.codex-work", "codex", "login", "status"}}));
    // An account with no folder makes `env` unset the variable with `-u`, so no inherited value
    // reaches the tool. A given executable path replaces the tool name.
    EXPECT_EQ(command({AgentCLI::claude, "claude", {}, {}}, {"auth", "status"}, "/opt/bin/claude"),
              (Command{"env", {"-u", "CLAUDE_CONFIG_DIR", "/opt/bin/claude", "auth", "status"}}));
    // An empty folder string counts as no folder: the variable is unset rather than set to
    // nothing.
    EXPECT_EQ(command({AgentCLI::gemini, "g", "", {}}, {"--version"}, std::nullopt),
              (Command{"env", {"-u", "GEMINI_CLI_HOME", "gemini", "--version"}}));
}

TEST(FirstRunProbeReaders, ClaudeAuthStatus) {
    struct Case {
        std::optional<Output> output;
        AuthStatus status;
    };
    // The JSON is read even on a non-zero exit, as in the second row. A field of the wrong type
    // (`email` as 3) or an empty string is left unset. A non-boolean `loggedIn`, or output that is
    // not JSON, gives an empty status.
    const Case cases[] = {
        {Output{0, R"({"loggedIn": true, "authMethod": "claude.ai", "email": "a@b.c", "subscriptionType": "max"})", ""},
         {true, "claude.ai", "a@b.c", "max"}},
        {Output{1, R"({"loggedIn": false, "authMethod": "none", "subscriptionType": "max"})", ""},
         {false, "none", std::nullopt, std::nullopt}},
        {Output{0, R"({"loggedIn": true, "subscriptionType": "", "email": 3})", ""}, {true, {}, {}, {}}},
        {Output{0, R"({"loggedIn": "yes"})", ""}, {}},
        {Output{0, "Not signed in", ""}, {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(authStatus(c.output), c.status) << (c.output ? c.output->stdout : "none");
}

TEST(FirstRunProbeReaders, CodexLoginStatus) {
    struct Case {
        std::optional<Output> output;
        LoginStatus status;
    };
    // The sign-in line is found after a warning line and leading spaces, and on stderr as well as
    // stdout. With exit 0 and a sign-in line the flag is true. With exit 1 and "Not logged in" it
    // is false. With exit 1 and a sign-in line, the method is kept but the flag is unknown.
    // Unrecognised text gives an empty status.
    const Case cases[] = {
        {Output{0, "WARNING: something\n  Logged in using ChatGPT\n", ""}, {true, "chatgpt"}},
        {Output{1, "Logged in using ChatGPT\n", ""}, {std::nullopt, "chatgpt"}},
        {Output{0, "", "Logged in using an api key - sk-proj-ChatGPT***\n"}, {true, "apiKey"}},
        {Output{0, "Logged in with Access Token\n", ""}, {true, "accessToken"}},
        {Output{1, "Not logged in\n", ""}, {false, std::nullopt}},
        {Output{0, "Something else\n", ""}, {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codexLoginStatus(c.output), c.status) << (c.output ? c.output->stdout + c.output->stderr : "none");
}

TEST(FirstRunProbeReaders, GeminiSignInFromFiles) {
    TestSupport::TempDir home;
    AgentAccount byDefault{AgentCLI::gemini, "gemini", {}, {}};
    AgentAccount extra{AgentCLI::gemini, "gemini-w", (home / ".gemini-w").string(), {}};
    // An account with no folder uses `.gemini` directly under the home passed in.
    EXPECT_EQ(geminiFolder(byDefault, home.path()), (home / ".gemini").string());
    // With no files, only a true third argument gives a sign-in, reported as `shellKey`.
    EXPECT_EQ(geminiSignIn(byDefault, home.path(), false), (SignIn{false, std::nullopt}));
    EXPECT_EQ(geminiSignIn(byDefault, home.path(), true), (SignIn{true, "shellKey"}));

    // The settings file sits in a `.gemini` folder inside the account's own folder. It is written
    // with a comment, unquoted keys, single quotes and trailing commas, and the selected type is
    // still read from it.
    TestSupport::writeFile(home / ".gemini-w/.gemini/settings.json", R"({
        // chosen in the tool
        security: {auth: {selectedType: 'vertex-ai',},},
    })");
    EXPECT_EQ(geminiSignIn(extra, home.path(), false), (SignIn{true, "vertex-ai"}));
    TestSupport::writeFile(home / ".gemini-w/.gemini/settings.json",
                           R"({"security": {"auth": {"selectedType": "api-key"}}})");
    // A selected type of `api-key` counts as signed in only with the third argument true.
    EXPECT_EQ(geminiSignIn(extra, home.path(), false), (SignIn{false, std::nullopt}));
    EXPECT_EQ(geminiSignIn(extra, home.path(), true), (SignIn{true, "shellKey"}));
    TestSupport::writeFile(home / ".gemini-w/.gemini/oauth_creds.json", "");
    // An `oauth_creds.json` file, even an empty one, gives `oauth-personal` ahead of the `api-key`
    // setting.
    EXPECT_EQ(geminiSignIn(extra, home.path(), false), (SignIn{true, "oauth-personal"}));

    // Missing text, a non-string type, a non-object `auth` and malformed text all give no selected
    // type.
    EXPECT_EQ(geminiSelectedType(std::nullopt), std::nullopt);
    EXPECT_EQ(geminiSelectedType(R"({"security": {"auth": {"selectedType": 5}}})"), std::nullopt);
    EXPECT_EQ(geminiSelectedType(R"({"security": {"auth": "x"}})"), std::nullopt);
    EXPECT_EQ(geminiSelectedType("[1,]"), std::nullopt);
}

}
