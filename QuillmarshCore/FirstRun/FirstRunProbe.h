#pragma once
// The set-up's probes of the agent tools, as far as the sign-in check of the accounts uses them:
// the command line of one question to one sign-in, and the readers of Claude Code's and Codex's
// sign-in status and of Gemini CLI's sign-in files. None throws; what cannot be learnt stays absent.
#include "QuillmarshCore/Agents/AgentAccount.h"
#include "QuillmarshCore/FirstRun/FirstRunPlugin.h"
#include "QuillmarshCore/Git/GitHubCLI.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace FirstRunProbe {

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

}
