/*
 * Helpers for the flow that connects Claude Code logins to a board: they decide whether setup is
 * available and for which board, pick the logins to set up from what discovery found, and step the
 * setup phase through its events. advance is the state machine: each event meets the current
 * phase, and any transition returned names the next one, while events that do not fit give none.
 * When the wiring steps end, summary turns their outcomes into a verdict with notes and problems,
 * and notice turns any phase into the lines shown. Problems, notes and shell and prepare failure
 * texts pass through masked, so the setup key is redacted from them when one is given.
 */
#include "QuillmarshCore/Setup/ConnectClaude.h"

#include "Platform/Text.h"
#include "PennoakCore/Client/ServiceKey.h"
#include "QuillmarshCore/Setup/FirstRunBoardPlan.h"

namespace ConnectClaude {
namespace {

using PhaseKind = Phase::Kind;
using EventKind = Event::Kind;

// Phase is built positionally: kind, then summary, failure and abandoned reason, each left empty
// unless given.
Phase phaseOf(PhaseKind kind) { return {kind}; }
Phase failedWith(Failure failure) { return {PhaseKind::failed, std::nullopt, std::move(failure)}; }
Phase abandonedFor(Abandoned reason) { return {PhaseKind::abandoned, std::nullopt, std::nullopt, reason}; }

std::string masked(const std::string& text, const std::optional<SetupSecret>& key) {
    return key ? key->redact(text) : text;
}

}

std::optional<std::string> Availability::reason() const {
    if (auto unavailable = std::get_if<Unavailable>(&value)) return unavailable->reason;
    return std::nullopt;
}

std::string_view words(Abandoned reason) {
    switch (reason) {
    case Abandoned::closed: return "The setup terminal was closed, so setup stopped.";
    case Abandoned::retried: return "Retry started setup again in a fresh terminal.";
    case Abandoned::quitting: return "Quillmarsh quit, so setup stopped.";
    }
    return {};
}

// finished, failed and abandoned are end states, and advance ignores every event in them.
bool Phase::isUnderway() const {
    return kind == PhaseKind::preparing || kind == PhaseKind::running || kind == PhaseKind::waiting ||
           kind == PhaseKind::checking;
}

std::string Notice::text() const { return Text::joined(lines, "\n"); }

// Checks run in order, so the first missing condition names the reason: sample, signed out, person
// still loading, no project. A linked slug found among the person's projects is used as is; one
// that is not found falls through to the board plan, which is made without it.
Availability availability(bool isSample, bool signedIn, const std::optional<Pennoak::Me>& me,
                          const std::optional<std::string>& linked, bool hasProject) {
    auto unavailable = [](std::string_view reason) {
        return Availability{Availability::Unavailable{std::string(reason)}};
    };
    if (isSample) return unavailable(sampleReason);
    if (!signedIn) return unavailable(signedOutReason);
    if (!me) return unavailable(loadingReason);
    if (!hasProject) return unavailable(noProjectReason);
    if (linked)
        for (const auto& project : me->projects)
            if (project.slug == *linked) return {Availability::Board{project}};
    // Adopt gives its one board and Choose its list; Create and PersonalOnly have their own
    // reasons, and any other plan reads as still loading.
    auto plan = FirstRun::boardPlan(me, std::nullopt);
    if (auto adopt = plan.as<FirstRun::BoardPlan::Adopt>()) return {Availability::Board{adopt->board}};
    if (auto choose = plan.as<FirstRun::BoardPlan::Choose>()) return {Availability::Choose{choose->boards}};
    if (plan.as<FirstRun::BoardPlan::Create>()) return unavailable(noBoardReason);
    if (plan.as<FirstRun::BoardPlan::PersonalOnly>()) return unavailable(personalOnlyReason);
    return unavailable(loadingReason);
}

std::string boardTitle(const Pennoak::ProjectRef& board) { return board.name + " — " + board.orgName; }

std::string boardHelp(const Pennoak::ProjectRef& board, bool updateReady) {
    auto target = "every Claude Code login on this Mac, for " + boardTitle(board) + ", in a terminal you can watch";
    if (!updateReady) return "Set up the Pennoak plugin and MCP server in " + target;
    return std::string(updateReadyLine) + " Choose this to update " + target + ".";
}

std::string chooseHelp(bool updateReady) {
    if (!updateReady) return "Pick the board whose team's key Claude Code uses";
    return std::string(updateReadyLine) + " Pick the board whose team's key Claude Code uses.";
}

// needsNode is checked before a missing binary, whose failure carries claude's install address as
// its text. Each discovered claude account is paired with the one binary; when there are none, a
// default login named claude with no config directory stands in, so at least one target is always
// returned.
std::variant<Targets, Failure> targets(const Discovery& discovery) {
    using FoundKind = AgentBinaries::Found::Kind;
    if (discovery.found.kind == FoundKind::needsNode) return Failure{Failure::Kind::needsNode};
    if (discovery.found.kind == FoundKind::missing || !discovery.found.binary)
        return Failure{Failure::Kind::notInstalled, std::string(AgentCLI(AgentCLI::claude).installURL())};
    const auto& binary = *discovery.found.binary;
    Targets out;
    for (const auto& account : discovery.accounts)
        if (account.cli == AgentCLI::claude) out.targets.push_back({account, binary});
    if (out.targets.empty())
        out.targets.push_back({AgentAccount{AgentCLI::claude, "claude", std::nullopt, std::nullopt}, binary});
    out.path = AgentBinaries::runPath(binary, discovery.loginPath);
    return out;
}

// Only an underway phase moves. In a normal run, preparing with typed becomes running, running
// with slowToStart becomes waiting, started brings it back to running, scriptEnded from either
// leads to checking, and checked with a summary finishes. An event that does not fit the phase,
// such as started while running, gives none. shellEnded fails the setup unless the script had
// ended or checking is under way. closed and retried abandon from any underway phase, and so does
// quitting, whose flag is false only when setup had started and the shell lives on.
std::optional<Transition> advance(const Phase& phase, const Event& event) {
    if (!phase.isUnderway()) return std::nullopt;
    auto kind = phase.kind;
    bool started = kind == PhaseKind::running || kind == PhaseKind::waiting;
    switch (event.kind) {
    case EventKind::refused:
        if (kind == PhaseKind::preparing && event.failure) return Transition{failedWith(*event.failure), true};
        return std::nullopt;
    case EventKind::typed:
        if (kind == PhaseKind::preparing) return Transition{phaseOf(PhaseKind::running), false};
        return std::nullopt;
    case EventKind::slowToStart:
        if (kind == PhaseKind::running) return Transition{phaseOf(PhaseKind::waiting), false};
        return std::nullopt;
    case EventKind::gaveUp:
        if (started) return Transition{failedWith({Failure::Kind::didNotStart}), true};
        return std::nullopt;
    case EventKind::scriptEnded:
        if (started) return Transition{phaseOf(PhaseKind::checking), true};
        return std::nullopt;
    case EventKind::started:
        if (kind == PhaseKind::waiting) return Transition{phaseOf(PhaseKind::running), false};
        return std::nullopt;
    case EventKind::checked:
        if (kind == PhaseKind::checking && event.summary)
            return Transition{{PhaseKind::finished, event.summary}, false};
        return std::nullopt;
    case EventKind::shellEnded:
        if (!event.scriptEnded && kind != PhaseKind::checking)
            return Transition{failedWith({Failure::Kind::shellEnded, event.why}), true};
        return std::nullopt;
    case EventKind::closed: return Transition{abandonedFor(Abandoned::closed), true};
    case EventKind::retried: return Transition{abandonedFor(Abandoned::retried), true};
    case EventKind::quitting: return Transition{abandonedFor(Abandoned::quitting), !(started && event.shellLivesOn)};
    }
    return std::nullopt;
}

Summary summary(const std::vector<Wiring::Step>& steps, const Wiring::Outcomes& outcomes,
                const std::optional<SetupSecret>& key, const std::vector<std::string>& signedOut, bool readsVariable) {
    Summary out;
    int done = 0;
    bool allUpdates = true;
    for (const auto& step : steps) {
        auto found = outcomes.find(step.id);
        // A step with no outcome counts as notRun and becomes a problem.
        auto kind = found == outcomes.end() ? Wiring::Outcome::Kind::notRun : found->second.kind;
        switch (kind) {
        case Wiring::Outcome::Kind::done:
            ++done;
            if (!step.updatesBoardHeader) allUpdates = false;
            if (step.note) out.notes.push_back(*step.note);
            break;
        case Wiring::Outcome::Kind::skipped:
            if (step.note) out.notes.push_back(*step.note);
            break;
        case Wiring::Outcome::Kind::blocked:
        // blocked and failed come only from a found outcome, so found->second is valid here.
        case Wiring::Outcome::Kind::failed: out.problems.push_back(step.title + ": " + found->second.text); break;
        case Wiring::Outcome::Kind::notRun:
            out.problems.push_back(step.title + ": " + std::string(notRunReason));
            break;
        }
    }
    // Verdict order: any problem means needsYou; otherwise done steps that all update the board
    // header give updated, and done steps otherwise give connected; with none done, notes mean
    // leftAsIs and no notes mean alreadyConnected. For example, two done steps, one of which does
    // not update the header, give connected.
    if (!out.problems.empty())
        out.kind = Summary::Kind::needsYou;
    else if (done > 0 && allUpdates)
        out.kind = Summary::Kind::updated;
    else if (done > 0)
        out.kind = Summary::Kind::connected;
    else if (!out.notes.empty())
        out.kind = Summary::Kind::leftAsIs;
    else
        out.kind = Summary::Kind::alreadyConnected;
    // Signed-out logins are noted after the verdict, so they never change it.
    for (const auto& name : signedOut)
        out.notes.push_back(name +
                            " isn't signed in to Claude Code yet: Pennoak is set up there and works once you sign in.");
    if (out.kind != Summary::Kind::needsYou) {
        auto notes = Wiring::doneNotes(readsVariable);
        out.notes.insert(out.notes.end(), notes.begin(), notes.end());
    }
    // Masking comes last, so it covers every problem and note added above.
    for (auto& problem : out.problems) problem = masked(problem, key);
    for (auto& note : out.notes) note = masked(note, key);
    return out;
}

std::string loginName(const AgentAccount& account) {
    // Only a login with a config directory shows its name.
    if (!account.configDir) return "Claude Code";
    return "Claude Code (" + account.name + ")";
}

Notice notice(const Phase& phase, const std::optional<SetupSecret>& key) {
    // dismiss defaults to true; checking is the one phase shown with it false.
    auto info = [](std::string_view line, bool dismiss = true) {
        return Notice{Notice::Kind::info, {std::string(line)}, true, std::nullopt, dismiss};
    };
    auto error = [](std::vector<std::string> lines) { return Notice{Notice::Kind::error, std::move(lines), true}; };
    switch (phase.kind) {
    case PhaseKind::preparing: return info(preparingLine);
    case PhaseKind::running: return info(runningLine);
    case PhaseKind::waiting: return info(waitingLine);
    case PhaseKind::checking: return info(checkingLine, false);
    case PhaseKind::abandoned: return info(words(*phase.abandoned));
    case PhaseKind::finished: {
        const auto& summary = *phase.summary;
        std::vector<std::string> lines;
        auto notes = [&] {
            for (const auto& note : summary.notes) lines.push_back(masked(note, key));
        };
        std::string_view head;
        switch (summary.kind) {
        case Summary::Kind::connected: head = connectedLine; break;
        case Summary::Kind::updated: head = updatedLine; break;
        case Summary::Kind::alreadyConnected: head = alreadyLine; break;
        case Summary::Kind::leftAsIs: head = leftAsIsLine; break;
        case Summary::Kind::needsYou: {
            lines.emplace_back(needsYouLine);
            // At most shownProblems problems are listed, followed by a count of the rest: with
            // five problems and a limit of three, three lines follow the head, then "And 2 more".
            // The needsYou case returns here as a warning.
            for (std::size_t i = 0; i < summary.problems.size() && i < shownProblems; ++i)
                lines.push_back(masked(summary.problems[i], key));
            if (summary.problems.size() > shownProblems)
                lines.push_back("And " + std::to_string(summary.problems.size() - shownProblems) +
                                " more: scroll up in the terminal.");
            notes();
            return Notice{Notice::Kind::warning, lines, true};
        }
        }
        lines.emplace_back(head);
        notes();
        return Notice{Notice::Kind::info, lines, false};
    }
    case PhaseKind::failed: {
        const auto& failure = *phase.failure;
        switch (failure.kind) {
        case Failure::Kind::notInstalled: {
            auto made = error({std::string(notInstalledLine)});
            made.install = failure.text;
            return made;
        }
        case Failure::Kind::needsNode: return error({std::string(needsNodeLine)});
        case Failure::Kind::didNotStart: return error({std::string(didNotStartLine)});
        case Failure::Kind::shellEnded: {
            std::vector<std::string> lines{std::string(shellEndedLine)};
            if (failure.text) lines.push_back(masked(*failure.text, key));
            return error(lines);
        }
        // A prepare failure shows its own text, masked, or an empty line when it has none.
        case Failure::Kind::prepare: return error({masked(failure.text.value_or(""), key)});
        }
    }
    }
    // Reached only with a phase kind or failure kind outside the cases above.
    return info(preparingLine);
}

bool holdsKey(const std::map<std::string, std::string>& environment) {
    // Every value, not name, is searched anywhere for the key prefix followed by an underscore;
    // the first match answers true, and an empty environment gives false.
    auto prefix = std::string(Pennoak::keyPrefix) + "_";
    for (const auto& [name, value] : environment)
        if (value.find(prefix) != std::string::npos) return true;
    return false;
}

}
