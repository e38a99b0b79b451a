/*
 * Drives `MapCard::reduce`, the map card's pure state machine, through event sequences. It checks
 * both the card that comes back and the effects it requests: read, check plugin, start, watch.
 * `feed` folds events through `reduce` and keeps only the last step's effects, and `ready` builds
 * the usual idle starting point. The tests pin down how a repo change resets the card and bumps
 * its ticket, and how reads and plugin checks are dropped unless their repo and agent match the
 * card. They also show how a start is followed by its ticket through terminal and agent events
 * until it stops or fails.
 */
#include "QuillmarshCore/FirstRun/FirstRunMapCard.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// A namespace of its own keeps the names below apart from the other tests of this folder, which
// compile in one unit with these.
namespace MapCardTests {

using FirstRun::MapCard;
using Event = MapCard::Event;
using Effect = MapCard::Effect;
using Phase = MapCard::Phase;
using Key = MapCard::AgentKey;
using State = MapKickoff::State;
namespace fs = std::filesystem;

// Every event helper targets this path by default, so passing any other path shows that a
// mismatched answer is dropped.
const fs::path repo = "/work/app";
const Key claude{AgentCLI::claude, std::nullopt};
// The two keys differ in both CLI and folder, so a check answered for one never matches the other.
const Key codex{AgentCLI::codex, "/h/.codex-w"};

// `signIn` is part of the change. The same repo with a different value still resets the card,
// while an identical event changes nothing.
Event repoChanged(std::optional<fs::path> where, std::int64_t signIn = 0) { return {Event::RepoChanged{where, signIn}}; }
Event read(State map, std::optional<std::int64_t> files = std::nullopt, fs::path where = repo) {
    return {Event::Read{where, std::move(map), files}};
}
Event agentChanged(std::optional<Key> key) { return {Event::AgentChanged{key}}; }
Event checked(Key key, std::optional<std::string> stops = std::nullopt, fs::path where = repo) {
    return {Event::PluginChecked{where, key, stops}};
}
// Every press asks for Sonnet, which is why each expected `Start` effect names Sonnet.
Event pressed() { return {Event::StartPressed{AgentModel::sonnet}}; }
Event opened(std::int64_t ticket, std::string pane = "P1") { return {Event::TerminalOpened{ticket, std::move(pane)}}; }
Event agentIs(std::int64_t ticket, bool running, bool waiting = false) { return {Event::Agent{ticket, running, waiting}}; }

// Feeds the events in turn and keeps the effects of the last one.
std::pair<MapCard, std::vector<Effect>> feed(MapCard card, const std::vector<Event>& events) {
    std::vector<Effect> effects;
    // Only the last event's effects survive, and with no events the returned effects are empty.
    for (const auto& event : events) std::tie(card, effects) = MapCard::reduce(card, event);
    return {card, effects};
}

// An idle card on `repo` with the plugin passed for Claude Code and the map absent.
MapCard ready() {
    // Order matters here. The repo change sets ticket 1 and starts reading, the check passes for
    // the same agent and repo, and the read of an absent map with 12 files moves the card to Idle.
    return feed(MapCard{}, {agentChanged(claude), repoChanged(repo), checked(claude), read(State::absent(), 12)}).first;
}

TEST(FirstRunMapCard, RepositoryChangesResetTheCard) {
    auto [withAgent, effects] = feed(MapCard{}, {agentChanged(claude), repoChanged(repo)});
    // Once the agent is known, a repo change asks for the read first and then the plugin check.
    // Without an agent, only the read is requested.
    EXPECT_EQ(withAgent.phase, (Phase{Phase::Reading{}}));
    EXPECT_EQ(withAgent.ticket, 1);
    EXPECT_EQ(effects, (std::vector<Effect>{{Effect::Read{repo}}, {Effect::CheckPlugin{repo, claude}}}));

    auto [without, readOnly] = feed(MapCard{}, {repoChanged(repo)});
    EXPECT_EQ(readOnly, (std::vector<Effect>{{Effect::Read{repo}}}));

    auto card = ready();
    // The same repo with the same `signIn` leaves the card and its ticket untouched and asks for
    // nothing.
    EXPECT_EQ(MapCard::reduce(card, repoChanged(repo)), std::make_pair(card, std::vector<Effect>{}));

    // A real reset bumps the ticket so that late answers for the old ticket are ignored. It clears
    // the plugin, map and file count but keeps the agent, then asks for the read and the check
    // again.
    auto [reset, again] = MapCard::reduce(card, repoChanged(repo, 2));
    EXPECT_EQ(reset.ticket, card.ticket + 1);
    EXPECT_EQ(reset.plugin, (MapCard::Plugin{}));
    EXPECT_EQ(reset.map, std::nullopt);
    EXPECT_EQ(reset.files, std::nullopt);
    EXPECT_EQ(reset.agent, claude);
    EXPECT_EQ(again.size(), 2u);

    // Losing the repo moves the card to NoRepo and asks for nothing, since there is nothing to
    // read.
    auto [gone, none] = MapCard::reduce(card, repoChanged(std::nullopt));
    EXPECT_EQ(gone.phase, (Phase{Phase::NoRepo{}}));
    EXPECT_TRUE(none.empty());
}

TEST(FirstRunMapCard, ReadsAndChecksMatchByContent) {
    auto card = ready();
    EXPECT_EQ(card.phase, (Phase{Phase::Idle{}}));
    EXPECT_TRUE(card.offersStart());
    // Starting from 12 files, a read with no count leaves 12 in place.
    EXPECT_EQ(feed(card, {read(State::absent())}).first.files, 12);  // no count keeps the count
    // A read for another path, a check for another agent, and a check for another path each leave
    // the card exactly as it was.
    EXPECT_EQ(feed(card, {read(State::present(), 40, "/elsewhere")}).first, card);
    EXPECT_EQ(feed(card, {checked(codex, "no plugin")}).first, card);
    EXPECT_EQ(feed(card, {checked(claude, "no plugin", "/elsewhere")}).first, card);

    // A check that stops carries its text out through `pluginStops()` and withdraws the start.
    auto stopped = feed(card, {checked(claude, "Install the plugin")}).first;
    EXPECT_EQ(stopped.pluginStops(), "Install the plugin");
    EXPECT_FALSE(stopped.offersStart());
    // Another agent: the old answer is no longer the card's.
    auto other = MapCard::reduce(stopped, agentChanged(codex));
    EXPECT_EQ(other.first.pluginStops(), std::nullopt);
    EXPECT_EQ(other.second, (std::vector<Effect>{{Effect::CheckPlugin{repo, codex}}}));

    // Checking again keeps the last answer and asks once more; not while reading.
    auto again = MapCard::reduce(stopped, {Event::CheckPluginAgain{}});
    EXPECT_EQ(again.first, stopped);
    EXPECT_EQ(again.second, (std::vector<Effect>{{Effect::CheckPlugin{repo, claude}}}));
    // This card is still in Reading after the repo change, and a check-again request there yields
    // no effect.
    auto reading = feed(MapCard{}, {agentChanged(claude), repoChanged(repo)}).first;
    EXPECT_TRUE(MapCard::reduce(reading, {Event::CheckPluginAgain{}}).second.empty());
}

TEST(FirstRunMapCard, AStartIsFollowedByItsTicket) {
    auto card = ready();
    // A press bumps the ticket, here from 1 to 2. The phase becomes Starting with that ticket and
    // the map as read. The effect's last flag is false because the map was absent.
    auto [starting, effects] = MapCard::reduce(card, pressed());
    EXPECT_EQ(starting.ticket, card.ticket + 1);
    auto ticket = starting.ticket;
    EXPECT_EQ(starting.phase, (Phase{Phase::Starting{ticket, State::absent()}}));
    EXPECT_EQ(effects, (std::vector<Effect>{{Effect::Start{ticket, repo, AgentModel::sonnet, false}}}));
    // A second press while Starting is ignored, as is a terminal opened for an older ticket.
    EXPECT_EQ(MapCard::reduce(starting, pressed()).first, starting);  // pressed twice quickly
    EXPECT_EQ(MapCard::reduce(starting, opened(ticket - 1)).first, starting);

    // Only the matching ticket moves the card to Running on the pane it reports, and the card asks
    // to watch that pane.
    auto [running, watch] = MapCard::reduce(starting, opened(ticket, "P7"));
    EXPECT_EQ(running.phase, (Phase{Phase::Running{ticket, "P7", State::absent()}}));
    EXPECT_EQ(watch, (std::vector<Effect>{{Effect::Watch{ticket, "P7", repo}}}));
    EXPECT_TRUE(MapCard::reduce(running, agentIs(ticket, true, true)).first.waiting);
    // Agent reports for an older ticket leave the running card as it is.
    EXPECT_EQ(MapCard::reduce(running, agentIs(ticket - 1, false)).first, running);

    // Switching agents mid-run keeps the run's phase but drops the plugin answer, which belonged
    // to the old agent.
    auto switched = MapCard::reduce(running, agentChanged(codex)).first;
    EXPECT_EQ(switched.phase, running.phase);
    EXPECT_EQ(switched.plugin, (MapCard::Plugin{}));

    // When the agent stops, the phase becomes Stopped, carrying the map as it was before the run,
    // and a re-read is requested.
    auto [stopped, reread] = MapCard::reduce(running, agentIs(ticket, false));
    EXPECT_EQ(stopped.phase, (Phase{Phase::Stopped{State::absent()}}));
    EXPECT_EQ(reread, (std::vector<Effect>{{Effect::Read{repo}}}));
    // The re-read finds a map on its branch that differs from the one before the run, so the card
    // leaves Stopped for Idle.
    auto written = MapCard::reduce(stopped, read(State::onBranch("map/init", std::nullopt))).first;
    EXPECT_EQ(written.phase, (Phase{Phase::Idle{}}));
}

TEST(FirstRunMapCard, EventSequences) {
    // Tickets in these cases are 2 because `ready` and the other starts end on ticket 1 and a
    // press bumps it once.
    const auto finished = State::onBase("main");
    const auto stalled = State::inProgress("map/init-1", "/w/map", false);
    struct Case {
        std::string name;
        std::function<MapCard()> start;
        std::vector<Event> events;
        std::function<void(const MapCard&, const std::vector<Effect>&)> check;
    };
    const Case cases[] = {
        {"a finished map equal to the run's before keeps stopped",
         [&] { return feed(MapCard{}, {agentChanged(claude), repoChanged(repo), checked(claude), read(finished)}).first; },
         {},
         [&](const MapCard& card, auto&) {
             EXPECT_FALSE(card.offersStart());
             auto stopped = card;
             stopped.phase = {Phase::Stopped{finished}};
             // A Stopped card whose re-read returns the same finished map it held before the run
             // stays Stopped.
             EXPECT_EQ(MapCard::reduce(stopped, read(finished)).first.phase, stopped.phase);
         }},
        {"absent while failed stays failed", ready, {pressed(), {Event::StartRefused{2, "No terminal"}}, read(State::absent())},
         [](const MapCard& card, auto&) {
             EXPECT_EQ(card.phase, (Phase{Phase::Failed{"No terminal"}}));
             EXPECT_TRUE(card.offersStart());
         }},
        {"failed, then a finished map", ready,
         {pressed(), {Event::TerminalDidNotStart{2, "No shell"}}, read(finished)},
         [](const MapCard& card, auto&) { EXPECT_EQ(card.phase, Phase{Phase::Idle{}}); }},
        {"start before the plugin check answered",
         [] { return feed(MapCard{}, {agentChanged(claude), repoChanged(repo), read(State::absent())}).first; },
         {pressed()},
         [](const MapCard& card, auto& effects) {
             EXPECT_EQ(card.phase, (Phase{Phase::Idle{}}));
             EXPECT_TRUE(effects.empty());
         }},
        {"a stop while starting returns to idle", ready, {pressed(), checked(claude, "Sign in again")},
         [](const MapCard& card, auto&) { EXPECT_EQ(card.phase, Phase{Phase::Idle{}}); }},
        {"a stalled run starts again",
         [&] { return feed(MapCard{}, {agentChanged(claude), repoChanged(repo), checked(claude), read(stalled)}).first; },
         {pressed()},
         [&](const MapCard& card, auto& effects) {
             // A stalled run carries its map into Starting, and the Start effect's last flag is
             // true for it.
             EXPECT_EQ(card.phase, (Phase{Phase::Starting{2, stalled}}));
             EXPECT_EQ(effects, (std::vector<Effect>{{Effect::Start{2, repo, AgentModel::sonnet, true}}}));
         }},
        {"the terminal fails mid-run", ready, {pressed(), opened(2), agentIs(2, true, true), {Event::TerminalDidNotStart{2, "gone"}}},
         [](const MapCard& card, auto&) {
             EXPECT_EQ(card.phase, (Phase{Phase::Failed{"gone"}}));
             EXPECT_FALSE(card.waiting);
         }},
        {"a written map in progress offers no start",
         [&] {
             return feed(MapCard{}, {agentChanged(claude), repoChanged(repo), checked(claude),
                                     read(State::inProgress("map/init-1", "/w/map", true))})
                 .first;
         },
         {pressed()}, [](const MapCard& card, auto& effects) {
             EXPECT_FALSE(card.offersStart());
             EXPECT_TRUE(effects.empty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins from its own fresh card, so cases cannot affect one another.
        auto [card, effects] = feed(c.start(), c.events);
        c.check(card, effects);
    }
}

}
}
