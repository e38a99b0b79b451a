#pragma once
// Agents working alone in a project: the fixed values every part of an unattended build reads,
// the two access modes, and the consent the person gave, kept in the project's record of the
// workbench document.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"
#include "QuillmarshCore/Git/GitHubRepository.h"
#include "QuillmarshCore/Unattended/UnattendedRemote.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Unattended {

// The version of the terms a consent must have been given under to still cover.
inline constexpr int termsVersion = 3;

// Sandboxed: the agent's shell commands run inside Claude Code's sandbox. Full: no sandbox, the
// agent runs as the person, held only by command rules and instructions. Stored as "sandboxed"
// and "full".
enum class Access { sandboxed, full };

inline constexpr std::string_view role = "unattended";                         // QUILLMARSH_ROLE of a build
inline constexpr std::string_view launcherVariable = "QUILLMARSH_UNATTENDED";  // names the launcher script
inline constexpr std::string_view accessVariable = "QUILLMARSH_ACCESS";        // carries the access mode
inline constexpr std::string_view permissionMode = "acceptEdits";
inline constexpr int defaultLimit = 6;  // builds at once when the person set no number
inline constexpr std::string_view limitKey = "unattendedLimit";

// Branches a build never pushes to; the repository's base branch is added to them.
inline const std::vector<std::string> protectedBranches{"develop", "main", "master", "demo"};
// The only hosts a sandboxed build reaches: the GitHub site, its API, the npm registry.
inline const std::vector<std::string> hosts{std::string(GitHubRepository::host), "api.github.com",
                                            "registry.npmjs.org"};
// Tools pre-approved in a sandboxed build ("mcp__pennoak" is every tool of the service's server).
inline const std::vector<std::string> allowedTools{"Skill", "mcp__pennoak"};
// Tools pre-approved in a full-access build.
inline const std::vector<std::string> fullTools{"Bash", "Read",  "Edit",     "Write",     "Glob",
                                                "Grep", "Skill", "WebFetch", "WebSearch", "mcp__pennoak"};
// Command rules refused in every build.
inline const std::vector<std::string> deniedCommands{
    "Bash(gh pr merge *)", "Bash(gh api *pulls/*/merge*)", "Bash(git push*--force*)",
    "Bash(git push* -f*)", "Bash(git push* +*)",           "Bash(git push*--no-verify*)",
};
// Ordinary variables the launcher passes on to the build.
inline const std::vector<std::string> keptVariables{"HOME",     "USER",        "LOGNAME",      "SHELL", "PATH",
                                                    "TERM",     "COLORTERM",   "TERM_PROGRAM", "LANG",  "LC_ALL",
                                                    "LC_CTYPE", "LC_MESSAGES", "TZ",           "TMPDIR"};
// Credentials the agent receives and its sandboxed commands are denied.
inline const std::vector<std::string> hiddenVariables{"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN",
                                                      "CLAUDE_CODE_OAUTH_TOKEN", "PENNOAK_RUN_TOKEN"};
// The agent tool's own configuration variables, passed on.
inline const std::vector<std::string> claudeVariables{"ANTHROPIC_BASE_URL", "CLAUDE_CONFIG_DIR"};

struct Consent {
    int version = 0;            // the terms version agreed to
    bool publishes = false;     // the build may push the branch and open the pull request
    bool localServers = false;  // the build may start and reach servers on this machine
    Access access = Access::sandboxed;
    Date at{};                           // when the person agreed
    std::vector<std::string> widenings;  // the widening sentences shown when the person agreed
    // The kind of origin the terms were shown for: they say whether the GitHub login is handed
    // over, so a consent given for one kind says nothing about another. Absent in a consent kept
    // before it was recorded, which then covers nothing.
    std::optional<Remote::Kind> origin;

    bool operator==(const Consent&) const = default;

    // Whether this consent still covers the terms built now: given under the current terms
    // version, for the same kind of origin, with the same widenings in the same order.
    bool covers(const std::vector<std::string>& widenings, Remote::Kind origin) const;

    // Key by key: a missing key takes its default; a value of the wrong kind fails the consent,
    // except "access" (anything unfamiliar is sandboxed) and "origin" (anything unfamiliar is absent).
    static Consent fromJson(const Json::Value& value);
    Json::Value toJson() const;  // all six keys, and "origin" when known
};

}

template <>
struct EnumWords<Unattended::Access> {
    static constexpr std::pair<Unattended::Access, std::string_view> cases[] = {
        {Unattended::Access::sandboxed, "sandboxed"},
        {Unattended::Access::full, "full"},
    };
    static constexpr Unattended::Access unknown = Unattended::Access::sandboxed;
};
