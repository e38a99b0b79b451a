#pragma once
// The three agent command-line tools as the system knows them: how each is called, where it keeps
// its configuration, what it can do, how it takes hook settings and names or resumes a session, how
// it is installed, and which features only Claude Code serves. Every answer is fixed per tool and
// every function is pure: nothing here touches the disk, the environment or other processes.
//
// Stored as its raw value ("claude", "codex", "gemini"), so those three words are a file format.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The traits of a tool that the agent wiring and the first-run probes consult.
struct AgentCapabilities {
    std::vector<std::string> statusArguments;  // print the sign-in status
    std::vector<std::string> loginArguments;   // start the tool's own sign-in
    bool lifecycleHooks = false;               // runs hooks at points of its life
    bool mcpConfigFromStdin = false;           // takes an MCP server definition on standard input
    bool mcpHeaderVariables = false;           // fills an MCP server's headers from environment variables
    bool mcpBearerVariable = false;            // an MCP entry can name a variable holding its bearer token
    bool mcpHeadersHelper = false;             // an MCP entry can name a helper that prints its headers
    bool mcpAddReplacesSilently = false;       // adding an MCP server under a used name replaces it
    bool marketplaceAddReplacesSilently = false;
    bool mcpHealthCheck = false;       // reports whether its MCP servers answer
    bool pluginInstallJSON = false;    // its plugin listing reads as JSON
    bool pluginEnableCommand = false;  // has a command that enables an installed plugin
    bool operator==(const AgentCapabilities&) const = default;
};

class AgentCLI {
public:
    enum Value { claude, codex, gemini };

    // How the tool takes its per-launch hook settings.
    enum class HookDelivery {
        settingsFile,    // reads a settings file named on its command line
        configOverride,  // takes the hook configuration as a command-line override
        none,            // no per-launch delivery
    };

    // Workbench features that only Claude Code can serve.
    enum class ClaudeOnly { cloud, unattended, tollgrave, teleport, skills };
    static constexpr std::array<ClaudeOnly, 5> allFeatures{
        ClaudeOnly::cloud, ClaudeOnly::unattended, ClaudeOnly::tollgrave, ClaudeOnly::teleport, ClaudeOnly::skills};

    constexpr AgentCLI(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }  // compares, orders and switches as the case

    static constexpr std::array<Value, 3> allCases{claude, codex, gemini};

    // The case's word in the `EnumWords<AgentCLI::Value>` table below.
    std::string_view rawValue() const;
    static std::optional<AgentCLI> fromRawValue(std::string_view text);  // exact, case-sensitive

    std::string_view displayName() const;         // "Claude Code", "Codex", "Gemini CLI"
    std::string_view sessionName() const;         // "Claude", "Codex", "Gemini": terminal and session titles
    std::string_view executable() const;          // the program name looked for on PATH
    std::string_view defaultAccountName() const;  // the name of the default sign-in
    std::string_view defaultFolder() const;       // ".claude", ... inside the home folder
    std::string_view configVariable() const;      // points the tool at another configuration folder
    std::string extraFolderPrefix() const;        // `defaultFolder` + "-": extra sign-ins' folder names
    HookDelivery hookDelivery() const;
    std::string_view hookFileName() const;  // the per-launch hook file in the session folder
    // Appended to the command line to hand over the hook file named by PENNOAK_AGENT_SETTINGS, which
    // the shell running the line expands; begins with a space, or is empty.
    std::string_view hookOptions() const;
    std::optional<std::string_view> promptOption() const;  // must precede an opening prompt
    std::string_view installURL() const;
    // One shell line that installs the tool from its package registry (npm, else Homebrew).
    std::string_view installCommand() const;
    AgentCapabilities capabilities() const;

    // Which tool a command line starts: its first word (a leading single-quoted word is taken whole;
    // otherwise words are split at spaces only), through `named`.
    static std::optional<AgentCLI> program(std::string_view commandLine);
    // The tool an executable name or path names: its last path component, less a final ".js",
    // matched exactly against the raw values.
    static std::optional<AgentCLI> named(std::string_view text);
    static bool isClaudeCode(std::string_view commandLine);

    // "--session-id <uuid>" for Claude Code; nothing for the others, and for a text that is no UUID.
    std::optional<std::string> sessionIDOption(std::string_view uuid) const;
    // What resumes the past session `uuid`: "--resume <uuid>" (Claude Code), "resume <uuid>" (Codex);
    // nothing for Gemini CLI and for a text that is no UUID. The UUID is written in lower case.
    std::optional<std::string> resumeArguments(std::string_view uuid) const;
    // Nothing for Claude Code; else the sentence that refuses `feature` to a project running this tool.
    std::optional<std::string> unavailable(ClaudeOnly feature) const;

    // The raw value as a JSON string; an unknown word throws Json::DecodeError.
    Json::Value toJson() const;
    static AgentCLI fromJson(const Json::Value& value);

private:
    Value value_;
};

template <>
struct std::hash<AgentCLI> {
    std::size_t operator()(AgentCLI cli) const noexcept { return std::hash<int>{}(static_cast<int>(cli)); }
};

template <>
struct EnumWords<AgentCLI::Value> {
    static constexpr std::pair<AgentCLI::Value, std::string_view> cases[] = {
        {AgentCLI::claude, "claude"}, {AgentCLI::codex, "codex"}, {AgentCLI::gemini, "gemini"}};
};

template <>
struct EnumWords<AgentCLI::ClaudeOnly> {
    using ClaudeOnly = AgentCLI::ClaudeOnly;
    static constexpr std::pair<ClaudeOnly, std::string_view> cases[] = {{ClaudeOnly::cloud, "cloud"},
                                                                        {ClaudeOnly::unattended, "unattended"},
                                                                        {ClaudeOnly::tollgrave, "tollgrave"},
                                                                        {ClaudeOnly::teleport, "teleport"},
                                                                        {ClaudeOnly::skills, "skills"}};
};
