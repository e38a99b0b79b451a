#pragma once
// Which version of the service's Claude Code plugin ("pennoak@pennoak") Claude Code would load for
// a project folder, answered without starting Claude Code: from Claude Code's own plugin registry
// (only read, never written), else from its plugin cache folder. Judges the version against a
// feature's minimum, words the verdict, offers the line that installs or updates the plugin, and
// keeps the small state of the plugin gate shown before an agent starts. Also tells where Claude
// Code's configuration folder is, from an environment or as the user's login shell sees it.
//
// Nothing here writes or throws; unreadable inputs degrade to the results documented below.
#include "QuillmarshCore/Agents/AgentCLI.h"
#include "QuillmarshCore/Git/RunnerTool.h"
#include "QuillmarshCore/Agents/FirstRunVersion.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PennoakPlugin {

using Environment = std::map<std::string, std::string>;
using Version = FirstRun::Version;

inline constexpr std::string_view id = "pennoak@pennoak";
inline constexpr std::string_view installLine =
    "claude plugin marketplace add tessel-co/pennoak-plugin && claude plugin install pennoak@pennoak --scope user";
inline constexpr std::string_view updateLine =
    "claude plugin marketplace update pennoak && claude plugin update pennoak@pennoak";
inline constexpr std::string_view terminalTitle = "Pennoak plugin";
inline constexpr std::string_view fixing = "The plugin is updating in a terminal. When it's done, try again.";
inline constexpr std::string_view registryFile = "plugins/installed_plugins.json";
inline constexpr std::string_view cacheFolder = "plugins/cache/pennoak/pennoak";

// Minimum versions per feature.
inline const Version workMinimum{0, 6, 1};
inline const Version unattendedMinimum = workMinimum;
inline const Version bringHereMinimum = workMinimum;
inline const Version mapMinimum{0, 5, 0};
inline const Version ideateMinimum = mapMinimum;
inline const Version harnessMinimum{0, 8, 0};

struct Found {
    enum class Kind { installed, missing, unreadable };
    Kind kind = Kind::missing;
    std::optional<Version> version = std::nullopt;  // for `installed`
    bool operator==(const Found&) const = default;
};

// The registry entry that applies.
struct Record {
    std::string scope = "user";                             // "user", "managed", "project" or "local"
    std::optional<std::string> projectPath = std::nullopt;  // as written, for "project" and "local"
    bool operator==(const Record&) const = default;
};

struct Reading {
    Found found = {};
    std::optional<Record> record = std::nullopt;
    bool operator==(const Reading&) const = default;
};

struct Check {
    enum class Kind { ok, tooOld, missing, unknown };
    Kind kind = Kind::unknown;
    std::optional<Version> have = std::nullopt;  // ok, tooOld
    std::optional<Version> need = std::nullopt;  // tooOld, missing
    static Check ok(Version have) { return {Kind::ok, std::move(have), std::nullopt}; }
    static Check tooOld(Version have, Version need) { return {Kind::tooOld, std::move(have), std::move(need)}; }
    static Check missing(Version need) { return {Kind::missing, std::nullopt, std::move(need)}; }
    static Check unknown() { return {}; }
    bool blocks() const { return kind == Kind::tooOld || kind == Kind::missing; }
    bool operator==(const Check&) const = default;
};

struct Inspection {
    Check check = {};
    std::optional<Record> record = std::nullopt;
    bool operator==(const Inspection&) const = default;
};

struct Fix {
    std::string button = {};
    std::string line = {};
    bool operator==(const Fix&) const = default;
};

// Claude Code's configuration folder: CLAUDE_CONFIG_DIR ("~" and "~/" expanded against `home`),
// or ".claude" in `home` when unset or empty.
std::filesystem::path configDirectory(const Environment& environment, const std::filesystem::path& home);

// The folder as Claude Code started from the login shell sees it: the shell is asked without an
// inherited CLAUDE_CONFIG_DIR. Nothing when the shell did not answer.
using ShellAnswer = std::function<RunnerTool::LoginShellAnswer(const std::string& name, const Environment&)>;
std::optional<std::filesystem::path> shellConfigDirectoryAnswer(const Environment& inherited,
                                                                const std::filesystem::path& home, double timeout,
                                                                const ShellAnswer& shellAnswer = nullptr);
// The same with 10 seconds, the default folder when the shell does not answer. A given
// `shellValue` replaces the shell: a text is its value, nothing counts as unset.
using ShellValue = std::function<std::optional<std::string>(const std::string& name, const Environment&)>;
std::filesystem::path shellConfigDirectory(const Environment& inherited, const std::filesystem::path& home,
                                           const ShellValue& shellValue = nullptr);

// A plugin version text: 1 to 3 pieces of ASCII digits before any "-" or "+" (which may follow).
std::optional<Version> version(std::string_view text);

Reading read(const std::optional<std::string>& records, const std::vector<std::string>& cacheVersions,
             const std::vector<std::string>& folders);
Found resolve(const std::optional<std::string>& records, const std::vector<std::string>& cacheVersions,
              const std::vector<std::string>& folders);
// The folders a project-scoped install may have recorded for `folder`: it and its parents up to its
// repository's root, and a linked worktree's main checkout.
std::vector<std::string> projectFolders(const std::filesystem::path& folder);
// The main checkout of the linked worktree whose ".git" file is given; nothing for a bare common folder.
std::optional<std::filesystem::path> mainCheckout(const std::filesystem::path& worktreeGitFile);
Reading read(const std::filesystem::path& configDirectory, const std::filesystem::path& directory);
Found find(const std::filesystem::path& configDirectory, const std::filesystem::path& directory);

Check check(const Found& found, const Version& minimum);
Inspection inspect(const Version& minimum, const Environment& environment, const std::filesystem::path& directory,
                   const std::filesystem::path& home);
Check check(const Version& minimum, const Environment& environment, const std::filesystem::path& directory,
            const std::filesystem::path& home);

std::optional<std::string> message(const Check& check);
std::string updateLineFor(const std::optional<Record>& record);
std::optional<Fix> fix(const Check& check, const std::optional<Record>& record);

// The plugin gate the desktop application keeps while it offers to start an agent.
struct Gate {
    Check check = {};
    Environment environment = {};
    std::optional<Record> record = std::nullopt;
    std::optional<std::string> fixPane = std::nullopt;  // the UUID of the pane the fix line was typed in
    bool fixing = false;

    Gate(Check check, Environment environment, std::optional<Record> record = std::nullopt,
         std::optional<std::string> fixPane = std::nullopt);
    Gate(const Inspection& inspection, Environment environment);

    std::optional<Fix> fix() const;
    void fixStarted(std::string pane);
    void checkedAgain(Check check, Environment environment, std::optional<Record> record);
    void checkedAgain(const Inspection& inspection, Environment environment);
    std::optional<std::string> line(bool terminalOpen) const;
    bool showsFixing(bool terminalOpen) const;
    bool operator==(const Gate&) const = default;
};

// What the repository-map kickoff is told about the plugin.
struct MapPass {
    std::optional<Check> check = {};
    AgentCLI cli = AgentCLI::claude;
    // No inspection: a pass without a check; a blocking check: no pass.
    static std::optional<MapPass> claude(const std::optional<Inspection>& inspection);
    // Nothing for Claude Code; a pass without a check for the others.
    static std::optional<MapPass> noPlugin(AgentCLI cli);
    bool operator==(const MapPass&) const = default;
};

}
