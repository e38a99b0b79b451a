// The project's agent choice: the members of `TarnProject` that read and write its "agent" and
// "agentCommand" texts, so that nothing else interprets them.
#include "QuillmarshCore/Projects/TarnProject.h"

std::optional<AgentCLI> TarnProject::agentCLI() const { return agent ? AgentCLI::fromRawValue(*agent) : std::nullopt; }

void TarnProject::setAgentCLI(std::optional<AgentCLI> cli) {
    if (cli)
        agent = std::string(cli->rawValue());
    else
        agent.reset();
}

std::optional<std::string> TarnProject::ownCommand() const {
    if (agent != ownCommandAgent) return std::nullopt;
    return OwnCommand::cleaned(agentCommand);
}

ProjectAgent TarnProject::projectAgent() const {
    if (auto command = ownCommand()) return ProjectAgent::command(*command);
    return ProjectAgent::cli(agentCLI().value_or(AgentCLI(AgentCLI::claude)));
}

bool TarnProject::chooseOwnCommand(std::string_view command) {
    auto cleaned = OwnCommand::cleaned(std::string(command));
    if (!cleaned) return false;
    agent = std::string(ownCommandAgent);
    agentCommand = std::move(cleaned);
    return true;
}
