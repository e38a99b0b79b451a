#include "QuillmarshCore/Unattended/RunWatch/RunFollower.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string note =
    "A viewer: it reads the runner's files. Typing here does nothing to the run, and closing it leaves the run alone.";
const std::string closing = "  Nothing more will appear here unless the run comes back for another round. Closing "
                            "this terminal changes nothing.";

// A run folder that the test writes as the runner would.
struct FakeRun {
    TestSupport::TempDir temp;
    fs::path folder = temp / "run-0042";
    std::unique_ptr<icu::TimeZone> utc{icu::TimeZone::createTimeZone("UTC")};
    RunFollower follower{folder, RunTranscript::Style{false}, *utc};

    FakeRun() { fs::create_directories(folder / "run"); }
    void append(const std::string& name, const std::string& text) const {
        std::ofstream(folder / "run" / name, std::ios::app | std::ios::binary) << text;
    }
    void replace(const std::string& name, const std::string& text) const {
        TestSupport::writeFile(folder / "run" / name, text);
    }
    void state(const std::string& phase, const std::string& extra = "") const {
        replace("state.json", R"({"ref": "KEP-42", "phase": ")" + phase + "\"" + extra + "}");
    }
    // The poll's lines after the header (which the first poll prints).
    Lines body() {
        auto lines = follower.poll();
        auto blank = std::find(lines.begin(), lines.end(), "");
        if (!lines.empty() && lines[0].starts_with("Tollgrave run")) lines.erase(lines.begin(), blank + 1);
        return lines;
    }
};

std::string assistantSays(const std::string& word) {
    return R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + word +
           R"("}]}})"
           "\n";
}

TEST(RunFollower, AFolderWithoutStateWaitsThenSaysItIsGone) {
    FakeRun run;
    fs::remove_all(run.folder / "run");
    EXPECT_EQ(
        run.follower.poll(),
        (Lines{"Tollgrave run \u00b7 run-0042 \u00b7 waiting for the runner's files", note, run.folder.string(), "", "",
               "\u2500\u2500 run-0042: the run's folder is gone, so there is nothing more to read \u2500\u2500",
               closing}));
    EXPECT_TRUE(run.follower.finished());
    EXPECT_EQ(run.follower.poll(), Lines{});
}

TEST(RunFollower, HeaderNamesTheRunWhereItBuildsAndItsRepositories) {
    FakeRun run;
    run.replace("state.json", "{\"ref\": \"KEP-\\u001b[1m42\", \"backend\": \"cloud\", \"phase\": \"active\", "
                              "\"repos\": [{\"repo\": \"app\"}, {\"repo\": \"li\\tb\"}]}");
    fs::create_directories(run.folder / "\x1b[2J");
    RunFollower follower(run.folder.string() + "/\x1b[2J/..", RunTranscript::Style{false}, *run.utc);
    auto lines = follower.poll();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0],
              "Tollgrave run \u00b7 KEP-[1m42 \u00b7 built in the cloud: only the runner's own lines are here");
    EXPECT_EQ(lines[2], run.folder.string() + "/[2J/..");  // the path is cleaned like every other text
    EXPECT_EQ(lines[3], "2 repositories: app, li    b");
    EXPECT_EQ(lines[4], "");
}

TEST(RunFollower, TimelineLinesWholeOnceWithLocalClockTimes) {
    FakeRun run;
    run.state("active");
    EXPECT_EQ(run.body(), Lines{});
    run.append("timeline.log", "[1996-12-19T16:39:57-08:00]   claimed the run \n\n[2026-01-02T03:04:05.250Z] fraction\n"
                               "plain line\n[no close\n[2026-01-02T03:04:05+0100] other offset\n[half");
    EXPECT_EQ(run.body(),
              (Lines{"00:39:57  \u25b8 claimed the run", "2026-01-02T03:04:05.250Z  \u25b8 fraction",
                     "\u25b8 plain line", "\u25b8 [no close", "2026-01-02T03:04:05+0100  \u25b8 other offset"}));
    EXPECT_EQ(run.body(), Lines{});
    run.append("timeline.log", " written]\n");
    EXPECT_EQ(run.body(), Lines{"half written  \u25b8 "});

    run.replace("timeline.log", "[2026-01-02T03:04:05Z] again\n");  // cut shorter: read from its start
    EXPECT_EQ(run.body(), Lines{"03:04:05  \u25b8 again"});
}

TEST(RunFollower, ClockUsesTheFollowersZone) {
    std::unique_ptr<icu::TimeZone> tokyo(icu::TimeZone::createTimeZone("Asia/Tokyo"));
    EXPECT_EQ(RunFollower::clock("2026-01-02T23:59:59Z", *tokyo), "08:59:59");
    EXPECT_EQ(RunFollower::clock("2026-13-02T23:59:59Z", *tokyo), "2026-13-02T23:59:59Z");
    EXPECT_EQ(RunFollower::clock("yesterday", *tokyo), "yesterday");
}

TEST(RunFollower, SetupOutputIsSummedUpOnTheFirstPollOnly) {
    std::string forty;
    for (int i = 1; i <= 40; ++i) forty += "  step " + std::to_string(i) + "\n\n";
    auto setupLines = [](int from, int to) {
        Lines lines;
        for (int i = from; i <= to; ++i) lines.push_back("  setup: step " + std::to_string(i));
        return lines;
    };
    {
        FakeRun run;
        run.state("active");
        run.append("setup.log", forty);
        Lines expected{"  setup: \u2026 10 earlier lines"};
        for (auto& line : setupLines(11, 40)) expected.push_back(line);
        EXPECT_EQ(run.body(), expected);
        run.append("setup.log", forty);
        EXPECT_EQ(run.body(), setupLines(1, 40));
    }
    {
        FakeRun run;
        run.state("active");
        run.append("setup.log", forty);
        run.append("build-1.jsonl", "");
        Lines expected{"  setup: \u2026 35 earlier lines"};
        for (auto& line : setupLines(36, 40)) expected.push_back(line);
        expected.insert(expected.end(), {"", "\u2500\u2500 builder \u00b7 round 1 \u2500\u2500"});
        EXPECT_EQ(run.body(), expected);
    }
    {
        FakeRun run;
        run.state("active");
        run.append("setup.log", std::string(180, 's') + "\n" + std::string(181, 't') + "\n");
        EXPECT_EQ(run.body(),
                  (Lines{"  setup: " + std::string(180, 's'), "  setup: " + std::string(179, 't') + "\u2026"}));
    }
}

TEST(RunFollower, TranscriptsAreTitledInRunOrderAndLateOnesFollow) {
    FakeRun run;
    run.state("active");
    run.append("review-1.jsonl", assistantSays("looks fine"));
    run.append("build-2.jsonl", "");
    run.append("build-1-2.jsonl", assistantSays("second try"));
    run.append("build-1.jsonl", assistantSays("first try") +
                                    R"({"type":"user","message":{"content":[)"
                                    R"({"type":"tool_result","content":")" +
                                    run.folder.string() +
                                    R"(/repo/a.c"}]}})"
                                    "\n");
    for (auto ignored :
         {"build-0.jsonl", "build-1-0.jsonl", "build.jsonl", "test-1.jsonl", "build-1-2-3.jsonl", "build-x.jsonl"})
        run.append(ignored, assistantSays("ignored"));
    EXPECT_EQ(run.body(),
              (Lines{"", "\u2500\u2500 builder \u00b7 round 1 \u2500\u2500", "", "first try", "    \u23bf repo/a.c", "",
                     "\u2500\u2500 builder \u00b7 round 1 \u00b7 attempt 2 \u2500\u2500", "", "second try", "",
                     "\u2500\u2500 reviewer \u00b7 round 1 \u2500\u2500", "", "looks fine", "",
                     "\u2500\u2500 builder \u00b7 round 2 \u2500\u2500"}));

    run.append("build-2.jsonl", assistantSays("round two"));
    run.append("review-0001.jsonl", assistantSays("early"));  // sorts first, but opens after the others
    run.append("timeline.log", "[2026-01-02T03:04:05Z] tick\n");
    EXPECT_EQ(run.body(), (Lines{"", "round two", "03:04:05  \u25b8 tick", "",
                                 "\u2500\u2500 reviewer \u00b7 round 1 \u2500\u2500", "", "early"}));
    EXPECT_EQ(RunFollower::title("notes.jsonl"), "notes.jsonl");
}

TEST(RunFollower, AnEndedRunClosesAndAComebackIsAnnounced) {
    struct Case {
        std::string phase;
        std::string said;
    };
    const Case cases[] = {
        {"awaiting", ": built and handed to a person. Review it in Tollgrave"},
        {"failed", ": the run failed. The timeline above says why"},
        {"cancelled", ": the run was cancelled"},
        {"lost", ": this Mac's runner no longer holds the run"},
        {"paused", ": the runner is no longer on this run"},
    };
    for (const auto& c : cases) {
        FakeRun run;
        run.state("active", R"(, "rounds": {"3": {"builder": {"attempts": [{"file": "build-3.jsonl"}]}}})");
        run.append("timeline.log", "started\n");
        EXPECT_EQ(run.body(), Lines{"\u25b8 started"});
        EXPECT_FALSE(run.follower.finished());
        EXPECT_EQ(run.body(), Lines{});  // quiet but active: no closing block

        run.state(c.phase, R"(, "rounds": {"3": {"builder": {"attempts": [{"file": "build-3.jsonl"}]}}})");
        run.append("timeline.log", "stopped\n");
        EXPECT_EQ(run.body(), Lines{"\u25b8 stopped"});  // a poll with news never closes
        EXPECT_EQ(run.body(), (Lines{"", "\u2500\u2500 KEP-42" + c.said + " \u2500\u2500", closing})) << c.phase;
        EXPECT_TRUE(run.follower.finished());
        EXPECT_EQ(run.body(), Lines{});

        run.state("active", R"(, "rounds": {"3": {"builder": {"attempts": [{"file": "build-3.jsonl"}]}}})");
        run.append("timeline.log", "back again\n");
        EXPECT_EQ(run.body(), (Lines{"", "\u2500\u2500 the run is building again \u00b7 round 3 \u2500\u2500",
                                     "\u25b8 back again"}));
        EXPECT_FALSE(run.follower.finished());
    }
}

TEST(RunFollower, AnUnreadableStateKeepsWaiting) {
    FakeRun run;
    run.replace("state.json", "{ half written");
    EXPECT_EQ(run.body(), Lines{});
    EXPECT_EQ(run.body(), Lines{});
    EXPECT_FALSE(run.follower.finished());
    run.state("failed");
    EXPECT_EQ(run.body(),
              (Lines{"", "\u2500\u2500 KEP-42: the run failed. The timeline above says why \u2500\u2500", closing}));
}

TEST(RunFollower, ColourWrapsPiecesAndPlainHasNoEscapes) {
    FakeRun run;
    run.state("active");
    run.append("timeline.log", "[2026-01-02T03:04:05Z] go\n");
    run.append("setup.log", "npm ci\n");
    RunFollower colour(run.folder, RunTranscript::Style{true}, *run.utc);
    auto lines = colour.poll();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "\x1b[1mTollgrave run \u00b7 KEP-42 \u00b7 building on this Mac\x1b[0m");
    EXPECT_EQ(lines[1], "\x1b[2m" + note + "\x1b[0m");
    EXPECT_EQ(lines[4], "\x1b[2m03:04:05  \x1b[0m\x1b[1m\u25b8 \x1b[0mgo");
    EXPECT_EQ(lines[5], "\x1b[2m  setup: npm ci\x1b[0m");
    for (const auto& line : run.follower.poll()) EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
}

}
