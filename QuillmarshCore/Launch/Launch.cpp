/*
 * Builds a LaunchPlan from a Request and then writes the plan's files. plan fills in the
 * environment, file paths, command line and brief without touching the disk. write then calls
 * writeBrief, which checks the brief's size and looks for secrets before it writes the brief,
 * setup and cloud scripts; after that write creates the events file and writes the hook settings.
 * The line names session files only through variables the shell expands, so plan sets or erases
 * those variables to match exactly what the line uses.
 */
#include "QuillmarshCore/Launch/Launch.h"

#include "PennoakCore/Models/LogPrompt.h"
#include "Platform/FileDescriptor.h"
#include "Platform/Files.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"
#include "QuillmarshCore/Agents/AgentCLI.h"
#include "QuillmarshCore/Agents/AgentHooks.h"
#include "QuillmarshCore/Launch/CloudAsk.h"

#include <fcntl.h>

#include <cerrno>
#include <vector>

namespace Launch {

namespace {

// A "NAME=value command" prefix changes PATH for the command that follows it and for nothing else.
constexpr std::string_view pathPrefix = "PATH=\"$QUILLMARSH_PATH_PREPEND:$PATH\" ";
// The agent starts only when the setup script exits with status 0.
constexpr std::string_view setupCall = "sh \"$QUILLMARSH_SETUP\" && ";
// The quotes around the command substitution hand over the whole file as one argument, with its
// final line feeds removed.
constexpr std::string_view briefArgument = " \"$(cat \"$PENNOAK_BRIEF\")\"";

constexpr const char* setupVariable = "QUILLMARSH_SETUP";
constexpr const char* pathPrependVariable = "QUILLMARSH_PATH_PREPEND";

// The brief as the shell hands it over: command substitution drops the line feeds at its end.
std::size_t argumentBytes(std::string_view brief) {
    while (!brief.empty() && brief.back() == '\n') brief.remove_suffix(1);
    // Example: "abc\n\n" gives 3, the same size the agent receives.
    return brief.size();
}

// Credentials never reach a file: a text that holds a secret's value is refused, not written.
// Values shorter than 8 bytes are no credential and would match by chance.
void refuseSecrets(const LaunchPlan& plan, std::string_view what, std::string_view text) {
    // Names absent from the plan's environment are skipped. The first match throws; writeBrief
    // calls this before any write.
    for (const auto& name : secretVariables()) {
        auto value = plan.environment.find(name);
        if (value != plan.environment.end() && value->second.size() >= 8 &&
            text.find(value->second) != std::string_view::npos)
            throw Unwritable("The " + std::string(what) + " holds the value of " + name +
                             ", and credentials are never written to a file. Nothing was written.");
    }
}

}

// The set is built once, on first call. std::less<> lets contains() and find() take a string_view
// without building a string.
const std::set<std::string, std::less<>>& secretVariables() {
    static const std::set<std::string, std::less<>> names{"PENNOAK_RUN_TOKEN", "PENNOAK_SESSION_TOKEN",
                                                          "PENNOAK_MCP_KEY"};
    return names;
}

std::map<std::string, std::string> overrides(const std::map<std::string, std::string>& inherited,
                                             const std::map<std::string, std::string>& environment) {
    std::map<std::string, std::string> out;
    // Example: inherited {A=1, B=2} and environment {A=1, B=3, C=4} give {B=3, C=4}. A name only
    // in inherited is not in the result, so nothing is unset.
    for (const auto& [name, value] : environment)
        if (auto found = inherited.find(name); found == inherited.end() || found->second != value)
            out.emplace(name, value);
    return out;
}

std::map<std::string, std::string> withoutSecrets(std::map<std::string, std::string> environment) {
    // Works on the by-value copy, so the caller's map is untouched.
    std::erase_if(environment, [](const auto& entry) { return secretVariables().contains(entry.first); });
    return environment;
}

LaunchPlan plan(const Request& request, Date now, const icu::Calendar& calendar) {
    const auto& session = request.sessionDirectory;
    auto tool = AgentCLI::program(request.agent);
    LaunchPlan plan;
    plan.directory = request.directory;
    plan.briefFile = session / "brief.md";

    auto& environment = plan.environment;
    environment["PENNOAK_SERVER"] = request.server;
    environment["PENNOAK_BOARD"] = request.detail.item.project.slug;
    environment["PENNOAK_ITEM"] = request.detail.item.ref;
    environment["PENNOAK_BRIEF"] = plan.briefFile.string();
    if (request.run) {
        environment["PENNOAK_RUN_ID"] = request.run->runId;
        environment["PENNOAK_RUN_TOKEN"] = request.run->token;
    }
    if (request.setup)  // the launch's own variables win over the setup's
        for (const auto& [name, value] : request.setup->environment) environment.emplace(name, value);

    // The events variable is set before hookFile, which receives the environment as it stands at
    // this point.
    plan.eventsFile = session / std::string(AgentHooks::eventsFileName);
    environment[std::string(AgentHooks::eventsVariable)] = plan.eventsFile.string();
    plan.settingsFile = AgentHooks::hookFile(request.agent, session, environment);

    if (request.toCloud && tool == AgentCLI::claude) {
        plan.cloudAskFile = session / std::string(CloudAsk::scriptName);
        environment[std::string(CloudAsk::variable)] = plan.cloudAskFile->string();
    } else {
        // Erasing it means a value from the setup's environment can never name a hand-over script
        // that is not written.
        environment.erase(std::string(CloudAsk::variable));
    }
    if (request.setup && request.setup->script) {
        plan.setupFile = session / "setup.sh";
        plan.setupScript = request.setup->script;
        environment[setupVariable] = plan.setupFile->string();
    } else {
        // As above: QUILLMARSH_SETUP is present exactly when setup.sh is planned, so the setup
        // call and the file agree.
        environment.erase(setupVariable);
    }

    plan.agentSession = taken(request.agentSession, request.agent);
    // command gets pathPrepend false so the PATH prefix is added only once, by line. The prefix is
    // added whenever the variable is set, whether by the request or by the setup.
    plan.command = line(command(request.agent, false, true, plan.agentSession),
                        environment.contains(pathPrependVariable), plan.setupFile.has_value());

    plan.brief = LogPrompt::make(request.detail, now, calendar);
    if (request.harness) plan.brief += request.harness->section();
    // The cloud part is appended only when the hand-over script is planned.
    if (plan.cloudAskFile) plan.brief += CloudAsk::briefSection;  // always last, so it can be taken off again
    return plan;
}

std::string command(std::string_view agent, bool pathPrepend, bool brief,
                    const std::optional<std::string>& agentSession) {
    // For an unknown tool the line is the agent text followed, with `brief`, by the brief
    // argument, with no tool options.
    auto tool = AgentCLI::program(agent);
    std::string out(agent);
    if (tool) {
        out += tool->hookOptions();
        if (agentSession)
            if (auto option = tool->sessionIDOption(*agentSession)) out += " " + *option;
    }
    if (brief) {
        if (tool)
            if (auto option = tool->promptOption()) out += " " + std::string(*option);
        out += briefArgument;
    }
    // This adds the PATH prefix only; the setup call is added only by line.
    return pathPrepend ? std::string(pathPrefix) + out : out;
}

std::string line(std::string_view line, bool pathPrepend, bool setup) {
    std::string out(line);
    if (pathPrepend) out = std::string(pathPrefix) + out;
    // The setup call is put in front last, so the result reads "sh ... && PATH=... agent". Setup
    // runs with the shell's own PATH.
    if (setup) out = std::string(setupCall) + out;
    return out;
}

std::optional<std::string> taken(const std::optional<std::string>& agentSession, std::string_view agent) {
    // None without an id or for any tool other than the one compared here. Otherwise the id is
    // passed on lower-cased.
    if (!agentSession || AgentCLI::program(agent) != AgentCLI::claude) return std::nullopt;
    return Uuid::lowercased(*agentSession);
}

std::optional<std::string> resumeCommand(std::string_view agent, std::string_view agentSession, bool pathPrepend) {
    auto tool = AgentCLI::program(agent);
    // No brief argument is added; resuming brings back an earlier conversation.
    if (!tool) return std::nullopt;
    auto arguments = tool->resumeArguments(agentSession);
    if (!arguments) return std::nullopt;
    std::string out = std::string(agent) + std::string(tool->hookOptions()) + " " + *arguments;
    return pathPrepend ? std::string(pathPrefix) + out : out;
}

std::string HarnessBrief::section() const {
    const std::string harness = ".pennoak/harness";
    // The empty first line makes the joined text begin with a line feed, and one more is appended
    // at the end.
    std::vector<std::string> lines{
        "",
        "## This repository's rules",
        "This repository has an agent harness in `" + harness +
            "/`. Before you change anything, read CLAUDE.md (or AGENTS.md), then every file in `" + harness +
            "/`, starting with README.md. Those are your rules.",
        "",
    };
    if (branch) {
        std::string text = "- The branch `" + *branch + "` is already checked out in this worktree";
        if (base) text += ", and its work is compared against `" + *base + "`";
        text += ". Work on it; don't create another.";
        if (baseBranch) text += " The pull request goes to `" + *baseBranch + "`.";
        lines.push_back(text);
        if (branchBreaksPattern)
            lines.push_back(
                "- That branch was here already, and its name doesn't match the harness's `branch_pattern`. "
                "Tell the person before you push: the repository may refuse it until it is renamed.");
    }
    // Example: port 4100 gives "`JOB_PORT` is exported (4100)" and "4101 is kept for a reviewer".
    if (port)
        lines.push_back("- `JOB_PORT` is exported (" + std::to_string(*port) +
                        "): use it wherever the harness says the builder's port. " + std::to_string(*port + 1) +
                        " is kept for a reviewer.");
    if (setupRuns) lines.push_back("- The harness's setup commands ran in this terminal before you started.");
    if (skippedPath)
        lines.push_back("- The harness's `toolchain.path_prepend` (`" + *skippedPath +
                        "`) isn't a folder on this machine, so `PATH` is the person's own. Check the toolchain "
                        "versions the harness asks for before relying on them.");
    lines.push_back("- The harness was written for unattended runs, and this is not one: a person is at this terminal. "
                    "When a decision is theirs (a product question, a brief too thin to build, anything the harness "
                    "says to record for a person or hand off), ask them here instead of recording it for later.");
    return Text::joined(lines, "\n") + "\n";
}

void writeBrief(const LaunchPlan& plan) {
    // Checked only when the line passes the brief as an argument. Example: 131,071 bytes followed
    // by line feeds passes, since the feeds are not counted; 131,072 bytes is refused.
    if (plan.command.find(briefArgument) != std::string::npos) {
        if (auto size = argumentBytes(plan.brief); size > maxArgumentBytes)
            throw Unwritable("The brief is " + std::to_string(size) +
                             " bytes, more than the 131,071 bytes one argument to the agent can hold. Shorten the "
                             "log's text. Nothing was written.");
    }
    refuseSecrets(plan, "brief", plan.brief);
    // Both checks run before the first write, so an Unwritable leaves the disk as it was.
    if (plan.setupScript) refuseSecrets(plan, "setup script", *plan.setupScript);

    // The session folder may not exist yet; each later file lies in it.
    std::filesystem::create_directories(plan.briefFile.parent_path());
    Files::writeAtomically(plan.briefFile, plan.brief);
    // setup.sh is written only when the path and the text are both present.
    if (plan.setupFile && plan.setupScript) Files::writeAtomically(*plan.setupFile, *plan.setupScript);
    if (plan.cloudAskFile) Files::writeAtomically(*plan.cloudAskFile, CloudAsk::script);
}

void createEvents(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    // Created empty only when missing: a second start in the same folder appends to the earlier lines.
    FileDescriptor events(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    // errno is read right after the failed open, before any other call can change it.
    if (!events && errno != EEXIST)
        throw std::filesystem::filesystem_error("Couldn't create the events file", file,
                                                std::error_code(errno, std::generic_category()));
}

void write(const LaunchPlan& plan) {
    // A brief that throws stops everything here, so no events or settings file is made for it.
    writeBrief(plan);
    createEvents(plan.eventsFile);
    if (plan.settingsFile) Files::writeAtomically(*plan.settingsFile, AgentHooks::settingsForFile(*plan.settingsFile));
}

}
