#pragma once
// Asking the agent tools: the command line of one question to one login, running questions
// several at a time under one deadline, and reading the tools' answers (signed in or not and how,
// the service's plugin and MCP server). Nothing here writes, changes a configuration or throws;
// what cannot be learnt stays unknown or absent. The set-up's probes (FirstRun/FirstRunAgentProbe.h),
// the accounts' sign-in check and the agent wiring build on these readers.
//
// The process runner is passed in and called from several threads at once; the probes only ever
// ask it to run "env". `ask` blocks its caller until its deadline at most, so the caller keeps it
// off the main thread.
#include "QuillmarshCore/Agents/AgentAccount.h"
#include "QuillmarshCore/Agents/AgentBinaries.h"
#include "QuillmarshCore/Agents/PennoakPlugin.h"
#include "QuillmarshCore/Git/RunnerTool.h"
#include "QuillmarshCore/Agents/FirstRunPlugin.h"
#include "QuillmarshCore/Git/GitHubCLI.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace FirstRunProbe {

// How long one tool's probe may take, from its first question to its last answer, in seconds.
inline constexpr double budget = 40.0;
// How many questions to one tool run at the same time.
inline constexpr int parallel = 4;
// The service's plugin, and the name its MCP server is listed under.
inline constexpr std::string_view pluginID = PennoakPlugin::id;
inline constexpr std::string_view serverName = "pennoak";
// The variables that sign Claude Code in from the person's shell; the caller tells whether one is set.
inline constexpr std::array<std::string_view, 3> claudeShellKeys{"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN",
                                                                 "CLAUDE_CODE_OAUTH_TOKEN"};
// The same for Gemini CLI.
inline constexpr std::array<std::string_view, 4> geminiShellKeys{"GEMINI_API_KEY", "GOOGLE_GENAI_USE_VERTEXAI",
                                                                 "GOOGLE_GENAI_USE_GCA", "GOOGLE_GEMINI_BASE_URL"};
// Asked of every login, in this order.
inline const std::array<std::vector<std::string>, 3> questions{
    std::vector<std::string>{"auth", "status"}, {"plugin", "list", "--json"}, {"mcp", "get", "pennoak"}};
inline const std::array<std::vector<std::string>, 3> codexQuestions{
    std::vector<std::string>{"login", "status"}, {"plugin", "list", "--json"}, {"mcp", "get", "pennoak", "--json"}};

using Runner = RunnerTool::Runner;
using Answer = std::optional<GitHubCLI::Output>;
using Job = std::function<Answer()>;
// The whole file at a path, or none on any error.
using ReadFile = std::function<std::optional<std::string>(const std::filesystem::path&)>;
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// The runner the workbench probes with: programs found on `path`, each ended with its whole process
// group when it outlives `timeout`, so a question left behind at a deadline cannot run on for ever.
Runner live(const std::string& path, double timeout = budget);

// Runs `jobs` in list order, at most `parallel` at a time, and returns one answer per job in that
// order: absent for a job not finished by `deadline`. A job not started by then never starts; one
// still running goes on in the background and its late answer is dropped.
std::vector<Answer> ask(const std::vector<Job>& jobs, int parallel, std::chrono::steady_clock::time_point deadline);

// A login whose folder holds a sign-in that was begun and never completed.
bool isUnfinished(const AgentAccount& account);

// The tool's standard sign-in: named as its executable, no folder, no address.
AgentAccount defaultAccount(AgentCLI cli);

// The sign-in method of a login that counts as signed in only through a key set in the shell.
inline constexpr std::string_view shellKeyMethod = "shellKey";
// Gemini CLI's authentication types that count as signed in.
inline constexpr std::array<std::string_view, 4> geminiSignedInTypes{"vertex-ai", "cloud-shell",
                                                                     "compute-default-credentials", "gateway"};

// What to hand the process runner: always "env", then either the configuration variable set to
// the sign-in's folder or "-u" and the variable (a default sign-in), then the program (`program`,
// else the tool's name) and `arguments`.
struct Command {
    std::string tool;
    std::vector<std::string> arguments;
    bool operator==(const Command&) const = default;
};
Command command(const AgentAccount& account, const std::vector<std::string>& arguments,
                const std::optional<std::string>& program);

// Claude Code's "auth status --json": the Boolean "loggedIn" (all absent without one), and
// "authMethod", "email" and "subscriptionType" (the plan, dropped when signed out).
struct AuthStatus {
    std::optional<bool> loggedIn;
    std::optional<std::string> method, email, plan;
    bool operator==(const AuthStatus&) const = default;
};
AuthStatus authStatus(const std::optional<GitHubCLI::Output>& output);

// Codex's "login status": false for a line starting "Not logged in"; for one starting "Logged in",
// true when the status is 0 (else unknown), with the method "chatgpt", "apiKey" or "accessToken".
struct LoginStatus {
    std::optional<bool> loggedIn;
    std::optional<std::string> method;
    bool operator==(const LoginStatus&) const = default;
};
LoginStatus codexLoginStatus(const std::optional<GitHubCLI::Output>& output);

// Gemini CLI's sign-in, read from files: "oauth_creds.json" ("oauth-personal"), else a signed-in
// type selected in "settings.json", else the shell's key when `shellKey`. Runs nothing.
struct SignIn {
    bool signedIn = false;
    std::optional<std::string> method;
    bool operator==(const SignIn&) const = default;
};
SignIn geminiSignIn(const AgentAccount& account, const std::string& home, bool shellKey);
// ".gemini" in the sign-in's folder, or in `home` for the default sign-in.
std::string geminiFolder(const AgentAccount& account, const std::string& home);
// "security"."auth"."selectedType" of a settings.json read as JSON5.
std::optional<std::string> geminiSelectedType(const std::optional<std::string>& bytes);

// The name Claude Code lists the service's connector of the Claude web app under.
inline constexpr std::string_view connectorName = "claude.ai Pennoak";

// Claude Code's "plugin list --json": the entries of "pennoak@pennoak" at user scope, or at
// project or local scope for `project` (paths compared with links resolved).
FirstRun::Plugin plugin(const std::optional<GitHubCLI::Output>& output,
                        const std::optional<std::filesystem::path>& project);
// Codex's "plugin list --json": the installed entries of "pennoak@pennoak" under "installed".
FirstRun::Plugin codexPlugin(const std::optional<GitHubCLI::Output>& output);
// Claude Code's "mcp get pennoak": the entry's scope and connection, the connector, or none.
FirstRun::MCP mcp(const std::optional<GitHubCLI::Output>& output);
// Codex's "mcp get pennoak --json".
FirstRun::MCP codexMCP(const std::optional<GitHubCLI::Output>& output);

// ".claude.json" in the login's folder, or in `home` for the default login.
std::filesystem::path configFile(const AgentAccount& account, const std::string& home);
// Whether a Claude Code user file names the service's server under "mcpServers"; none when the
// bytes are missing or are no JSON object.
std::optional<bool> userScopeServer(const std::optional<std::string>& bytes);

// Whether the workbench should probe at all: not in a sample or snapshot run, and only with a host.
bool mayProbe(bool isSample, bool hasHost, const std::vector<std::string>& arguments);

}
