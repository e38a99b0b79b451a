/*
 * Writes the Claude Code settings document for one build and reads the person's own settings into
 * widening sentences. `settings` returns either a full-access document with the sandbox off, or a
 * sandboxed one whose read and write lists grow with the facts. The helpers beside it say whether
 * local settings load, where test browsers live and whether the agent is supported.
 * `Widenings::list` walks a parsed document through lookups that fall back to an empty object or
 * list. A missing or wrongly typed key therefore yields no sentence rather than an error, and
 * `read` applies `list` to files and drops repeats.
 */
#include "QuillmarshCore/Unattended/UnattendedSettings.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Agents/AgentCLI.h"
#include "QuillmarshCore/Agents/AgentHooks.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/Paths.h"

#include <algorithm>
#include <cstdlib>

namespace Unattended {

namespace {

// A folder's path as the sandbox lists it: without a trailing "/".
std::string pathText(const std::filesystem::path& folder) {
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

Json::Value hiddenCredentials() {
    Json::Value list = Json::Value::array();
    // Each hidden variable becomes a deny entry, so the sandbox keeps it from the agent's
    // commands.
    for (const auto& name : hiddenVariables) list.push_back({{"name", name}, {"mode", "deny"}});
    return list;
}

}

std::string settings(const Facts& facts, const std::filesystem::path& hooks,
                     const std::optional<std::filesystem::path>& gh,
                     const std::optional<std::filesystem::path>& browsers) {
    // Full access keeps the hooks and the denied commands but turns the sandbox off, with no
    // filesystem or network lists.
    if (facts.access == Access::full)
        return Json::pretty({
            {"hooks", AgentHooks::hooks()},
            {"permissions", {{"allow", fullTools}, {"deny", deniedCommands}}},
            {"sandbox", {{"enabled", false}}},
        });

    // The hooks folder is always readable; writes start empty, and only a local remote adds one.
    std::vector<std::string> reads{pathText(hooks)}, writes;
    // The browser cache is added only when local servers are on and the cache was found.
    if (facts.localServers && browsers) reads.push_back(pathText(*browsers));
    if (facts.usesGitHub() && gh) reads.push_back(pathText(*gh));
    // A published build whose origin is a local folder must both read and write that folder for
    // its push to land.
    if (facts.publishes && facts.remote.kind == Remote::Kind::local) {
        reads.push_back(pathText(facts.remote.text));
        writes.push_back(pathText(facts.remote.text));
    }
    Json::Value filesystem = {{"disabled", false}, {"allowRead", reads}};
    // With nothing to write, "allowWrite" is left out entirely rather than given as an empty list.
    if (!writes.empty()) filesystem["allowWrite"] = writes;
    // Weaker network isolation is turned on only for GitHub builds, and local port binding follows
    // `localServers`.
    return Json::pretty({
        {"hooks", AgentHooks::hooks()},
        {"permissions",
         {{"allow", allowedTools},
          {"deny", deniedCommands},
          {"blockReadsOutsideWorkingDirectories", true},
          {"blockWritesOutsideWorkingDirectories", true}}},
        {"sandbox",
         {{"enabled", true},
          {"failIfUnavailable", true},
          {"autoAllowBashIfSandboxed", true},
          {"allowUnsandboxedCommands", false},
          {"enableWeakerNetworkIsolation", facts.usesGitHub()},
          {"allowAppleEvents", false},
          {"filesystem", filesystem},
          {"network",
           {{"allowedDomains", hosts},
            {"strictAllowlist", true},
            {"allowLocalBinding", facts.localServers},
            {"allowAllUnixSockets", false}}},
          {"credentials", {{"envVars", hiddenCredentials()}}}}},
    });
}

std::filesystem::path localSettings(const std::filesystem::path& checkout) {
    return checkout / ".claude" / "settings.local.json";
}

// Returns false when a worktree other than the checkout has a local settings file of any kind.
// `ls-files --error-unmatch` succeeds only for a tracked file, which also returns false. Its
// exception, whether for an untracked file or a failure of git, returns true.
bool loadsLocalSettings(const std::optional<std::filesystem::path>& worktree, const std::filesystem::path& checkout) {
    if (worktree && Paths::canonical(*worktree) != Paths::canonical(checkout) &&
        Paths::kind(localSettings(*worktree)) != Paths::Kind::missing)
        return false;
    try {
        Git::run({"ls-files", "--error-unmatch", "--", ".claude/settings.local.json"}, checkout);
        return false;
    } catch (const std::exception&) { return true; }
}

std::optional<std::filesystem::path> browserCache(const std::filesystem::path& home) {
    auto folder = home / ".cache" / "ms-playwright";
    std::error_code error;
    // The error_code overload makes an unreadable folder count as absent instead of throwing.
    if (std::filesystem::is_directory(folder, error)) return folder;
    return std::nullopt;
}

std::optional<std::filesystem::path> browserCache() { return browserCache(Paths::home()); }

bool supports(std::string_view agent) { return AgentCLI::program(agent) == AgentCLI(AgentCLI::claude); }

namespace Widenings {

namespace {

const Json::Value& objectAt(const Json::Value& object, std::string_view key) {
    // A static empty object lets the function return a reference even when the key is absent.
    static const Json::Value empty = Json::Value::object();
    const Json::Value* found = object.is_object() ? Json::member(object, key) : nullptr;
    return found && found->is_object() ? *found : empty;
}

std::vector<std::string> strings(const Json::Value& object, std::string_view key) {
    std::vector<std::string> out;
    const Json::Value* found = Json::member(object, key);
    if (!found || !found->is_array()) return out;
    // Entries that are not strings are skipped without a word.
    for (const auto& entry : *found)
        if (entry.is_string()) out.push_back(entry.get<std::string>());
    return out;
}

std::vector<std::string> beginningWith(const std::vector<std::string>& list, std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& entry : list)
        if (entry.starts_with(prefix)) out.push_back(entry);
    return out;
}

void append(std::vector<std::string>& list, const std::vector<std::string>& more) {
    list.insert(list.end(), more.begin(), more.end());
}

std::string quoted(const std::vector<std::string>& list) {
    std::vector<std::string> each;
    // Wraps each entry in curly quotes: {"a", "b"} becomes “a”, “b”.
    for (const auto& entry : list) each.push_back("\u201c" + entry + "\u201d");
    return Text::joined(each, ", ");
}

}

std::filesystem::path userSettings() {
    const char* configured = std::getenv("CLAUDE_CONFIG_DIR");
    // A CLAUDE_CONFIG_DIR that is set but empty is treated as unset.
    if (configured && *configured) return std::filesystem::path(configured) / "settings.json";
    return Paths::home() / ".claude" / "settings.json";
}

std::vector<std::string> list(std::string_view document) {
    auto parsed = Json::tryParse(document);
    // Text that does not parse, or a root that is an array or a scalar, gives no sentences.
    if (!parsed || !parsed->is_object()) return {};
    const Json::Value& root = *parsed;
    const Json::Value& sandbox = objectAt(root, "sandbox");
    const Json::Value& filesystem = objectAt(sandbox, "filesystem");
    const Json::Value& network = objectAt(sandbox, "network");
    const Json::Value& permissions = objectAt(root, "permissions");
    auto allow = strings(permissions, "allow");

    std::vector<std::string> sentences;
    if (auto excluded = strings(sandbox, "excludedCommands"); !excluded.empty())
        sentences.push_back("Commands matching " + quoted(excluded) +
                            " run outside the sandbox, with everything you can reach. Claude Code asks you before "
                            "each, unless a rule of yours already allows it.");
    // One write sentence gathers three sources: the sandbox's allowWrite, "Edit(" permission rules
    // kept as written, and additionalDirectories.
    auto writes = strings(filesystem, "allowWrite");
    append(writes, beginningWith(allow, "Edit("));
    append(writes, strings(permissions, "additionalDirectories"));
    if (!writes.empty()) sentences.push_back("It can also write to " + quoted(writes) + ".");
    if (auto reads = strings(filesystem, "allowRead"); !reads.empty())
        sentences.push_back("It can also read " + quoted(reads) + ".");
    auto reach = strings(network, "allowedDomains");
    // Domains come from both the sandbox network list and "WebFetch(domain:" permission rules.
    append(reach, beginningWith(allow, "WebFetch(domain:"));
    if (!reach.empty()) sentences.push_back("It can also reach " + quoted(reach) + ".");
    auto services = strings(network, "allowUnixSockets");
    append(services, strings(network, "allowMachLookup"));
    if (!services.empty())
        sentences.push_back("It can also talk to these services on this Mac, which the sandbox does not confine: " +
                            quoted(services) + ".");
    std::vector<std::string> tools;
    // Any "mcp__" rule counts except those beginning "mcp__pennoak", which the build uses as its
    // own.
    for (const auto& entry : beginningWith(allow, "mcp__"))
        if (!entry.starts_with("mcp__pennoak")) tools.push_back(entry);
    if (!tools.empty())
        sentences.push_back("These tools of yours run without asking, outside the sandbox: " + quoted(tools) + ".");
    std::vector<std::string> hooks;
    // Only the hook event names are listed, sorted so their order in the document does not matter.
    for (const auto& [key, value] : objectAt(root, "hooks").items()) hooks.push_back(key);
    std::ranges::sort(hooks);
    if (!hooks.empty())
        sentences.push_back("Your own hooks (" + Text::joined(hooks, ", ") +
                            ") run outside the sandbox, in the worktree. One that runs something from the project (a "
                            "script, a formatter it installs) runs what the agent wrote.");
    // The sentences always come in the same order, so the same settings give the same list.
    return sentences;
}

std::vector<std::string> read(const std::filesystem::path& file) {
    // When `Files::read` gives nothing, the file contributes no sentences.
    auto bytes = Files::read(file, 16 * Files::MiB);
    return bytes ? list(*bytes) : std::vector<std::string>{};
}

std::vector<std::string> read(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> sentences;
    for (const auto& file : files)
        for (auto& sentence : read(file))
            if (std::ranges::find(sentences, sentence) == sentences.end()) sentences.push_back(std::move(sentence));
    return sentences;
}

}

}
