/*
 * Builds the list of places where work on a log can start, sets the highlighted entry, moves it,
 * and decides when the list can be skipped. make adds here first and the cloud second, swapping
 * them when the cloud was used last and can be chosen. It then adds unattended building, a queue
 * entry or a plain cloud session, depending on whether the cloud start is a run. The highlight
 * starts on the first available option. move and chosen only land on available options, and decide
 * settles the place from the preference alone, without building options.
 */
#include "QuillmarshCore/Cloud/WhereChooser.h"

#include "QuillmarshCore/Launch/CloudSession.h"

#include <algorithm>
#include <utility>

namespace {

using ClaudeOnly = AgentCLI::ClaudeOnly;

WhereChooser::Link claudeCodeLink() {
    return {std::string(CloudSession::webHost) + "/code", WhereChooser::claudeCode()};
}

std::optional<std::string> cloudUnavailable(const ProjectAgent& agent, const CloudOffer& cloud) {
    // The agent's reason wins over the cloud offer's, so only one sentence is shown.
    if (auto sentence = agent.unavailable(ClaudeOnly::cloud)) return sentence;
    return cloud.reason();
}

}

const Url& WhereChooser::claudeCode() {
    // Built once and kept for the program's life, so the returned reference stays valid.
    static const Url url = *Url::parse("https://" + std::string(CloudSession::webHost) + "/code");
    return url;
}

WhereChooser WhereChooser::make(const std::optional<WorkPlace>& lastUsed, const CloudOffer& cloud,
                                const std::optional<Unattended::Offer>& unattended, bool tollgrave,
                                const std::optional<CloudStart>& start, const ProjectAgent& agent,
                                const std::optional<std::string>& here) {
    // With no start given, a plain one is used: runner off when the runner tool exists, no runner
    // tool otherwise.
    const CloudStart effective =
        start ? *start : CloudStart::plain(tollgrave ? CloudStart::Plain::runnerOff : CloudStart::Plain::noTollgrave);

    WhereChooser chooser;
    auto& options = chooser.options;
    options.push_back({WorkStart::session(WorkPlace::here), "Here, in a terminal",
                       "A worktree for this log on this Mac, a terminal in it, and the agent started with the log's "
                       "brief.",
                       here});
    // A run's cloud entry is blocked only by the agent; a plain session also depends on the cloud
    // offer and carries the web link.
    if (effective.isRun())
        options.push_back({WorkStart::session(WorkPlace::cloud), effective.title(), effective.line(),
                           agent.unavailable(ClaudeOnly::cloud)});
    else
        options.push_back({WorkStart::session(WorkPlace::cloud), "In the cloud", effective.line(),
                           cloudUnavailable(agent, cloud), claudeCodeLink()});

    // Exactly two options exist at this point, so options[1] is the cloud entry; it moves first
    // only if it can be chosen.
    if (lastUsed == WorkPlace::cloud && options[1].isAvailable()) std::swap(options[0], options[1]);
    // usedLast marks the first entry only if it is the last-used place, so a last-used cloud that
    // can't be chosen marks nothing.
    if (lastUsed && options[0].start == WorkStart::session(*lastUsed)) options[0].usedLast = true;

    // An offer of unknown kind leaves the unattended entry out altogether instead of listing it as
    // unavailable.
    if (unattended && unattended->kind != Unattended::Offer::Kind::unknown) {
        // The agent's reason takes precedence over the offer's own.
        auto why = agent.unavailable(ClaudeOnly::unattended);
        options.push_back({WorkStart::unattended(), "Build unattended here",
                           "The agent builds it in a worktree here with nobody asked. The first time in a repository, "
                           "a page asks how it is held.",
                           why ? why : unattended->reason()});
    }
    // Queueing is offered only when the cloud start isn't already a run, so the runner is never
    // listed twice. A run offers a plain session instead.
    if (!effective.isRun() && tollgrave)
        options.push_back({WorkStart::tollgrave(), "Send to Tollgrave",
                           "Queue it for Tollgrave: a coding agent builds it, and you review its work under Tollgrave.",
                           agent.unavailable(ClaudeOnly::tollgrave)});
    if (effective.isRun())
        options.push_back({WorkStart::plainCloud(), "Plain cloud session", CloudStart::plainLine(),
                           cloudUnavailable(agent, cloud), claudeCodeLink()});

    auto first = std::ranges::find_if(options, &Option::isAvailable);
    // With nothing available the highlight stays at 0, which chosen then refuses.
    chooser.highlighted = first == options.end() ? 0 : static_cast<std::size_t>(first - options.begin());
    return chooser;
}

void WhereChooser::move(int by) {
    // The none_of test lets the loop below end: with at least one available option it stops within
    // count steps.
    if (by == 0 || options.empty() || std::ranges::none_of(options, &Option::isAvailable)) return;
    const std::size_t count = options.size();
    // The modulo keeps an out-of-range highlight from indexing past the end.
    std::size_t at = highlighted % count;
    do {
        // Adding count before subtracting keeps the unsigned index from going below 0; e.g. 4
        // options at 0 moving back reach 3. Only the sign of by counts, so by 3 moves one step.
        at = by > 0 ? (at + 1) % count : (at + count - 1) % count;
    } while (!options[at].isAvailable());
    highlighted = at;
}

std::optional<WhereChooser::Option> WhereChooser::chosen() const {
    if (highlighted >= options.size() || !options[highlighted].isAvailable()) return std::nullopt;
    return options[highlighted];
}

std::optional<WhereChooser::Option> WhereChooser::option(const WorkStart& start) const {
    // The first option whose start equals the given one, available or not.
    auto found = std::ranges::find(options, start, &Option::start);
    if (found == options.end()) return std::nullopt;
    return *found;
}

WhereChooser::Decision WhereChooser::decide(WherePreference preference, bool quick,
                                            const std::optional<WorkPlace>& lastUsed, const CloudOffer& cloud, bool run,
                                            const ProjectAgent& agent) {
    auto cloudCheck = [&] {
        // An agent with its own command, or one unavailable for the cloud, always makes the
        // chooser show.
        if (agent.ownCommand() || agent.unavailable(ClaudeOnly::cloud)) return Decision::ask();
        // The cloud is taken without asking when the start would be a run or the offer is
        // available.
        if (run || cloud.kind == CloudOffer::Kind::available) return Decision::at(WorkPlace::cloud);
        return Decision::ask();
    };
    switch (preference) {
    case WherePreference::here: return Decision::at(WorkPlace::here);
    case WherePreference::cloud: return cloudCheck();
    case WherePreference::ask: break;
    }
    // Without quick, the ask preference always shows the chooser. With quick, the last place is
    // reused, and the cloud only if it passes the same check.
    if (!quick) return Decision::ask();
    if (lastUsed == WorkPlace::cloud) return cloudCheck();
    return Decision::at(WorkPlace::here);
}
