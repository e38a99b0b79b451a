#pragma once
// The hook settings that make each agent tool append one event line to its launch's events file at
// points of its life (session start, prompts, tool uses, permission requests, notifications, the end
// of a turn and of the session): per tool the rules (which tool event, optionally narrowed by a
// matcher, writes which line), the shell command of a rule, and each tool's own settings format.
// Claude Code reads a JSON settings file (--settings), Codex takes a TOML override (-c), and Gemini
// CLI is given nothing per launch (its settings are made on request). All pure; nothing fails.
#include "Platform/JsonFwd.h"
#include "QuillmarshCore/Agents/AgentCLI.h"
#include "QuillmarshCore/Agents/AgentEvent.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace AgentHooks {

inline constexpr std::string_view eventsVariable = "PENNOAK_EVENTS";            // the events file's path
inline constexpr std::string_view settingsVariable = "PENNOAK_AGENT_SETTINGS";  // the hook file's path
inline constexpr std::string_view eventsFileName = "events.jsonl";
inline constexpr std::string_view settingsFileName = "agent-settings.json";
inline constexpr std::string_view geminiHookName = "quillmarsh-status";

// Claude Code tools whose use counts as touching files, and those that put a question to the person;
// Gemini CLI's tools that touch files.
inline const std::vector<std::string> editingTools{"Edit", "Write", "MultiEdit", "NotebookEdit", "Bash"};
inline const std::vector<std::string> askingTools{"AskUserQuestion", "ExitPlanMode"};
inline const std::vector<std::string> geminiEditingTools{"write_file", "replace", "run_shell_command"};

struct Rule {
    std::string hook;                    // the tool's own name of the hook event
    std::optional<std::string> matcher;  // none matches every occurrence
    AgentEvent::Kind event;
    std::optional<AgentEvent::WaitReason> reason;
    bool files = false;  // the line says the agent touched files
    bool operator==(const Rule&) const = default;
};

const std::vector<Rule>& claudeRules();
const std::vector<Rule>& codexRules();
const std::vector<Rule>& geminiRules();
const std::vector<Rule>& rules(AgentCLI cli);

// The shell command of a rule: with PENNOAK_EVENTS set it discards the hook's input and appends the
// rule's line with the current time; it hides every error and always exits 0.
std::string command(const Rule& rule);

// Claude Code's hook map: hook name to its matcher groups, in rule order.
Json::Value hooks();
std::string settings();        // the Claude Code settings file: {"hooks": hooks()}
std::string codexOverride();   // one line of TOML, the value of Codex's -c
std::string geminiSettings();  // the Gemini CLI hooks settings
std::string settings(AgentCLI cli);
// Chosen by the file's name: "agent-hooks.toml" Codex's, "gemini-hooks.json" Gemini CLI's, any
// other (the usual "agent-settings.json" among them) Claude Code's.
std::string settingsForFile(const std::filesystem::path& file);

// `text` as a TOML basic string.
std::string tomlString(std::string_view text);

// Whether the tool the agent command starts takes hook settings per launch (Claude Code, Codex).
bool supports(std::string_view agent);

// The per-launch hook file in `folder` for the agent command's tool, with PENNOAK_AGENT_SETTINGS set
// to its path in `environment`; for Gemini CLI and unknown tools none, and the variable removed.
std::optional<std::filesystem::path> hookFile(std::string_view agent, const std::filesystem::path& folder,
                                              std::map<std::string, std::string>& environment);

}
