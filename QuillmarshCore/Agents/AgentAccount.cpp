/*
 * Derives the tool variable settings and id of one sign-in from `cli` and `configDir`.
 * `unsetVariables` is defined through `environment`, so exactly one of the two lists is non-empty.
 */
#include "QuillmarshCore/Agents/AgentAccount.h"

std::map<std::string, std::string> AgentAccount::environment() const {
    if (!configDir || configDir->empty()) return {};
    return {{std::string(cli.configVariable()), *configDir}};
}

std::vector<std::string> AgentAccount::unsetVariables() const {
    if (!environment().empty()) return {};
    return {std::string(cli.configVariable())};
}

std::string AgentAccount::id() const {
    if (cli == AgentCLI::claude) return configDir.value_or("");
    return std::string(cli.rawValue()) + ":" + configDir.value_or("");
}

std::size_t std::hash<AgentAccount>::operator()(const AgentAccount& account) const noexcept {
    std::hash<std::string> text;
    // Each field is shifted by a different amount before the xor, so equal text in two fields does
    // not cancel out.
    return text(std::string(account.cli.rawValue())) ^ (text(account.name) << 1) ^
           (text(account.configDir.value_or("\x01")) << 2) ^ (text(account.email.value_or("\x01")) << 3);
}
