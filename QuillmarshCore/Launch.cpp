/*
 * Names the credential variables of agent launches and removes them from an environment map.
 */
#include "QuillmarshCore/Launch.h"

namespace Launch {

const std::set<std::string, std::less<>>& secretVariables() {
    static const std::set<std::string, std::less<>> names{"PENNOAK_RUN_TOKEN", "PENNOAK_SESSION_TOKEN",
                                                          "PENNOAK_MCP_KEY"};
    return names;
}

std::map<std::string, std::string> withoutSecrets(std::map<std::string, std::string> environment) {
    // A variable is removed only when its name matches one of these exactly.
    std::erase_if(environment, [](const auto& entry) { return secretVariables().contains(entry.first); });
    return environment;
}

}
