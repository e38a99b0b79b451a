/*
 * Runs the agent tools' probes and holds their shared scaffolding: Frame picks each tool's logins,
 * turns questions into jobs, asks for the version alone and builds the not-installed result. agent
 * routes first by whether the executable was found, then by tool. claude, like codex, asks for the
 * version first and only then asks three questions per login, all against one deadline fixed at
 * the start. It folds each login's three answers into a Login.
 */
#include "QuillmarshCore/FirstRun/FirstRunAgentProbe.h"
#include "QuillmarshCore/FirstRun/FirstRunProbeFrame.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Agents/AgentAccounts.h"
#include "QuillmarshCore/Git/Paths.h"
#include "QuillmarshCore/RepoLink/MapKickoff.h"

#include <algorithm>
#include <filesystem>

namespace FirstRunProbe {

FirstRun::Login unknownLogin(const AgentAccount& account) {
    return {account, std::nullopt, std::nullopt, std::nullopt, std::nullopt, FirstRun::Plugin::unknown(),
            FirstRun::MCP::unknown()};
}

namespace Frame {
namespace {

// A job that runs nothing and yields an empty answer; it holds a skipped question's slot so the
// answers stay at three per login.
Job nothing() {
    return [] { return Answer{}; };
}

std::optional<std::string> programOf(const std::optional<AgentBinary>& binary) {
    return binary ? std::optional(binary->path) : std::nullopt;
}

}


// Keeps one tool's accounts in input order. When none match, the tool's default account stands in,
// so the result is never empty and every probe reports at least one login.
std::vector<AgentAccount> loginsOf(AgentCLI cli, const std::vector<AgentAccount>& accounts) {
    std::vector<AgentAccount> out;
    for (const auto& account : accounts)
        if (account.cli == cli) out.push_back(account);
    if (out.empty()) out.push_back(defaultAccount(cli));
    return out;
}

FirstRun::Agent notInstalled(AgentCLI cli, const std::vector<AgentAccount>& logins,
                             const std::optional<AgentBinary>& binary, bool needsNode) {
    FirstRun::Agent agent{cli, false, std::nullopt, binary, needsNode, {}};
    for (const auto& account : logins) agent.logins.push_back(unknownLogin(account));
    return agent;
}

// The lambda captures run, the built command line and the directory by copy, so the job can run
// after this call's locals are gone.
Job question(const Runner& run, const AgentAccount& account, const std::vector<std::string>& arguments,
             const std::optional<AgentBinary>& binary, const std::optional<std::filesystem::path>& directory) {
    auto line = command(account, arguments, programOf(binary));
    return [run, line, directory] { return run(line.tool, line.arguments, directory); };
}

// The version question, asked alone; none when the tool did not answer it with status 0.
Answer version(const Runner& run, AgentCLI cli, const std::optional<AgentBinary>& binary,
               std::chrono::steady_clock::time_point deadline) {
    // Asked as the default account with parallel 1 under the caller's deadline; front() is the
    // single answer.
    auto answer = ask({question(run, defaultAccount(cli), {"--version"}, binary, std::nullopt)}, 1, deadline).front();
    if (!answer || answer->status != 0) return std::nullopt;
    return answer;
}

// A budget of 2.5 becomes now plus 2.5 s in steady_clock ticks, and wall-clock changes do not move
// it.
std::chrono::steady_clock::time_point deadlineAfter(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// Three questions per login, the last two left out (no answer, nothing run) for an unfinished one.
std::vector<Job> loginJobs(const Runner& run, const std::vector<AgentAccount>& logins,
                           const std::array<std::vector<std::string>, 3>& asked, const std::optional<AgentBinary>& binary,
                           const std::optional<std::filesystem::path>& project,
                           const std::function<bool(const AgentAccount&)>& unfinished) {
    std::vector<Job> jobs;
    for (const auto& account : logins) {
        bool skip = unfinished && unfinished(account);
        for (const auto& arguments : asked) {
            // The test compares addresses, so only the array's first slot counts as first, even if
            // a later slot holds the same arguments.
            if (skip && &arguments != &asked.front()) {
                jobs.push_back(nothing());
                continue;
            }
            // Only questions whose first word is mcp run in the project folder. Each question list
            // must be non-empty for front() to be valid.
            auto directory = arguments.front() == "mcp" ? project : std::nullopt;
            jobs.push_back(question(run, account, arguments, binary, directory));
        }
    }
    return jobs;
}

}

FirstRun::Agent agent(AgentCLI cli, const AgentBinaries::Found& found, const Runner& run,
                      const std::vector<AgentAccount>& accounts, const std::optional<std::filesystem::path>& project,
                      bool shellKey, double budget) {
    // own holds only this tool's accounts; the probes themselves fall back to the default account
    // through loginsOf.
    std::vector<AgentAccount> own;
    for (const auto& account : accounts)
        if (account.cli == cli) own.push_back(account);
    switch (found.kind) {
    case AgentBinaries::Found::Kind::found: break;
    case AgentBinaries::Found::Kind::needsNode:
        return Frame::notInstalled(cli, Frame::loginsOf(cli, own), found.binary, true);
    case AgentBinaries::Found::Kind::missing: return Frame::notInstalled(cli, Frame::loginsOf(cli, own), std::nullopt, false);
    }
    auto home = Paths::home().string();
    switch (cli) {
    case AgentCLI::claude: return claude(run, own, project, found.binary, shellKey, isUnfinished, home, budget);
    case AgentCLI::codex: return codex(run, own, found.binary, isUnfinished, budget);
    // gemini falls out of the switch so that the function returns on every path, including a value
    // outside the listed cases.
    case AgentCLI::gemini: break;
    }
    return gemini(run, own, found.binary, shellKey, home, budget);
}

// ---- Claude Code -----------------------------------------------------------------------------------

FirstRun::Agent claude(const Runner& run, const std::vector<AgentAccount>& accounts,
                       const std::optional<std::filesystem::path>& project, const std::optional<AgentBinary>& binary,
                       bool shellKey, const std::function<bool(const AgentAccount&)>& unfinished,
                       const std::string& home, double budget, int parallel, const ReadFile& readFile) {
    auto deadline = Frame::deadlineAfter(budget);
    auto logins = Frame::loginsOf(AgentCLI::claude, accounts);
    auto version = Frame::version(run, AgentCLI::claude, binary, deadline);
    if (!version) return Frame::notInstalled(AgentCLI::claude, logins, binary, false);
    // The login questions run only after the version has answered, so a missing tool costs a
    // single run.
    auto answers = ask(Frame::loginJobs(run, logins, questions, binary, project, unfinished), parallel, deadline);
    FirstRun::Agent agent{AgentCLI::claude, true, std::nullopt, binary, false, {}};
    // The version is the first whitespace-separated word of stdout: "x.y.z (Claude Code)" gives
    // "x.y.z", and empty output leaves it unset.
    auto words = Text::nonEmptyPieces(version->stdout, " \t\r\n");
    if (!words.empty()) agent.version = std::string(words.front());
    for (std::size_t i = 0; i < logins.size(); ++i) {
        const auto& account = logins[i];
        // The config file is read only when login calls this lambda, which it does only for a
        // server entry outside user scope.
        auto userScope = [&] {
            auto bytes = readFile ? readFile(configFile(account, home)) : std::nullopt;
            return userScopeServer(bytes);
        };
        agent.logins.push_back(login(account, answers[3 * i], answers[3 * i + 1], answers[3 * i + 2], project,
                                     shellKey, userScope));
    }
    return agent;
}

FirstRun::Login login(const AgentAccount& account, const Answer& auth, const Answer& plugins, const Answer& mcpAnswer,
                      const std::optional<std::filesystem::path>& project, bool shellKey,
                      const std::function<std::optional<bool>()>& userScope) {
    auto status = authStatus(auth);
    FirstRun::Login out{account, status.loggedIn, status.method, status.email, status.plan, plugin(plugins, project),
                        mcp(mcpAnswer)};
    // Only a definite false is overridden: a key in the shell counts as signed in with the
    // shellKey method, while an unknown status stays unknown.
    if (out.loggedIn == false && shellKey) {
        out.loggedIn = true;
        out.authMethod = std::string(shellKeyMethod);
    }
    auto server = Wiring::claudeServer(mcpAnswer, std::nullopt);
    if (server.kind == Wiring::Server::Kind::entry && server.entry) {
        out.server = server.entry;
        out.readsKeyVariable = server.entry->auth == Wiring::Auth::variable(std::string(Wiring::keyVariable));
    }
    // userScope() is evaluated last, so the file is read only when the other conditions hold; a
    // nullopt result leaves the scope unchanged.
    if (out.mcp.kind == FirstRun::MCP::Kind::server && out.mcp.scope != "user" && userScope && userScope() == true)
        out.mcp.scope = "user";
    return out;
}

bool mapPresent(const std::filesystem::path& folder) { return MapKickoff::state(folder).hasMap(); }

}
