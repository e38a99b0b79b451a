/*
 * Checks SessionWork, which merges stored session records with channel events into a view of
 * sessions, the question a person is waiting on, gates and a newest-first feed of entries. It also
 * checks the wording each event gets as an entry, the links list and ChannelTimeline's state
 * labels. Fixtures come from inline JSON through LooseReading, so each case reads as the data it
 * feeds in. Each build call passes the records, the events, a flag and a feed limit; with the flag
 * false, the first test's unended builder session comes out ended rather than working.
 */
#include "PennoakCore/Channel/SessionWork.h"

#include "PennoakCore/Channel/ChannelTimeline.h"
#include "LooseReading.h"

#include <gtest/gtest.h>

using namespace Pennoak;
using LooseReading::at;
using LooseReading::events;
using LooseReading::sessions;
using Tone = SessionWork::Tone;

namespace {

// Reduces a feed to its titles so that a whole feed's order and wording compare in one
// expectation.
std::vector<std::string> titles(const std::vector<SessionWork::Entry>& feed) {
    std::vector<std::string> out;
    for (const auto& e : feed) out.push_back(e.title);
    return out;
}

// A builder session that starts and then sends a heartbeat naming its last tool; both events carry
// times, so the later one, 10:01, decides lastSeen.
const char* builderEdits = R"([
    {"id":"1","kind":"session_started","at":"2025-03-01T10:00:00Z","actor":{"sessionId":"s1","role":"builder"}},
    {"id":"2","kind":"heartbeat","at":"2025-03-01T10:01:00Z","actor":{"sessionId":"s1"},"body":{"lastTool":"Edit"}}])";

}

// Each block isolates one rule for a session's state: ended by its record, ended by a
// session_ended event, waiting on a person, or working again once a later event arrives.
TEST(SessionWork, SessionStatesFollowTheRuleOrder) {
    // With the flag true and no end in records or events, s1 counts as working; the same events
    // with the flag false give ended further down.
    auto working = SessionWork::build({}, events(builderEdits), true, 40);
    ASSERT_EQ(working.sessions.size(), 1u);
    const auto& s1 = working.sessions[0];
    EXPECT_EQ(s1.id, "s1");
    EXPECT_EQ(s1.role, SessionRole(SessionRoleCase::builder));
    EXPECT_EQ(s1.state, SessionWork::SessionState::working());
    EXPECT_EQ(s1.lastTool, "Edit");
    EXPECT_EQ(s1.lastSeen, at("2025-03-01T10:01:00Z"));
    // Only the start makes a feed entry: the heartbeat is left out of both the feed and feedCount.
    EXPECT_EQ(titles(working.feed), std::vector<std::string>{"Builder session started"});
    EXPECT_EQ(working.feedCount, 1);
    EXPECT_EQ(SessionWork::build({}, events(builderEdits), false, 40).sessions[0].state,
              SessionWork::SessionState::ended());

    // A needs_input question from s1, reused for the record-ended and the waiting cases.
    const char* question = R"([{"id":"1","kind":"waiting_on_person","at":"2025-03-01T10:00:00Z",
        "actor":{"sessionId":"s1"},"body":{"type":"needs_input"}}])";
    // The record's endedAt wins over the open question: the state is ended with the record's
    // endReason, and no waiting is reported.
    auto recordEnded = SessionWork::build(
        sessions(R"([{"id":"s1","endedAt":"2025-03-01T11:00:00Z","endReason":"timeout"}])"), events(question), true, 40);
    EXPECT_EQ(recordEnded.sessions[0].state, SessionWork::SessionState::ended("timeout"));
    EXPECT_EQ(recordEnded.waiting, std::nullopt);

    // The record has only an id, so the end comes from the session_ended event and carries its
    // reason.
    auto trailEnded = SessionWork::build(sessions(R"([{"id":"s1"}])"), events(R"([{"id":"1","kind":"session_ended",
        "actor":{"sessionId":"s1"},"body":{"reason":"done"}}])"), true, 40);
    EXPECT_EQ(trailEnded.sessions[0].state, SessionWork::SessionState::ended("done"));

    // With no record, the same question leaves s1 waiting; waiting names it, takes the event's
    // time and builds its sentence from the needs_input type.
    auto waiting = SessionWork::build({}, events(question), true, 40);
    EXPECT_EQ(waiting.sessions[0].state, SessionWork::SessionState::waiting());
    ASSERT_TRUE(waiting.waiting);
    EXPECT_EQ(waiting.waiting->sessionID, "s1");
    EXPECT_EQ(waiting.waiting->since, at("2025-03-01T10:00:00Z"));
    EXPECT_EQ(waiting.waiting->sentence(), "Needs input in the session.");

    // A heartbeat after the question, both without times, puts s1 back to working and clears
    // waiting.
    auto answered = SessionWork::build({}, events(R"([{"id":"1","kind":"waiting_on_person","actor":{"sessionId":"s1"}},
        {"id":"2","kind":"heartbeat","actor":{"sessionId":"s1"}}])"), true, 40);
    EXPECT_EQ(answered.sessions[0].state, SessionWork::SessionState::working());
    EXPECT_EQ(answered.waiting, std::nullopt);
}

// Records keep their order and come first, sessions seen only in events follow, and events fill in
// what the records lack.
TEST(SessionWork, RecordsComeFirstAndEventsFillWhatTheyLack) {
    auto view = SessionWork::build(
        sessions(R"([{"id":"s2","url":"https://example.com/s2","lastSeenAt":"2025-03-01T09:00:00Z"},{"id":"s3"}])"),
        events(R"([
            {"id":"1","kind":"said","actor":{"sessionId":"s9"},"body":{"text":"hi"}},
            {"id":"2","kind":"round_started","at":"2025-03-01T10:00:00Z","actor":{"sessionId":"s2","role":"reviewer","client":"cloud"},"body":{"round":2}},
            {"id":"3","kind":"waiting_on_person","actor":{"sessionId":"s9"}},
            {"id":"4","kind":"waiting_on_person","at":"2025-03-01T10:05:00Z","actor":{"sessionId":"s2"},"body":{"message":"Which one?"}},
            {"id":"5","kind":"said","actor":{"type":"person","sessionId":"s7"},"body":{"text":"from a person"}},
            {"id":"6","kind":"said","direction":"to_session","actor":{"sessionId":"s8"},"body":{"text":"sent"}}])"),
        true, 40);
    // Events from s7, whose actor is a person, and s8, whose said went to_session, add no session,
    // so only s9 follows the two records.
    std::vector<std::string> ids;
    for (const auto& s : view.sessions) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"s2", "s3", "s9"}));
    const auto& s2 = view.sessions[0];
    // The title joins the role from the round_started actor with the round number from its body.
    EXPECT_EQ(s2.title(), "Reviewer · round 2");
    EXPECT_EQ(s2.client, "cloud");
    // The question's 10:05 replaces the record's lastSeenAt of 09:00.
    EXPECT_EQ(s2.lastSeen, at("2025-03-01T10:05:00Z"));
    // s3 has neither role nor events, so its title is the plain fallback.
    EXPECT_EQ(view.sessions[1].title(), "Session");
    // The later waiting session in the list is the one named, though its question came first.
    ASSERT_TRUE(view.waiting);
    EXPECT_EQ(view.waiting->sessionID, "s9");
    // s9's question has no body, so the sentence is a general one rather than one built from a
    // type or message.
    EXPECT_EQ(view.waiting->sentence(), "The session stopped for a person.");
    EXPECT_EQ(view.feedCount, 6);  // events from no session still make their lines
}

// Gates keep one row per name with the latest report winning; the feed runs newest first and is
// cut to the limit, while feedCount counts every line.
TEST(SessionWork, GatesFeedAndLimits) {
    auto view = SessionWork::build({}, events(R"([
        {"id":"1","kind":"gate","at":"2025-03-01T10:00:00Z","body":{"name":"lint","ok":false}},
        {"id":"2","kind":"gate","at":"2025-03-01T10:01:00Z","body":{"name":"lint","ok":true}},
        {"id":"3","kind":"gate"},
        {"id":"4","kind":"said","body":{"text":" \n "}}])"), true, 40);
    // The two lint reports fold into one row, and the nameless gate event makes a second row named
    // gate.
    ASSERT_EQ(view.gates.size(), 2u);
    // The row holds the 10:01 pass, not the 10:00 failure.
    EXPECT_EQ(view.gates[0], (SessionWork::Gate{"lint", true, std::nullopt, at("2025-03-01T10:01:00Z")}));
    EXPECT_EQ(view.gates[1], (SessionWork::Gate{"gate"}));
    // Lines come in reverse event order, so the last gate event leads; the said whose text is only
    // whitespace makes no line, leaving three.
    EXPECT_EQ(titles(view.feed), (std::vector<std::string>{"gate reported", "lint passed", "lint failed"}));
    EXPECT_EQ(view.feedCount, 3);
    // The failed lint report, now last, carries the bad tone.
    EXPECT_EQ(view.feed[2].tone, Tone::bad);

    // A limit of zero or below keeps no entries, yet the line is still counted.
    for (std::int64_t limit : {0, -1}) {
        auto none = SessionWork::build({}, events(R"([{"id":"1","kind":"gate"}])"), true, limit);
        EXPECT_TRUE(none.feed.empty());
        EXPECT_EQ(none.feedCount, 1);
    }
    // With a limit of 1 only the newest line survives, the cancel's "Told to stop".
    EXPECT_EQ(titles(SessionWork::build({}, events(R"([{"id":"1","kind":"gate"},{"id":"2","kind":"cancel"}])"), true, 1)
                         .feed),
              std::vector<std::string>{"Told to stop"});

    // No records and no events give a view equal to a default one, with neither a latest nor a
    // headline entry.
    auto empty = SessionWork::build({}, {}, true, 40);
    EXPECT_EQ(empty, SessionWork{});
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.latest(), nullptr);
    EXPECT_EQ(empty.headline(), nullptr);
}

// Runs SessionWork::entry over one event of each kind and checks the title, the one-line detail
// and the tone picked for it.
TEST(SessionWork, EntriesOfEveryKind) {
    struct Case {
        std::string json;
        std::string title;
        std::optional<std::string> detail;
        Tone tone;
    };
    // 300 plain characters; the said detail keeps 239 of them and adds an ellipsis.
    const std::string longLine(300, 'x');
    std::string marked;  // 300 characters of "e" and a combining acute accent
    // The cut keeps 239 e-and-accent pairs, so it counts each pair as one character rather than
    // counting bytes or code points.
    for (int i = 0; i < 300; ++i) marked += "e\xCC\x81";
    std::string markedCut;
    for (int i = 0; i < 239; ++i) markedCut += "e\xCC\x81";
    // The two status cases differ only in letter case: lowercase blocked gets the asking tone,
    // while Blocked, labelled the same, stays plain; turn_done skips the leading blank lines and
    // keeps the first line of text.
    const Case cases[] = {
        {R"({"id":"1","kind":"session_started","actor":{"client":"cli"}})", "Session session started", "In a cli session.",
         Tone::plain},
        {R"({"id":"1","kind":"round_started","body":{"round":3}})", "Round 3 started", std::nullopt, Tone::plain},
        {R"({"id":"1","kind":"waiting_on_person","body":{"type":"needs_input"}})", "Waiting on you", "Needs input",
         Tone::asking},
        {R"({"id":"1","kind":"round_done","body":{"branch":"b"}})", "Round done", "Pushed b.", Tone::good},
        {R"({"id":"1","kind":"turn_done","body":{"finalMessage":"\n\nAll set\nmore"}})", "Turn done", "All set",
         Tone::plain},
        {R"({"id":"1","kind":"status","body":{"text":"t","state":"blocked"}})", "Blocked", "t", Tone::asking},
        {R"({"id":"1","kind":"status","body":{"text":"t","state":"Blocked"}})", "Blocked", "t", Tone::plain},
        {R"({"id":"1","kind":"status","body":{"text":"t"}})", "Status", "t", Tone::plain},
        {R"({"id":"1","kind":"session_ended","body":{"reason":"prompt_input_exit"}})", "Session ended",
         "Prompt input exit", Tone::quiet},
        {R"({"id":"1","kind":"deploy_started"})", "Deploy started", std::nullopt, Tone::quiet},
        {R"({"id":"1","kind":"said","body":{"text":")" + longLine + R"("}})", "Said",
         std::string(239, 'x') + "…", Tone::plain},
        {R"({"id":"1","kind":"said","body":{"text":")" + marked + R"("}})", "Said", markedCut + "…", Tone::plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // events() records a case that fails to read, and at(0) then throws instead of reading
        // past an empty list.
        auto entry = SessionWork::entry(events("[" + c.json + "]").at(0));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->title, c.title);
        EXPECT_EQ(entry->detail, c.detail);
        EXPECT_EQ(entry->tone, c.tone);
    }
    // An unknown kind still makes an entry, marked generic and keeping its raw kind.
    auto generic = SessionWork::entry(events(R"([{"id":"1","kind":"deploy_started"}])")[0]);
    EXPECT_TRUE(generic->isGeneric);
    EXPECT_EQ(generic->kind, "deploy_started");
    // 240 characters fit, so firstLine leaves them whole, whereas the 300 above were cut to 239
    // plus the ellipsis.
    EXPECT_EQ(SessionWork::firstLine(std::string(240, 'y')), std::string(240, 'y'));

    // latest is the newest entry, deploy_started, while headline picks the cancel and so passes
    // over the generic entry here.
    auto view = SessionWork::build({}, events(R"([{"id":"1","kind":"cancel"},{"id":"2","kind":"deploy_started"}])"),
                                   true, 40);
    EXPECT_EQ(view.latest()->title, "Deploy started");
    EXPECT_EQ(view.headline()->title, "Told to stop");
}

// links keeps only sessions with a url, newest record first: c before a, with b dropped.
TEST(SessionWork, LinksNewestFirst) {
    auto view = SessionWork::build(
        sessions(R"([{"id":"a","url":"https://x.example/a"},{"id":"b"},{"id":"c","url":"https://x.example/c"}])"), {},
        true, 40);
    std::vector<std::string> ids;
    for (const auto& s : view.links()) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"c", "a"}));
}

// Labels are trimmed, underscores become spaces and the first letter is raised; Needs_Review keeps
// its inner capital, and whitespace or no state gives no label.
TEST(SessionWork, StateLabels) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {" BLOCKED ", "Blocked"}, {"blocked", "Blocked"},          {"needs_review", "Needs review"},
        {"Needs_Review", "Needs Review"}, {" \n ", std::nullopt}, {std::nullopt, std::nullopt},
        {"Done", "Done"},
    };
    // The state, or a dash when absent, is streamed to name a failing case.
    for (const auto& [state, label] : cases) EXPECT_EQ(ChannelTimeline::stateLabel(state), label) << state.value_or("-");
}
