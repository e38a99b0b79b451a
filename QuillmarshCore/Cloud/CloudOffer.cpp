/*
 * Decides whether a cloud session can be offered for a project and, when it cannot, gives the
 * sentence why. `read` checks in order: the project's own agent setting, the agent tool, claude on
 * the PATH, that the folder is a git repository, then its origin. It stops at the first failure,
 * so git runs only for Claude Code. `of(remote)` maps the origin's kind, and `reason` turns each
 * kind into text.
 */
#include "QuillmarshCore/Cloud/CloudOffer.h"

#include "QuillmarshCore/Git/RunnerTool.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/GitHubRepository.h"


namespace {

// Stored as the text for a local origin and compared in `reason` to word it without "on".
constexpr std::string_view thisMac = "a folder on this Mac";

// Leading spaces are skipped: "  claude --x" gives "claude". An empty or all-space command gives
// nothing, and a command with no later space gives the rest of the string.
std::optional<std::string> firstWord(std::string_view agent) {
    auto start = agent.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    auto end = agent.find(' ', start);
    return std::string(agent.substr(start, end == std::string_view::npos ? end : end - start));
}

}

CloudOffer CloudOffer::read(const std::filesystem::path& repository, std::string_view agent,
                            const std::optional<ProjectAgent>& runs, const std::function<std::string()>& path,
                            const std::function<bool(const std::filesystem::path&)>& isExecutable) {
    // A project that sets its own command or tool is reported through that setting and nothing
    // else is checked.
    if (runs && runs->ownCommand()) return projectRuns(*runs);
    auto tool = AgentCLI::program(agent);
    if (!tool) return of(Kind::needsClaudeCode);
    // A known tool other than claude becomes a project-runs offer for that tool, so `reason` asks
    // it why it cannot go to the cloud.
    if (*tool != AgentCLI::claude) return projectRuns(ProjectAgent::cli(*tool));

    auto word = firstWord(agent);
    if (!word) return of(Kind::needsClaudeCode);
    // A first word holding "/" is located as given, with an empty search path, so `path` is never
    // called.
    const bool direct = word->find('/') != std::string::npos;
    if (!RunnerTool::locate(*word, direct ? std::string() : path(), isExecutable)) return of(Kind::noClaude);

    if (!Git::isRepository(repository)) return of(Kind::notRepository);
    // The origin is read only once the folder is known to be a repository.
    return of(Unattended::Remote::read(repository));
}

CloudOffer CloudOffer::of(const Unattended::Remote& remote) {
    switch (remote.kind) {
    case Unattended::Remote::Kind::local: return notGitHub(std::string(thisMac));
    case Unattended::Remote::Kind::other: return notGitHub(remote.text);
    case Unattended::Remote::Kind::github: return of(Kind::available);
    case Unattended::Remote::Kind::none: return of(Kind::noOrigin);
    }
    return of(Kind::noOrigin);
}

std::optional<std::string> CloudOffer::reason() const {
    const std::string github(GitHubRepository::host);
    switch (kind) {
    case Kind::projectRuns:
        return runs ? runs->unavailable(AgentCLI::ClaudeOnly::cloud) : std::nullopt;
    case Kind::notGitHub:
        // For other "gitlab.com" this reads "origin is on gitlab.com, not on …"; for a local
        // origin it reads "origin is a folder on this Mac, not on …".
        return "This repository's origin is " + (text == thisMac ? text : "on " + text) + ", not on " + github +
               ", which is where a cloud session clones from.";
    case Kind::unknown: return "Checking this repository…";
    case Kind::available: return std::nullopt;
    case Kind::noProject: return "This board has no folder on this Mac yet. Open its folder as a project first.";
    case Kind::needsClaudeCode:
        return "Cloud sessions are Claude Code's, and the agent Quillmarsh starts here is another.";
    case Kind::noClaude:
        return "claude isn't installed: it wasn't found on your login shell's PATH. Install Claude Code, then try "
               "again.";
    case Kind::notRepository: return "This project's folder isn't a git repository, and a cloud session works on one.";
    case Kind::noOrigin:
        return "This repository has no origin. A cloud session clones it from " + github + ".";
    }
    return std::nullopt;
}
