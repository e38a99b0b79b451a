#pragma once
// The set-up's probes of the agent tools: for each tool whether it is installed and which version,
// and for each of its logins whether it is signed in, how, and whether the service's plugin and MCP
// server are there. Each tool's questions run several at a time under one deadline (the questions
// and the readers of their answers are in Agents/FirstRunProbe.h); nothing here writes, changes a
// configuration or throws, and what cannot be learnt stays unknown or absent.
//
// `agent`, `claude`, `codex` and `gemini` block their caller for about one budget at most, so the
// caller keeps them off the main thread.
#include "QuillmarshCore/Agents/FirstRunProbe.h"
#include "QuillmarshCore/FirstRun/FirstRun.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace FirstRunProbe {

// One tool: a found executable is asked (Claude Code, Codex, Gemini CLI each its own way); a missing
// one, or one that needs Node.js, is reported with one unknown login per account and nothing run.
FirstRun::Agent agent(AgentCLI cli, const AgentBinaries::Found& found, const Runner& run,
                      const std::vector<AgentAccount>& accounts, const std::optional<std::filesystem::path>& project,
                      bool shellKey, double budget);

// Claude Code: its version, then `questions` for every login (the default one when `accounts` is
// empty), all under one deadline.
FirstRun::Agent claude(const Runner& run, const std::vector<AgentAccount>& accounts,
                       const std::optional<std::filesystem::path>& project, const std::optional<AgentBinary>& binary,
                       bool shellKey, const std::function<bool(const AgentAccount&)>& unfinished,
                       const std::string& home, double budget, int parallel = FirstRunProbe::parallel,
                       const ReadFile& readFile = readWholeFile);
// Codex: its version, then `codexQuestions` for every Codex login.
FirstRun::Agent codex(const Runner& run, const std::vector<AgentAccount>& accounts,
                      const std::optional<AgentBinary>& binary,
                      const std::function<bool(const AgentAccount&)>& unfinished, double budget,
                      int parallel = FirstRunProbe::parallel);
// Gemini CLI: only its version is asked; each login is judged from its files.
FirstRun::Agent gemini(const Runner& run, const std::vector<AgentAccount>& accounts,
                       const std::optional<AgentBinary>& binary, bool shellKey, const std::string& home, double budget);

// A login with nothing known of it.
FirstRun::Login unknownLogin(const AgentAccount& account);

// One Claude Code login from its three answers. A server entry outside the user scope counts as the
// user's when the login's user file names the server too (`userScope`, asked at most once).
FirstRun::Login login(const AgentAccount& account, const Answer& auth, const Answer& plugins, const Answer& mcp,
                      const std::optional<std::filesystem::path>& project, bool shellKey,
                      const std::function<std::optional<bool>()>& userScope);

// Whether the repository's map is there: on the base, on a branch, or in the working tree.
bool mapPresent(const std::filesystem::path& folder);

}
