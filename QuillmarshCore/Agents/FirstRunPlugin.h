#pragma once
// What one agent login has of the service's plugin and MCP server, as the set-up's probes and the
// agent wiring read it from the tools' answers.
#include "QuillmarshCore/Agents/FirstRunVersion.h"

#include <optional>
#include <string>

namespace FirstRun {

// The lowest plugin version the set-up accepts.
inline const Version minimumPlugin{0, 5, 0};

// The service's plugin in one login.
struct Plugin {
    enum class Kind {
        disabled,  // installs found, all switched off; `version` the highest among them, if any
        outdated,  // installed and on, below `minimumPlugin`
        present,   // installed and on, at or above it
        unknown,   // no answer, or a failed or unreadable one
        absent,    // no install of it applies
    };
    Kind kind = Kind::unknown;
    std::optional<Version> version = std::nullopt;

    static Plugin disabled(std::optional<Version> version) { return {Kind::disabled, std::move(version)}; }
    static Plugin outdated(Version version) { return {Kind::outdated, std::move(version)}; }
    static Plugin present(Version version) { return {Kind::present, std::move(version)}; }
    static Plugin unknown() { return {Kind::unknown, std::nullopt}; }
    static Plugin absent() { return {Kind::absent, std::nullopt}; }
    bool isReady() const { return kind == Kind::present; }
    bool operator==(const Plugin&) const = default;
};

// The service's MCP server in one login, under the name "pennoak".
struct MCP {
    enum class Kind {
        server,     // an entry: `scope` ("user", "local", "project"...) and `connected` when said
        unknown,    // no answer or an unreadable one
        absent,     // no such entry
        connector,  // no entry, but the tool's own account connector to the service
    };
    Kind kind = Kind::unknown;
    std::string scope = {};
    std::optional<bool> connected = std::nullopt;

    static MCP server(std::string scope, std::optional<bool> connected) {
        return {Kind::server, std::move(scope), connected};
    }
    static MCP unknown() { return {Kind::unknown, {}, std::nullopt}; }
    static MCP absent() { return {Kind::absent, {}, std::nullopt}; }
    static MCP connector() { return {Kind::connector, {}, std::nullopt}; }
    bool isReady() const { return kind == Kind::server || kind == Kind::connector; }
    bool isFolderOnly() const { return kind == Kind::server && scope != "user"; }
    bool operator==(const MCP&) const = default;
};

}
