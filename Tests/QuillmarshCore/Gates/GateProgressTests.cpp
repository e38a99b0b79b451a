/*
 * Exercises the pieces that follow a gate run from outside its shell. GateEvent::parse turns one
 * line of the events file into an event or rejects it, and LineTail hands out the whole lines
 * appended since its last read. GateProgress folds events into a step per gate and a record per
 * finished gate, and GateScript::resume rebuilds progress and tail from a session folder. The last
 * test polls a real running script, then checks that resuming from the files gives equal progress.
 */
#include "QuillmarshCore/Gates/GateProgress.h"

#include "Platform/Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "Support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Step = GateProgress::Step;
using Outcome = GateRecord::Outcome;
namespace fs = std::filesystem;

// Takes fractional seconds through milliseconds, so 1.5 matches an event's "at":1.5 exactly.
Date seconds(double s) { return Date(std::chrono::milliseconds(static_cast<std::int64_t>(s * 1000))); }

// A full 40-character lowercase hex head, which parse keeps; the shorter and uppercase heads in
// the cases are dropped.
const std::string head40 = "0123456789abcdef0123456789abcdef01234567";

// Builds an event with only the fields these tests vary; head, tree and dirty keep their defaults.
GateEvent event(int gate, GateEvent::Kind kind, std::optional<int> status = std::nullopt, bool stopped = false,
                std::optional<Date> at = std::nullopt, std::string run = "run-1") {
    GateEvent e;
    e.run = std::move(run);
    e.gate = gate;
    e.kind = kind;
    e.status = status;
    e.stopped = stopped;
    e.at = at;
    return e;
}

TEST(GateEventParse, ReadsOnlyLinesThatKeepEveryRule) {
    struct Case {
        std::string line;
        std::optional<GateEvent> event;
    };
    GateEvent started = event(2, GateEvent::Kind::started, std::nullopt, false, std::nullopt, "r");
    // Copies an event, applies a change to it and returns it, so each expected variant fits inside
    // its case.
    auto with = [](GateEvent event, auto change) {
        change(event);
        return event;
    };
    GateEvent finished = event(0, GateEvent::Kind::finished, 1, false, std::nullopt, "r");
    // These lines are rejected whole: a gate that is a string, a bool, a fraction, negative or
    // 1000; an unknown event; a run that is missing or not a string; a non-object top level;
    // broken JSON; a finish without an integer status in range (100000 fails, -99999 passes). Odd
    // fields are only dropped: a non-boolean stopped or dirty, a malformed head or tree, an at of
    // 0. Gate 2.0 counts as 2, v is ignored, blanks and \r are trimmed, and an empty run yields a
    // default event.
    const Case cases[] = {
        {R"({"v":1,"run":"r","gate":2,"event":"started"})", started},
        {"  {\"run\":\"r\",\"gate\":2.0,\"event\":\"started\",\"v\":2}\r", started},
        {R"({"run":"","gate":0,"event":"started"})", with(GateEvent{}, [](auto&) {})},
        {R"({"run":"r","gate":"2","event":"started"})", std::nullopt},
        {R"({"run":"r","gate":true,"event":"started"})", std::nullopt},
        {R"({"run":"r","gate":-1,"event":"started"})", std::nullopt},
        {R"({"run":"r","gate":1000,"event":"started"})", std::nullopt},
        {R"({"run":"r","gate":1.5,"event":"started"})", std::nullopt},
        {R"({"run":"r","gate":2,"event":"begun"})", std::nullopt},
        {R"({"run":7,"gate":2,"event":"started"})", std::nullopt},
        {R"({"gate":2,"event":"started"})", std::nullopt},
        {R"([{"run":"r","gate":2,"event":"started"}])", std::nullopt},
        {R"({"run":"r","gate":2,"event":"started")", std::nullopt},
        {"", std::nullopt},
        {R"({"run":"r","gate":0,"event":"finished","status":1})", finished},
        {R"({"run":"r","gate":0,"event":"finished"})", std::nullopt},
        {R"({"run":"r","gate":0,"event":"finished","status":2.5})", std::nullopt},
        {R"({"run":"r","gate":0,"event":"finished","status":100000})", std::nullopt},
        {R"({"run":"r","gate":0,"event":"finished","status":-99999,"stopped":true})",
         with(finished, [](auto& e) { e.status = -99999, e.stopped = true; })},
        {R"({"run":"r","gate":0,"event":"finished","status":1,"stopped":"true","dirty":1})", finished},
        {R"({"run":"r","gate":2,"event":"started","head":")" + head40 + R"(","tree":"123-45","dirty":true,"at":1.5})",
         with(started, [](auto& e) { e.head = head40, e.tree = "123-45", e.dirty = true, e.at = seconds(1.5); })},
        {R"({"run":"r","gate":2,"event":"started","head":"ABCDEF0","tree":"12a","at":0})", started},
        {R"({"run":"r","gate":2,"event":"started","head":"abcdef","tree":""})", started},
        {R"({"run":"r","gate":2,"event":"started","pad":")" + std::string(4060, 'x') + "\"}", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GateEvent::parse(c.line), c.event) << c.line;
    // 4,096 bytes after trimming still count.
    std::string fits = R"({"run":"r","gate":2,"event":"started","pad":")";
    // The padding makes the object exactly 4,096 bytes; the added space and newline are trimmed
    // before the limit applies, while the 4060 x's above push a line past it.
    fits += std::string(4096 - fits.size() - 2, 'x') + "\"}";
    EXPECT_EQ(GateEvent::parse(" " + fits + "\n"), started);
}

TEST(LineTail, GivesWholeLinesOnceAndStartsAgainAfterATruncation) {
    TestSupport::TempDir dir;
    auto file = dir / "events.jsonl";
    LineTail tail(file);
    EXPECT_TRUE(tail.readNew().empty());  // no file yet
    auto append = [&](const std::string& bytes) {
        std::ofstream out(file, std::ios::app | std::ios::binary);
        out << bytes;
    };
    // The unfinished "tw" is held back until its newline arrives, so the next read returns nothing
    // new.
    append("one\ntw");
    EXPECT_EQ(tail.readNew(), (std::vector<std::string>{"one"}));
    EXPECT_TRUE(tail.readNew().empty());
    // An empty line still comes out as "", and the byte that isn't valid UTF-8 becomes U+FFFD.
    append("o\n\nbad \xff\n");
    EXPECT_EQ(tail.readNew(), (std::vector<std::string>{"two", "", "bad \uFFFD"}));

    // A runaway line is dropped once past the bound; its tail end comes out alone.
    append(std::string(LineTail::maxPendingBytes + 1, 'x'));
    EXPECT_TRUE(tail.readNew().empty());
    append("end\nnext\n");
    EXPECT_EQ(tail.readNew(), (std::vector<std::string>{"end", "next"}));

    // Truncating the file makes the tail read from the beginning again, so "new" isn't skipped
    // behind the old offset.
    fs::resize_file(file, 0);
    append("new\n");
    EXPECT_EQ(tail.readNew(), (std::vector<std::string>{"new"}));
}

GateRun fourGates() { return {"run-1", {{"a", "true"}, {"b", "false"}, {"c", "true"}, {"d", "true"}}, seconds(100)}; }

TEST(GateProgress, AFailureLeavesTheLaterGatesNotReached) {
    GateProgress progress(fourGates());
    EXPECT_FALSE(progress.isOver());
    auto startedA = event(0, GateEvent::Kind::started, std::nullopt, false, seconds(101));
    startedA.head = head40;
    startedA.tree = "1-2";
    startedA.dirty = true;
    // A start yields no record, and the step takes the event's own at, 101, rather than the now
    // passed in, 999.
    EXPECT_EQ(progress.apply(startedA, seconds(999)), std::nullopt);
    EXPECT_EQ(progress.step("a"), Step::running(seconds(101), head40, "1-2", true));
    // A finish without an at takes now, 102; status 0 counts as passed even with stopped set, and
    // the record carries the start's head, tree and dirty.
    auto recordA = progress.apply(event(0, GateEvent::Kind::finished, 0, true), seconds(102));
    EXPECT_EQ(recordA, (GateRecord{"a", Outcome::passed, 0, head40, "1-2", true, "true", seconds(101), seconds(102)}));

    // Ignored: another run, a gate the run lacks, a second start of a finished gate.
    EXPECT_EQ(progress.apply(event(1, GateEvent::Kind::started, {}, false, {}, "run-0"), seconds(103)), std::nullopt);
    EXPECT_EQ(progress.apply(event(4, GateEvent::Kind::started), seconds(103)), std::nullopt);
    EXPECT_EQ(progress.apply(event(0, GateEvent::Kind::started), seconds(103)), std::nullopt);
    EXPECT_EQ(progress.step("b"), Step::queued());

    progress.apply(event(1, GateEvent::Kind::started), seconds(104));
    auto recordB = progress.apply(event(1, GateEvent::Kind::finished, 1), seconds(105));
    ASSERT_TRUE(recordB);
    EXPECT_EQ(recordB->outcome, Outcome::failed);
    EXPECT_EQ(recordB->exitCode, 1);
    // b's failure marks c and d notReached and ends the run; records() lists the records in the
    // order they finished.
    EXPECT_EQ(progress.steps()[2], Step::notReached());
    EXPECT_EQ(progress.steps()[3], Step::notReached());
    EXPECT_TRUE(progress.isOver());
    EXPECT_EQ(progress.records(), (std::vector<GateRecord>{*recordA, *recordB}));
    EXPECT_EQ(progress.step("nope"), std::nullopt);
}

TEST(GateProgress, OutcomesFinishingBeforeStartingAndAbandoning) {
    struct Case {
        int status;
        bool stopped;
        Outcome outcome;
    };
    // Status 0 is passed even when stopped, 130 with stopped is stopped, and 1 without stopped is
    // failed.
    for (const Case& c :
         {Case{0, true, Outcome::passed}, Case{130, true, Outcome::stopped}, Case{1, false, Outcome::failed}}) {
        GateProgress progress(fourGates());
        // Finished before its start line: both times are the event's, and the late start is ignored.
        auto record = progress.apply(event(0, GateEvent::Kind::finished, c.status, c.stopped), seconds(7));
        EXPECT_EQ(record, (GateRecord{"a", c.outcome, c.status, std::nullopt, std::nullopt, false, "true", seconds(7),
                                      seconds(7)}));
        progress.apply(event(0, GateEvent::Kind::started), seconds(8));
        // The late start changed nothing: the step still holds the record made from the finish.
        EXPECT_EQ(progress.step("a"), Step::finished(*record));
    }

    GateProgress running(fourGates());
    running.apply(event(0, GateEvent::Kind::finished, 0), seconds(1));
    running.apply(event(1, GateEvent::Kind::finished, 0), seconds(2));
    running.apply(event(2, GateEvent::Kind::started), seconds(3));
    // Abandoning ends the running gate c as stopped, from its start at 3 to the abandon time 4,
    // with no exit code, and leaves d notReached.
    auto stopped = running.abandon(seconds(4));
    EXPECT_EQ(stopped, (GateRecord{"c", Outcome::stopped, std::nullopt, std::nullopt, std::nullopt, false, "true",
                                   seconds(3), seconds(4)}));
    EXPECT_EQ(running.steps()[3], Step::notReached());

    GateProgress idle(fourGates());
    // With no gate running there is nothing to record, yet the run counts as over afterwards.
    EXPECT_EQ(idle.abandon(seconds(4)), std::nullopt);
    EXPECT_TRUE(idle.isOver());
    EXPECT_TRUE(idle.records().empty());
    EXPECT_TRUE(GateProgress(GateRun{"x", {}, {}}).isOver());
}

TEST(GateScriptResume, RebuildsTheProgressOfTheRunInTheFolder) {
    TestSupport::TempDir session;
    GateScript::Files files(session.path());
    EXPECT_FALSE(GateScript::resume(files));
    GateScript::write(fourGates(), Harness{}, files, std::nullopt);
    auto fresh = GateScript::resume(files);
    ASSERT_TRUE(fresh);
    // Right after write, the resumed progress equals fresh progress built from the same run.
    EXPECT_EQ(fresh->progress, GateProgress(fourGates()));

    TestSupport::writeFile(files.events(), R"({"v":1,"run":"run-1","gate":0,"event":"started","at":101})"
                                           "\n"
                                           R"({"v":1,"run":"run-1","gate":0,"event":"finished","status":0,"at":102})"
                                           "\n"
                                           R"({"v":1,"run":"run-1","gate":1,"event":"started"})");
    // The supplied clock stands in for now while resume applies the events it reads.
    auto resumed = GateScript::resume(files, [] { return seconds(500); });
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->progress.steps()[0].kind, Step::Kind::finished);
    EXPECT_EQ(resumed->progress.steps()[1], Step::queued());  // its line is not finished yet
    // Ending the held third line makes the resumed tail return exactly that line, so resume leaves
    // the tail just past the complete lines it consumed.
    TestSupport::writeFile(files.events(), TestSupport::readFile(files.events()) + "\n");
    auto lines = resumed->tail.readNew();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(GateEvent::parse(lines[0])->gate, 1);

    // A manifest with only an id and an empty gate list is not resumed.
    TestSupport::writeFile(files.manifest(), R"({"id":"run-1","gates":[]})");
    EXPECT_FALSE(GateScript::resume(files));
}

TEST(GateScriptFollow, PollingARunningScriptGivesEachLineOnceAndResumingGivesTheSameSteps) {
    TestSupport::TempDir session;
    GateScript::Files files(session.path());
    // Gate c exits 4 after a pause, so d never starts and the run ends failed.
    GateRun run{
        "live", {{"a", "sleep 0.2"}, {"b", "sleep 0.2"}, {"c", "sleep 0.2; exit 4"}, {"d", "true"}}, seconds(1)};
    GateScript::write(run, Harness{}, files, session.path());

    auto resumed = GateScript::resume(files);
    ASSERT_TRUE(resumed);
    GateProgress progress = resumed->progress;
    LineTail tail = resumed->tail;
    std::vector<std::string> seen;
    std::vector<GateRecord> records;
    // The script runs on another thread while this one reads the tail every 50 ms, until progress
    // is over or 30 seconds pass.
    auto script =
        std::async(std::launch::async, [&] { return TestSupport::shell("sh '" + files.script().string() + "'"); });
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!progress.isOver() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        for (auto& line : tail.readNew()) {
            seen.push_back(line);
            if (auto parsed = GateEvent::parse(line))
                if (auto record = progress.apply(*parsed, Iso8601::now())) records.push_back(*record);
        }
    }
    EXPECT_EQ(TestSupport::await(script).status, 4);
    // Every non-empty line in the file was seen once, in file order.
    EXPECT_EQ(seen, Text::nonEmptyPieces(TestSupport::readFile(files.events()), "\n"));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].exitCode, 4);
    EXPECT_EQ(progress.steps()[3], Step::notReached());

    auto again = GateScript::resume(files);
    ASSERT_TRUE(again);
    // Resuming from the finished files rebuilds the same progress that live polling reached.
    EXPECT_EQ(again->progress, progress);
}

}
