#pragma once
// The set-up's map card as a pure state machine: the person starts an agent that writes the chosen
// repository's first map, and the card follows that run until the map is there. The application
// keeps one card, feeds every outside happening to `reduce` as an event, stores the card that comes
// back and carries out the effects in order; their answers come back as events. A ticket raised on
// every reset and every start ties the answers about a start to that start, so late answers of an
// earlier run change nothing; `read` and `pluginChecked` are matched by repository and agent.
#include "QuillmarshCore/Agents/AgentCLI.h"
#include "QuillmarshCore/Agents/AgentModel.h"
#include "QuillmarshCore/RepoLink/MapKickoff.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace FirstRun {

struct MapCard {
    // The agent tool and sign-in that would run the map agent.
    struct AgentKey {
        AgentCLI cli;
        std::optional<std::string> login = std::nullopt;
        bool operator==(const AgentKey&) const = default;
    };

    // The last answer of the check of the agent's sign-in.
    struct Plugin {
        struct Passes {
            AgentKey agent;
            bool operator==(const Passes&) const = default;
        };
        struct Stops {
            AgentKey agent;
            std::string reason;
            bool operator==(const Stops&) const = default;
        };
        struct Unchecked {
            bool operator==(const Unchecked&) const = default;
        };
        std::variant<Unchecked, Passes, Stops> value = Unchecked{};
        bool operator==(const Plugin&) const = default;
    };

    struct Phase {
        struct Starting {  // waiting for the terminal; `before` is the map when start was pressed
            std::int64_t ticket;
            MapKickoff::State before;
            bool operator==(const Starting&) const = default;
        };
        struct Running {
            std::int64_t ticket;
            std::string pane;  // the terminal pane's id
            MapKickoff::State before;
            bool operator==(const Running&) const = default;
        };
        struct Stopped {  // the agent ended; the map is being read again
            MapKickoff::State before;
            bool operator==(const Stopped&) const = default;
        };
        struct Failed {
            std::string reason;
            bool operator==(const Failed&) const = default;
        };
        struct NoRepo {
            bool operator==(const NoRepo&) const = default;
        };
        struct Reading {
            bool operator==(const Reading&) const = default;
        };
        struct Idle {
            bool operator==(const Idle&) const = default;
        };
        std::variant<NoRepo, Reading, Idle, Starting, Running, Stopped, Failed> value = NoRepo{};

        template <class C>
        const C* as() const {
            return std::get_if<C>(&value);
        }
        bool operator==(const Phase&) const = default;
    };

    struct Event {
        struct RepoChanged {
            std::optional<std::filesystem::path> repo;
            std::int64_t signIn = 0;
            bool operator==(const RepoChanged&) const = default;
        };
        struct Read {
            std::filesystem::path repo;
            MapKickoff::State map;
            std::optional<std::int64_t> files;
            bool operator==(const Read&) const = default;
        };
        struct AgentChanged {
            std::optional<AgentKey> agent;
            bool operator==(const AgentChanged&) const = default;
        };
        struct PluginChecked {
            std::filesystem::path repo;
            AgentKey agent;
            std::optional<std::string> stops;  // the reason the run cannot go ahead; none when it passed
            bool operator==(const PluginChecked&) const = default;
        };
        struct StartPressed {
            AgentModel model;
            bool operator==(const StartPressed&) const = default;
        };
        struct StartRefused {
            std::int64_t ticket;
            std::string reason;
            bool operator==(const StartRefused&) const = default;
        };
        struct TerminalOpened {
            std::int64_t ticket;
            std::string pane;
            bool operator==(const TerminalOpened&) const = default;
        };
        struct TerminalDidNotStart {
            std::int64_t ticket;
            std::string reason;
            bool operator==(const TerminalDidNotStart&) const = default;
        };
        struct Agent {  // the watched agent's running and waiting state changed
            std::int64_t ticket;
            bool running;
            bool waiting;
            bool operator==(const Agent&) const = default;
        };
        struct CheckPluginAgain {
            bool operator==(const CheckPluginAgain&) const = default;
        };
        std::variant<RepoChanged, Read, AgentChanged, PluginChecked, StartPressed, StartRefused, TerminalOpened,
                     TerminalDidNotStart, Agent, CheckPluginAgain>
            value;
        bool operator==(const Event&) const = default;
    };

    struct Effect {
        struct Read {  // read the map state and count the files; answer `read`
            std::filesystem::path repo;
            bool operator==(const Read&) const = default;
        };
        struct CheckPlugin {  // answer `pluginChecked` with the same repository and agent
            std::filesystem::path repo;
            AgentKey agent;
            bool operator==(const CheckPlugin&) const = default;
        };
        struct Start {  // answer `terminalOpened`, `startRefused` or `terminalDidNotStart`
            std::int64_t ticket;
            std::filesystem::path repo;
            AgentModel model;
            bool again;
            bool operator==(const Start&) const = default;
        };
        struct Watch {  // answer `agent` whenever its running or waiting state changes
            std::int64_t ticket;
            std::string pane;
            std::filesystem::path repo;
            bool operator==(const Watch&) const = default;
        };
        std::variant<Read, CheckPlugin, Start, Watch> value;
        bool operator==(const Effect&) const = default;
    };

    Phase phase = {};
    std::optional<AgentKey> agent = std::nullopt;
    Plugin plugin = {};
    std::optional<std::filesystem::path> repo = std::nullopt;
    std::int64_t signIn = 0;
    std::optional<MapKickoff::State> map = std::nullopt;
    std::optional<std::int64_t> files = std::nullopt;
    bool waiting = false;  // the running agent waits for the person
    std::int64_t ticket = 0;

    bool operator==(const MapCard&) const = default;

    bool pluginPasses() const;
    // The reason of a stop that belongs to the current agent.
    std::optional<std::string> pluginStops() const;
    // A run's worktree is there but it never wrote the map.
    bool startsAgain() const;
    bool offersStart() const;

    static std::pair<MapCard, std::vector<Effect>> reduce(const MapCard& card, const Event& event);
};

}
