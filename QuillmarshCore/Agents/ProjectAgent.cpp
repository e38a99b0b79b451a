/*
 * Gives the sentence that refuses a Claude Code feature to a project's agent, and checks that a
 * project's own command can be typed as one line. A tool's refusal is used when the project has a
 * tool; otherwise fixed sentences cover the command.
 */
#include "QuillmarshCore/Agents/ProjectAgent.h"

#include "Platform/Text.h"

std::optional<std::string> ProjectAgent::unavailable(AgentCLI::ClaudeOnly feature) const {
    // The tool's own refusal always wins, so the fixed sentences below are only reached for a
    // project's own command.
    if (const AgentCLI* cli = tool()) return cli->unavailable(feature);
    constexpr std::string_view own = "This project runs its own command.";
    switch (feature) {
    case AgentCLI::ClaudeOnly::cloud: return "Cloud sessions use Claude Code. " + std::string(own);
    case AgentCLI::ClaudeOnly::unattended: return "Unattended builds use Claude Code. " + std::string(own);
    case AgentCLI::ClaudeOnly::tollgrave: return "Tollgrave runs use Claude Code. " + std::string(own);
    // Teleport and skills fall through to the empty result, so a command gets no sentence for
    // them.
    case AgentCLI::ClaudeOnly::teleport:
    case AgentCLI::ClaudeOnly::skills: break;
    }
    return std::nullopt;
}

namespace OwnCommand {

std::optional<std::string> cleaned(const std::optional<std::string>& command) {
    if (!command) return std::nullopt;
    std::string text = Text::trimmed(*command);
    if (text.empty()) return std::nullopt;
    // Each breaker is UTF-8 text, so the multi-byte separators are found as byte sequences; the
    // ends were already trimmed, so any match here lies inside the command.
    for (std::string_view breaker : {"\n", "\v", "\f", "\r", "\u0085", "\u2028", "\u2029"})
        if (text.find(breaker) != std::string::npos) return std::nullopt;
    return text;
}

}
