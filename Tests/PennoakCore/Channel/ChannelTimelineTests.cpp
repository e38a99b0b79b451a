/*
 * Checks how `ChannelTimeline::build` turns channel events and work sessions into displayed
 * entries: merged runs of gates, open questions, speech that continues and reports that repeat it,
 * the first words shown for speech, the name an actor is given, titles and tones of the other
 * kinds, the limit with its count of earlier entries, and the last sign of life. The final test
 * checks the sentence and offer `ChannelReply` gives when no session is live. `timeline` reads
 * events and sessions from JSON texts through `LooseReading`, and `titles` cuts a timeline down to
 * its titles so whole lists compare at once.
 */
#include "PennoakCore/Channel/ChannelTimeline.h"

#include "PennoakCore/Channel/ChannelReply.h"
#include "LooseReading.h"

#include <gtest/gtest.h>

using namespace Pennoak;
using LooseReading::at;
using LooseReading::events;
using LooseReading::sessions;
using Content = ChannelTimeline::Content;
using Tone = SessionWork::Tone;

namespace {

// Defaults: a live channel, a limit of 50 entries, no sessions and no user, so each test sets only
// what it checks.
ChannelTimeline timeline(std::string_view eventsJson, bool live = true, std::int64_t limit = 50,
                         std::string_view sessionsJson = "[]", std::optional<std::string> me = std::nullopt) {
    return ChannelTimeline::build(events(eventsJson), sessions(sessionsJson), me, live, limit);
}

std::vector<std::string> titles(const ChannelTimeline& t) {
    std::vector<std::string> out;
    for (const auto& e : t.entries) out.push_back(e.title);
    return out;
}

}

// The heartbeat between the gates makes no line of its own and so doesn't break the run; the later
// "lint" gate without ok replaces the earlier passing one and moves after "test", leaving two
// checks of which one failed.
TEST(ChannelTimeline, GatesOfOneSessionMergeUntilAnotherLineComes) {
    auto merged = timeline(R"([
        {"id":"1","kind":"gate","actor":{"sessionId":"s1"},"body":{"name":"lint","ok":true}},
        {"id":"2","kind":"heartbeat","actor":{"sessionId":"s1"}},
        {"id":"3","kind":"gate","at":"2025-03-01T10:00:00Z","actor":{"sessionId":"s1"},"body":{"name":"test","ok":false}},
        {"id":"4","kind":"gate","actor":{"sessionId":"s1"},"body":{"name":"lint"}}])");
    ASSERT_EQ(merged.entries.size(), 1u);
    const auto& line = merged.entries[0];
    // The merged line keeps the first gate's id and takes the only `at` any of its events gives;
    // one failure makes its tone bad.
    EXPECT_EQ(line.id, "1");
    EXPECT_EQ(line.title, "1 of 2 checks failed");
    EXPECT_EQ(line.tone, Tone::bad);
    EXPECT_EQ(line.at, at("2025-03-01T10:00:00Z"));
    EXPECT_EQ(line.content, (Content{Content::Checks{{{"test", false}, {"lint"}}}}));

    // A status line from the same session between two gates ends the run, giving three lines.
    EXPECT_EQ(titles(timeline(R"([
        {"id":"1","kind":"gate","actor":{"sessionId":"s1"},"body":{"name":"lint","ok":true}},
        {"id":"2","kind":"status","actor":{"sessionId":"s1"},"body":{"text":"Testing"}},
        {"id":"3","kind":"gate","actor":{"sessionId":"s1"},"body":{"name":"test","ok":true}}])")),
              (std::vector<std::string>{"lint passed", "Testing", "test passed"}));
    // Gates of no session merge with each other; another session's gate starts its own line.
    EXPECT_EQ(titles(timeline(R"([{"id":"1","kind":"gate","body":{"ok":true}},{"id":"2","kind":"gate","body":{"name":"b","ok":true}},
        {"id":"3","kind":"gate","actor":{"sessionId":"s2"}}])")),
              (std::vector<std::string>{"2 checks passed", "check reported"}));
    // A check with no result makes the title "reported" and the tone plain; an empty list counts
    // as "0 checks passed".
    EXPECT_EQ(ChannelTimeline::title({{"a", true}, {"b"}}), "2 checks reported");
    EXPECT_EQ(ChannelTimeline::title({}), "0 checks passed");
    EXPECT_EQ(ChannelTimeline::tone({{"a", true}, {"b"}}), Tone::plain);
}

TEST(ChannelTimeline, OpenQuestions) {
    const char* asked = R"([{"id":"1","kind":"waiting_on_person","actor":{"sessionId":"s1"},"body":{"type":"permission_prompt"}}])";
    // A question stays open only while the channel is live, its session has not ended in the
    // sessions list, no later event of that session follows (a heartbeat is enough to close it)
    // and the event names a session; a permission prompt becomes its own sentence.
    auto open = timeline(asked);
    ASSERT_TRUE(open.waiting());
    EXPECT_EQ(open.waiting()->content, (Content{Content::Asking{"It needs your permission to carry on."}}));
    EXPECT_EQ(open.waiting()->tone, Tone::asking);
    EXPECT_EQ(timeline(asked, false).waiting(), nullptr);
    EXPECT_EQ(timeline(asked, true, 50, R"([{"id":"s1","endedAt":"2025-03-01T10:00:00Z"}])").waiting(), nullptr);
    EXPECT_EQ(timeline(R"([{"id":"1","kind":"waiting_on_person","actor":{"sessionId":"s1"}},
        {"id":"2","kind":"heartbeat","actor":{"sessionId":"s1"}}])").waiting(), nullptr);
    EXPECT_EQ(timeline(R"([{"id":"1","kind":"waiting_on_person","actor":{"sessionId":"s1"}},
        {"id":"2","kind":"session_ended","actor":{"sessionId":"s1"}}])").entries[0].isOpen, false);
    EXPECT_EQ(timeline(R"([{"id":"1","kind":"waiting_on_person"}])").waiting(), nullptr);
}

TEST(ChannelTimeline, SpeechContinuesAndReportsThatRepeatItAreHidden) {
    auto spoken = timeline(R"([
        {"id":"1","kind":"said","actor":{"sessionId":"s1"},"body":{"text":"First  part\nof it"}},
        {"id":"2","kind":"said","actor":{"sessionId":"s1"},"body":{"text":"  "}},
        {"id":"3","kind":"said","actor":{"sessionId":"s1"},"body":{"text":"Second"}},
        {"id":"4","kind":"round_done","actor":{"sessionId":"s1"},"body":{"round":1,"branch":"b","finalMessage":"First part of it\n\n"}},
        {"id":"5","kind":"said","actor":{"sessionId":"s1"},"body":{"text":"Third"}},
        {"id":"6","kind":"turn_done","actor":{"sessionId":"s1"},"body":{"finalMessage":"Third\nand more"}}])");
    // Six events give five entries: the blank speech makes none, and "Second" continues the first
    // speech, as both come from the same session.
    ASSERT_EQ(spoken.entries.size(), 5u);
    EXPECT_FALSE(spoken.entries[0].continues);
    EXPECT_TRUE(spoken.entries[1].continues);
    // The title is the first line of the speech, its double space kept.
    EXPECT_EQ(spoken.entries[0].title, "First  part");
    // The report does not repeat the speech just before it ("Second"), so it stays.
    EXPECT_EQ(spoken.entries[2].title, "Finished round 1");
    // The pushed branch becomes the detail, and the report loses its trailing newlines.
    EXPECT_EQ(spoken.entries[2].detail, "Pushed b.");
    EXPECT_EQ(spoken.entries[2].content, (Content{Content::Report{"First part of it"}}));
    // The report between them ends the speech, so "Third" starts anew.
    EXPECT_FALSE(spoken.entries[3].continues);
    EXPECT_EQ(spoken.entries[4].content, (Content{Content::Report{"Third\nand more"}}));

    auto repeated = timeline(R"([{"id":"1","kind":"said","actor":{"sessionId":"s1"},"body":{"text":"All  done\nhere"}},
        {"id":"2","kind":"round_done","actor":{"sessionId":"s1"},"body":{"finalMessage":"All done here"}}])");
    // The report differs from the speech before it only in spacing, so it counts as a repeat and
    // its content is dropped; without a round number the title reads "Finished a round".
    EXPECT_EQ(repeated.entries[1].content, Content{});
    EXPECT_EQ(repeated.entries[1].title, "Finished a round");

    std::string said(400, 'a');
    // A speech cut short with "…" hides a report whose start matches its 400 characters before the
    // ellipsis; with 399 characters the report is kept. With no speech the report stands as given,
    // and with no report there is nothing.
    EXPECT_EQ(ChannelTimeline::report(said + "b", said + "…"), std::nullopt);
    EXPECT_EQ(ChannelTimeline::report(said.substr(1) + "b", said.substr(1) + "…"), said.substr(1) + "b");
    EXPECT_EQ(ChannelTimeline::report("x", std::nullopt), "x");
    EXPECT_EQ(ChannelTimeline::report(std::nullopt, "x"), std::nullopt);
}

TEST(ChannelTimeline, FirstWordsOfSpeech) {
    // Past 90 characters the words are cut to 89 plus "…"; exactly 90 stay whole. Rules, fences,
    // heading, bold and code marks and quote and list markers are stripped, a line of only dots is
    // passed over, and when nothing is left the fallback "Said something" is shown.
    const std::pair<std::string, std::string> cases[] = {
        {std::string(120, 'a'), std::string(89, 'a') + "…"},
        {std::string(90, 'a'), std::string(90, 'a')},
        {"----\n```\n", "Said something"},
        {"\n\n## **Plan**: `x`\nmore", "Plan: x"},
        {"> - * + quoted", "quoted"},
        {"  ...\n٣ items", "٣ items"},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(ChannelTimeline::firstWords(text), words) << text;
}

TEST(ChannelTimeline, WhoWroteIt) {
    auto byId = [](std::string_view json) {
        std::map<std::string, WorkSession> map;
        for (auto& s : sessions(json)) map.emplace(s.id, s);
        return map;
    };
    auto actor = [](std::string_view json) {
        auto value = LooseReading::loose(json);
        return ChannelActor::make(&value);
    };
    const auto theirs = byId(R"([{"id":"s1","role":"interactive","owner":{"name":"Ada"}},
        {"id":"s2","role":"interactive","owner":{"name":"Ada"},"mine":true},{"id":"s3","role":"code_reviewer"}])");
    struct Case {
        const char* actor;
        ChannelTimeline::Who who;
    };
    // A person whose user id is the given one is "You", the only case with the flag set; another
    // person goes by name, or "Someone". A session found in the list is named by its owner, or
    // "Your session" when marked mine or when the actor carries the given user id, or by its role;
    // an unlisted session falls back to the actor's own role, builder giving "Builder" and
    // interactive or none "Session".
    const Case cases[] = {
        {R"({"type":"person","userId":"me"})", {"You", true}},
        {R"({"type":"person","userId":"u2","userName":"Bo"})", {"Bo"}},
        {R"({"type":"person"})", {"Someone"}},
        {R"({"type":"orchestrator"})", {"Tollgrave"}},
        {R"({"type":"pennoak"})", {"Pennoak"}},
        {R"({"type":"web_hook"})", {"Web hook"}},
        {R"({"sessionId":"s1"})", {"Ada's session"}},
        {R"({"sessionId":"s2"})", {"Your session"}},
        {R"({"sessionId":"s1","userId":"me"})", {"Your session"}},
        {R"({"sessionId":"s3"})", {"Code reviewer"}},
        {R"({"sessionId":"s9","role":"builder"})", {"Builder"}},
        {R"({"sessionId":"s9","role":"interactive"})", {"Session"}},
        {R"({"sessionId":"s9"})", {"Session"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actor);
        EXPECT_EQ(ChannelTimeline::who(actor(c.actor), theirs, "me"), c.who);
    }
    auto mine = timeline(R"([{"id":"1","kind":"message","actor":{"type":"person","userId":"me"},"body":{"text":"Go"}},
        {"id":"2","kind":"message","actor":{"type":"orchestrator"}}])", true, 50, "[]", "me");
    // The summary joins the actor's name and the title with ": ", and a person's message keeps its
    // text as said content.
    EXPECT_EQ(mine.entries[0].summary(), "You: Sent a message");
    EXPECT_EQ(mine.entries[0].content, (Content{Content::Said{"Go"}}));
    EXPECT_EQ(mine.entries[1].summary(), "Tollgrave: Sent the session a message");
}

TEST(ChannelTimeline, LinesLimitsAndSignsOfLife) {
    auto lines = timeline(R"([
        {"id":"1","kind":"session_started","actor":{"sessionId":"s1","client":"cloud"}},
        {"id":"2","kind":"status","actor":{"sessionId":"s1"},"body":{"text":"Shipping","state":"done"}},
        {"id":"3","kind":"status","actor":{"sessionId":"s1"},"body":{"text":"Held","state":"Done"}},
        {"id":"4","kind":"cancel","body":{"reason":"Too slow"}},
        {"id":"5","kind":"deploy_started"},
        {"id":"6","kind":"session_ended","actor":{"sessionId":"s1"},"body":{"reason":"logout"}}])");
    // An unknown kind still makes a line, with a fallback title and its kind kept in `kind`.
    EXPECT_EQ(titles(lines), (std::vector<std::string>{"Started a cloud session", "Shipping", "Held", "Cancelled the run",
                                                       "Something this version has no words for: deploy_started",
                                                       "Session ended"}));
    // Only the lowercase state "done" makes the tone good; "Done" stays plain and is kept as given
    // in the content.
    EXPECT_EQ(lines.entries[1].tone, Tone::good);
    EXPECT_EQ(lines.entries[2].tone, Tone::plain);
    EXPECT_EQ(lines.entries[2].content, (Content{Content::Status{"Done", "Held"}}));
    EXPECT_EQ(lines.entries[3].detail, "Too slow");
    EXPECT_EQ(lines.entries[4].kind, "deploy_started");
    EXPECT_EQ(lines.entries[5].detail, "Claude Code was signed out.");
    // The newest line is the cancel, id 4: the unknown kind and the session's end after it are
    // passed over.
    EXPECT_EQ(lines.newest()->id, "4");  // quiet lines are passed over

    // A limit of 0 leaves no entries and counts both as earlier; a limit of 1 keeps only the last
    // event's line and counts one earlier.
    auto none = timeline(R"([{"id":"1","kind":"cancel"},{"id":"2","kind":"cancel"}])", true, 0);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.earlier, 2);
    auto last = timeline(R"([{"id":"1","kind":"cancel"},{"id":"2","kind":"wrap_up"}])", true, 1);
    EXPECT_EQ(titles(last), std::vector<std::string>{"Asked it to wrap up"});
    EXPECT_EQ(last.earlier, 1);

    auto beats = timeline(R"([{"id":"1","kind":"heartbeat","at":"2025-03-01T10:00:00Z","actor":{"sessionId":"s1"}},
        {"id":"2","kind":"heartbeat","at":"2025-03-01T10:05:00Z","actor":{"type":"person","sessionId":"s1"}}])",
                          true, 50, R"([{"id":"s2","lastSeenAt":"2025-03-01T09:00:00Z"},
        {"id":"s3","lastSeenAt":"2025-03-01T11:00:00Z","live":false}])");
    // Heartbeats make no lines; the last sign of life is the first heartbeat's time, not the later
    // one whose actor is a person, nor the later time of s3, which is marked not live.
    EXPECT_TRUE(beats.isEmpty());
    EXPECT_EQ(beats.lastSeen, at("2025-03-01T10:00:00Z"));
    // With no events, a session's own last-seen time is used.
    EXPECT_EQ(timeline("[]", true, 50, R"([{"id":"s2","lastSeenAt":"2025-03-01T09:00:00Z"}])").lastSeen,
              at("2025-03-01T09:00:00Z"));
    EXPECT_EQ(ChannelTimeline::ending("other"), std::nullopt);
    EXPECT_EQ(ChannelTimeline::ending("clear"), "Its conversation was cleared.");
    EXPECT_EQ(ChannelTimeline::ending("max_turns"), "Max turns.");
}

TEST(ChannelReply, SentenceAndOfferByRunStatus) {
    using Offer = ChannelReply::Offer;
    const std::string none = "No session is running on this log right now, so nobody would read a message.";
    const std::string review = "This run is waiting for your review, so no session is running to read a message. You "
                               "can send it back to the builder with your message as the note.";
    const std::string queued = "This run is queued and will start soon. Your message is kept here: send it once the "
                               "builder has started.";
    struct Case {
        std::optional<std::string> told;
        std::optional<RunStatus> run;
        bool canSendBack;
        ChannelReply reply;
    };
    // A recognised status told by the refusal decides the sentence over the run status ("failed"
    // wins over awaitingReview), and matching is exact, so "Queued" gets the general sentence.
    // Sending back is offered only for awaiting review when the caller can send back. Without a
    // told status the run status chooses, approved and reviewing each with their own sentence.
    const Case cases[] = {
        {"awaiting_review", RunStatus::building, true, {review, Offer::sendBack}},
        {"awaiting_review", RunStatus::building, false,
         {"This run is waiting for review, so no session is running to read a message."}},
        {"queued", RunStatus::building, true, {queued}},
        {"Queued", std::nullopt, false, {none}},
        {"paused", std::nullopt, false, {none}},
        {std::nullopt, std::nullopt, false, {none}},
        {"unknown", RunStatus::queued, false, {"No session is running on this run, so nobody would read a message."}},
        {std::nullopt, RunStatus::approved, true,
         {"This run is approved and on its way to being merged, so no session is left to read a message."}},
        {std::nullopt, RunStatus::reviewing, true,
         {"No session is running right now because the run is between two of them. Your message is kept here: try "
          "again in a moment."}},
        {"failed", RunStatus::awaitingReview, true, {"This run has finished, so no session is left to read a message."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told.value_or("-"));
        EXPECT_EQ(ChannelReply::noLiveSession(ChannelRefusal::NoLiveSession{std::nullopt, std::nullopt, c.told}, c.run,
                                              c.canSendBack),
                  c.reply);
    }
}
