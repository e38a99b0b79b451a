#pragma once
// The agent session that writes a first harness for a board from a repository: started on the
// service plugin's harness command with the map agent's plan, its role set to "harness".
#include "QuillmarshCore/Agents/PennoakPlugin.h"
#include "QuillmarshCore/Launch/Launch.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace HarnessAgent {

inline constexpr std::string_view role = "harness";
inline constexpr std::string_view invocation = "/pennoak:harness init";
inline constexpr std::string_view workspaceName = "Harness: Build";
inline constexpr std::chrono::duration<double> pollInterval{5.0};
// The first plugin version that knows the harness command.
inline const PennoakPlugin::Version& pluginMinimum = PennoakPlugin::harnessMinimum;

// `MapAgent::plan` on `invocation`, with QUILLMARSH_ROLE "harness" and nothing else changed.
LaunchPlan plan(const std::filesystem::path& directory, const std::filesystem::path& sessionDirectory,
                std::string_view agent);
// Whether a launch environment is a harness builder's.
bool isBuild(const std::map<std::string, std::string>& environment);

}
