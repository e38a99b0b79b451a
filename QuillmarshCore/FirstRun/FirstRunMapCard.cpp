/*
 * Drives the map card as a pure reducer: reduce hands each event to Reducer, which returns the
 * next card and the effects to carry out (read the map, check the plugin, start a run, watch a
 * terminal). Tickets tie asynchronous replies to the start that asked for them, so a reply
 * carrying an older ticket leaves the card unchanged. The phase goes from Reading to Idle, then
 * through Starting, Running and Stopped back through a read, with Failed on a refusal or a
 * terminal that did not start.
 */
#include "QuillmarshCore/FirstRun/FirstRunMapCard.h"

namespace FirstRun {

namespace {

using Phase = MapCard::Phase;
using Event = MapCard::Event;
using Effect = MapCard::Effect;
using Result = std::pair<MapCard, std::vector<Effect>>;

bool isFinished(const MapKickoff::State& state) { return state.hasMap(); }

bool isStalled(const std::optional<MapKickoff::State>& map) {
    auto progress = map ? std::get_if<MapKickoff::State::InProgress>(&map->value) : nullptr;
    return progress && !progress->written;
}

struct Reducer {
    const MapCard& card;

    Result unchanged() const { return {card, {}}; }

    Result operator()(const Event::RepoChanged& e) const {
        // A change of repo or sign-in resets everything tied to the old repo and raises the
        // ticket, so late replies to an earlier start no longer match.
        if (e.repo == card.repo && e.signIn == card.signIn) return unchanged();
        MapCard next = card;
        next.phase = {};
        next.plugin = {};
        next.map.reset();
        next.files.reset();
        next.waiting = false;
        next.repo = e.repo;
        next.signIn = e.signIn;
        next.ticket = card.ticket + 1;
        // With no repo, the card keeps the default phase and no effects are produced.
        if (!e.repo) return {next, {}};
        next.phase = {Phase::Reading{}};
        std::vector<Effect> effects{{Effect::Read{*e.repo}}};
        // The plugin is checked here only if an agent is already chosen; otherwise AgentChanged
        // starts the check later.
        if (next.agent) effects.push_back({Effect::CheckPlugin{*e.repo, *next.agent}});
        return {next, effects};
    }

    Result operator()(const Event::Read& e) const {
        // A read for a repo the card has since left is dropped.
        if (card.repo != e.repo) return unchanged();
        MapCard next = card;
        next.map = e.map;
        // A read without a file count keeps the earlier count.
        if (e.files) next.files = e.files;
        auto settle = [&](const MapKickoff::State& before) {
            // A running or stopped card settles to Idle only when the read finds a finished map
            // that differs from the one before the run; an unchanged old map keeps the phase as it
            // was.
            if (isFinished(e.map) && e.map != before) {
                next.phase = {Phase::Idle{}};
                next.waiting = false;
            }
        };
        if (auto running = card.phase.as<Phase::Running>()) {
            settle(running->before);
        } else if (auto stopped = card.phase.as<Phase::Stopped>()) {
            settle(stopped->before);
        } else if (card.phase.as<Phase::Failed>()) {
            if (isFinished(e.map)) next.phase = {Phase::Idle{}};
        } else if (card.phase.as<Phase::Reading>() || card.phase.as<Phase::Idle>()) {
            next.phase = {Phase::Idle{}};
        }
        return {next, {}};
    }

    Result operator()(const Event::AgentChanged& e) const {
        if (e.agent == card.agent) return unchanged();
        MapCard next = card;
        next.agent = e.agent;
        next.plugin = {};
        if (e.agent && card.repo) return {next, {{Effect::CheckPlugin{*card.repo, *e.agent}}}};
        return {next, {}};
    }

    Result operator()(const Event::PluginChecked& e) const {
        if (card.repo != e.repo || !card.agent || e.agent != *card.agent) return unchanged();
        MapCard next = card;
        if (e.stops) {
            next.plugin = {MapCard::Plugin::Stops{e.agent, *e.stops}};
            // A failing check during Starting aborts the start back to Idle.
            if (card.phase.as<Phase::Starting>()) next.phase = {Phase::Idle{}};
        } else {
            next.plugin = {MapCard::Plugin::Passes{e.agent}};
        }
        return {next, {}};
    }

    Result operator()(const Event::StartPressed& e) const {
        if (!card.offersStart() || !card.repo) return unchanged();
        MapCard next = card;
        // Raising the ticket makes replies to any earlier start be ignored.
        next.ticket = card.ticket + 1;
        // offersStart holds, so the map has been read.
        next.phase = {Phase::Starting{next.ticket, *card.map}};
        next.waiting = false;
        return {next, {{Effect::Start{next.ticket, *card.repo, e.model, card.startsAgain()}}}};
    }

    Result operator()(const Event::StartRefused& e) const {
        auto starting = card.phase.as<Phase::Starting>();
        if (!starting || starting->ticket != e.ticket) return unchanged();
        MapCard next = card;
        next.phase = {Phase::Failed{e.reason}};
        return {next, {}};
    }

    Result operator()(const Event::TerminalOpened& e) const {
        auto starting = card.phase.as<Phase::Starting>();
        if (!starting || starting->ticket != e.ticket || !card.repo) return unchanged();
        MapCard next = card;
        next.phase = {Phase::Running{e.ticket, e.pane, starting->before}};
        return {next, {{Effect::Watch{e.ticket, e.pane, *card.repo}}}};
    }

    Result operator()(const Event::TerminalDidNotStart& e) const {
        auto starting = card.phase.as<Phase::Starting>();
        auto running = card.phase.as<Phase::Running>();
        // Accepted while starting or running with the same ticket, so a terminal that dies after
        // opening also fails the card.
        if (!(starting && starting->ticket == e.ticket) && !(running && running->ticket == e.ticket))
            return unchanged();
        MapCard next = card;
        next.phase = {Phase::Failed{e.reason}};
        next.waiting = false;
        return {next, {}};
    }

    Result operator()(const Event::Agent& e) const {
        auto running = card.phase.as<Phase::Running>();
        if (!running || running->ticket != e.ticket || !card.repo) return unchanged();
        MapCard next = card;
        // While the agent runs, only the waiting flag changes. Once it exits, the card stops and
        // rereads the map to see what was written.
        if (e.running) {
            next.waiting = e.waiting;
            return {next, {}};
        }
        next.phase = {Phase::Stopped{running->before}};
        next.waiting = false;
        return {next, {{Effect::Read{*card.repo}}}};
    }

    Result operator()(const Event::CheckPluginAgain&) const {
        // A recheck happens only in a settled phase; while reading, starting or running, the
        // request is ignored.
        bool settled = card.phase.as<Phase::Stopped>() || card.phase.as<Phase::Failed>() || card.phase.as<Phase::Idle>();
        if (!card.repo || !card.agent || !settled) return unchanged();
        return {card, {{Effect::CheckPlugin{*card.repo, *card.agent}}}};
    }
};

}

// A Passes result counts only for the agent currently chosen; one left over from an earlier agent
// is ignored.
bool MapCard::pluginPasses() const {
    auto passes = std::get_if<Plugin::Passes>(&plugin.value);
    return agent && passes && passes->agent == *agent;
}

std::optional<std::string> MapCard::pluginStops() const {
    auto stops = std::get_if<Plugin::Stops>(&plugin.value);
    if (!agent || !stops || stops->agent != *agent) return std::nullopt;
    return stops->reason;
}

bool MapCard::startsAgain() const { return isStalled(map); }

// A start needs a passing plugin, a settled phase and a read map that is absent or stalled. A
// finished map or an unread map offers no start, which StartPressed relies on when it dereferences
// map.
bool MapCard::offersStart() const {
    bool settled = phase.as<Phase::Stopped>() || phase.as<Phase::Failed>() || phase.as<Phase::Idle>();
    bool absent = map && std::holds_alternative<MapKickoff::State::Absent>(map->value);
    return pluginPasses() && settled && (absent || isStalled(map));
}

std::pair<MapCard, std::vector<MapCard::Effect>> MapCard::reduce(const MapCard& card, const Event& event) {
    return std::visit(Reducer{card}, event.value);
}

}
