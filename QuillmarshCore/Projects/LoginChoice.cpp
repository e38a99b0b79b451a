/*
 * Decides which login of an agent tool a project's local terminals use, then turns that into a
 * settings row and an environment. `AgentAccounts::chosen` matches the folder stored in
 * `localAccounts` under the tool's raw value against the logins it is given.
 * `LoginChoice::available` first adds a made-up default and any stored folder that still exists.
 * `line`, `environment` and `applying` each run `chosen` over that widened list. `saving` writes
 * or clears the stored folder that the other functions read.
 */
#include "QuillmarshCore/Projects/LoginChoice.h"

#include <algorithm>
#include <filesystem>

namespace AgentAccounts {

Chosen chosen(AgentCLI cli, const TarnProject& project, const std::vector<AgentAccount>& found) {
    // The fallback is the first found login of this tool without a folder, and the tool's
    // `defaultLogin` only when there is no such login.
    auto fallback = defaultLogin(cli);
    for (const auto& login : found)
        if (login.cli == cli && !login.configDir) {
            fallback = login;
            break;
        }
    auto stored = project.localAccounts.find(std::string(cli.rawValue()));
    // When nothing is stored, the choice is never stale.
    if (stored == project.localAccounts.end()) return Chosen{fallback, false};
    for (const auto& login : found)
        if (login.cli == cli && login.configDir == stored->second) return Chosen{login, false};
    return Chosen{fallback, true};
}

TerminalEnvironment terminalEnvironment(AgentCLI cli, const TarnProject& project,
                                        const std::vector<AgentAccount>& found) {
    // Only the chosen account is used; staleness does not change the environment.
    auto account = chosen(cli, project, found).account;
    return TerminalEnvironment{account.environment(), account.unsetVariables()};
}

}

namespace LoginChoice {

std::optional<std::string> Line::sentence() const {
    if (!staleFolder) return std::nullopt;
    return staleSentence(cli, *staleFolder);
}

std::string help(AgentCLI cli) {
    return "The " + std::string(cli.displayName()) +
           " login this project's local terminals start in. Cloud sessions keep their own account.";
}

std::string staleSentence(AgentCLI cli, const std::string& folder) {
    return "The login this project chose (" + std::filesystem::path(folder).filename().string() +
           ") is gone from this Mac, so " + std::string(cli.displayName()) +
           " starts on its default login. Choose another to change that.";
}

std::vector<AgentAccount> available(AgentCLI cli, const TarnProject& project, const std::vector<AgentAccount>& found,
                                    const Exists& exists) {
    std::vector<AgentAccount> logins;
    std::ranges::copy_if(found, std::back_inserter(logins), [&](const auto& login) { return login.cli == cli; });
    // When no login of the tool counts as default by `isDefault`, one named by the tool's raw
    // value and without a folder is put first.
    if (std::ranges::none_of(logins, [](const auto& login) { return login.isDefault(); }))
        logins.insert(logins.begin(), AgentAccount{cli, std::string(cli.rawValue()), {}, {}});
    auto stored = project.localAccounts.find(std::string(cli.rawValue()));
    // A stored folder that no found login has, but that `exists` still reports, is offered as its
    // own login, so `chosen` then matches it and the choice is not stale.
    if (stored != project.localAccounts.end() &&
        std::ranges::none_of(logins, [&](const auto& login) { return login.configDir == stored->second; }) &&
        exists(stored->second))
        logins.push_back(
            AgentAccount{cli, std::filesystem::path(stored->second).filename().string(), stored->second, {}});
    return logins;
}

std::optional<Line> line(AgentCLI cli, const TarnProject& project, const std::vector<AgentAccount>& found,
                         const Exists& exists) {
    auto logins = available(cli, project, found, exists);
    auto choice = AgentAccounts::chosen(cli, project, logins);
    // With one login and no stale choice, there is nothing to show.
    if (logins.size() < 2 && !choice.stale) return std::nullopt;
    std::optional<std::string> staleFolder;
    // `at` cannot miss here, because `chosen` reports stale only after finding a stored entry.
    if (choice.stale) staleFolder = project.localAccounts.at(std::string(cli.rawValue()));
    bool saved = choice.account.configDir.has_value();
    return Line{cli, logins, choice.account, choice.stale, saved, staleFolder};
}

AgentAccounts::TerminalEnvironment environment(AgentCLI cli, const TarnProject& project,
                                               const std::vector<AgentAccount>& found, const Exists& exists) {
    return AgentAccounts::terminalEnvironment(cli, project, available(cli, project, found, exists));
}

Environment applying(AgentCLI cli, const TarnProject& project, const std::vector<AgentAccount>& found,
                     const Exists& exists, Environment to) {
    auto changes = environment(cli, project, found, exists);
    // Names are removed before the login's variables are set, so a name both unset and set ends up
    // set.
    to = unsetting(changes.unset, std::move(to));
    for (const auto& [name, value] : changes.set) to[name] = value;
    return to;
}

Environment unsetting(const std::vector<std::string>& names, Environment from) {
    for (const auto& name : names) from.erase(name);
    return from;
}

void saving(const std::optional<std::string>& folder, AgentCLI cli, TarnProject& project) {
    auto key = std::string(cli.rawValue());
    // Only a path starting with '/' is stored. nullopt, an empty string or a relative path clears
    // the entry, sending the tool back to its fallback.
    if (folder && folder->starts_with('/'))
        project.localAccounts[key] = *folder;
    else
        project.localAccounts.erase(key);
}

}
