#pragma once
// One log and its facts turned into everything an unattended build needs on disk and in its
// terminal: the launch plan whose command runs the launcher script, the script, the agent settings,
// a hooks folder of the session's own with the pre-push guard and pass-on hooks, the protected
// branches and the link to the repository's hooks, and, for a sandboxed build publishing to GitHub,
// a gh folder of its own. Git is steered through its environment configuration variables, so the
// repository's configuration is never written. `plan` is pure; `write` puts a plan on disk.
#include "PennoakCore/Models/ItemDetail.h"
#include "Platform/Iso8601.h"
#include "QuillmarshCore/Launch/Launch.h"
#include "QuillmarshCore/Unattended/UnattendedFacts.h"

#include <unicode/calendar.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Unattended {

using Environment = std::map<std::string, std::string>;

struct Plan {
    LaunchPlan launch;                                     // no setup file, setup script, cloud ask or agent session
    std::string settings;                                  // the agent settings, stored at the launch's settings file
    std::filesystem::path launcherFile;                    // "launch.sh" in the session folder
    std::string launcher;                                  // the launcher script
    std::filesystem::path hooksDirectory;                  // "hooks" in the session folder
    std::map<std::string, std::string> hooks;              // file name to script text
    std::vector<std::string> protectedList;                // the branches the guard refuses ("protected")
    std::optional<std::filesystem::path> repositoryHooks;  // named in "chain"
    std::optional<std::filesystem::path> ghDirectory;      // "gh", only for a sandboxed build on GitHub

    bool operator==(const Plan&) const = default;
};

// The plan for a build of `detail` in `directory`, with its files in `sessionDirectory` and
// `environment` the caller's. `agent` is carried into the script as it is (its quoting is the
// caller's). Reads only which files of `repositoryHooks` are executable; writes nothing.
Plan plan(const Pennoak::ItemDetail& detail, const std::filesystem::path& directory,
          const std::filesystem::path& sessionDirectory, const Environment& environment, std::string_view agent,
          const Facts& facts, const std::optional<std::filesystem::path>& repositoryHooks, bool setup,
          const std::optional<std::filesystem::path>& browsers, Date now, const icu::Calendar& calendar);

// "GIT_CONFIG_COUNT" and its numbered key and value variables: the hooks folder, and for a sandboxed
// build on GitHub the gh credential helper alone and https in place of ssh addresses.
Environment gitEnvironment(const std::filesystem::path& hooks, const Facts& facts);

// Writes the session folder: brief, events file (only when missing), settings, launcher, hooks
// (0755), "protected", "chain" and the gh folder. Throws the first error (Launch::Unwritable for a
// brief that cannot be written, a filesystem or system error otherwise); nothing is rolled back.
void write(const Plan& plan);

// The entries of the plan's environment missing from `environment` or different there: what a
// terminal that already inherits `environment` must still set.
Environment overrides(const Environment& environment, const Plan& plan);

}
