/*
 * Turns what the agent tools print for the plugin and MCP questions into FirstRun::Plugin and
 * FirstRun::MCP values. `plugin` and `codexPlugin` parse a JSON array of install entries, keep
 * those whose id equals pluginID (and, for `plugin`, whose scope applies to the project), and pass
 * them to `judge`, which weighs the enabled flags and versions. `mcp` reads a plain-text report
 * line by line, while `codexMCP` reads one JSON object. A missing answer or one that cannot be
 * parsed gives unknown rather than an error.
 */
#include "Platform/Json.h"
#include "Platform/LenientFields.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Agents/FirstRunProbe.h"
#include "QuillmarshCore/Git/Paths.h"

namespace FirstRunProbe {
namespace {

// A missing "version" text, or one that Version::parse rejects, gives none; `judge` counts such an
// entry as unreadable.
std::optional<FirstRun::Version> versionOf(const Json::Value& entry) {
    auto text = JsonFields::text(entry, "version");
    return text ? FirstRun::Version::parse(*text) : std::nullopt;
}

// Steps shared by both tools once the matching entries are known.
FirstRun::Plugin judge(const std::vector<Json::Value>& matching) {
    if (matching.empty()) return FirstRun::Plugin::absent();
    // This lambda returns the greatest version that parses; entries that do not parse are skipped,
    // so it gives none only when no entry parses.
    auto highest = [](const std::vector<const Json::Value*>& entries) {
        std::optional<FirstRun::Version> best;
        for (auto entry : entries)
            if (auto version = versionOf(*entry); version && (!best || *best < *version)) best = version;
        return best;
    };
    std::vector<const Json::Value*> all, enabled;
    for (const auto& entry : matching) {
        all.push_back(&entry);
        // Every match stays in `all` so a disabled result can still report a version; only entries
        // not marked false under "enabled" go into `enabled`.
        if (!JsonFields::isFalse(entry, "enabled")) enabled.push_back(&entry);
    }
    if (enabled.empty()) return FirstRun::Plugin::disabled(highest(all));
    auto best = highest(enabled);
    // One enabled entry at or above minimumPlugin is enough: for example, enabled entries 0.4.2
    // and 0.5.1 give present(0.5.1).
    if (best && !(*best < FirstRun::minimumPlugin)) return FirstRun::Plugin::present(*best);
    bool everyReadable =
        std::all_of(enabled.begin(), enabled.end(), [](auto entry) { return bool(versionOf(*entry)); });
    // Outdated requires every enabled version to be readable. For example, enabled entries 0.4.0
    // and one whose version will not parse give unknown, because the unreadable one might be new
    // enough.
    if (everyReadable && best) return FirstRun::Plugin::outdated(*best);
    return FirstRun::Plugin::unknown();
}

// A single non-object element rejects the whole array. An empty array gives an empty vector, which
// `judge` turns into absent.
std::optional<std::vector<Json::Value>> arrayOfObjects(const Json::Value& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<Json::Value> out;
    for (const auto& element : value) {
        if (!element.is_object()) return std::nullopt;
        out.push_back(element);
    }
    return out;
}

// What a "Status:" line says of the connection: failed, connected, or nothing either way.
std::optional<bool> connectedIn(const std::string& status) {
    // The failure words are checked first, so a status holding both "failed" and "connected" reads
    // as false. The caller passes lowercased text.
    if (status.find("failed") != std::string::npos || status.find("✘") != std::string::npos) return false;
    if (status.find("connected") != std::string::npos || status.find("✓") != std::string::npos) return true;
    return std::nullopt;
}

}

FirstRun::Plugin plugin(const std::optional<GitHubCLI::Output>& output,
                        const std::optional<std::filesystem::path>& project) {
    // A non-zero exit means the tool could not be asked, so the result is unknown, not absent.
    if (!output || output->status != 0) return FirstRun::Plugin::unknown();
    auto json = Json::tryParse(output->stdout);
    auto entries = json ? arrayOfObjects(*json) : std::nullopt;
    if (!entries) return FirstRun::Plugin::unknown();
    std::optional<std::string> projectPath;
    // Both this path and each entry's "projectPath" go through Paths::canonical, so spellings
    // through links compare equal.
    if (project) projectPath = Paths::canonical(*project).string();
    std::vector<Json::Value> matching;
    for (const auto& entry : *entries) {
        if (JsonFields::text(entry, "id") != pluginID) continue;
        auto scope = JsonFields::text(entry, "scope");
        if (!scope) continue;
        // User-scope installs always apply. Project and local installs apply only when a project
        // is given and the paths match. Any other scope is ignored.
        if (*scope == "user") {
            matching.push_back(entry);
        } else if (*scope == "project" || *scope == "local") {
            auto path = JsonFields::text(entry, "projectPath");
            if (projectPath && path && Paths::canonical(*path).string() == *projectPath) matching.push_back(entry);
        }
    }
    return judge(matching);
}

FirstRun::Plugin codexPlugin(const std::optional<GitHubCLI::Output>& output) {
    if (!output || output->status != 0) return FirstRun::Plugin::unknown();
    auto json = Json::tryParse(output->stdout);
    if (!json || !json->is_object() || !json->contains("installed")) return FirstRun::Plugin::unknown();
    auto entries = arrayOfObjects((*json)["installed"]);
    if (!entries) return FirstRun::Plugin::unknown();
    std::vector<Json::Value> matching;
    for (const auto& entry : *entries)
        if (JsonFields::text(entry, "pluginId") == pluginID && !JsonFields::isFalse(entry, "installed")) matching.push_back(entry);
    return judge(matching);
}

FirstRun::MCP mcp(const std::optional<GitHubCLI::Output>& output) {
    if (!output) return FirstRun::MCP::unknown();
    // The output and the error stream are joined, so a marker is found in either one.
    auto text = output->stdout + "\n" + output->stderr;
    if (output->status != 0) {
        constexpr std::string_view configured = "Configured servers:";
        if (auto at = text.find(configured); at != std::string::npos) {
            // Only the first non-blank line after the header is examined, because the `break`
            // stops after it. Example: "Configured servers:\n  other, claude.ai Pennoak" splits at
            // commas and matches connectorName, giving connector.
            auto lines = Text::nonEmptyPieces(std::string_view(text).substr(at + configured.size()), "\n");
            for (const auto& line : lines) {
                if (Text::trimmed(line).empty()) continue;
                for (const auto& name : Text::nonEmptyPieces(line, ","))
                    if (Text::trimmed(name) == connectorName) return FirstRun::MCP::connector();
                break;
            }
            return FirstRun::MCP::absent();
        }
        if (text.find("No MCP server") != std::string::npos) return FirstRun::MCP::absent();
        return FirstRun::MCP::unknown();
    }
    // A report with no "Scope:" line counts as user scope.
    std::string scope = "user";
    std::string status;  // the last "Status:" line's words, lowercased
    for (const auto& piece : Text::nonEmptyPieces(text, "\n")) {
        auto line = Text::trimmed(piece);
        if (line.starts_with("Scope:")) {
            // The scope text is cut down to a leading known word: "User (all projects)" lowercases
            // to "user (all projects)" and becomes "user".
            scope = Text::lowercased(Text::trimmed(line.substr(6)));
            for (const char* word : {"user", "local", "project"})
                if (scope.starts_with(word)) scope = word;
        } else if (line.starts_with("Status:")) {
            // A later "Status:" line replaces an earlier one, so the last one decides.
            status = Text::lowercased(line.substr(7));
        }
    }
    return FirstRun::MCP::server(scope, connectedIn(status));
}

FirstRun::MCP codexMCP(const std::optional<GitHubCLI::Output>& output) {
    if (!output) return FirstRun::MCP::unknown();
    if (output->status != 0) {
        auto text = output->stdout + "\n" + output->stderr;
        // Only this exact message means absent; any other failure stays unknown.
        return text.find("No MCP server named") != std::string::npos ? FirstRun::MCP::absent()
                                                                     : FirstRun::MCP::unknown();
    }
    auto json = Json::tryParse(output->stdout);
    // An object naming a different server counts as unknown, not absent.
    if (!json || !json->is_object() || JsonFields::text(*json, "name") != serverName) return FirstRun::MCP::unknown();
    if (JsonFields::isFalse(*json, "enabled")) return FirstRun::MCP::absent();
    // The JSON read here carries no scope or connection, so the scope is fixed at "user" and
    // connection is left unknown.
    return FirstRun::MCP::server("user", std::nullopt);
}

}
