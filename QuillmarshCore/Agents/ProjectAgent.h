#pragma once
// What a project's new terminals start: one of the agent tools, or a command of the project's own
// typed into the terminal as one line.
#include "QuillmarshCore/Agents/AgentCLI.h"

#include <optional>
#include <string>
#include <variant>

struct ProjectAgent {
    std::variant<AgentCLI, std::string> value;  // the tool, or the own command's text

    static ProjectAgent cli(AgentCLI tool) { return {tool}; }
    static ProjectAgent command(std::string text) { return {std::move(text)}; }

    const AgentCLI* tool() const { return std::get_if<AgentCLI>(&value); }
    const std::string* ownCommand() const { return std::get_if<std::string>(&value); }

    // The sentence that refuses a Claude Code feature to this project: the tool's own refusal, or
    // for a command of the project's own the one for cloud sessions, unattended builds and Tollgrave
    // runs. Nothing for Claude Code, and nothing settled yet for a command and the other features.
    std::optional<std::string> unavailable(AgentCLI::ClaudeOnly feature) const;

    bool operator==(const ProjectAgent&) const = default;
};

namespace OwnCommand {

// `command` trimmed of white space and line breaks at both ends; nothing when it is absent, when
// nothing is left, or when a line break (U+000A to U+000D, U+0085, U+2028, U+2029) remains inside,
// since the command is typed into a terminal as one line.
std::optional<std::string> cleaned(const std::optional<std::string>& command);

}
