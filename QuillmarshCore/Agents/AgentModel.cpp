/*
 * Defines the fixed model catalogue, three models each for Claude Code and Codex with one per
 * weight and none for Gemini CLI, plus lookups by tool and the command-line option that selects a
 * model.
 */
#include "QuillmarshCore/Agents/AgentModel.h"

#include "QuillmarshCore/Agents/TerminalCommand.h"

const AgentModel AgentModel::haiku{AgentCLI::claude, "haiku", "Haiku", Weight::light};
const AgentModel AgentModel::sonnet{AgentCLI::claude, "sonnet", "Sonnet", Weight::mid};
const AgentModel AgentModel::opus{AgentCLI::claude, "opus", "Opus", Weight::heavy};
const AgentModel AgentModel::luna{AgentCLI::codex, "gpt-6-luna", "GPT-6-Luna", Weight::light};
const AgentModel AgentModel::sol{AgentCLI::codex, "gpt-6.1-sol", "GPT-6.1-Sol", Weight::mid};
const AgentModel AgentModel::astra{AgentCLI::codex, "gpt-6-astra", "GPT-6-Astra", Weight::heavy};

// Only 0 to 2 are accepted and cast straight to Weight, so the numbers follow the enum's
// declaration order.
std::optional<AgentModel::Weight> AgentModel::weightFromRawValue(int rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<Weight>(rawValue);
}

std::vector<AgentModel> AgentModel::choices(AgentCLI cli) {
    switch (cli) {
    case AgentCLI::claude: return {haiku, sonnet, opus};
    case AgentCLI::codex: return {luna, sol, astra};
    case AgentCLI::gemini: break;
    }
    return {};
}

std::optional<AgentModel> AgentModel::standard(AgentCLI cli) {
    // The first mid-weight choice: sonnet for Claude Code, sol for Codex, and nothing for Gemini
    // CLI, whose choices are empty.
    for (auto& model : choices(cli))
        if (model.weight == Weight::mid) return model;
    return std::nullopt;
}

std::string AgentModel::option() const { return "--model " + TerminalCommand::quote(id); }

std::size_t std::hash<AgentModel>::operator()(const AgentModel& model) const noexcept {
    // XOR of the id and name hashes with the tool shifted left by 3 bits and the weight, so models
    // differing in any of the four fields usually hash apart.
    return std::hash<std::string>{}(model.id) ^ (std::hash<std::string>{}(model.name) << 1) ^
           (static_cast<std::size_t>(model.cli) << 3) ^ static_cast<std::size_t>(model.weight);
}
