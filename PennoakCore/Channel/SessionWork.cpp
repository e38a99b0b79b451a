/*
 * Folds an item's work-session records and channel events into one SessionWork view, and turns
 * single events into feed lines. build copies and sorts the events with ChannelEvent::inOrder,
 * then folds each session's events into a Trail. It lists sessions from the records, filling gaps
 * from the trails, then adds sessions seen only in events, and picks the waiting question. A
 * second pass over the same sorted events keeps each gate's latest result and makes feed entries
 * through entry, newest first, cut to the limit.
 */
#include "PennoakCore/Channel/SessionWork.h"

#include "PennoakCore/Channel/ChannelTimeline.h"
#include "PennoakCore/Channel/LaterDate.h"
#include "Platform/Text.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

using Pennoak::ChannelEvent;
using Pennoak::ChannelKind;
using Pennoak::later;
using Tone = SessionWork::Tone;

// What the events tell of one session while a view is built.
struct Trail {
    // Points into build's sorted copy of the events, so it is valid only while build runs; it is
    // the session's latest event in order.
    const ChannelEvent* last = nullptr;
    std::optional<std::string> lastTool;
    bool ended = false;
    std::optional<std::string> endReason;
    std::optional<Pennoak::SessionRole> role;
    std::optional<std::string> client;
    // Set by round-started and round-done events, so the latest one that carries a number wins.
    std::optional<std::int64_t> round;
};

std::string round(std::string_view opening, const std::optional<std::int64_t>& number, std::string_view closing) {
    // For example, ("Round", 2, " started") gives "Round 2 started", and without a number "Round
    // started".
    return std::string(opening) + (number ? " " + std::to_string(*number) : "") + std::string(closing);
}

}

std::string SessionWork::Session::title() const {
    // For example, a role labelled "Reviewer" with round 2 gives "Reviewer · round 2".
    std::string text = role ? Pennoak::label(*role) : "Session";
    if (round) text += " · round " + std::to_string(*round);
    return text;
}

std::string SessionWork::Waiting::sentence() const {
    if (message) return *message;
    if (type) return Pennoak::plainWords(*type) + " in the session.";
    return "The session stopped for a person.";
}

std::string SessionWork::firstLine(std::string_view text) {
    std::string line(text);
    // When every line is empty, the whole text is kept. For example, "\n\nFirst\nSecond" gives
    // "First".
    for (const auto& piece : Text::lines(text))
        if (!piece.empty()) {
            line = piece;
            break;
        }
    constexpr std::size_t most = 240;
    // Length is counted in characters as Text counts them. A 241-character line becomes its first
    // 239 characters plus "…", 240 in all.
    if (Text::characterCount(line) <= most) return line;
    return Text::firstCharacters(line, most - 1) + "…";
}

std::optional<SessionWork::Entry> SessionWork::entry(const ChannelEvent& event) {
    struct Line {
        std::string title;
        std::optional<std::string> detail;
        Tone tone = Tone::plain;
    };
    const auto& actor = event.actor;
    struct Make {
        const Pennoak::ChannelActor& actor;
        // Each overload of Make makes the line for one kind; returning nothing keeps the event out
        // of the feed.
        std::optional<Line> operator()(const ChannelKind::SessionStarted& k) const {
            // The event's own client is preferred over the actor's.
            auto client = k.client ? k.client : actor.client;
            return Line{(actor.role ? Pennoak::label(*actor.role) : "Session") + " session started",
                        client ? std::optional("In a " + *client + " session.") : std::nullopt};
        }
        std::optional<Line> operator()(const ChannelKind::RoundStarted& k) const {
            return Line{round("Round", k.round, " started"), std::nullopt};
        }
        std::optional<Line> operator()(const ChannelKind::Heartbeat&) const { return std::nullopt; }
        std::optional<Line> operator()(const ChannelKind::Gate& k) const {
            auto name = k.name.value_or("gate");
            // With no verdict the gate is "reported" in the plain tone; only a present ok chooses
            // between passed (good) and failed (bad).
            if (!k.ok) return Line{name + " reported", k.summary, Tone::plain};
            return *k.ok ? Line{name + " passed", k.summary, Tone::good} : Line{name + " failed", k.summary, Tone::bad};
        }
        std::optional<Line> operator()(const ChannelKind::WaitingOnPerson& k) const {
            // The question itself is preferred; otherwise its type is put in plain words.
            auto detail = k.message ? k.message : k.type ? std::optional(Pennoak::plainWords(*k.type)) : std::nullopt;
            return Line{"Waiting on you", detail, Tone::asking};
        }
        std::optional<Line> operator()(const ChannelKind::RoundDone& k) const {
            auto detail = k.finalMessage ? k.finalMessage
                          : k.branch     ? std::optional("Pushed " + *k.branch + ".")
                                         : std::nullopt;
            return Line{round("Round", k.round, " done"), detail, Tone::good};
        }
        std::optional<Line> operator()(const ChannelKind::TurnDone& k) const {
            return Line{"Turn done", k.finalMessage};
        }
        std::optional<Line> operator()(const ChannelKind::Said& k) const {
            // The text is trimmed, so whitespace-only speech is dropped, and the detail shows the
            // trimmed text.
            auto text = k.text ? Text::trimmed(*k.text) : "";
            if (text.empty()) return std::nullopt;
            return Line{"Said", text};
        }
        std::optional<Line> operator()(const ChannelKind::Status& k) const {
            // The tone compares the state as sent; the label forgives case and blanks.
            return Line{ChannelTimeline::stateLabel(k.state).value_or("Status"), k.text,
                        k.state == "blocked" ? Tone::asking : Tone::plain};
        }
        std::optional<Line> operator()(const ChannelKind::SessionEnded& k) const {
            return Line{"Session ended", k.reason ? std::optional(Pennoak::plainWords(*k.reason)) : std::nullopt,
                        Tone::quiet};
        }
        std::optional<Line> operator()(const ChannelKind::Message& k) const {
            return Line{"Message to the session", k.text};
        }
        std::optional<Line> operator()(const ChannelKind::Cancel& k) const {
            return Line{"Told to stop", k.reason, Tone::quiet};
        }
        std::optional<Line> operator()(const ChannelKind::WrapUp& k) const { return Line{"Asked to wrap up", k.text}; }
        std::optional<Line> operator()(const ChannelKind::Unknown& k) const {
            return Line{Pennoak::plainWords(k.kind), std::nullopt, Tone::quiet};
        }
    };
    // Any detail is cut to one line by firstLine. isGeneric marks kinds this code does not know,
    // which headline passes over.
    auto line = std::visit(Make{actor}, event.kind.value);
    if (!line) return std::nullopt;
    return Entry{event.id,
                 event.at,
                 std::move(line->title),
                 line->detail ? std::optional(firstLine(*line->detail)) : std::nullopt,
                 line->tone,
                 event.kind.name(),
                 event.kind.isUnknown()};
}

SessionWork SessionWork::build(const std::vector<Pennoak::WorkSession>& records,
                               const std::vector<ChannelEvent>& events, bool live, std::int64_t limit) {
    // The sort works on a copy, so the caller's vector is untouched and the Trail pointers point
    // into this copy. A stable sort keeps the given order among events that inOrder ranks equal.
    auto ordered = events;
    std::stable_sort(ordered.begin(), ordered.end(), ChannelEvent::inOrder);

    std::map<std::string, Trail> trails;
    // trails is ordered by id, so `seen` keeps the order of each session's first event for the
    // event-only sessions.
    std::vector<std::string> seen;
    for (const auto& event : ordered) {
        if (!event.isFromSession()) continue;
        // The sessionId is dereferenced, which relies on isFromSession having passed.
        const auto& id = *event.actor.sessionId;
        auto [found, isNew] = trails.try_emplace(id);
        if (isNew) seen.push_back(id);
        Trail& trail = found->second;
        // Any session event, a heartbeat included, becomes `last`, so a later event after a
        // question moves the session back to working.
        trail.last = &event;
        if (event.actor.role) trail.role = event.actor.role;
        if (event.actor.client) trail.client = event.actor.client;
        if (auto* started = event.kind.as<ChannelKind::RoundStarted>(); started && started->round)
            trail.round = started->round;
        if (auto* done = event.kind.as<ChannelKind::RoundDone>(); done && done->round) trail.round = done->round;
        if (auto* beat = event.kind.as<ChannelKind::Heartbeat>(); beat && beat->lastTool) trail.lastTool = beat->lastTool;
        if (auto* ended = event.kind.as<ChannelKind::SessionEnded>()) {
            trail.ended = true;
            trail.endReason = ended->reason;
        }
    }
    auto trailOf = [&](const std::string& id) -> const Trail* {
        auto found = trails.find(id);
        return found == trails.end() ? nullptr : &found->second;
    };
    // The record's own end first, then one the events told, then the work's end, then a question.
    auto state = [&](const Trail* trail, bool ended, const std::optional<std::string>& reason) {
        if (ended) return SessionState::ended(reason);
        if (trail && trail->ended) return SessionState::ended(trail->endReason);
        // When the work is not live, each session not already ended shows as ended without a
        // reason.
        if (!live) return SessionState::ended();
        if (trail && trail->last && trail->last->kind.as<ChannelKind::WaitingOnPerson>()) return SessionState::waiting();
        return SessionState::working();
    };
    auto lastAt = [](const Trail* trail) { return trail && trail->last ? trail->last->at : std::nullopt; };

    SessionWork view;
    std::set<std::string> recorded;
    for (const auto& record : records) {
        recorded.insert(record.id);
        const Trail* trail = trailOf(record.id);
        // Record fields win over the trail's. lastSeen is the later of the record's lastSeenAt and
        // the session's last event time.
        view.sessions.push_back(Session{
            record.id,
            record.role ? record.role : trail ? trail->role : std::nullopt,
            record.round ? record.round : trail ? trail->round : std::nullopt,
            record.client ? record.client : trail ? trail->client : std::nullopt,
            record.url,
            state(trail, record.isEnded(), record.endReason),
            later(record.lastSeenAt, lastAt(trail)),
            trail ? trail->lastTool : std::nullopt,
        });
    }
    for (const auto& id : seen) {
        if (recorded.contains(id)) continue;
        // Every id in `seen` has a trail, so trail is non-null here. These sessions get no url,
        // and their state never comes from a record.
        const Trail* trail = trailOf(id);
        view.sessions.push_back(
            Session{id, trail->role, trail->round, trail->client, std::nullopt, state(trail, false, std::nullopt),
                    lastAt(trail), trail->lastTool});
    }

    // The search runs from the back, so the last waiting session in list order supplies the
    // question.
    auto waiting = std::find_if(view.sessions.rbegin(), view.sessions.rend(),
                                [](const Session& s) { return s.state.isWaiting(); });
    if (waiting != view.sessions.rend()) {
        const Trail* trail = trailOf(waiting->id);
        // Waiting already implies a trail whose last event is a question. since is that event's
        // time.
        if (auto* question = trail && trail->last ? trail->last->kind.as<ChannelKind::WaitingOnPerson>() : nullptr)
            view.waiting = Waiting{waiting->id, waiting->url, question->type, question->message, trail->last->at};
    }

    std::vector<Entry> entries;
    // Maps a gate name to its index in view.gates, so a later result overwrites in place at the
    // first position. For example, tests failed, lint, tests passed gives [tests passed, lint].
    std::map<std::string, std::size_t> gateAt;
    for (const auto& event : ordered) {
        if (auto* gate = event.kind.as<ChannelKind::Gate>()) {
            Gate latest{gate->name.value_or("gate"), gate->ok, gate->summary, event.at};
            auto [found, isNew] = gateAt.try_emplace(latest.name, view.gates.size());
            if (isNew)
                view.gates.push_back(std::move(latest));
            else
                view.gates[found->second] = std::move(latest);
        }
        // Gate events also become feed entries.
        if (auto line = entry(event)) entries.push_back(std::move(*line));
    }
    view.feedCount = std::int64_t(entries.size());
    // A negative limit keeps no entries. feedCount still counts every entry made.
    auto kept = std::min<std::size_t>(entries.size(), std::size_t(std::max<std::int64_t>(limit, 0)));
    // Copied from the back, so the newest entry comes first.
    view.feed.assign(entries.rbegin(), entries.rbegin() + std::ptrdiff_t(kept));
    return view;
}

const SessionWork::Entry* SessionWork::headline() const {
    // Only the kept feed is searched, so a known entry cut by the limit is not found. With an
    // empty feed the result is nullptr.
    for (const auto& e : feed)
        if (!e.isGeneric) return &e;
    return latest();
}

std::vector<SessionWork::Session> SessionWork::links() const {
    std::vector<Session> linked;
    // Sessions seen only in events never have a url, so only record sessions can appear here.
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
        if (it->url) linked.push_back(*it);
    return linked;
}
