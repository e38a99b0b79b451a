/*
 * Builds the launch plan for an agent that works from a brief in a repository folder. `plan`
 * places the brief and events files in the session folder, writes their paths and the role into
 * the environment, and then passes that environment to `AgentHooks::hookFile`. `mapPlan` appends
 * the model option to the agent text and delegates to `plan`. `standardModel` chooses the default
 * model for the tool.
 */
#include "QuillmarshCore/Map/MapAgent.h"

#include "QuillmarshCore/Agents/AgentHooks.h"

LaunchPlan MapAgent::plan(std::string brief, const std::filesystem::path& directory,
                          const std::filesystem::path& sessionDirectory, std::map<std::string, std::string> environment,
                          std::string_view agent) {
    LaunchPlan plan;
    plan.directory = directory;
    plan.briefFile = sessionDirectory / "brief.md";
    plan.eventsFile = sessionDirectory / "events.jsonl";
    plan.brief = std::move(brief);
    // These are set before `hookFile` is called, so it receives them along with the caller's
    // variables.
    environment["PENNOAK_BRIEF"] = plan.briefFile.string();
    environment["PENNOAK_EVENTS"] = plan.eventsFile.string();
    environment["QUILLMARSH_ROLE"] = std::string(role);
    plan.settingsFile = AgentHooks::hookFile(agent, sessionDirectory, environment);
    // Checks the caller's environment for this variable; the three variables set above do not
    // affect it.
    bool pathPrepend = environment.contains("QUILLMARSH_PATH_PREPEND");
    plan.command = Launch::command(agent, pathPrepend, true, std::nullopt);
    plan.environment = std::move(environment);
    return plan;
}

LaunchPlan MapAgent::mapPlan(std::string brief, const std::filesystem::path& directory,
                             const std::filesystem::path& sessionDirectory,
                             std::map<std::string, std::string> environment, std::string_view agent,
                             const AgentModel& model, const PennoakPlugin::MapPass&) {
    // The model option is joined to the agent with a space and passed on as the agent text.
    auto command = std::string(agent) + " " + model.option();
    return plan(std::move(brief), directory, sessionDirectory, std::move(environment), command);
}

AgentModel MapAgent::standardModel(std::string_view agent) {
    // An unrecognised program falls back to claude, and a tool with no standard model falls back
    // to sonnet.
    auto cli = AgentCLI::program(agent).value_or(AgentCLI::claude);
    return AgentModel::standard(cli).value_or(AgentModel::sonnet);
}
