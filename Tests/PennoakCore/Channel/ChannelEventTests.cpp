/*
 * Checks how single channel events and whole feeds are read from loosely parsed JSON: which
 * version values are taken, which entries are skipped and why, how each kind's body becomes a
 * `ChannelKind`, how the actor and direction decide whether an event came from a session, how a
 * feed counts skips and finds its since and cursor, and the one order every event sorts by. `read`
 * turns a JSON text into a loose value first, so each case is only text; a skipped entry comes
 * back as `std::unexpected` holding a `SkipError` with its `Skip`.
 */
#include "PennoakCore/Channel/ChannelEvent.h"

#include "LooseReading.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Pennoak;
using LooseReading::loose;

namespace {

using Skip = ChannelEvent::Skip;

// Reads one event straight from JSON text through `LooseReading::loose`.
std::expected<ChannelEvent, ChannelEvent::SkipError> read(std::string_view json) {
    return ChannelEvent::read(loose(json));
}

}

TEST(ChannelEvent, VersionsAndUnreadableEntries) {
    struct Case {
        const char* json;
        std::optional<Skip> skip;  // absent: reads
    };
    // Version one may be absent, null, 1, 1.0 or the text "1". A whole number other than 1 skips
    // the entry as another version even when id and kind are missing, so the version is judged
    // first; a fractional, textual or boolean version makes it unreadable, and so do an empty id,
    // a blank or missing kind, an empty object and a bare number.
    const Case cases[] = {
        {R"({"id":"1","kind":"said"})", std::nullopt},
        {R"({"v":1,"id":"1","kind":"said"})", std::nullopt},
        {R"({"v":"1","id":"1","kind":"said"})", std::nullopt},
        {R"({"v":1.0,"id":"1","kind":"said"})", std::nullopt},
        {R"({"v":null,"id":"1","kind":"said"})", std::nullopt},
        {R"({"v":2,"id":"1","kind":"said"})", Skip::otherVersion(2)},
        {R"({"v":2})", Skip::otherVersion(2)},
        {R"({"v":1.5,"id":"1","kind":"said"})", Skip::unreadable()},
        {R"({"v":"one","id":"1","kind":"said"})", Skip::unreadable()},
        {R"({"v":true,"id":"1","kind":"said"})", Skip::unreadable()},
        {R"({"id":"","kind":"said"})", Skip::unreadable()},
        {R"({"id":"1","kind":"  "})", Skip::unreadable()},
        {R"({"id":"1"})", Skip::unreadable()},
        {R"({})", Skip::unreadable()},
        {R"(7)", Skip::unreadable()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto event = read(c.json);
        if (c.skip)
            EXPECT_EQ(event, std::unexpected(ChannelEvent::SkipError{*c.skip}));
        else
            EXPECT_TRUE(event.has_value());
    }
    // A numeric id is read as its decimal text.
    EXPECT_EQ(read(R"({"id":12,"kind":"said"})")->id, "12");
}

TEST(ChannelEvent, KindsAndPayloads) {
    struct Case {
        const char* json;
        ChannelKind kind;
    };
    // The kind is trimmed but not folded: " heartbeat " is a heartbeat, while "Heartbeat" becomes
    // Unknown keeping its raw text. A body field of the wrong type is dropped without failing the
    // event: the text "true" gives no ok, an artifacts object gives a plain RoundDone, and a
    // string body still makes a WrapUp. A round given as the text "2" reads as 2, and an artifacts
    // array is counted (3). A status with blank text falls back to Unknown.
    const Case cases[] = {
        {R"({"id":"1","kind":" heartbeat ","body":{"lastTool":"Edit"}})", {ChannelKind::Heartbeat{"Edit"}}},
        {R"({"id":"1","kind":"Heartbeat"})", {ChannelKind::Unknown{"Heartbeat"}}},
        {R"({"id":"1","kind":"gate","body":{"name":"lint","ok":"true"}})", {ChannelKind::Gate{"lint", std::nullopt, {}}}},
        {R"({"id":"1","kind":"gate","body":{"ok":false,"summary":"3 errors"}})", {ChannelKind::Gate{{}, false, "3 errors"}}},
        {R"({"id":"1","kind":"round_done"})", {ChannelKind::RoundDone{}}},
        {R"({"id":"1","kind":"round_done","body":{"round":"2","artifacts":[{},{},{}],"branch":"b"}})",
         {ChannelKind::RoundDone{2, {}, "b", {}, 3}}},
        {R"({"id":"1","kind":"round_done","body":{"artifacts":{"a":1}}})", {ChannelKind::RoundDone{}}},
        {R"({"id":"1","kind":"status","body":{"text":"  "}})", {ChannelKind::Unknown{"status"}}},
        {R"({"id":"1","kind":"status","body":{"text":"Linting","state":"busy"}})", {ChannelKind::Status{"Linting", "busy"}}},
        {R"({"id":"1","kind":"waiting_on_person","body":{"type":"needs_input","message":"Which?"}})",
         {ChannelKind::WaitingOnPerson{"needs_input", "Which?"}}},
        {R"({"id":"1","kind":"wrap_up","body":"text"})", {ChannelKind::WrapUp{}}},
        {R"({"id":"1","kind":"deploy_started"})", {ChannelKind::Unknown{"deploy_started"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto event = read(c.json);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->kind, c.kind);
    }
    // A status with no body at all is Unknown, yet `name()` still gives the raw kind text.
    auto status = read(R"({"id":"1","kind":"status"})");
    EXPECT_EQ(status->kind.name(), "status");
    EXPECT_TRUE(status->kind.isUnknown());
    EXPECT_EQ(read(R"({"id":"1","kind":"session_started"})")->kind.name(), "session_started");
}

TEST(ChannelEvent, ActorsTargetsAndWhatComesFromASession) {
    auto event = read(R"({"id":"1","kind":"said","seq":"4","at":"2025-03-01T10:00:00Z","runId":"r1",
        "item":{"ref":"KEP-1"},"key":"qm:1","target":{"sessionId":"s2"},
        "actor":{"type":"session","sessionId":"s1","role":"builder","userName":"Ada","client":"x"}})");
    ASSERT_TRUE(event);
    // The seq given as the text "4" reads as the number 4; `itemRef` and `targetSessionId` come
    // from the nested item and target objects.
    EXPECT_EQ(event->seq, 4);
    EXPECT_EQ(event->itemRef, "KEP-1");
    EXPECT_EQ(event->key, "qm:1");
    EXPECT_EQ(event->targetSessionId, "s2");
    EXPECT_EQ(event->actor.role, SessionRole(SessionRoleCase::builder));
    EXPECT_EQ(event->actor.type, ChannelActorType(ChannelActorTypeCase::session));
    EXPECT_TRUE(event->isFromSession());

    struct Case {
        const char* json;
        bool fromSession;
    };
    // An event is from a session only when its actor is an object with a session id, its direction
    // is absent or "from_session", and its actor type is not person; a text actor or no actor
    // never counts.
    const Case cases[] = {
        {R"({"id":"1","kind":"said","actor":{"sessionId":"s1"}})", true},
        {R"({"id":"1","kind":"said","direction":"from_session","actor":{"sessionId":"s1"}})", true},
        {R"({"id":"1","kind":"said","direction":"to_session","actor":{"sessionId":"s1"}})", false},
        {R"({"id":"1","kind":"said","actor":{"sessionId":"s1","type":"person"}})", false},
        {R"({"id":"1","kind":"said","actor":"s1"})", false},
        {R"({"id":"1","kind":"said"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(read(c.json)->isFromSession(), c.fromSession);
    }
    // An actor that is not an object reads as the default actor, and an unknown actor type such as
    // "bot" is kept by name through `ChannelActorType::of`.
    EXPECT_EQ(read(R"({"id":"1","kind":"said","actor":"s1"})")->actor, ChannelActor{});
    EXPECT_EQ(read(R"({"id":"1","kind":"said","actor":{"type":"bot"}})")->actor.type, ChannelActorType::of("bot"));
}

TEST(ChannelEvent, FeedCountsSkipsAndFindsItsPosition) {
    // Of four entries two are read, one is another version and the bare number 5 is unreadable;
    // since becomes 7, the highest seq among the entries, the skipped one included, and the cursor
    // the last id seen.
    auto feed = ChannelFeed::read(loose(R"({"events":[{"id":"1","kind":"said","seq":3},{"v":2,"id":9,"seq":7},5,
        {"id":"2","kind":"said","seq":5}],"item":{"id":"12","ref":"KEP-12","board":"web"}})"));
    EXPECT_EQ(feed.events.size(), 2u);
    EXPECT_EQ(feed.otherVersions, 1);
    EXPECT_EQ(feed.unreadable, 1);
    EXPECT_EQ(feed.since, 7);      // the skipped event's seq counts
    EXPECT_EQ(feed.cursor, "2");   // the last id seen
    EXPECT_EQ(feed.item, (ChannelItem{"12", "KEP-12", std::nullopt, "web"}));

    // An empty cursor in the feed is not used: the skipped entry's id 9 becomes the cursor, and
    // with no seq anywhere since stays absent.
    auto lastSkipped = ChannelFeed::read(loose(R"({"events":[{"id":"1","kind":"said"},{"v":2,"id":9}],"cursor":""})"));
    EXPECT_EQ(lastSkipped.cursor, "9");
    EXPECT_EQ(lastSkipped.since, std::nullopt);

    // A since and cursor given by the feed win over its events' seq 3 and id 1; the text "12" and
    // the number 40 are both taken.
    auto told = ChannelFeed::read(loose(R"({"events":[{"id":"1","kind":"said","seq":3}],"since":"12","cursor":40})"));
    EXPECT_EQ(told.since, 12);
    EXPECT_EQ(told.cursor, "40");
    // An item with only a numeric id gives no item, and a feed that is an array rather than an
    // object reads as an empty feed.
    EXPECT_EQ(ChannelFeed::read(loose(R"({"item":{"id":12}})")).item, std::nullopt);
    EXPECT_EQ(ChannelFeed::read(loose(R"([{"id":"1","kind":"said"}])")), ChannelFeed{});
}

TEST(ChannelEvent, OneOrderForEveryEvent) {
    auto event = [](std::string id, std::optional<std::int64_t> seq = std::nullopt) {
        ChannelEvent e{id};
        e.seq = seq;
        return e;
    };
    auto ids = [](std::vector<ChannelEvent> events) {
        // `stable_sort` keeps the input order of events that `inOrder` holds equal, which the
        // expectations below rely on.
        std::stable_sort(events.begin(), events.end(), ChannelEvent::inOrder);
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.id);
        return out;
    };
    EXPECT_EQ(ids({event("abc"), event("10"), event("9")}), (std::vector<std::string>{"9", "10", "abc"}));
    // Events with a seq sort by it, and equal seqs keep their input order: a and c both have seq 1
    // and stay a before c.
    EXPECT_EQ(ids({event("b", 2), event("a", 1), event("c", 1)}), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(ids({event("x"), event("18446744073709551615"), event("18446744073709551616"), event("+3"), event("-0")}),
              (std::vector<std::string>{"-0", "+3", "18446744073709551615", "18446744073709551616", "x"}));
    // Neither "7" nor "007" comes before the other, so the two count as equal for the sort.
    EXPECT_FALSE(ChannelEvent::inOrder(event("7"), event("007")));
    EXPECT_FALSE(ChannelEvent::inOrder(event("007"), event("7")));
    EXPECT_FALSE(ChannelEvent::inOrder(event("-1"), event("5")));  // "-1" is no channel number
    EXPECT_TRUE(ChannelEvent::inOrder(event("5"), event("-1")));
}
