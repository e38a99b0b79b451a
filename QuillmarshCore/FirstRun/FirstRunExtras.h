#pragma once
// The set-up's extra cards after the essential steps: mapping the repository with an agent (the
// only one that does real work, through the map card), turning the agent instructions into a board
// harness and setting up cloud work (both announced for a later version). Which login would run a
// background job and who pays for it, how big the job looks, each card's state, status word and
// texts. Pure: it reads the probed agents and the map card and starts nothing.
#include "Platform/EnumWords.h"
#include "QuillmarshCore/Agents/AgentModel.h"
#include "QuillmarshCore/FirstRun/FirstRun.h"
#include "QuillmarshCore/FirstRun/FirstRunMapCard.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace FirstRun::Extras {

inline constexpr bool harnessShipped = false;
inline constexpr bool cloudShipped = false;
inline constexpr std::string_view comesInAnUpdate = "This one comes in an update.";
inline constexpr std::string_view ownPlan = "Opens a terminal in the background, on your own plan.";
inline constexpr std::int64_t smallBelow = 300;
inline constexpr std::int64_t largeAbove = 3000;
inline constexpr std::string_view stoppedBeforeMap = "The agent stopped before writing the map.";
inline constexpr std::string_view stalledBefore = "An earlier agent stopped before writing the map.";

enum class Card { map, harness, cloud };
inline constexpr std::array<Card, 3> allCards{Card::map, Card::harness, Card::cloud};
std::string_view title(Card card);
std::string_view verb(Card card);

enum class Size { small, medium, large };

// The agent login that would run a background job.
struct Runner {
    AgentCLI cli;
    std::optional<Login> login;
    bool operator==(const Runner&) const = default;
};

// One card's state.
struct State {
    struct Unavailable {
        std::string reason;
        bool operator==(const Unavailable&) const = default;
    };
    struct NeedsPlugin {
        std::string reason;
        bool operator==(const NeedsPlugin&) const = default;
    };
    struct Running {
        bool waiting;
        bool operator==(const Running&) const = default;
    };
    struct Done {
        MapKickoff::State map;
        bool operator==(const Done&) const = default;
    };
    struct Uncommitted {  // written in a run's worktree but not committed
        std::filesystem::path worktree;
        bool operator==(const Uncommitted&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    enum class Plain { hidden, checking, ready, needsAgent, needsRepo, offline, starting };
    std::variant<Unavailable, NeedsPlugin, Running, Done, Uncommitted, Failed, Plain> value = Plain::hidden;

    static State plain(Plain plain) { return {plain}; }
    bool is(Plain plain) const;
    // The status word on the card.
    std::string_view word() const;
    bool offersStart() const;
    bool operator==(const State&) const = default;
};

Size size(std::int64_t files);
// "Medium job: about 10 to 20 minutes for 1,234 files"
std::string sizeLine(Size size, std::optional<std::int64_t> files);
std::string count(std::int64_t number);
// Claude Code, then Codex, whose default login is signed in; Gemini CLI never runs such jobs.
std::optional<Runner> runner(const std::optional<Agent>& claude, const std::optional<Agent>& codex);
// Whose account pays: "your Claude plan (Pro) · a@b.c".
std::string runsOn(const Runner& runner);
std::optional<std::string> planWord(const std::optional<std::string>& plan);
std::optional<std::string> warning(const Runner& runner, std::optional<Size> size, const AgentModel& model);
std::string startTitle(Card card, const AgentModel& model, bool again);

// The map card's state from its model; `unsupported` says why the chosen agent cannot write maps.
State mapState(const MapCard& card, const std::optional<Runner>& runner, bool offline,
               const std::optional<std::string>& unsupported);
// A proposed state checked against the runner, the agent's support and the plugin check.
State gate(const State& proposed, const MapCard& card, const std::optional<Runner>& runner, bool offline,
           const std::optional<std::string>& unsupported);
State harnessState(bool repoLinked, bool hasRules);
State cloudState(bool answered);

}

template <>
struct EnumWords<FirstRun::Extras::Card> {
    using Card = FirstRun::Extras::Card;
    static constexpr std::pair<Card, std::string_view> cases[] = {
        {Card::map, "map"}, {Card::harness, "harness"}, {Card::cloud, "cloud"}};
};
