#pragma once
// The git hooks of an unattended build's terminal. Git is pointed (through its environment, never
// the repository's configuration) at a hooks folder of the session's own: its pre-push hook is a
// guard that refuses pushes to the protected branches and then hands over to the repository's own
// pre-push hook; every other hook the repository has is a pass-on script that runs the
// repository's hook of the same name. Beside them, "protected" lists the branch names and "chain"
// names the repository's hooks folder. The guard is not a wall: git push --no-verify skips it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Unattended {

// The hooks git knows, in the order they are looked for; hooks by other names are never passed on.
extern const std::vector<std::string> standardHooks;

// The folder git uses for the hooks of the repository `folder` is in; none when git cannot say.
// Runs git.
std::optional<std::filesystem::path> repositoryHooks(const std::filesystem::path& folder);

// The names of `standardHooks` whose file in `folder` is executable, in the list's order.
std::vector<std::string> hooksPresent(const std::optional<std::filesystem::path>& folder);

// The guard written as "pre-push", and the script written for every other hook.
std::string_view prePush();
std::string_view passOn();

}
