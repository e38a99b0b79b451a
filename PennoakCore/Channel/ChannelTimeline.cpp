/*
 * Turns a log's or run's channel events into the lines a person reads. build sorts the events and
 * indexes the work sessions by id. A first pass learns each session's last event, which sessions
 * ended and the latest sign of life. A second pass turns each event into an Entry: it merges
 * back-to-back gate results of one session, marks consecutive speech and lets OrdinaryLine word
 * every other kind. lastSaid carries a session's latest speech into that visitor so that report
 * can hide a final message that repeats it.
 */
#include "PennoakCore/Channel/ChannelTimeline.h"

#include "PennoakCore/Channel/LaterDate.h"
#include "Platform/Text.h"

#include <algorithm>
#include <set>

namespace {

using Pennoak::ChannelEvent;
using Pennoak::ChannelKind;
using Pennoak::later;
using Tone = SessionWork::Tone;
using Content = ChannelTimeline::Content;

// Runs of white space and line breaks as one space, none at the ends.
std::string squeezed(std::string_view text) { return Text::joined(Text::words(text), " "); }

// The search resumes at the erase point because erasing shifts the rest left. For example,
// "a**b**c" without "**" gives "abc", and "***" gives "*".
std::string withoutEvery(std::string text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}

// A mark-only line such as "---" holds neither letters nor numbers, so firstWords skips it.
bool holdsLetterOrNumber(std::string_view text) {
    for (auto character : Text::characters(text))
        if (Text::isLetter(character) || Text::isNumber(character)) return true;
    return false;
}

// The words, detail, content and tone of an ordinary line (every kind but heartbeats, gates and speech).
struct OrdinaryLine {
    const ChannelEvent& event;
    // Refers to build's local said, which outlives the std::visit call that uses it.
    const std::optional<std::string>& lastSaid;  // the event's session's last speech

    struct Line {
        std::string title;
        std::optional<std::string> detail;
        Content content;
        Tone tone = Tone::plain;
    };
    // Absent text gives the default Content, a plain Line with nothing attached.
    static Content saidOrLine(const std::optional<std::string>& text) {
        return text ? Content{Content::Said{*text}} : Content{};
    }
    // When the report only repeats the session's last speech it is dropped, leaving a plain line.
    Content reportOrLine(const std::optional<std::string>& finalMessage) const {
        auto shown = ChannelTimeline::report(finalMessage, lastSaid);
        return shown ? Content{Content::Report{*shown}} : Content{};
    }

    Line operator()(const ChannelKind::SessionStarted& k) const {
        // The kind's own client wins over the actor's; any value but "cloud" or "local" gets the
        // generic title.
        auto client = k.client ? k.client : event.actor.client;
        std::string title = client == "cloud"   ? "Started a cloud session"
                            : client == "local" ? "Started a session in a terminal"
                                                : "Started a session";
        return {title, std::nullopt, {}};
    }
    Line operator()(const ChannelKind::RoundStarted& k) const {
        return {k.round ? "Started round " + std::to_string(*k.round) : "Started a round", std::nullopt, {}};
    }
    Line operator()(const ChannelKind::WaitingOnPerson& k) const {
        return {"Waiting on you", std::nullopt, {Content::Asking{k.message.value_or(ChannelTimeline::ask(k.type))}},
                Tone::asking};
    }
    Line operator()(const ChannelKind::RoundDone& k) const {
        return {k.round ? "Finished round " + std::to_string(*k.round) : "Finished a round",
                k.branch ? std::optional("Pushed " + *k.branch + ".") : std::nullopt, reportOrLine(k.finalMessage),
                Tone::good};
    }
    Line operator()(const ChannelKind::TurnDone& k) const {
        return {"Finished a turn", std::nullopt, reportOrLine(k.finalMessage)};
    }
    Line operator()(const ChannelKind::Status& k) const {
        // The match is exact, unlike stateLabel's, so "Done" in another letter case keeps the
        // plain tone.
        Tone tone = k.state == "blocked" ? Tone::asking : k.state == "done" ? Tone::good : Tone::plain;
        return {ChannelTimeline::firstWords(k.text), std::nullopt,
                {Content::Status{ChannelTimeline::stateLabel(k.state), k.text}}, tone};
    }
    Line operator()(const ChannelKind::SessionEnded& k) const {
        return {"Session ended", ChannelTimeline::ending(k.reason), {}, Tone::quiet};
    }
    Line operator()(const ChannelKind::Message& k) const {
        bool byPerson = event.actor.type == Pennoak::ChannelActorType(Pennoak::ChannelActorTypeCase::person);
        return {byPerson ? "Sent a message" : "Sent the session a message", std::nullopt, saidOrLine(k.text)};
    }
    Line operator()(const ChannelKind::Cancel& k) const { return {"Cancelled the run", k.reason, {}}; }
    Line operator()(const ChannelKind::WrapUp& k) const {
        return {"Asked it to wrap up", std::nullopt, saidOrLine(k.text)};
    }
    Line operator()(const ChannelKind::Unknown& k) const {
        return {"Something this version has no words for: " + k.kind, std::nullopt, {}, Tone::quiet};
    }
    // Heartbeats, gates and speech have rules of their own and never reach here.
    Line operator()(const ChannelKind::Heartbeat&) const { return {}; }
    Line operator()(const ChannelKind::Gate&) const { return {}; }
    Line operator()(const ChannelKind::Said&) const { return {}; }
};

}

std::string ChannelTimeline::Entry::summary() const { return (mine ? std::string("You") : who) + ": " + title; }

ChannelTimeline ChannelTimeline::build(const std::vector<ChannelEvent>& events,
                                       const std::vector<Pennoak::WorkSession>& sessions,
                                       const std::optional<std::string>& me, bool live, std::int64_t limit) {
    // Sorts a copy; stable_sort keeps the input order of events that ChannelEvent::inOrder ranks
    // equal.
    auto ordered = events;
    std::stable_sort(ordered.begin(), ordered.end(), ChannelEvent::inOrder);

    std::map<std::string, Pennoak::WorkSession> byId;
    std::set<std::string> ended;
    // A later record with the same id replaces an earlier one.
    for (const auto& session : sessions) byId.insert_or_assign(session.id, session);
    // A session counts as ended by its record here, or below by a SessionEnded event in the
    // channel.
    for (const auto& [id, session] : byId)
        if (session.isEnded()) ended.insert(id);

    std::map<std::string, std::string> lastEventOf;
    std::optional<Date> latestEvent;
    // This pass covers every session event, heartbeats included. Because a session's last event
    // decides whether its question is still open, any later event of that session closes it, even
    // a heartbeat.
    for (const auto& event : ordered) {
        if (!event.isFromSession()) continue;
        lastEventOf[*event.actor.sessionId] = event.id;
        if (event.kind.as<ChannelKind::SessionEnded>()) ended.insert(*event.actor.sessionId);
        latestEvent = later(latestEvent, event.at);
    }
    std::optional<Date> latestSeen;
    for (const auto& [id, session] : byId)
        if (!session.isEnded() && session.live != false) latestSeen = later(latestSeen, session.lastSeenAt);

    ChannelTimeline timeline;
    timeline.lastSeen = later(latestEvent, latestSeen);

    std::vector<Entry> lines;
    std::map<std::string, std::string> lastSaid;
    // gateKey is the session key of the gate line now last, so only a directly following gate of
    // that session merges into it. speaking is the session of the speech line now last.
    std::optional<std::string> gateKey, speaking;
    for (const auto& event : ordered) {
        // Heartbeats make no line and reset neither gateKey nor speaking, so they never split a
        // merged gate line or a run of speech.
        if (event.kind.as<ChannelKind::Heartbeat>()) continue;
        auto [who, mine] = ChannelTimeline::who(event.actor, byId, me);
        const auto& session = event.actor.sessionId;
        auto newLine = [&](std::string title, std::optional<std::string> detail, Content content, Tone tone) {
            return Entry{event.id, event.at, who, mine, std::move(title), std::move(detail), std::move(content), tone,
                         event.kind.name()};
        };

        if (auto* gate = event.kind.as<ChannelKind::Gate>()) {
            Check check{gate->name.value_or("check"), gate->ok, gate->summary};
            // Gates without a session share the key "", so consecutive session-less gates merge
            // too.
            std::string key = session.value_or("");
            // The session's speech no longer directly precedes what follows, so a later report is
            // not compared with it.
            lastSaid.erase(key);
            auto* growing = !lines.empty() && gateKey == key
                                ? std::get_if<Content::Checks>(&lines.back().content.value)
                                : nullptr;
            if (growing) {
                auto& checks = growing->checks;
                // A check reported again replaces its earlier result and moves to the end. For
                // example, build passed, tests failed, then tests passed makes "2 checks passed"
                // with a good tone.
                std::erase_if(checks, [&](const Check& c) { return c.name == check.name; });
                checks.push_back(std::move(check));
                lines.back().title = title(checks);
                lines.back().tone = tone(checks);
                // The merged line takes the newest gate's time but keeps the first gate's id.
                if (event.at) lines.back().at = event.at;
            } else {
                std::vector<Check> checks{std::move(check)};
                auto words = title(checks);
                auto colour = tone(checks);
                lines.push_back(newLine(std::move(words), std::nullopt, {Content::Checks{std::move(checks)}}, colour));
                gateKey = key;
            }
            speaking.reset();
            continue;
        }

        if (auto* said = event.kind.as<ChannelKind::Said>()) {
            auto text = said->text ? Text::trimmed(*said->text) : "";
            // Blank speech is dropped without touching gateKey or speaking, so it breaks neither a
            // gate merge nor a speech run.
            if (text.empty()) continue;
            auto line = newLine(firstWords(text), std::nullopt, {Content::Spoke{text}}, Tone::plain);
            // A line continues only when the line before is speech from the same session; speech
            // with no session never continues and ends any run.
            line.continues = !lines.empty() && lines.back().isSpeech() && session && speaking == session;
            lines.push_back(std::move(line));
            if (session) {
                lastSaid[*session] = text;
                speaking = session;
            } else {
                speaking.reset();
            }
            gateKey.reset();
            continue;
        }

        // Holds the session's latest speech since its last gate or ordinary line, if there is any.
        std::optional<std::string> said;
        if (session)
            if (auto found = lastSaid.find(*session); found != lastSaid.end()) said = found->second;
        auto made = std::visit(OrdinaryLine{event, said}, event.kind.value);
        auto line = newLine(std::move(made.title), std::move(made.detail), std::move(made.content), made.tone);
        if (event.kind.as<ChannelKind::WaitingOnPerson>())
            line.isOpen = live && session && lastEventOf[*session] == event.id && !ended.contains(*session);
        lines.push_back(std::move(line));
        // Clearing after the line is made means a report is compared only with speech that came
        // straight before it.
        if (event.isFromSession()) lastSaid.erase(*session);
        gateKey.reset();
        speaking.reset();
    }

    // A negative limit keeps nothing. For example, 10 lines with limit 3 keep the newest 3 and set
    // earlier to 7.
    auto kept = std::min<std::size_t>(lines.size(), std::size_t(std::max<std::int64_t>(limit, 0)));
    timeline.earlier = std::int64_t(lines.size() - kept);
    timeline.entries.assign(lines.end() - std::ptrdiff_t(kept), lines.end());
    return timeline;
}

const ChannelTimeline::Entry* ChannelTimeline::waiting() const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->isOpen) return &*it;
    return nullptr;
}

const ChannelTimeline::Entry* ChannelTimeline::newest() const {
    // Walks back past quiet lines such as session endings; when every line is quiet, the last one
    // is returned.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->tone != Tone::quiet) return &*it;
    return entries.empty() ? nullptr : &entries.back();
}

ChannelTimeline::Who ChannelTimeline::who(const Pennoak::ChannelActor& actor,
                                          const std::map<std::string, Pennoak::WorkSession>& sessions,
                                          const std::optional<std::string>& me) {
    using Type = Pennoak::ChannelActorTypeCase;
    using Role = Pennoak::SessionRoleCase;
    bool isMe = me && actor.userId && *me == *actor.userId;
    // An actor without a type is taken for a session.
    auto type = actor.type.value_or(Pennoak::ChannelActorType(Type::session));
    switch (type.value) {
    case Type::person:
        if (isMe) return {"You", true};
        return {actor.userName.value_or("Someone")};
    case Type::orchestrator: return {"Tollgrave"};
    case Type::pennoak: return {"Pennoak"};
    // An unknown actor type is named by its raw word in plain words.
    case Type::unknown: return {Pennoak::plainWords(type.word)};
    case Type::session: break;
    }
    const Pennoak::WorkSession* session = nullptr;
    if (actor.sessionId)
        if (auto found = sessions.find(*actor.sessionId); found != sessions.end()) session = &found->second;
    // The event's own role wins over the session record's.
    auto role = actor.role ? actor.role : session ? session->role : std::nullopt;
    if (!role) return {"Session"};
    switch (role->value) {
    case Role::builder: return {"Builder"};
    case Role::reviewer: return {"Reviewer"};
    case Role::interactive: {
        // The person's own session, matched by user id or by the record's mine flag, reads as
        // "Your session".
        if (isMe || (session && session->mine == true)) return {"Your session"};
        // The owner name comes from the actor first, then the record; with neither, the line reads
        // just "Session".
        auto owner = actor.userName ? actor.userName : session ? session->ownerName : std::nullopt;
        return {owner ? *owner + "'s session" : "Session"};
    }
    case Role::unknown: break;
    }
    // An unknown role is named by its raw word.
    return {Pennoak::plainWords(role->word)};
}

std::string ChannelTimeline::title(const std::vector<Check>& checks) {
    // A single check names itself. For example, {"tests", false} gives "tests failed", and no
    // verdict gives "tests reported".
    if (checks.size() == 1) {
        const auto& only = checks.front();
        return only.name + (!only.ok ? " reported" : *only.ok ? " passed" : " failed");
    }
    auto failed = std::count_if(checks.begin(), checks.end(), [](const Check& c) { return c.ok == false; });
    auto passed = std::count_if(checks.begin(), checks.end(), [](const Check& c) { return c.ok == true; });
    auto n = std::to_string(checks.size());
    // Any failure leads the title: one failed among three gives "1 of 3 checks failed". Without
    // failures, one missing verdict turns "passed" into "reported".
    if (failed > 0) return std::to_string(failed) + " of " + n + " checks failed";
    if (passed == std::ptrdiff_t(checks.size())) return n + " checks passed";
    return n + " checks reported";
}

SessionWork::Tone ChannelTimeline::tone(const std::vector<Check>& checks) {
    // A failure outweighs a missing verdict, which outweighs passes; only all passing reads as
    // good.
    if (std::any_of(checks.begin(), checks.end(), [](const Check& c) { return c.ok == false; })) return Tone::bad;
    if (std::any_of(checks.begin(), checks.end(), [](const Check& c) { return !c.ok; })) return Tone::plain;
    return Tone::good;
}

std::string ChannelTimeline::ask(const std::optional<std::string>& type) {
    if (!type) return "The session stopped for a person.";
    if (*type == "permission_prompt") return "It needs your permission to carry on.";
    if (*type == "idle_prompt") return "It is waiting for your reply.";
    // Other prompt types are echoed in plain words.
    return Pennoak::plainWords(*type) + " in the session.";
}

std::optional<std::string> ChannelTimeline::report(const std::optional<std::string>& finalMessage,
                                                   const std::optional<std::string>& after) {
    // With either side absent there is nothing to compare, so the message is returned as it is.
    if (!finalMessage || !after) return finalMessage;
    auto message = squeezed(*finalMessage), said = squeezed(*after);
    if (message == said) return std::nullopt;
    // Speech shown cut short ends in "…"; a report that goes on from the cut still repeats it.
    constexpr std::string_view ellipsis = "…";
    // The ellipsis is removed before the length test, so the 400 counts only the speech's own
    // characters. Shorter speech that merely starts the report does not hide it.
    if (said.ends_with(ellipsis)) said.erase(said.size() - ellipsis.size());
    if (Text::characterCount(said) >= 400 && message.starts_with(said)) return std::nullopt;
    return finalMessage;
}

std::string ChannelTimeline::firstWords(std::string_view text) {
    // Heading, quote and list marks, stripped from the start of each line.
    constexpr std::string_view marks = "#>-*+ ";
    for (const auto& piece : Text::lines(text)) {
        if (piece.empty()) continue;
        std::string line = Text::trimmedSpaces(piece);
        auto start = line.find_first_not_of(marks);
        line.erase(0, start == std::string::npos ? line.size() : start);
        // Bold markers and backticks are removed anywhere in the line. For example, "## **Plan**
        // `v2`" gives "Plan v2".
        line = withoutEvery(withoutEvery(std::move(line), "**"), "`");
        if (!holdsLetterOrNumber(line)) continue;
        // Longer lines keep 89 characters plus the ellipsis, 90 in all.
        constexpr std::size_t most = 90;
        if (Text::characterCount(line) <= most) return line;
        return Text::firstCharacters(line, most - 1) + "…";
    }
    // Reached when every line is blank or mark-only.
    return "Said something";
}

std::optional<std::string> ChannelTimeline::ending(const std::optional<std::string>& reason) {
    // No reason and "other" give no detail; unlisted reasons are shown in plain words with a full
    // stop.
    if (!reason || *reason == "other") return std::nullopt;
    if (*reason == "prompt_input_exit") return "It was closed.";
    if (*reason == "clear") return "Its conversation was cleared.";
    if (*reason == "logout") return "Claude Code was signed out.";
    return Pennoak::plainWords(*reason) + ".";
}

std::optional<std::string> ChannelTimeline::stateLabel(const std::optional<std::string>& state) {
    if (!state) return std::nullopt;
    auto trimmed = Text::trimmed(*state);
    if (trimmed.empty()) return std::nullopt;
    auto lower = Text::lowercased(trimmed);
    // The match is made on the trimmed, lowercased state; an unlisted state keeps its own letter
    // case in plain words.
    for (auto [word, label] : {std::pair{"plan", "Plan"}, {"progress", "Progress"}, {"blocked", "Blocked"},
                               {"decision", "Decision"}, {"done", "Done"}})
        if (lower == word) return label;
    return Pennoak::plainWords(trimmed);
}
