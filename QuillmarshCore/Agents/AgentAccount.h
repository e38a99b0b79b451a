#pragma once
// One sign-in of one agent tool: its default sign-in (no folder of its own) or an extra one whose
// configuration lives in a folder the tool is pointed at through its configuration variable.
#include "QuillmarshCore/Agents/AgentCLI.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

struct AgentAccount {
    AgentCLI cli;
    std::string name;  // "claude" for the default; an alias's name; else the folder's name less its dot
    std::optional<std::string> configDir;  // absolute, standardized; absent for the default sign-in
    std::optional<std::string> email;      // the address the sign-in uses, where the tool's files say (Claude Code)

    bool operator==(const AgentAccount&) const = default;

    bool isDefault() const { return !configDir; }
    // The configuration variable set to the folder; empty for the default sign-in (or an empty folder).
    std::map<std::string, std::string> environment() const;
    // The configuration variable when `environment` is empty: a default sign-in asks that a value
    // inherited from the person's shell be removed, so the tool uses its own default folder.
    std::vector<std::string> unsetVariables() const;
    // Claude Code: the folder ("" for the default); the others: "<tool>:<folder or nothing>".
    std::string id() const;
};

template <>
struct std::hash<AgentAccount> {
    std::size_t operator()(const AgentAccount& account) const noexcept;
};
