/*
 * Turns probed facts into the agents step's rows. agentRow gives each tool a state from its probe,
 * Checking while no probe has reported, and one loginRow per login. wireable lists the signed-in
 * logins of installed agents that were not left unconnected by choice.
 */
#include "QuillmarshCore/FirstRun/FirstRunAgents.h"

#include "QuillmarshCore/Agents/AgentAccounts.h"

namespace FirstRun {

namespace {

LoginRow loginRow(const Login& login, const std::optional<AgentBinary>& binary) {
    // wired needs both the plugin and MCP ready. The state starts as Unknown and stays so when
    // loggedIn is unset.
    LoginRow row{login.account, LoginRow::Unknown{}, login.plugin.isReady() && login.mcp.isReady()};
    if (login.loggedIn == true) {
        // The probe's email takes precedence over the account's own.
        row.state = LoginRow::SignedIn{login.authMethod, login.email ? login.email : login.account.email, login.plan};
    } else if (login.loggedIn == false) {
        auto program = binary ? std::optional(binary->path) : std::nullopt;
        row.state = LoginRow::SignedOut{AgentAccounts::signIn(login.account, program)};
    }
    return row;
}

AgentRow agentRow(AgentCLI cli, const std::optional<Agent>& fact) {
    AgentRow row{cli, AgentRow::Checking{}, std::nullopt, std::nullopt, {}};
    if (!fact) return row;
    row.version = fact->version;
    if (fact->binary) row.binary = fact->binary->resolved;
    if (fact->needsNode) {
        row.state = AgentRow::NeedsNode{};
    } else if (!fact->installed) {
        row.state = AgentRow::NotInstalled{std::string(cli.installURL())};
    } else {
        auto login = fact->defaultLogin();
        // Ready needs the default login to be definitely signed in; a missing default login, or
        // one with an unknown status, gives SignedOut.
        row.state = login && login->loggedIn == true ? AgentRow::State{AgentRow::Ready{}} : AgentRow::SignedOut{};
        for (const auto& each : fact->logins) row.logins.push_back(loginRow(each, fact->binary));
    }
    return row;
}

}

std::vector<AgentRow> agentRows(const Facts& facts) {
    std::vector<AgentRow> rows;
    for (AgentCLI cli : AgentCLI::allCases) rows.push_back(agentRow(cli, facts.agent(cli)));
    return rows;
}

std::vector<Wireable> wireable(const Facts& facts, const Progress& progress) {
    std::vector<Wireable> out;
    for (auto agent : facts.agents()) {
        if (!agent->installed) continue;
        for (const auto& login : agent->logins)
            if (login.loggedIn == true && !progress.unwiredByChoice.contains(login.account.id()))
                out.push_back({agent->cli, agent->binary, login});
    }
    return out;
}

}
