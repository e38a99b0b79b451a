/*
 * Turns the answers that agent CLIs give to fixed commands into a `State`: where the "pennoak"
 * marketplace comes from, whether the plugin is there, and how the MCP server entry carries its
 * key. `stateQuestions` gives the argument lists, and `state` reads their answers by position in
 * the same order. Marketplace lists are parsed as JSON for both CLIs. Claude's server entry is
 * read line by line from text, Codex's from a JSON transport object. The remaining helpers judge
 * sources and URLs and decide which key storage a CLI can use.
 */
#include "QuillmarshCore/Setup/Wiring.h"

#include "Platform/LenientFields.h"
#include "Platform/Text.h"

#include <algorithm>
#include "QuillmarshCore/Agents/FirstRunProbe.h"
#include "QuillmarshCore/Setup/PennoakWiring.h"

namespace Wiring {
namespace {

// The first object named "pennoak" of a marketplace list, else nothing.
const Json::Value* ourNamed(const Json::Value& list) {
    for (const auto& element : list)
        if (JsonFields::text(element, "name") == marketplaceName) return &element;
    return nullptr;
}

Marketplace judgeSource(std::string source) {
    // A foreign marketplace keeps its source text so it can be shown. Ours needs none.
    if (isOurSource(source)) return {Marketplace::Kind::ours, {}};
    return {Marketplace::Kind::foreign, std::move(source)};
}

// An empty list passes this check, and so later reads as an absent marketplace.
bool allObjects(const Json::Value& list) {
    return std::all_of(list.begin(), list.end(), [](const Json::Value& element) { return element.is_object(); });
}

std::string hostOf(const Url& url) {
    auto host = Text::lowercased(url.host.value_or(""));
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

// Space, tab, vertical tab and form feed, but not newlines. Claude indents its header lines, so
// this marks a continuation line.
bool isHorizontalSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

}

// An explicitly found binary wins over the CLI's default executable name.
std::string Target::program() const { return binary ? binary->path : std::string(account.cli.executable()); }

KeyStorage preferredStorage(AgentCLI) { return KeyStorage::environment; }

bool isSupported(KeyStorage storage, AgentCLI cli) {
    // Inline storage depends only on the CLI reading MCP configuration from stdin. Any other
    // storage is supported by claude and codex only.
    if (storage == KeyStorage::inlined) return cli.capabilities().mcpConfigFromStdin;
    return cli == AgentCLI::claude || cli == AgentCLI::codex;
}

KeyStorage effective(KeyStorage storage, AgentCLI cli) {
    // A storage the CLI cannot use falls back to the environment variable.
    return isSupported(storage, cli) ? storage : KeyStorage::environment;
}

std::vector<std::vector<std::string>> stateQuestions(AgentCLI cli) {
    switch (cli) {
    case AgentCLI::claude:
        // The order is fixed: `state` reads index 0 as the marketplace list, 1 as the plugin list
        // and 2 as the server entry. Gemini is asked nothing.
        return {{"plugin", "marketplace", "list", "--json"}, {"plugin", "list", "--json"}, {"mcp", "get", "pennoak"}};
    case AgentCLI::codex:
        return {{"plugin", "marketplace", "list", "--json"},
                {"plugin", "list", "--json"},
                {"mcp", "get", "pennoak", "--json"}};
    case AgentCLI::gemini: return {};
    }
    return {};
}

State state(AgentCLI cli, const Answers& given, const std::optional<std::filesystem::path>& project,
            const std::optional<SetupSecret>& key) {
    auto answers = given;
    // Missing trailing answers are padded with default entries, so fewer than three answers read
    // as "no answer" and are never read past the end.
    answers.resize(std::max<std::size_t>(answers.size(), 3));
    switch (cli) {
    case AgentCLI::claude:
        return {claudeMarketplace(answers[0]), FirstRunProbe::plugin(answers[1], project),
                claudeServer(answers[2], key)};
    case AgentCLI::codex:
        return {codexMarketplace(answers[0]), FirstRunProbe::codexPlugin(answers[1]), codexServer(answers[2])};
    case AgentCLI::gemini: break;
    }
    // Gemini, and any CLI not matched above, gives an unknown marketplace, plugin and server.
    return {Marketplace{}, FirstRun::Plugin::unknown(), Server{}};
}

Marketplace claudeMarketplace(const std::optional<GitHubCLI::Output>& answer) {
    // A missing or failed answer gives the default marketplace. "absent" is reserved for a
    // well-formed list that lacks our name.
    if (!answer || answer->status != 0) return {};
    auto json = Json::tryParse(answer->stdout);
    // A single non-object element rejects the whole list.
    if (!json || !json->is_array() || !allObjects(*json)) return {};
    auto ours = ourNamed(*json);
    if (!ours) return {Marketplace::Kind::absent, {}};
    // The keys are tried in this order, and the first one holding text decides. Without any of
    // them, "?" is judged, which always comes out foreign.
    for (const char* key : {"repo", "url", "path", "source"})
        if (auto source = JsonFields::text(*ours, key)) return judgeSource(*source);
    return judgeSource("?");
}

Marketplace codexMarketplace(const std::optional<GitHubCLI::Output>& answer) {
    if (!answer || answer->status != 0) return {};
    auto json = Json::tryParse(answer->stdout);
    if (!json || !json->is_object() || !json->contains("marketplaces")) return {};
    const auto& list = (*json)["marketplaces"];
    if (!list.is_array() || !allObjects(list)) return {};
    auto ours = ourNamed(list);
    if (!ours) return {Marketplace::Kind::absent, {}};
    // A nested "marketplaceSource.source" wins over "root".
    if (auto nested = JsonFields::object(*ours, "marketplaceSource"))
        if (auto source = JsonFields::text(*nested, "source")) return judgeSource(*source);
    if (auto root = JsonFields::text(*ours, "root")) return judgeSource(*root);
    return judgeSource("?");
}

bool isOurSource(std::string_view given) {
    auto source = Text::lowercased(Text::trimmed(given));
    const std::string repository(marketplaceSource);
    if (source == repository) return true;
    // What is left once a known form's front is taken off must be exactly the repository.
    auto isRepository = [&](std::string_view rest) {
        if (rest.ends_with("/")) rest.remove_suffix(1);
        if (rest.ends_with(".git")) rest.remove_suffix(4);
        return rest == repository;
    };
    for (std::string_view front : {"https://github.com/", "https://www.github.com/", "ssh://git@github.com/",
                                   "ssh://github.com/", "git@github.com:", "github.com/"})
        if (source.starts_with(front) && isRepository(std::string_view(source).substr(front.size()))) return true;
    return false;
}

bool isOurs(const std::optional<std::string>& url, const Url& server) {
    if (!url) return false;
    auto parsed = Url::parse(*url);
    // Both sides need a non-empty host. Scheme and port are never compared.
    if (!parsed || !parsed->host || parsed->host->empty() || !server.host || server.host->empty()) return false;
    if (hostOf(*parsed) != hostOf(server)) return false;
    // "/api/mcp" and paths under it match, but "/api/mcpx" does not.
    return parsed->path == "/api/mcp" || parsed->path.starts_with("/api/mcp/");
}

bool carriesKeySafely(const Entry& entry) {
    if (!entry.url) return false;
    auto parsed = Url::parse(*entry.url);
    return parsed && PennoakWiring::mayCarryKey(*parsed);
}

// The result is true only for an enabled user-scope claude entry that points at exactly
// "/api/mcp". It must have no other headers, and carry its key inline or through the expected
// variable. Every other combination gives false.
bool lacksBoardHeader(const Entry& entry, AgentCLI cli, const Url& server) {
    if (cli != AgentCLI::claude) return false;
    if (entry.boardHeader || entry.otherHeaders || !entry.enabled) return false;
    if (entry.scope != "user" || !isOurs(entry.url, server)) return false;
    auto parsed = Url::parse(*entry.url);
    if (!parsed || parsed->path != "/api/mcp") return false;
    if (entry.auth.kind == Auth::Kind::inlined) return true;
    return entry.auth.kind == Auth::Kind::variable && entry.auth.name == keyVariable;
}

std::optional<std::string> trimmedURL(std::string_view text) {
    auto trimmed = Text::trimmedSpaces(text);
    auto parsed = Url::parse(trimmed);
    if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
    auto path = Percent::decode(parsed->path);
    while (path.ends_with("/")) path.pop_back();
    auto scheme = parsed->scheme.empty() ? std::string("https") : parsed->scheme;
    return scheme + "://" + *parsed->host + (parsed->port ? ":" + *parsed->port : std::string()) + path;
}

std::optional<std::string> variableName(std::string_view bearer) {
    constexpr std::string_view front = "Bearer ${";
    // Only the exact form "Bearer ${NAME}" is a variable reference. "Bearer $X" or "Bearer ${1X}"
    // give nothing, and the caller then treats the value as inline.
    if (!bearer.starts_with(front) || !bearer.ends_with("}") || bearer.size() < front.size() + 1) return std::nullopt;
    auto name = bearer.substr(front.size(), bearer.size() - front.size() - 1);
    if (name.empty()) return std::nullopt;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!(letter(name.front()) || name.front() == '_')) return std::nullopt;
    for (char c : name)
        if (!(letter(c) || (c >= '0' && c <= '9') || c == '_')) return std::nullopt;
    return std::string(name);
}

Server claudeServer(const std::optional<GitHubCLI::Output>& answer, const std::optional<SetupSecret>& key) {
    auto probe = FirstRunProbe::mcp(answer);
    switch (probe.kind) {
    case FirstRun::MCP::Kind::unknown: return {Server::Kind::unknown};
    case FirstRun::MCP::Kind::absent: return {Server::Kind::absent};
    case FirstRun::MCP::Kind::connector: return {Server::Kind::connector};
    // Only a probe that found a server goes on to parse the text. The other kinds map one to one.
    case FirstRun::MCP::Kind::server: break;
    }
    Entry entry;
    entry.scope = probe.scope;
    entry.connected = probe.connected;
    bool refusal = false, inHeaders = false;
    std::string_view rest = answer->stdout;
    while (true) {
        auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        auto trimmed = Text::trimmedSpaces(line);
        // An "Issue:" line is refused when it mentions 401, 403 or "rejected". A later "Issue:"
        // line overwrites an earlier one.
        if (trimmed.starts_with("Issue:")) {
            auto lower = Text::lowercased(trimmed);
            refusal = lower.find("401") != std::string::npos || lower.find("403") != std::string::npos ||
                      lower.find("rejected") != std::string::npos;
        } else if (trimmed.starts_with("URL:")) {
            entry.url = trimmedURL(trimmed.substr(4));
            inHeaders = false;
        } else if (trimmed == "Headers:") {
            inHeaders = true;
        } else if (inHeaders) {
            auto lower = Text::lowercased(trimmed);
            if (lower.starts_with("authorization:")) {
                auto value = Text::trimmedSpaces(trimmed.substr(14));
                if (auto name = variableName(value)) {
                    entry.auth = Auth::variable(*name);
                } else {
                    entry.auth = {Auth::Kind::inlined, {}};
                    // Whether the inline value holds the current key is known only when a key was
                    // given, and only for the exact "Bearer " form.
                    if (key) entry.holdsKey = value == "Bearer " + key->value();
                }
            } else if (lower.starts_with("x-pennoak-board:")) {
                entry.boardHeader = true;
            } else if (trimmed.empty()) {
                inHeaders = false;
            } else if (!line.empty() && isHorizontalSpace(line.front())) {
                if (trimmed.find(':') != std::string::npos) entry.otherHeaders = true;
            } else {
                inHeaders = false;
            }
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    // A refusal counts as rejected only when the probe also reports no connection.
    entry.rejected = entry.connected == false && refusal;
    return Server::of(entry);
}

Server codexServer(const std::optional<GitHubCLI::Output>& answer) {
    auto probe = FirstRunProbe::codexMCP(answer);
    if (probe.kind == FirstRun::MCP::Kind::unknown || !answer) return {Server::Kind::unknown};
    // "absent" needs the command to have failed as well. An absent probe with status 0 still goes
    // on to parse the JSON.
    if (probe.kind == FirstRun::MCP::Kind::absent && answer->status != 0) return {Server::Kind::absent};
    auto json = Json::tryParse(answer->stdout);
    auto transport = json ? JsonFields::object(*json, "transport") : nullptr;
    if (!transport) return {Server::Kind::unknown};
    Entry entry;
    // `std::map` keeps names sorted, so the choice below does not depend on JSON key order.
    std::map<std::string, std::string> headerVariables;
    if (auto headers = JsonFields::object(*transport, "env_http_headers"))
        for (const auto& [name, value] : headers->items())
            if (value.is_string()) headerVariables.emplace(name, value.get<std::string>());
    auto bearer = JsonFields::text(*transport, "bearer_token_env_var");
    auto helpers = JsonFields::object(*transport, "http_headers");
    // Precedence runs as follows: a bearer variable, then the variable of an Authorization header,
    // then any header variable, then static headers, then a helper, then none.
    if (bearer && !bearer->empty()) {
        entry.auth = Auth::variable(*bearer);
    } else if (auto authorization =
                   std::find_if(headerVariables.begin(), headerVariables.end(),
                                [](auto& pair) { return Text::lowercased(pair.first) == "authorization"; });
               authorization != headerVariables.end()) {
        entry.auth = Auth::variable(authorization->second);
    } else if (!headerVariables.empty()) {
        std::string smallest = headerVariables.begin()->second;
        // The smallest variable name is chosen, not the smallest header name. So
        // {"X-B":"VA","X-A":"VB"} gives "VA".
        for (const auto& [name, value] : headerVariables) smallest = std::min(smallest, value);
        entry.auth = Auth::variable(smallest);
    } else if (helpers && !helpers->empty()) {
        entry.auth = {Auth::Kind::inlined, {}};
    } else if (JsonFields::text(*transport, "http_headers_helper")) {
        entry.auth = {Auth::Kind::helper, {}};
    } else {
        entry.auth = {Auth::Kind::none, {}};
    }
    if (auto url = JsonFields::text(*transport, "url")) entry.url = trimmedURL(*url);
    // "enabled" is read from the top-level object, not the transport. A missing or non-boolean
    // value keeps the entry's default.
    if (auto enabled = json->find("enabled"); enabled != json->end() && enabled->is_boolean())
        entry.enabled = enabled->get<bool>();
    return Server::of(entry);
}

}
