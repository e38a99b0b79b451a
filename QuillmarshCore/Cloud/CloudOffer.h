#pragma once
// Whether a Claude Code cloud session can be offered for a log's project: the project must start
// Claude Code, claude must be found on the login shell's PATH, and the project's folder must be a
// git repository whose origin is on GitHub, where a cloud session clones from.
#include "QuillmarshCore/Agents/ProjectAgent.h"
#include "QuillmarshCore/Unattended/UnattendedRemote.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct CloudOffer {
    enum class Kind {
        projectRuns,      // the project starts another tool or its own command (`runs`)
        notGitHub,        // origin points elsewhere (`text`: "a folder on this Mac" or the host)
        unknown,          // not read yet
        available,
        noProject,        // the log's board has no folder on this Mac
        needsClaudeCode,  // the agent command names no agent tool
        noClaude,         // claude is not on the login shell's PATH
        notRepository,
        noOrigin,
    };

    Kind kind = Kind::unknown;
    std::string text;                  // notGitHub only
    std::optional<ProjectAgent> runs;  // projectRuns only

    static CloudOffer of(Kind kind) { return {kind, {}, std::nullopt}; }
    static CloudOffer projectRuns(ProjectAgent agent) { return {Kind::projectRuns, {}, std::move(agent)}; }
    static CloudOffer notGitHub(std::string where) { return {Kind::notGitHub, std::move(where), std::nullopt}; }

    // For the project's checkout, its agent command and its own agent setting. Runs no git and
    // looks nothing up for a project whose agent is not Claude Code; `path` is asked only when the
    // command's first word holds no "/". Never `unknown` or `noProject`.
    static CloudOffer read(const std::filesystem::path& repository, std::string_view agent,
                           const std::optional<ProjectAgent>& runs, const std::function<std::string()>& path,
                           const std::function<bool(const std::filesystem::path&)>& isExecutable);
    static CloudOffer of(const Unattended::Remote& remote);

    // Why no cloud session is offered; nothing when one is.
    std::optional<std::string> reason() const;

    bool operator==(const CloudOffer&) const = default;
};
