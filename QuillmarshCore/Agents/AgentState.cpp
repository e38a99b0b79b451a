/*
 * Turns hook events into the displayed phase of one agent, keeping the start time of a phase
 * across events that leave it unchanged. It also decides when typed keys answer a prompt and when
 * a waiting agent should raise a notice. Each function returns a new value and reads no clock.
 */
#include "QuillmarshCore/Agents/AgentState.h"

using Case = AgentState::Phase::Case;
using Reason = AgentEvent::WaitReason;

std::string_view AgentState::Phase::name() const {
    switch (kind) {
    case Case::starting: return "started";
    case Case::working: return "working";
    case Case::roundDone: return "round_done";
    case Case::ended: return "ended";
    case Case::waitingOnPerson: return "waiting_on_person";
    }
    // Reached only for a kind outside the listed cases; the same holds for the fallbacks in label
    // and detail.
    return "";
}

std::string_view AgentState::Phase::label() const {
    switch (kind) {
    case Case::starting: return "Starting";
    case Case::working: return "Working";
    case Case::roundDone: return "Finished its turn";
    case Case::ended: return "Ended";
    case Case::waitingOnPerson: return "Waiting on you";
    }
    return "";
}

std::optional<std::string_view> AgentState::Phase::detail() const {
    if (kind != Case::waitingOnPerson) return std::nullopt;
    switch (reason) {
    case Reason::permission: return "Needs permission";
    case Reason::idle: return "Idle, expecting input";
    case Reason::question: return "Asked a question";
    case Reason::error: return "Stopped on an error";
    case Reason::unspecified: return std::nullopt;
    }
    return std::nullopt;
}

AgentState AgentState::applying(const AgentEvent& event, Date receivedAt) const {
    Date at = event.at.value_or(receivedAt);
    Phase next = phase;
    switch (event.kind) {
    case AgentEvent::Kind::started:
        // A started event resets the phase only from starting or ended; arriving mid-work it
        // leaves the phase as it is.
        if (phase.kind == Case::starting || phase.kind == Case::ended) next = Phase::starting();
        break;
    case AgentEvent::Kind::heartbeat: next = Phase::working(); break;
    case AgentEvent::Kind::waitingOnPerson: {
        Reason reason = event.reason.value_or(Reason::unspecified);
        // A question already on screen outranks the permission prompt that comes with it.
        bool keepsQuestion = reason == Reason::permission && phase == Phase::waitingOnPerson(Reason::question);
        if (!keepsQuestion) next = Phase::waitingOnPerson(reason);
        break;
    }
    case AgentEvent::Kind::roundDone: next = Phase::roundDone(); break;
    case AgentEvent::Kind::ended: next = Phase::ended(); break;
    }
    // Phase equality ignores the reason outside waits, so a second heartbeat while working keeps
    // the old since. Any event sets lastEventAt to at and marks the agent heard.
    return AgentState(next, next == phase ? since : at, at, true);
}

AgentState AgentState::answered(Date at) const {
    // Only a permission wait is settled by the person's keys; question, idle and error waits stay
    // until the next event.
    if (phase != Phase::waitingOnPerson(Reason::permission)) return *this;
    return AgentState(Phase::working(), at, lastEventAt, heard);
}

namespace AgentAnswer {

bool settles(std::string_view typed) {
    // Nothing longer than eight bytes matches a key below, so such input is turned away before the
    // comparisons.
    if (typed.size() > 8) return false;
    for (std::string_view key : {"\r", "\n", "\x1b[13u", "\x1b[Z", "\x1b[9;2u"})
        if (typed == key) return true;
    return typed.size() == 1 && typed[0] >= '1' && typed[0] <= '9';
}

}

namespace AgentAttention {

bool shouldNotify(const std::optional<AgentState>& from, const AgentState& to, bool appIsFrontmost) {
    if (appIsFrontmost || !to.isWaitingOnPerson()) return false;
    // Notifies on the transition into waiting only: an agent already waiting, say moving from
    // permission to question, raises no second notice.
    return !from || !from->isWaitingOnPerson();
}

Notice notice(std::string_view ref, std::string_view title, const AgentState& state) {
    std::string body(title);
    if (auto detail = state.phase.detail()) body = std::string(*detail) + ". " + body;
    return {std::string(ref) + " is waiting on you", std::move(body)};
}

}
