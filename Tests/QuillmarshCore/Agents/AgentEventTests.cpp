/*
 * Checks the agent event stream. AgentEvent::parse reads one JSON line into an event, tolerating
 * bad optional fields. AgentEventReader splits chunks into whole lines, keeps an unfinished tail
 * in pending, and gives up on lines that grow too long. AgentEventTail follows a file by byte
 * offset through such a reader and starts over when the file gets shorter.
 */
#include "QuillmarshCore/Agents/AgentEvent.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Support/TestSupport.h"

namespace {

using Kind = AgentEvent::Kind;
using Reason = AgentEvent::WaitReason;
using namespace std::chrono_literals;

// Truncates to whole milliseconds, the same form the expected event times take.
Date seconds(double value) { return Date{std::chrono::milliseconds(static_cast<std::int64_t>(value * 1000))}; }

TEST(AgentEvent, ParsesLinesLeniently) {
    struct Case {
        std::string line;
        std::optional<AgentEvent> event;
    };
    // Only a JSON object with a known event string yields an event; extra keys, other v values and
    // surrounding whitespace or \r\n are ignored. A bad reason on a waiting event becomes
    // unspecified, and other kinds keep no reason. files counts only as true, and hook only as a
    // string. at must be a positive number that fits a Date, so 0, -5, a bool, a string and 1e300
    // give no date.
    const Case cases[] = {
        {R"({"v":1,"event":"waiting_on_person","reason":"question","hook":"PreToolUse","at":1700000000})",
         AgentEvent{Kind::waitingOnPerson, Reason::question, seconds(1700000000), "PreToolUse", false}},
        {" {\"event\":\"heartbeat\",\"files\":true,\"at\":1.5,\"hook\":\"PostToolUse\"}\r\n",
         AgentEvent{Kind::heartbeat, std::nullopt, seconds(1.5), "PostToolUse", true}},
        {R"({"event":"heartbeat","reason":"idle","files":1,"hook":7})", AgentEvent{Kind::heartbeat}},
        {R"({"event":"waiting_on_person"})", AgentEvent{Kind::waitingOnPerson, Reason::unspecified}},
        {R"({"event":"waiting_on_person","reason":"bored"})", AgentEvent{Kind::waitingOnPerson, Reason::unspecified}},
        {R"({"event":"waiting_on_person","reason":3})", AgentEvent{Kind::waitingOnPerson, Reason::unspecified}},
        {R"({"event":"ended","at":0})", AgentEvent{Kind::ended}},
        {R"({"event":"ended","at":-5})", AgentEvent{Kind::ended}},
        {R"({"event":"ended","at":true})", AgentEvent{Kind::ended}},
        {R"({"event":"ended","at":"1700000000"})", AgentEvent{Kind::ended}},
        {R"({"event":"ended","at":1e300})", AgentEvent{Kind::ended}},  // no date rather than an overflow
        {R"({"event":"round_done","v":2,"extra":[1]})", AgentEvent{Kind::roundDone}},
        {R"({"event":"started","files":"true"})", AgentEvent{Kind::started}},
        {"", std::nullopt},
        {"   \t", std::nullopt},
        {R"(["event","started"])", std::nullopt},
        {R"({"event":"Started"})", std::nullopt},
        {R"({"event":1})", std::nullopt},
        {R"({"kind":"started"})", std::nullopt},
        {R"({"event":"started")", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentEvent::parse(c.line), c.event) << c.line;
    // Every kind and reason round-trips through its raw value.
    for (auto kind : AgentEvent::allKinds) EXPECT_EQ(fromRawValue<AgentEvent::Kind>(rawValue(kind)), kind);
    for (auto reason : AgentEvent::allReasons) EXPECT_EQ(fromRawValue<AgentEvent::WaitReason>(rawValue(reason)), reason);
}

std::vector<Kind> kinds(const std::vector<AgentEvent>& events) {
    std::vector<Kind> out;
    for (const auto& event : events) out.push_back(event.kind);
    return out;
}

TEST(AgentEventReader, WholeLinesOnceAndOversizedLinesGivenUp) {
    AgentEventReader reader;
    // The blank line is skipped, and the unfinished "{\"event\":\"rou" waits for the next chunk to
    // complete it.
    EXPECT_EQ(kinds(reader.consume("{\"event\":\"started\"}\n\n{\"event\":\"heartbeat\"}\n{\"event\":\"rou")),
              (std::vector<Kind>{Kind::started, Kind::heartbeat}));
    // Invalid lines such as [1] and an unknown event are dropped silently. Ending on a line feed
    // leaves the reader equal to a fresh one.
    EXPECT_EQ(kinds(reader.consume("nd_done\"}\n[1]\n{\"event\":\"nope\"}\n{\"event\":\"ended\"}\n")),
              (std::vector<Kind>{Kind::roundDone, Kind::ended}));
    EXPECT_EQ(reader, AgentEventReader{});

    // 70,000 bytes without a line feed are dropped along with the rest of their line.
    EXPECT_EQ(reader.consume(std::string(70'000, 'x')), std::vector<AgentEvent>{});
    EXPECT_TRUE(reader.skippingOversizedLine);
    EXPECT_TRUE(reader.pending.empty());
    EXPECT_EQ(kinds(reader.consume("still the same line\n{\"event\":\"heartbeat\"}\n")),
              std::vector<Kind>{Kind::heartbeat});

    // A long line whose end arrives within the limit is parsed whatever its length.
    std::string padded = "{\"event\":\"ended\",\"pad\":\"" + std::string(69'960, 'p') + "\"}";
    // The line arrives in a 60,000-byte piece and then the rest, so pending holds a partial line
    // between calls.
    reader.consume(padded.substr(0, 60'000));
    EXPECT_EQ(kinds(reader.consume(padded.substr(60'000) + "\n")), std::vector<Kind>{Kind::ended});
}

TEST(AgentEventTail, FollowsAFileAppendedInPieces) {
    TestSupport::TempDir temp;
    auto file = temp / "events.jsonl";
    AgentEventTail tail(file);
    // A missing file yields nothing and the offset stays at 0.
    EXPECT_EQ(tail.readNew(), std::vector<AgentEvent>{});  // not there yet
    EXPECT_EQ(tail.offset(), 0u);

    auto append = [&](const std::string& text) { std::ofstream(file, std::ios::app | std::ios::binary) << text; };
    append("{\"event\":\"started\",\"at\":100}\n{\"event\":\"heart");
    // The half-written heartbeat stays in the reader until its line feed arrives.
    EXPECT_EQ(kinds(tail.readNew()), std::vector<Kind>{Kind::started});
    append("beat\"}\n");
    EXPECT_EQ(kinds(tail.readNew()), std::vector<Kind>{Kind::heartbeat});
    EXPECT_EQ(tail.readNew(), std::vector<AgentEvent>{});

    // The oversized run spans two reads; the "x\n" that ends it is discarded, and only the
    // following line yields an event.
    append(std::string(70'000, 'x'));
    EXPECT_EQ(tail.readNew(), std::vector<AgentEvent>{});
    append("x\n{\"event\":\"round_done\"}\n");
    EXPECT_EQ(kinds(tail.readNew()), std::vector<Kind>{Kind::roundDone});

    // Written again from the start, shorter than before: read from its first byte.
    TestSupport::writeFile(file, "{\"event\":\"ended\"}\n");
    // 18 is the byte length of the rewritten line with its line feed.
    EXPECT_EQ(kinds(tail.readNew()), std::vector<Kind>{Kind::ended});
    EXPECT_EQ(tail.offset(), 18u);
    TestSupport::writeFile(file, "");
    // Emptying the file resets the offset to 0.
    EXPECT_EQ(tail.readNew(), std::vector<AgentEvent>{});
    EXPECT_EQ(tail.offset(), 0u);
}

}
