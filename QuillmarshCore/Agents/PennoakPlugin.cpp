/*
 * Finds the plugin version that the agent tool would load for a folder, then judges it against a
 * feature minimum. inspect picks the configuration folder and reads the registry file and the
 * cache folder names. It also gathers the candidate project folders and passes all of this to the
 * pure read(records, cache, folders). The resulting Found becomes a Check, from which message and
 * fix produce text. Gate holds a Check together with the fixing flag: fixStarted sets the flag and
 * checkedAgain clears it.
 */
#include "QuillmarshCore/Agents/PennoakPlugin.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/LenientFields.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/Paths.h"

#include <algorithm>

namespace PennoakPlugin {
namespace {

// This key is read from the environment and is also erased before the login shell is asked.
constexpr const char* configVariable = "CLAUDE_CONFIG_DIR";

std::filesystem::path defaultFolder(const std::filesystem::path& home) { return home / ".claude"; }

bool isProjectScope(const std::string& scope) { return scope == "project" || scope == "local"; }

// A missing scope counts as "user". User and managed entries always apply, and unknown scopes
// never do. For project and local entries, one trailing slash is dropped (but "/" itself is kept),
// so "/repo/" matches "/repo".
bool applies(const Json::Value& entry, const std::vector<std::string>& folders) {
    auto scope = JsonFields::text(entry, "scope").value_or("user");
    if (scope == "user" || scope == "managed") return true;
    if (!isProjectScope(scope)) return false;
    auto path = JsonFields::text(entry, "projectPath");
    if (!path || path->empty()) return false;
    if (path->size() > 1 && path->ends_with('/')) path->pop_back();
    return std::find(folders.begin(), folders.end(), *path) != folders.end();
}

// Comparing whole components keeps "/a/bc" from counting as inside "/a/b".
std::vector<std::string> components(const std::filesystem::path& path) {
    std::vector<std::string> out;
    for (const auto& part : path) out.push_back(part.string());
    return out;
}

// Quotes for a POSIX shell: each quote becomes '\'' so "it's" turns into 'it'\''s'.
std::string quotedSingly(std::string_view text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}

// substr(1) keeps the slash, so "~/x" becomes home + "/x". Forms like "~user" and relative values
// are returned unchanged.
std::filesystem::path configDirectory(const Environment& environment, const std::filesystem::path& home) {
    auto found = environment.find(configVariable);
    if (found == environment.end() || found->second.empty()) return defaultFolder(home);
    const auto& value = found->second;
    if (value == "~") return home;
    if (value.starts_with("~/")) return std::filesystem::path(home.string() + value.substr(1));
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> shellConfigDirectoryAnswer(const Environment& inherited,
                                                                const std::filesystem::path& home, double timeout,
                                                                const ShellAnswer& shellAnswer) {
    // The inherited value is removed so that the shell reports its own setting rather than echoing
    // ours.
    auto environment = inherited;
    environment.erase(configVariable);
    auto answer = shellAnswer ? shellAnswer(configVariable, environment)
                              : RunnerTool::loginShellAnswer(configVariable, environment, timeout);
    switch (answer.kind) {
    // The answer goes back through configDirectory, so "~" expansion applies and an empty answer
    // means the default folder.
    case RunnerTool::LoginShellAnswer::Kind::value: return configDirectory({{configVariable, answer.text}}, home);
    case RunnerTool::LoginShellAnswer::Kind::unset: return defaultFolder(home);
    case RunnerTool::LoginShellAnswer::Kind::unknown: return std::nullopt;
    }
    return std::nullopt;
}

std::filesystem::path shellConfigDirectory(const Environment& inherited, const std::filesystem::path& home,
                                           const ShellValue& shellValue) {
    ShellAnswer answer;
    // The lambda captures shellValue by reference, which holds because answer is used only within
    // this call. A missing value is reported as unset, which yields the default folder.
    if (shellValue)
        answer = [&](const std::string& name, const Environment& environment) {
            auto value = shellValue(name, environment);
            return value ? RunnerTool::LoginShellAnswer{RunnerTool::LoginShellAnswer::Kind::value, *value}
                         : RunnerTool::LoginShellAnswer{RunnerTool::LoginShellAnswer::Kind::unset, {}};
        };
    return shellConfigDirectoryAnswer(inherited, home, 10, answer).value_or(defaultFolder(home));
}

std::optional<Version> version(std::string_view text) {
    auto trimmed = Text::trimmedSpaces(text);
    std::string_view core(trimmed);
    core = core.substr(0, core.find('+'));
    core = core.substr(0, core.find('-'));
    auto pieces = 1 + std::count(core.begin(), core.end(), '.');
    if (pieces > 3) return std::nullopt;
    std::size_t from = 0;
    while (true) {
        auto dot = core.find('.', from);
        auto piece = core.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from);
        if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        if (dot == std::string_view::npos) break;
        from = dot + 1;
    }
    return Version::parse(trimmed);
}

Reading read(const std::optional<std::string>& records, const std::vector<std::string>& cacheVersions,
             const std::vector<std::string>& folders) {
    std::optional<Json::Value> registry = records ? Json::tryParse(*records) : std::nullopt;
    // Once the registry parses as an object with a "plugins" object, the cache is ignored, even
    // when no entry applies.
    if (registry && registry->is_object() && registry->contains("plugins") && (*registry)["plugins"].is_object()) {
        const auto& plugins = (*registry)["plugins"];
        std::vector<Json::Value> entries;
        if (auto found = plugins.find(std::string(id)); found != plugins.end()) {
            if (found->is_array()) {
                for (const auto& element : *found)
                    if (element.is_object()) entries.push_back(element);
            } else if (found->is_object()) {
                entries.push_back(*found);
            }
        }
        // Entries are tried in registry order, and the first one that applies decides. A
        // non-object element inside an array is skipped.
        for (const auto& entry : entries) {
            if (!applies(entry, folders)) continue;
            Record record{JsonFields::text(entry, "scope").value_or("user"), std::nullopt};
            if (isProjectScope(record.scope)) record.projectPath = JsonFields::text(entry, "projectPath");
            std::optional<Version> found;
            if (auto text = JsonFields::text(entry, "version")) found = version(*text);
            if (!found)
                if (auto path = JsonFields::text(entry, "installPath"))
                    found = version(std::filesystem::path(*path).filename().string());
            if (found) return {{Found::Kind::installed, found}, record};
            return {{Found::Kind::unreadable, std::nullopt}, record};
        }
        return {{Found::Kind::missing, std::nullopt}, std::nullopt};
    }
    std::optional<Version> best;
    for (const auto& name : cacheVersions)
        if (auto candidate = version(name); candidate && (!best || *best < *candidate)) best = candidate;
    if (best) return {{Found::Kind::installed, best}, std::nullopt};
    return {{Found::Kind::missing, std::nullopt}, std::nullopt};
}

Found resolve(const std::optional<std::string>& records, const std::vector<std::string>& cacheVersions,
              const std::vector<std::string>& folders) {
    return read(records, cacheVersions, folders).found;
}

std::optional<std::filesystem::path> mainCheckout(const std::filesystem::path& worktreeGitFile) {
    // Both the ".git" file and commondir are read with a 64 KiB limit.
    auto text = Files::read(worktreeGitFile, 64 * Files::KiB);
    if (!text) return std::nullopt;
    std::string first;
    for (const auto& line : Text::nonEmptyPieces(*text, "\n\r\v\f"))
        if (!line.empty()) {
            first = line;
            break;
        }
    if (!first.starts_with("gitdir:")) return std::nullopt;
    auto gitdirText = Text::trimmed(first.substr(7));
    if (gitdirText.empty()) return std::nullopt;
    // A relative gitdir resolves against the folder holding the ".git" file, and a relative
    // commondir resolves against gitdir. Example: gitdir /repo/.git/worktrees/w with commondir
    // "../.." gives /repo/.git, which yields /repo.
    std::filesystem::path gitdir =
        gitdirText.starts_with("/") ? std::filesystem::path(gitdirText) : worktreeGitFile.parent_path() / gitdirText;
    auto common = Files::read(gitdir / "commondir", 64 * Files::KiB);
    if (!common) return std::nullopt;
    auto commonText = Text::trimmedNewlines(*common);
    if (commonText.empty()) return std::nullopt;
    std::filesystem::path commonDir =
        commonText.starts_with("/") ? std::filesystem::path(commonText) : gitdir / commonText;
    auto standard = std::filesystem::path(Paths::standardized(commonDir.lexically_normal().string()));
    // A common folder not named ".git" has no checkout around it.
    if (standard.filename() != ".git") return std::nullopt;
    return Paths::canonical(standard.parent_path());
}

// Each folder on the way up from the canonical start is recorded, and a ".git" directory ends the
// walk. A ".git" file marks a linked worktree. When that worktree lies inside its main checkout,
// the folders between the two are also added before main. Example: /repo/wt/f gives /repo/wt/f,
// /repo/wt and /repo.
std::vector<std::string> projectFolders(const std::filesystem::path& folder) {
    auto start = Paths::canonical(folder);
    std::vector<std::string> result;
    auto current = start;
    while (true) {
        result.push_back(current.string());
        auto git = current / ".git";
        std::error_code error;
        bool exists = std::filesystem::exists(git, error);
        if (exists && std::filesystem::is_directory(git, error)) return result;
        if (exists) {
            auto main = mainCheckout(git);
            // If the gitdir cannot be resolved, or it points back at this folder, the folders
            // gathered so far are returned.
            if (!main || *main == current) return result;
            auto mainParts = components(*main);
            auto currentParts = components(current);
            bool inside = currentParts.size() >= mainParts.size() &&
                          std::equal(mainParts.begin(), mainParts.end(), currentParts.begin());
            if (inside) {
                auto walk = current.parent_path();
                // Two components is the minimum because "/" alone has one; this stops the walk
                // before the root.
                while (walk != *main && components(walk).size() >= 2) {
                    result.push_back(walk.string());
                    if (walk.parent_path() == walk) break;
                    walk = walk.parent_path();
                }
            }
            result.push_back(main->string());
            return result;
        }
        auto parent = current.parent_path();
        // When no ".git" is found on the way to the root, only the start folder is returned and
        // the walked parents are dropped.
        if (parent == current || components(current).size() < 2) break;
        current = parent;
    }
    return {start.string()};
}

Reading read(const std::filesystem::path& configDirectory, const std::filesystem::path& directory) {
    std::optional<std::string> records;
    // The registry is read with a 16 MiB limit. If the file is absent or cannot be read, read
    // falls back to the cache names.
    if (auto bytes = Files::read(configDirectory / std::string(registryFile), 16 * Files::MiB))
        records = std::move(*bytes);
    std::vector<std::string> cache;
    std::error_code error;
    // A listing error just stops the listing. A missing cache folder gives an empty list and,
    // without a registry, the result missing.
    for (std::filesystem::directory_iterator it(configDirectory / std::string(cacheFolder), error), end;
         !error && it != end; it.increment(error))
        cache.push_back(it->path().filename().string());
    return read(records, cache, projectFolders(directory));
}

Found find(const std::filesystem::path& configDirectory, const std::filesystem::path& directory) {
    return read(configDirectory, directory).found;
}

Check check(const Found& found, const Version& minimum) {
    switch (found.kind) {
    case Found::Kind::missing: return Check::missing(minimum);
    case Found::Kind::unreadable: return Check::unknown();
    case Found::Kind::installed:
        // A version equal to the minimum passes as ok.
        if (*found.version < minimum) return Check::tooOld(*found.version, minimum);
        return Check::ok(*found.version);
    }
    return Check::unknown();
}

Inspection inspect(const Version& minimum, const Environment& environment, const std::filesystem::path& directory,
                   const std::filesystem::path& home) {
    auto reading = read(configDirectory(environment, home), directory);
    // The Record is kept so that the fix line can target the scope of the entry that applied.
    return {check(reading.found, minimum), reading.record};
}

Check check(const Version& minimum, const Environment& environment, const std::filesystem::path& directory,
            const std::filesystem::path& home) {
    return inspect(minimum, environment, directory, home).check;
}

std::optional<std::string> message(const Check& check) {
    switch (check.kind) {
    case Check::Kind::tooOld:
        return "This needs the Pennoak plugin " + check.need->description() + " or later (you have " +
               check.have->description() + ").";
    case Check::Kind::missing:
        return "This needs the Pennoak plugin " + check.need->description() +
               " or later, and it isn't installed for Claude Code here.";
    case Check::Kind::ok:
    // Neither ok nor unknown produces a line, so an unreadable registry entry does not hold
    // anything back.
    case Check::Kind::unknown: return std::nullopt;
    }
    return std::nullopt;
}

std::string updateLineFor(const std::optional<Record>& record) {
    // Other scopes get an explicit --scope. Example: local with "/my repo" gives "cd '/my repo' &&
    // " followed by updateLine and " --scope local". A user scope gets " --scope user" with no cd.
    if (!record || record->scope == "managed") return std::string(updateLine);
    auto line = std::string(updateLine) + " --scope " + record->scope;
    if (record->scope != "user" && record->projectPath)
        line = "cd " + quotedSingly(*record->projectPath) + " && " + line;
    return line;
}

std::optional<Fix> fix(const Check& check, const std::optional<Record>& record) {
    if (check.kind == Check::Kind::tooOld) return Fix{"Update plugin", updateLineFor(record)};
    // Installing uses the fixed line whatever the record says.
    if (check.kind == Check::Kind::missing) return Fix{"Install plugin", std::string(installLine)};
    return std::nullopt;
}

Gate::Gate(Check check, Environment environment, std::optional<Record> record, std::optional<std::string> fixPane)
    : check(std::move(check)), environment(std::move(environment)), record(std::move(record)),
      fixPane(std::move(fixPane)) {}

Gate::Gate(const Inspection& inspection, Environment environment)
    : Gate(inspection.check, std::move(environment), inspection.record) {}

std::optional<Fix> Gate::fix() const { return PennoakPlugin::fix(check, record); }

void Gate::fixStarted(std::string pane) {
    fixPane = std::move(pane);
    fixing = true;
}

// fixPane is kept, and only fixing is cleared.
void Gate::checkedAgain(Check newCheck, Environment newEnvironment, std::optional<Record> newRecord) {
    check = std::move(newCheck);
    environment = std::move(newEnvironment);
    record = std::move(newRecord);
    fixing = false;
}

void Gate::checkedAgain(const Inspection& inspection, Environment newEnvironment) {
    checkedAgain(inspection.check, std::move(newEnvironment), inspection.record);
}

// The fixing line shows only while the flag is set, a pane was recorded and that terminal is still
// open; otherwise line falls back to the check's message.
bool Gate::showsFixing(bool terminalOpen) const { return fixing && fixPane && terminalOpen; }

std::optional<std::string> Gate::line(bool terminalOpen) const {
    if (showsFixing(terminalOpen)) return std::string(PennoakPlugin::fixing);
    return message(check);
}

std::optional<MapPass> MapPass::claude(const std::optional<Inspection>& inspection) {
    if (!inspection) return MapPass{std::nullopt, AgentCLI::claude};
    // An ok or unknown check still produces a pass that carries the check.
    if (inspection->check.blocks()) return std::nullopt;
    return MapPass{inspection->check, AgentCLI::claude};
}

std::optional<MapPass> MapPass::noPlugin(AgentCLI cli) {
    if (cli == AgentCLI::claude) return std::nullopt;
    return MapPass{std::nullopt, cli};
}

}
