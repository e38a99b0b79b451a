/*
 * Answers every per-tool question about the three agent tools — names, folders, variables, hook
 * handling, install steps, command options and capabilities — from the single `value_` each
 * `AgentCLI` holds. Most answers are three-entry tables indexed through `pick`, and the rest are
 * switches. It also tells which tool a command line runs, and it converts the tool to and from
 * JSON text through its raw value.
 */
#include "QuillmarshCore/Agents/AgentCLI.h"

#include "Platform/Json.h"
#include "Platform/Uuid.h"

namespace {

// One answer per tool, in the order of `AgentCLI::Value`.
template <class T>
const T& pick(AgentCLI cli, const std::array<T, 3>& answers) {
    // The enum's value is the index, so each table must list its answers in the order of `Value`.
    return answers[static_cast<size_t>(static_cast<AgentCLI::Value>(cli))];
}

}

std::string_view AgentCLI::rawValue() const { return ::rawValue(value_); }

std::optional<AgentCLI> AgentCLI::fromRawValue(std::string_view text) {
    if (auto value = ::fromRawValue<Value>(text)) return AgentCLI(*value);
    return std::nullopt;
}

std::string_view AgentCLI::displayName() const {
    static constexpr std::array<std::string_view, 3> names{"Claude Code", "Codex", "Gemini CLI"};
    return pick(*this, names);
}

std::string_view AgentCLI::sessionName() const {
    static constexpr std::array<std::string_view, 3> names{"Claude", "Codex", "Gemini"};
    return pick(*this, names);
}

// The executable and the default account's name are both the raw value.
std::string_view AgentCLI::executable() const { return rawValue(); }
std::string_view AgentCLI::defaultAccountName() const { return rawValue(); }

std::string_view AgentCLI::defaultFolder() const {
    static constexpr std::array<std::string_view, 3> folders{".claude", ".codex", ".gemini"};
    return pick(*this, folders);
}

std::string_view AgentCLI::configVariable() const {
    static constexpr std::array<std::string_view, 3> names{"CLAUDE_CONFIG_DIR", "CODEX_HOME", "GEMINI_CLI_HOME"};
    return pick(*this, names);
}

// For example, ".codex" gives ".codex-", the prefix `AgentAccounts` matches against entries in the
// home folder.
std::string AgentCLI::extraFolderPrefix() const { return std::string(defaultFolder()) + "-"; }

AgentCLI::HookDelivery AgentCLI::hookDelivery() const {
    static constexpr std::array<HookDelivery, 3> deliveries{HookDelivery::settingsFile, HookDelivery::configOverride,
                                                            HookDelivery::none};
    return pick(*this, deliveries);
}

std::string_view AgentCLI::hookFileName() const {
    static constexpr std::array<std::string_view, 3> names{"agent-settings.json", "agent-hooks.toml",
                                                           "gemini-hooks.json"};
    return pick(*this, names);
}

// Each option starts with a space, ready to append. `claude` is passed the settings path, and
// `codex` is passed the file's contents through a command substitution. `gemini` gets nothing,
// matching its `none` delivery.
std::string_view AgentCLI::hookOptions() const {
    static constexpr std::array<std::string_view, 3> options{" --settings \"$PENNOAK_AGENT_SETTINGS\"",
                                                             " -c \"$(cat \"$PENNOAK_AGENT_SETTINGS\")\"", ""};
    return pick(*this, options);
}

// Only `gemini` takes its prompt through an option.
std::optional<std::string_view> AgentCLI::promptOption() const {
    if (value_ == gemini) return "-i";
    return std::nullopt;
}

std::string_view AgentCLI::installURL() const {
    static constexpr std::array<std::string_view, 3> addresses{
        "https://docs.anthropic.com/en/docs/claude-code/setup",
        "https://developers.openai.com/codex/cli",
        "https://github.com/google-gemini/gemini-cli",
    };
    return pick(*this, addresses);
}

// Each line uses npm when the shell finds it, and otherwise falls back to Homebrew.
std::string_view AgentCLI::installCommand() const {
    // All three come from a package registry that checks what it delivers; none pipes a downloaded
    // script into a shell.
    static constexpr std::array<std::string_view, 3> lines{
        "if command -v npm >/dev/null 2>&1; then npm install -g @anthropic-ai/claude-code; "
        "else brew install --cask claude-code; fi",
        "if command -v npm >/dev/null 2>&1; then npm install -g @openai/codex; else brew install --cask codex; fi",
        "if command -v npm >/dev/null 2>&1; then npm install -g @google/gemini-cli; else brew install gemini-cli; fi",
    };
    return pick(*this, lines);
}

AgentCapabilities AgentCLI::capabilities() const {
    switch (value_) {
    case claude:
        return AgentCapabilities{
            .statusArguments = {"auth", "status", "--json"},
            .loginArguments = {"auth", "login"},
            .lifecycleHooks = true,
            .mcpConfigFromStdin = true,
            .mcpHeaderVariables = true,
            .mcpBearerVariable = false,
            .mcpHeadersHelper = true,
            .mcpAddReplacesSilently = false,
            .marketplaceAddReplacesSilently = false,
            .mcpHealthCheck = true,
            .pluginInstallJSON = true,
            .pluginEnableCommand = true,
        };
    case codex:
        return AgentCapabilities{
            .statusArguments = {"login", "status"},
            .loginArguments = {"login"},
            .lifecycleHooks = true,
            .mcpConfigFromStdin = false,
            .mcpHeaderVariables = false,
            .mcpBearerVariable = true,
            .mcpHeadersHelper = false,
            .mcpAddReplacesSilently = true,
            .marketplaceAddReplacesSilently = true,
            .mcpHealthCheck = false,
            .pluginInstallJSON = true,
            .pluginEnableCommand = false,
        };
    // `gemini` gets a default-constructed set of capabilities.
    case gemini: break;
    }
    return AgentCapabilities{};
}

std::optional<AgentCLI> AgentCLI::program(std::string_view commandLine) {
    std::string_view word;
    // A quoted first word is read up to its closing quote, e.g. "'/opt/bin/codex' login" gives
    // "/opt/bin/codex". Without a closing quote, the plain-word branch keeps the quote character.
    if (commandLine.starts_with('\'') && commandLine.find('\'', 1) != std::string_view::npos) {
        word = commandLine.substr(1, commandLine.find('\'', 1) - 1);
    } else {
        auto start = commandLine.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::nullopt;
        // With no space after the word, `find` gives npos and `substr` runs to the end. For
        // example, "  codex" gives "codex".
        word = commandLine.substr(start, commandLine.find(' ', start) - start);
    }
    return named(word);
}

std::optional<AgentCLI> AgentCLI::named(std::string_view text) {
    auto trimmed = text;
    while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    // Trailing slashes go, then the last component is kept. When there is no slash, `rfind` gives
    // npos and npos + 1 is 0, so the whole text is kept. Text of slashes only is matched as given
    // and names no tool.
    std::string_view name = trimmed.empty() ? text : trimmed.substr(trimmed.rfind('/') + 1);
    // A ".js" suffix is dropped, so ".../gemini.js" names `gemini`.
    if (name.ends_with(".js")) name.remove_suffix(3);
    return fromRawValue(name);
}

bool AgentCLI::isClaudeCode(std::string_view commandLine) {
    auto cli = program(commandLine);
    return cli && *cli == claude;
}

std::optional<std::string> AgentCLI::sessionIDOption(std::string_view uuid) const {
    auto canonical = Uuid::lowercased(uuid);
    // Only `claude` takes a session id, and only a UUID that `Uuid::lowercased` accepts, in its
    // lowercased form.
    if (value_ != claude || !canonical) return std::nullopt;
    return "--session-id " + *canonical;
}

std::optional<std::string> AgentCLI::resumeArguments(std::string_view uuid) const {
    auto canonical = Uuid::lowercased(uuid);
    if (!canonical) return std::nullopt;
    switch (value_) {
    // `claude` resumes through an option and `codex` through a subcommand. `gemini` has no resume
    // form.
    case claude: return "--resume " + *canonical;
    case codex: return "resume " + *canonical;
    case gemini: break;
    }
    return std::nullopt;
}

std::optional<std::string> AgentCLI::unavailable(ClaudeOnly feature) const {
    // Nothing is unavailable to `claude`. Every other tool gets a sentence naming the feature and,
    // for most features, the tool in use.
    if (value_ == claude) return std::nullopt;
    std::string tool(displayName());
    std::string runs = "This project runs " + tool + ".";
    switch (feature) {
    case ClaudeOnly::cloud: return "Cloud sessions use Claude Code. " + runs;
    case ClaudeOnly::unattended: return "Unattended builds use Claude Code. " + runs;
    case ClaudeOnly::tollgrave: return "Tollgrave runs use Claude Code. " + runs;
    case ClaudeOnly::teleport: return std::string("Bringing a cloud session here needs Claude Code.");
    case ClaudeOnly::skills: return tool + " can't run Pennoak's skills yet.";
    }
    return std::nullopt;
}

// JSON holds the raw value as a string, and `fromJson` accepts only a string naming a known tool,
// throwing `DecodeError` otherwise.
Json::Value AgentCLI::toJson() const { return std::string(rawValue()); }

AgentCLI AgentCLI::fromJson(const Json::Value& value) {
    if (!value.is_string()) throw Json::DecodeError("", "expected a text naming an agent tool");
    auto cli = fromRawValue(value.get<std::string>());
    if (!cli) throw Json::DecodeError("", "\"" + value.get<std::string>() + "\" names no agent tool");
    return *cli;
}
