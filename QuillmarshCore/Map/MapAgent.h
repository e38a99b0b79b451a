#pragma once
// The launch of an agent started on a written brief alone, in a repository folder rather than on a
// log: the map agents, and the agents that borrow their plan and set a role of their own (the
// harness builder). Pure: it builds the plan and writes no file; `Launch::write` writes it.
#include "QuillmarshCore/Agents/AgentModel.h"
#include "QuillmarshCore/Agents/PennoakPlugin.h"
#include "QuillmarshCore/Launch/Launch.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace MapAgent {

inline constexpr std::string_view role = "map";

// "brief.md" and "events.jsonl" in the session folder; the environment given, with PENNOAK_BRIEF,
// PENNOAK_EVENTS and QUILLMARSH_ROLE ("map") set over it, and the tool's hook settings variable
// (or none); the tool's line on the brief, with the PATH prefix when QUILLMARSH_PATH_PREPEND is set.
LaunchPlan plan(std::string brief, const std::filesystem::path& directory,
                const std::filesystem::path& sessionDirectory, std::map<std::string, std::string> environment,
                std::string_view agent);

// `plan` with the model's "--model" option after the agent command. The plugin check is taken so
// that a caller can only ask once the plugin was checked; what it says is not read here.
LaunchPlan mapPlan(std::string brief, const std::filesystem::path& directory,
                   const std::filesystem::path& sessionDirectory, std::map<std::string, std::string> environment,
                   std::string_view agent, const AgentModel& model, const PennoakPlugin::MapPass& plugin);

// The model offered first for the tool the command starts (Claude Code when it starts none of
// them); Sonnet for a tool that offers no models.
AgentModel standardModel(std::string_view agent);

}
