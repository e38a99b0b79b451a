#pragma once
// What every agent launch shares. The environment variables that carry credentials into agent
// terminals are never kept on disk: whatever stores or scripts a launch environment drops them.
#include <map>
#include <set>
#include <string>

namespace Launch {

// "PENNOAK_RUN_TOKEN", "PENNOAK_SESSION_TOKEN" and "PENNOAK_MCP_KEY".
const std::set<std::string, std::less<>>& secretVariables();

// `environment` without the variables named by `secretVariables`.
std::map<std::string, std::string> withoutSecrets(std::map<std::string, std::string> environment);

}
