/*
 * Probes Codex. It asks for the version under one deadline and returns a not-installed agent when
 * that fails. Otherwise it runs three questions per login in parallel and builds one Login per
 * account from the answers, including whether an enabled server entry reads the key variable.
 */
#include "QuillmarshCore/FirstRun/FirstRunAgentProbe.h"
#include "QuillmarshCore/FirstRun/FirstRunProbeFrame.h"

namespace FirstRunProbe {

FirstRun::Agent codex(const Runner& run, const std::vector<AgentAccount>& accounts,
                      const std::optional<AgentBinary>& binary,
                      const std::function<bool(const AgentAccount&)>& unfinished, double budget, int parallel) {
    auto deadline = Frame::deadlineAfter(budget);
    auto logins = Frame::loginsOf(AgentCLI::codex, accounts);
    auto version = Frame::version(run, AgentCLI::codex, binary, deadline);
    if (!version) return Frame::notInstalled(AgentCLI::codex, logins, binary, false);
    auto answers = ask(Frame::loginJobs(run, logins, codexQuestions, binary, std::nullopt, unfinished), parallel, deadline);
    FirstRun::Agent agent{AgentCLI::codex, true, AgentBinaries::version(version), binary, false, {}};
    for (std::size_t i = 0; i < logins.size(); ++i) {
        // Answers come three per login, in loginJobs order: [3i] is the sign-in status, [3i+1] the
        // plugin and [3i+2] the MCP server, so login 1 reads answers 3, 4 and 5.
        auto status = codexLoginStatus(answers[3 * i]);
        const auto& server = answers[3 * i + 2];
        FirstRun::Login login{logins[i],          status.loggedIn, status.method, std::nullopt, std::nullopt,
                              codexPlugin(answers[3 * i + 1]), codexMCP(server)};
        // A switched-off entry is no wiring, whatever variable it names.
        auto entry = Wiring::codexServer(server);
        login.readsKeyVariable = entry.kind == Wiring::Server::Kind::entry && entry.entry && entry.entry->enabled &&
                                 entry.entry->auth == Wiring::Auth::variable(std::string(Wiring::keyVariable));
        agent.logins.push_back(std::move(login));
    }
    return agent;
}

}
