#include "QuillmarshCore/Unattended/RunWatch/RunWatchState.h"
#include "QuillmarshCore/Unattended/RunWatch/RunWatch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Attempt = RunWatch::State::Attempt;

RunWatch::State parsed(const std::string& json) {
    auto state = RunWatch::State::fromData(json);
    EXPECT_TRUE(state) << json;
    return state.value_or(RunWatch::State{});
}

void writeState(const fs::path& folder, const std::string& json) {
    fs::create_directories(folder / "run");
    TestSupport::writeFile(folder / "run" / "state.json", json);
}

TEST(RunWatchState, ReadsRoundsInNumericOrderBuilderFirst) {
    auto state = parsed(R"({
        "runId": "r1", "ref": "KEP-7", "phase": "active", "extra": [1],
        "rounds": {
            "10": {"builder": {"attempts": [{"file": "build-10.jsonl"}]}},
            "x": {"builder": {"attempts": [{"file": "skipped.jsonl"}]}},
            "2": {"reviewer": {"attempts": [{"file": "review-2.jsonl", "finished": true}]},
                  "builder": {"attempts": [{"file": "build-2.jsonl", "finished": "yes"}, {"finished": true},
                                           {"file": "build-2-2.jsonl", "finished": true}],
                              "cloud": {"url": "https://claude.ai/code/session_b2", "done": false, "ended": true}}},
            "3": "not an object",
            "4": {"reviewer": {"cloud": {"url": "https://example.com/code/session_x", "sessionId": "s"}},
                  "builder": {"cloud": {"url": "https://claude.ai/code/session_b4", "sessionId": "own-id"}}}
        },
        "repos": [{"repo": "app", "dir": "/w/app", "primary": true}, {"dir": "/w/none"}, {"repo": "lib", "branch": 5}]
    })");
    EXPECT_EQ(state.runID, "r1");
    EXPECT_EQ(state.ref, "KEP-7");
    EXPECT_EQ(state.backend, "local");
    EXPECT_EQ(state.attempts, (std::vector<Attempt>{{2, "builder", "build-2.jsonl", false},
                                                    {2, "builder", "build-2-2.jsonl", true},
                                                    {2, "reviewer", "review-2.jsonl", true},
                                                    {10, "builder", "build-10.jsonl", false}}));
    ASSERT_EQ(state.sessions.size(), 2u);
    EXPECT_EQ(state.sessions[0],
              (RunWatch::State::Session{2, "builder", std::nullopt,
                                        *CloudSession::fromLink("https://claude.ai/code/session_b2"), true}));
    EXPECT_EQ(state.sessions[1].round, 4);
    EXPECT_EQ(state.sessions[1].id, "own-id");
    EXPECT_FALSE(state.sessions[1].finished);
    EXPECT_EQ(state.repos, (std::vector<RunWatch::State::Repo>{{"app", "/w/app", std::nullopt, true},
                                                               {"lib", std::nullopt, std::nullopt, false}}));
    EXPECT_EQ(state.round(), 10);
    EXPECT_EQ(state.current(), (Attempt{10, "builder", "build-10.jsonl", false}));
}

TEST(RunWatchState, ActivityBackendAndDefaults) {
    struct Case {
        std::string json;
        bool local, active;
    };
    const Case cases[] = {
        {R"({"backend": 3, "phase": "active", "rounds": {"1": {"builder": {"attempts": [{"file": "f", "finished": true}]}}}})",
         true, true},
        {R"({"backend": "cloud", "phase": "awaiting", "rounds": {"1": {"builder": {"attempts": [{"file": "f"}]}}}})",
         false, false},
        {R"({"rounds": {"1": {"builder": {"attempts": [{"file": "f", "finished": true}, {"file": "g"}]}}}})", true,
         true},
        {R"({"rounds": {"1": {"builder": {"attempts": [{"file": "f", "finished": true}]}}}})", true, false},
        {R"({"phase": 1, "rounds": []})", true, false},
    };
    for (const auto& c : cases) {
        auto state = parsed(c.json);
        EXPECT_EQ(state.isLocal(), c.local) << c.json;
        EXPECT_EQ(state.isActive(), c.active) << c.json;
    }
    auto empty = parsed("{}");
    EXPECT_EQ(empty.round(), 1);
    EXPECT_EQ(empty.current(), std::nullopt);
    for (std::string bytes : {"", "[]", "\"text\"", "{\"a\":", "not json"})
        EXPECT_EQ(RunWatch::State::fromData(bytes), std::nullopt) << bytes;
}

TEST(RunWatchRead, StateFilesUnderTheSizeLimitOnly) {
    TestSupport::TempDir temp;
    auto folder = temp / "0123456789ab";
    // A JSON object padded with spaces to the exact size.
    auto sized = [](size_t size) { return std::string("{}") + std::string(size - 2, ' '); };
    writeState(folder, sized(3'999'999));
    auto found = RunWatch::read(folder);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "0123456789ab");
    EXPECT_EQ(found->ref(), "01234567");
    EXPECT_EQ(found->repo(), folder / "repo");
    writeState(folder, sized(4'000'000));
    EXPECT_EQ(RunWatch::read(folder), std::nullopt);

    writeState(folder,
               R"({"ref": "KEP-9", "phase": "active", "rounds": {"1": {"builder": {"attempts": [{"file": "f"}]}}}})");
    found = RunWatch::read(folder.string() + "/");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "0123456789ab");
    EXPECT_EQ(found->ref(), "KEP-9");
    EXPECT_TRUE(found->isBuildingHere());

    fs::remove(folder / "run" / "state.json");
    ASSERT_EQ(::mkfifo((folder / "run" / "state.json").c_str(), 0600), 0);  // must not block the reader
    EXPECT_EQ(RunWatch::read(folder), std::nullopt);
}

TEST(RunWatchRead, WhatIsNoRegularFileIsNoRun) {
    TestSupport::TempDir temp;
    auto folder = temp / "0123456789ab";
    for (auto stranger : TestSupport::strangers) {
        SCOPED_TRACE(TestSupport::describe(stranger));
        TestSupport::place(stranger, folder / "run" / "state.json");
        EXPECT_EQ(RunWatch::read(folder), std::nullopt);
    }
}

TEST(RunWatchScan, ListsReadableRunsInNameOrder) {
    TestSupport::TempDir temp;
    writeState(temp / "run-b", R"({"ref": "B"})");
    writeState(temp / "run-a", R"({"ref": "A"})");
    writeState(temp / ".hidden", R"({"ref": "H"})");
    writeState(temp / "broken", "[]");
    TestSupport::writeFile(temp / "plain-file", "{}");
    auto runs = RunWatch::scan(temp.path());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].id, "run-a");
    EXPECT_EQ(runs[0].folder, temp / "run-a");
    EXPECT_EQ(runs[1].ref(), "B");
    EXPECT_EQ(RunWatch::scan(temp / "missing"), std::vector<RunWatch::Found>{});
}

TEST(RunWatchFolder, NamesOnlyPlainIdsUnderTheRoot) {
    const fs::path root = "/work/root";
    EXPECT_EQ(RunWatch::folder("run-1", root), root / "run-1");
    for (const std::string& id : std::vector<std::string>{"", ".", "..", "a/b", "/abs", std::string("a\0b", 3)})
        EXPECT_EQ(RunWatch::folder(id, root), std::nullopt) << id;
    EXPECT_EQ(RunWatch::environment("/w/run", "/bin/host", "KEP-1"),
              (std::map<std::string, std::string>{{"QUILLMARSH_WATCH_RUN", "/w/run"},
                                                  {"QUILLMARSH_WATCH_TOOL", "/bin/host"},
                                                  {"QUILLMARSH_WATCH_REF", "KEP-1"}}));
    TestSupport::ScopedEnvironment home("HOME", "/home/someone");
    EXPECT_EQ(RunWatch::defaultWorkRoot(), fs::path("/home/someone/tollgrave/work"));
}

}
