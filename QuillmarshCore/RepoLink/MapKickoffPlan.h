#pragma once
// Whether a map agent may start for a repository's map state and tool, the Codex brief that points
// at the map skill's own instructions, what a run came to, and the command that commits a map left
// uncommitted. Pure apart from the commit command's reading of recent commit subjects.
#include "Platform/EnumWords.h"
#include "QuillmarshCore/Agents/AgentModel.h"
#include "QuillmarshCore/Agents/PennoakPlugin.h"
#include "QuillmarshCore/Launch/Launch.h"
#include "QuillmarshCore/RepoLink/MapKickoff.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace MapKickoff {

enum class Command { initialize, refresh };

struct Start {
    AgentCLI cli;
    Command command;
    LaunchPlan launch;
    std::string title;  // "Create the map", "Refresh the map"
    bool operator==(const Start&) const = default;
};

struct Plan {
    struct Refused {
        std::string reason;
        bool operator==(const Refused&) const = default;
    };
    struct Unsupported {
        std::string reason;
        bool operator==(const Unsupported&) const = default;
    };
    std::variant<Start, Refused, Unsupported> value;
    bool operator==(const Plan&) const = default;

    static Plan start(Start start) { return {std::move(start)}; }
    static Plan refused(std::string reason) { return {Refused{std::move(reason)}}; }
    static Plan unsupported(std::string reason) { return {Unsupported{std::move(reason)}}; }
};

// What `plan` is asked for. Absent account: the tool's default sign-in; absent executable: the
// tool's own name; the skill file is what `skillFile` found (Codex needs it).
struct Request {
    Command command = Command::initialize;
    AgentCLI cli = AgentCLI::claude;
    AgentModel model = AgentModel::sonnet;
    State state = State::absent();
    std::filesystem::path root;
    std::string repo;  // as the brief names it
    std::filesystem::path sessionDirectory;
    std::optional<AgentAccount> account;
    std::optional<std::string> binary;
    std::optional<std::string> board;
    std::optional<std::filesystem::path> skillFile;
    bool again = false;
    PennoakPlugin::MapPass plugin;
};

struct Outcome {
    struct Written {
        State now;  // the new map state
        bool operator==(const Written&) const = default;
    };
    struct Uncommitted {
        std::filesystem::path worktree;
        bool operator==(const Uncommitted&) const = default;
    };
    struct Refreshed {
        bool operator==(const Refreshed&) const = default;
    };
    struct Mapping {
        bool operator==(const Mapping&) const = default;
    };
    struct StoppedWithoutMap {
        bool operator==(const StoppedWithoutMap&) const = default;
    };

    std::variant<Written, Uncommitted, Refreshed, Mapping, StoppedWithoutMap> value;
    bool operator==(const Outcome&) const = default;

    static Outcome written(State now) { return {Written{std::move(now)}}; }
    static Outcome uncommitted(std::filesystem::path worktree) { return {Uncommitted{std::move(worktree)}}; }
    static Outcome refreshed() { return {Refreshed{}}; }
    static Outcome mapping() { return {Mapping{}}; }
    static Outcome stoppedWithoutMap() { return {StoppedWithoutMap{}}; }
};

// The agent run for the request, or the sentence that says why it may not start.
Plan plan(const Request& request);
// Why the command makes no sense for the map's state, with what to do instead; nothing when it may run.
std::optional<std::string> refusal(Command command, const State& state, bool again);
// Why the tool or the model cannot make the map; nothing when they can.
std::optional<std::string> unsupported(AgentCLI cli, const AgentModel& model,
                                       const std::optional<std::filesystem::path>& skillFile);
// What a run came to, from the states before and now.
Outcome outcome(Command command, const State& before, const State& now, bool agentRunning);
// A shell line that commits only ".pennoak/map" in the worktree, in the repository's subject style.
std::string commitCommand(const std::filesystem::path& worktree);
// The brief that has Codex follow the map skill's SKILL.md itself.
std::string codexBrief(Command command, std::string_view repo, const std::filesystem::path& skillFile);

}

template <>
struct EnumWords<MapKickoff::Command> {
    using Command = MapKickoff::Command;
    static constexpr std::pair<Command, std::string_view> cases[] = {{Command::initialize, "init"},
                                                                     {Command::refresh, "refresh"}};
};
