#pragma once
// How the service is wired into the agent tools of each sign-in: its plugin marketplace, its plugin
// and its MCP server entry. This header holds the names the service lives under inside the tools,
// the values that say what one login has now and the pure readers of the tools' answers
// (Wiring.cpp); the planner that turns such a state into steps (WiringPlan.cpp); and the outcome of
// a step, the rules that word it and the check of a run against the tools' settings read again
// (WiringOutcome.cpp). Only Claude Code and Codex are wired: Gemini CLI is asked nothing.
//
// Nothing here runs a program, reads a file or throws: what cannot be read is an `unknown` case,
// and every problem of a step becomes an `Outcome` with a sentence. The MCP key is never part of a
// `Call`; whoever runs a keyed call inserts it on standard input.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"
#include "Platform/Url.h"
#include "QuillmarshCore/Agents/AgentAccount.h"
#include "QuillmarshCore/Agents/AgentBinaries.h"
#include "QuillmarshCore/Agents/FirstRunPlugin.h"
#include "QuillmarshCore/Agents/FirstRunProbe.h"
#include "QuillmarshCore/Git/GitHubCLI.h"
#include "QuillmarshCore/Setup/SetupSecret.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Wiring {

inline constexpr std::string_view marketplaceName = "pennoak";
inline constexpr std::string_view marketplaceSource = "tessel-co/pennoak-plugin";
inline constexpr std::string_view pluginID = FirstRunProbe::pluginID;
inline constexpr std::string_view serverName = FirstRunProbe::serverName;
inline constexpr std::string_view keyVariable = "PENNOAK_MCP_KEY";
inline constexpr std::string_view boardHeader = "X-Pennoak-Board";
inline constexpr std::string_view boardHeaderValue = "${PENNOAK_BOARD:-}";
// The variables by which Claude Code marks a process as one of its own sessions; no setup command
// may inherit them.
inline constexpr std::array<std::string_view, 7> sessionVariables{"CLAUDECODE",
                                                                  "CLAUDE_CODE_ENTRYPOINT",
                                                                  "CLAUDE_CODE_SESSION_ID",
                                                                  "CLAUDE_CODE_SSE_PORT",
                                                                  "CLAUDE_CODE_CHILD_SESSION",
                                                                  "CLAUDE_CODE_EXECPATH",
                                                                  "CLAUDE_PID"};

// One sign-in of one agent tool.
struct Target {
    AgentAccount account{AgentCLI::claude, "claude", std::nullopt, std::nullopt};
    std::optional<AgentBinary> binary = std::nullopt;

    AgentCLI cli() const { return account.cli; }
    // The executable's path when found, else the tool's plain command name.
    std::string program() const;
    bool operator==(const Target&) const = default;
};

// How the MCP key reaches the tool: named in the environment, or written into the tool's settings.
enum class KeyStorage { environment, inlined };

}

template <>
struct EnumWords<Wiring::KeyStorage> {
    using KeyStorage = Wiring::KeyStorage;
    static constexpr std::pair<KeyStorage, std::string_view> cases[] = {{KeyStorage::environment, "environment"},
                                                                        {KeyStorage::inlined, "inline"}};
};

namespace Wiring {
// The environment form for every tool: a key written into a tool's settings file is one more copy
// of it on disk, so the inline form is used only when asked for.
KeyStorage preferredStorage(AgentCLI cli);
// Inline only for Claude Code (it takes a server's settings on standard input); the environment
// form for Claude Code and Codex, not Gemini CLI.
bool isSupported(KeyStorage storage, AgentCLI cli);
KeyStorage effective(KeyStorage storage, AgentCLI cli);

struct Marketplace {
    enum class Kind {
        foreign,  // a marketplace of that name from another `source` ("?" when none was given)
        unknown,
        absent,
        ours,
    };
    Kind kind = Kind::unknown;
    std::string source = {};
    bool operator==(const Marketplace&) const = default;
};

struct Auth {
    enum class Kind {
        variable,  // the key comes from the environment variable `name`
        unknown,
        none,
        inlined,  // a key is written in the entry itself
        helper,   // a helper program supplies the headers
    };
    Kind kind = Kind::none;
    std::string name = {};
    static Auth variable(std::string name) { return {Kind::variable, std::move(name)}; }
    bool operator==(const Auth&) const = default;
};

// The service's MCP server entry as one tool has it.
struct Entry {
    std::optional<std::string> url = std::nullopt;  // normalised by `trimmedURL`
    std::string scope = "user";
    Auth auth = {};
    std::optional<bool> connected = std::nullopt;  // Claude Code's status; absent when not said
    bool rejected = false;                         // the service refused the entry's key
    bool enabled = true;
    bool boardHeader = false;                     // lists the board header (Claude Code)
    bool otherHeaders = false;                    // lists headers besides authorization and board
    std::optional<bool> holdsKey = std::nullopt;  // an inline key is exactly the kept one
    bool operator==(const Entry&) const = default;
};

struct Server {
    enum class Kind { entry, unknown, absent, connector };
    Kind kind = Kind::unknown;
    std::optional<Entry> entry = std::nullopt;
    static Server of(Entry entry) { return {Kind::entry, std::move(entry)}; }
    bool operator==(const Server&) const = default;
};

struct State {
    Marketplace marketplace = {};
    FirstRun::Plugin plugin = {};
    Server server = {};
    bool operator==(const State&) const = default;
};

using Answers = std::vector<std::optional<GitHubCLI::Output>>;

// The three questions to ask a tool (marketplaces, plugins, server); none for Gemini CLI.
std::vector<std::vector<std::string>> stateQuestions(AgentCLI cli);
// Reads the answers in question order (missing ones count as absent).
State state(AgentCLI cli, const Answers& answers, const std::optional<std::filesystem::path>& project,
            const std::optional<SetupSecret>& key);
Marketplace claudeMarketplace(const std::optional<GitHubCLI::Output>& answer);
Marketplace codexMarketplace(const std::optional<GitHubCLI::Output>& answer);
Server claudeServer(const std::optional<GitHubCLI::Output>& answer, const std::optional<SetupSecret>& key);
Server codexServer(const std::optional<GitHubCLI::Output>& answer);

// Whether a marketplace source is exactly the service's repository: its short "owner/repository"
// form, or the repository on github.com in https, ssh or scp form (".git" and a final "/" allowed).
// A look-alike repository, path or host is not.
bool isOurSource(std::string_view source);
// Whether an entry's address is the service's MCP address on `server`: the same host (letter case
// and one leading "www." aside), and the path "/api/mcp" or below it.
bool isOurs(const std::optional<std::string>& url, const Url& server);
// Whether the entry's address may carry the key (https, or http to this machine).
bool carriesKeySafely(const Entry& entry);
// The service's Claude Code entry in the workbench's own form, only without the board header.
bool lacksBoardHeader(const Entry& entry, AgentCLI cli, const Url& server);
// scheme://host[:port]/path of an address with a host, without user, query, fragment or final "/".
std::optional<std::string> trimmedURL(std::string_view text);
// The NAME of "Bearer ${NAME}".
std::optional<std::string> variableName(std::string_view bearer);

// ---- The plan ----------------------------------------------------------------------------------

struct Call {
    // The command reads `prefix`, the key and `suffix` on its standard input.
    struct Keyed {
        std::string prefix;
        std::string suffix;
        bool operator==(const Keyed&) const = default;
    };
    std::string program = {};
    std::vector<std::string> arguments = {};
    std::map<std::string, std::string> environment = {};
    std::vector<std::string> unset = {};
    std::optional<Keyed> stdin = std::nullopt;

    // The command as shown: the tool's name (or the program), the arguments, each quoted; a keyed
    // call reads "(the server's settings, with your key) | " first.
    std::string display() const;
    bool operator==(const Call&) const = default;
};

struct Step {
    enum class Kind { marketplace, plugin, mcp };
    struct Disposition {
        enum class Kind { skip, blocked, run };
        Kind kind = Kind::run;
        std::string text;
        static Disposition skip(std::string text) { return {Kind::skip, std::move(text)}; }
        static Disposition blocked(std::string text) { return {Kind::blocked, std::move(text)}; }
        static Disposition run() { return {Kind::run, {}}; }
        bool operator==(const Disposition&) const = default;
    };

    std::string id = {};
    Kind kind = Kind::marketplace;
    std::string title = {};
    Target target = {};
    std::vector<Call> calls = {};
    Disposition disposition = {};
    std::vector<std::string> after = {};
    bool existingIsFine = false;      // "already exists" from the single add means the server was found
    bool replaces = false;            // the first call removes the entry, the second adds it anew
    bool updatesBoardHeader = false;  // the replacement only adds the board header
    bool securesAddress = false;      // the replacement moves a key sent in the clear to https
    std::optional<KeyStorage> addsIn = std::nullopt;
    std::optional<std::string> note = std::nullopt;
    bool operator==(const Step&) const = default;
};

}

template <>
struct EnumWords<Wiring::Step::Kind> {
    using Kind = Wiring::Step::Kind;
    static constexpr std::pair<Kind, std::string_view> cases[] = {
        {Kind::marketplace, "marketplace"}, {Kind::plugin, "plugin"}, {Kind::mcp, "mcp"}};
};

namespace Wiring {

// The form in which each account's own entry was last written, by `AgentAccount::id`.
using CarriedForms = std::map<std::string, KeyStorage>;

// The three steps of one Claude Code or Codex target; none for Gemini CLI.
std::vector<Step> plan(const Target& target, const State& state, const Url& server, const Url& mcpURL,
                       const std::optional<KeyStorage>& storage, const std::optional<KeyStorage>& addAgainIn);
std::vector<Step> plan(const std::vector<std::pair<Target, State>>& pairs, const Url& server, const Url& mcpURL,
                       const std::optional<KeyStorage>& storage, const CarriedForms& forms);
CarriedForms carriedForms(const std::vector<Step>& steps, const std::vector<std::pair<Target, State>>& before,
                          const CarriedForms& previous);
bool needsKey(const std::vector<Step>& steps);
// What a person types to run the tool of `target` with `arguments` (not quoted).
std::string typed(const Target& target, std::string_view arguments);
std::string otherKeyWords(const Target& target);
std::string updateTitle(std::string_view label);
std::string slug(const AgentAccount& account);
// "Claude Code", or "Claude Code (work)" for an account with a folder.
std::string label(const Target& target);

// ---- Outcomes ----------------------------------------------------------------------------------

struct Outcome {
    enum class Kind { done, skipped, blocked, failed, notRun };
    Kind kind = Kind::notRun;
    std::string text = {};    // done, skipped, blocked: the sentence; failed: the reason
    std::string output = {};  // failed: what it printed, the key hidden

    static Outcome done(std::string text) { return {Kind::done, std::move(text), {}}; }
    static Outcome skipped(std::string text) { return {Kind::skipped, std::move(text), {}}; }
    static Outcome blocked(std::string text) { return {Kind::blocked, std::move(text), {}}; }
    static Outcome failed(std::string reason, std::string output) {
        return {Kind::failed, std::move(reason), std::move(output)};
    }
    static Outcome notRun() { return {}; }
    bool isGood() const { return kind == Kind::done || kind == Kind::skipped; }
    bool operator==(const Outcome&) const = default;
};
using Outcomes = std::map<std::string, Outcome>;

inline constexpr std::string_view noKeyForCommand = "Quillmarsh has no key to give this command.";
inline constexpr std::string_view dependencyFailed = "Didn't run: a step it needs failed.";

Outcome outcome(const Step& step, std::int32_t status, std::string_view output, const std::optional<SetupSecret>& key,
                std::optional<int> commandsRun);
std::string reason(const Step& step, std::string_view output, const std::optional<Json::Value>& json,
                   std::int32_t status);
std::string doneWords(const Step& step, std::string_view output, const std::optional<Json::Value>& json);
std::optional<Json::Value> lastJSONLine(std::string_view text);
std::string firstLine(std::string_view text);
bool finished(const Outcomes& outcomes, const std::vector<Step>& steps);
// Replaces good outcomes that the tools' settings read after the run contradict.
Outcomes verify(const std::vector<Step>& steps, const Outcomes& outcomes, const std::map<std::string, State>& after,
                const Url& server, std::optional<bool> keyAccepted);
std::optional<Outcome> mcpFailure(const Step& step, const Server& state, bool wrote, bool added, const Url& server,
                                  std::optional<bool> keyAccepted);
std::vector<std::string> doneNotes(bool readsVariable);

}
