/*
 * Builds the text asking the person to confirm closing a terminal whose agent is still live.
 */
#include "QuillmarshCore/Workbench/PaneClosing.h"

namespace PaneClosing {

namespace {

std::string_view phrase(AgentState::Phase::Case phase) {
    using Case = AgentState::Phase::Case;
    switch (phase) {
    case Case::waitingOnPerson: return "is waiting on you";
    case Case::starting: return "is starting";
    case Case::working: return "is working";
    case Case::roundDone: return "has finished its turn and still has its session open";
    case Case::ended: break;
    }
    return "";
}

}

std::optional<Confirmation> confirmation(bool running, const std::optional<AgentState::Phase>& agent,
                                         const std::optional<std::string>& ref, std::string_view title, bool asleep) {
    // No question for a stopped, asleep or agentless terminal or an ended agent, so the empty
    // phrase is never used.
    if (!running || asleep || !agent || agent->kind == AgentState::Phase::Case::ended) return std::nullopt;
    std::string question = "Close the terminal on " + (ref ? *ref : std::string(title)) + "?";
    // The title appears in the detail only when the question already used the ref: ref "feat-x"
    // and title "Fix login" ask about feat-x and name "Fix login" below.
    std::string subject = ref && !title.empty() ? "The agent on \u201C" + std::string(title) + "\u201D"
                                                : std::string("The agent in this terminal");
    std::string detail = subject + " " + std::string(phrase(agent->kind)) +
                         ". Closing ends it where it is. The worktree and branch stay.";
    return Confirmation{std::move(question), std::move(detail), "Close Terminal"};
}

}
