/*
 * Plans a harness builder's launch and recognises such a launch again by the role variable the
 * plan sets.
 */
#include "QuillmarshCore/Harness/HarnessAgent.h"

#include "QuillmarshCore/Map/MapAgent.h"

LaunchPlan HarnessAgent::plan(const std::filesystem::path& directory, const std::filesystem::path& sessionDirectory,
                              std::string_view agent) {
    auto plan = MapAgent::plan(std::string(invocation), directory, sessionDirectory, {}, agent);
    plan.environment["QUILLMARSH_ROLE"] = std::string(role);
    return plan;
}

// Both the key and the value must match; an environment without the key is not a build.
bool HarnessAgent::isBuild(const std::map<std::string, std::string>& environment) {
    auto found = environment.find("QUILLMARSH_ROLE");
    return found != environment.end() && found->second == role;
}
