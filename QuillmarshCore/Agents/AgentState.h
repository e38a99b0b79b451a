#pragma once
// What the agent in a terminal is doing, folded from its hook events one at a time; whether keys
// the person typed answer a waiting prompt; and when a waiting agent deserves a notification.
// All pure: the caller keeps one state per agent and passes the current time in.
#include "QuillmarshCore/Agents/AgentEvent.h"

#include <optional>
#include <string>
#include <string_view>

struct AgentState {
    // `reason` matters only while waiting on the person.
    struct Phase {
        enum class Case { waitingOnPerson, starting, working, roundDone, ended };
        Case kind = Case::starting;
        AgentEvent::WaitReason reason = AgentEvent::WaitReason::unspecified;

        static Phase waitingOnPerson(AgentEvent::WaitReason reason) { return {Case::waitingOnPerson, reason}; }
        static Phase starting() { return {Case::starting}; }
        static Phase working() { return {Case::working}; }
        static Phase roundDone() { return {Case::roundDone}; }
        static Phase ended() { return {Case::ended}; }

        // A machine word: "started" (for starting), "working", "round_done", "ended", "waiting_on_person".
        std::string_view name() const;
        std::string_view label() const;                  // shown to the person: "Waiting on you", ...
        std::optional<std::string_view> detail() const;  // a second line, for some waits

        bool operator==(const Phase& other) const {
            return kind == other.kind && (kind != Case::waitingOnPerson || reason == other.reason);
        }
    };

    Phase phase;
    Date since;        // when the current phase began
    Date lastEventAt;  // when the agent was last heard from
    bool heard = false;

    AgentState(Phase phase, Date since, std::optional<Date> lastEventAt = std::nullopt, bool heard = false)
        : phase(phase), since(since), lastEventAt(lastEventAt.value_or(since)), heard(heard) {}

    // A freshly launched agent.
    static AgentState starting(Date at) { return AgentState(Phase::starting(), at); }

    // Still starting, but the tool has announced itself: it waits at its first prompt.
    bool isAtFirstPrompt() const { return phase.kind == Phase::Case::starting && heard; }
    bool isWaitingOnPerson() const { return phase.kind == Phase::Case::waitingOnPerson; }

    // The state after `event`, read at `receivedAt` (the event's own time wins when it has one).
    AgentState applying(const AgentEvent& event, Date receivedAt) const;
    // The state after the person answered a permission prompt; any other state unchanged.
    AgentState answered(Date at) const;

    bool operator==(const AgentState&) const = default;
};

namespace AgentAnswer {

// Whether typed bytes answer a waiting prompt: Return (CR, LF, or ESC "[13u"), Shift-Tab (ESC "[Z"
// or ESC "[9;2u"), or a single digit from 1 to 9.
bool settles(std::string_view typed);

}

namespace AgentAttention {

struct Notice {
    std::string title;
    std::string body;
    bool operator==(const Notice&) const = default;
};

// Only on the way into waiting, and only while the workbench is not the frontmost application.
bool shouldNotify(const std::optional<AgentState>& from, const AgentState& to, bool appIsFrontmost);

// "KEP-12 is waiting on you" / "Needs permission. Fix login" (the title alone without a detail).
Notice notice(std::string_view ref, std::string_view title, const AgentState& state);

}
