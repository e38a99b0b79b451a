/*
 * Decides whether unattended builds can be offered for a repository and agent, and gives the
 * sentence shown when they cannot. read checks, in order: a project agent with its own command,
 * whether the agent names a known program, whether that program is Claude Code, whether the folder
 * is a git work tree, and whether a harness exists.
 */
#include "QuillmarshCore/Unattended/UnattendedOffer.h"

#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Harness/Harness.h"

namespace Unattended {

Offer Offer::read(const std::filesystem::path& repository, std::string_view agent,
                  const std::optional<ProjectAgent>& runs) {
    // A project agent with its own command decides before the agent's name is looked up.
    if (runs && runs->ownCommand()) return projectRuns(*runs);
    auto tool = AgentCLI::program(agent);
    if (!tool) return of(Kind::needsClaudeCode);
    if (*tool != AgentCLI::claude) return projectRuns(ProjectAgent::cli(*tool));
    try {
        Git::run({"rev-parse", "--is-inside-work-tree"}, repository);
    } catch (const std::exception&) { return of(Kind::noHarness); }
    try {
        if (!Harness::rules(repository).harness) return of(Kind::noHarness);
    } catch (const std::exception& failure) { return unreadable(failure.what()); }
    return of(Kind::available);
}

std::optional<std::string> Offer::reason() const {
    switch (kind) {
    case Kind::unreadable: return "No unattended builds here until the harness can be read. " + message;
    // projectRuns without a project agent gives no reason.
    case Kind::projectRuns: return runs ? runs->unavailable(AgentCLI::ClaudeOnly::unattended) : std::nullopt;
    case Kind::unknown:
    case Kind::available: return std::nullopt;
    case Kind::noHarness:
        return "No unattended builds here: this repository has no agent harness (" + std::string(Harness::directory) +
               "/). The harness is what tells an agent working alone this repository's rules.";
    case Kind::needsClaudeCode:
        return std::string("Unattended builds need Claude Code: its settings are what pre-approve and hold them.");
    }
    return std::nullopt;
}

}
