#pragma once
// Whether unattended builds are offered for a repository and the project's agent, and when they
// are not, the sentence that tells the person why.
#include "QuillmarshCore/Agents/ProjectAgent.h"

#include <filesystem>
#include <optional>
#include <string>

namespace Unattended {

struct Offer {
    enum class Kind {
        unreadable,       // the harness exists but cannot be read; `message` says why
        projectRuns,      // the project runs another agent tool or a command of its own (`runs`)
        unknown,          // not decided yet
        available,        // builds are offered
        noHarness,        // not a git work tree, or no harness on the base branch
        needsClaudeCode,  // the agent command names no known agent tool
    };

    Kind kind = Kind::unknown;
    std::string message;               // unreadable only
    std::optional<ProjectAgent> runs;  // projectRuns only

    static Offer unreadable(std::string message) { return {Kind::unreadable, std::move(message), std::nullopt}; }
    static Offer projectRuns(ProjectAgent agent) { return {Kind::projectRuns, {}, std::move(agent)}; }
    static Offer of(Kind kind) { return {kind, {}, std::nullopt}; }

    bool operator==(const Offer&) const = default;

    // For the repository, the project's agent command and what the project runs. Runs git and reads
    // the harness; never fails (a git or harness failure becomes noHarness or unreadable).
    static Offer read(const std::filesystem::path& repository, std::string_view agent,
                      const std::optional<ProjectAgent>& runs);

    // Why builds are not offered; nothing when they are, or when nothing is known.
    std::optional<std::string> reason() const;
};

}
