#pragma once
// The fixed catalogue of language models the workbench offers for each agent tool, with a rough
// weight, the one offered by default and the option that selects it. Compiled in; Gemini CLI has
// none, so for it no choice is offered and no option is added.
#include "QuillmarshCore/Agents/AgentCLI.h"

#include <optional>
#include <string>
#include <vector>

struct AgentModel {
    enum class Weight { light = 0, mid = 1, heavy = 2 };            // ordered light < mid < heavy
    static std::optional<Weight> weightFromRawValue(int rawValue);  // nothing outside 0 to 2

    AgentCLI cli;
    std::string id;    // as the tool's --model option takes it
    std::string name;  // shown to the person
    Weight weight;

    bool operator==(const AgentModel&) const = default;

    static const AgentModel haiku, sonnet, opus;  // Claude Code
    static const AgentModel luna, sol, astra;     // Codex

    // The tool's models in catalogue order (light to heavy); empty for Gemini CLI.
    static std::vector<AgentModel> choices(AgentCLI cli);
    // The first mid-weight choice: Sonnet, GPT-6.1-Sol, nothing for Gemini CLI.
    static std::optional<AgentModel> standard(AgentCLI cli);

    // "--model " and the quoted id.
    std::string option() const;
};

template <>
struct std::hash<AgentModel> {
    std::size_t operator()(const AgentModel& model) const noexcept;
};
