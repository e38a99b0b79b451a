/*
 * Builds the Gemini CLI agent. A failed version question reports it as not installed; otherwise
 * each login starts unknown and gets only its sign-in state and method from geminiSignIn, which is
 * given home and shellKey.
 */
#include "QuillmarshCore/FirstRun/FirstRunAgentProbe.h"
#include "QuillmarshCore/FirstRun/FirstRunProbeFrame.h"

namespace FirstRunProbe {

// Gemini CLI is asked only its version: a sign-in is judged from the login's own files.
FirstRun::Agent gemini(const Runner& run, const std::vector<AgentAccount>& accounts,
                       const std::optional<AgentBinary>& binary, bool shellKey, const std::string& home, double budget) {
    auto deadline = Frame::deadlineAfter(budget);
    auto logins = Frame::loginsOf(AgentCLI::gemini, accounts);
    auto version = Frame::version(run, AgentCLI::gemini, binary, deadline);
    if (!version) return Frame::notInstalled(AgentCLI::gemini, logins, binary, false);
    FirstRun::Agent agent{AgentCLI::gemini, true, AgentBinaries::version(version), binary, false, {}};
    for (const auto& account : logins) {
        auto signIn = geminiSignIn(account, home, shellKey);
        // Plugin and MCP stay unknown, because no further question is run for Gemini.
        auto login = unknownLogin(account);
        login.loggedIn = signIn.signedIn;
        login.authMethod = signIn.method;
        agent.logins.push_back(std::move(login));
    }
    return agent;
}

}
