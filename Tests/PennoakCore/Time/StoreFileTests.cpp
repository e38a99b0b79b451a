/*
 * Tests how Store reads and writes its JSON file through the StoreFile fixture, which opens a new
 * Store on `dir/store.json` with a clock the test can set. Covered: the first write is whole,
 * sorted and mode 0600; other versions and missing members are read; decimals keep every digit;
 * unreadable files are moved aside under numbered names; failed saves keep the edit; writers
 * killed mid-save leave a whole file; and the live store's folder and file are owner-only. Tests
 * that need permission denials run their store in a child via `TestSupport::asNobody`, whose
 * return value is the result.
 */
#include "PennoakCore/Time/Store.h"

#include "PennoakCore/Time/DataFolder.h"
#include "Platform/Async/Executor.h"
#include "Platform/FileDescriptor.h"
#include "Platform/Json.h"
#include "Support/TestSupport.h"
#include "TimeSamples.h"

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using TimeSamples::at;

namespace {

using TimeSamples::projectA;

// Keeps the permission and special-mode bits of the file's mode.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Member names in the value's iteration order, so a test can check the order written.
std::vector<std::string> keys(const Json::Value& object) {
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
    return out;
}

// Names of the set-aside files, sorted so tests can index them.
std::vector<std::string> setAside(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.path().filename().string().starts_with("store.unreadable-")) out.push_back(item.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct StoreFile : ::testing::Test {
    std::shared_ptr<Async::ManualExecutor> main = std::make_shared<Async::ManualExecutor>();
    TestSupport::TempDir dir;
    // Fixed clock; the set-aside names are built from it, so two opens in one test land in the
    // same second.
    Date clock = at("2026-03-02T09:15:00Z");
    std::filesystem::path path = dir / "store.json";

    std::shared_ptr<Store> open() {
        return Store::make(main, path, [this] { return clock; });
    }
};

}

TEST_F(StoreFile, TheFirstEditWritesTheWholeDocumentSorted) {
    auto store = open();
    EXPECT_TRUE(store->isEmpty());
    // Opening creates no file; only an edit writes one.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(store->loadError(), std::nullopt);
    store->addProject(TimeSamples::project(projectA, "450"));
    auto document = Json::parse(TestSupport::readFile(path));
    EXPECT_EQ(keys(document), (std::vector<std::string>{"business", "entries", "invoices", "projects", "sync", "version"}));
    EXPECT_EQ(document["version"], 2);
    // Reformatting the parsed document gives the same text, so the file is written in exactly this
    // form.
    EXPECT_EQ(TestSupport::readFile(path), Json::pretty(document));
    EXPECT_EQ(modeOf(path), 0600u);
}

// Version 7, a missing `entries` `end`, no business or sync members and an unknown `extra` member
// are all read without error. The entry marked tollgrave goes to its own list.
TEST_F(StoreFile, ReadsAnyVersionAndTheMissingOptionalMembers) {
    TestSupport::writeFile(path, std::string(R"({"version":7,"projects":[{"id":")") + projectA +
                                     R"("}],"entries":[{"id":"11111111-0000-4000-8000-000000000000","projectId":")" + projectA +
                                     R"(","start":"2026-03-02T09:15:00.750Z","end":"2026-03-02T10:00:00Z","note":"","kind":"tollgrave"},)"
                                     R"({"id":"22222222-0000-4000-8000-000000000000","projectId":")" + projectA +
                                     R"(","start":"2026-03-02T08:00:00Z","note":"mine"}],"extra":true})");
    auto store = open();
    EXPECT_EQ(store->loadError(), std::nullopt);
    EXPECT_EQ(store->projects().size(), 1u);
    ASSERT_EQ(store->entries().size(), 1u);
    ASSERT_EQ(store->tollgraveEntries().size(), 1u);
    EXPECT_EQ(store->business(), BusinessDetails());
    EXPECT_EQ(store->sync(), SyncState());
    // Reading changed nothing to push.
    EXPECT_EQ(store->trackLocalChanges(clock), std::nullopt);
    store->uncapDays();  // nothing capped: nothing written
    // Nothing has been written yet, so the file still holds the version 7 text.
    EXPECT_EQ(TestSupport::readFile(path).find("\"version\": 2"), std::string::npos);
    store->addProject(TimeSamples::project("BBBBBBBB-0000-4000-8000-000000000000"));
    auto document = Json::parse(TestSupport::readFile(path));
    EXPECT_EQ(document["version"], 2);
    // Unknown members are dropped the first time the file is written.
    EXPECT_FALSE(document.contains("extra"));
    // Own entries first, then Tollgrave ones; starts keep whole seconds.
    EXPECT_EQ(document["entries"][0]["note"], "mine");
    EXPECT_EQ(document["entries"][1]["start"], "2026-03-02T09:15:00Z");
    auto again = open();
    EXPECT_EQ(again->entries(), store->entries());
    EXPECT_EQ(again->tollgraveEntries().front().start, at("2026-03-02T09:15:00Z"));
}

TEST_F(StoreFile, AmountsOfAnyLengthReadAndWriteBackUnchanged) {
    // Too many digits for a double; the test shows the text goes through `Decimal` unchanged.
    const std::string rate = "123456789012345678.901234567891";  // 30 significant digits
    TestSupport::writeFile(path, std::string(R"({"version":2,"projects":[{"id":")") + projectA + R"(","dayRate":)" + rate + R"(}],"entries":[]})");
    auto store = open();
    ASSERT_EQ(store->projects().size(), 1u);
    EXPECT_EQ(store->projects().front().dayRate, *Decimal::parse(rate));
    store->addProject(TimeSamples::project("BBBBBBBB-0000-4000-8000-000000000000", "0.1"));
    auto written = TestSupport::readFile(path);
    // Looked for as exact text, so any reformatting of the number would fail.
    EXPECT_NE(written.find("\"dayRate\": " + rate + ",\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\"dayRate\": 0.1,\n"), std::string::npos) << written;
    EXPECT_EQ(open()->projects(), store->projects());
}

// Here the rate is a JSON string; the trailing zeros are dropped and it reads as 450.
TEST_F(StoreFile, ADayRateWithAHundredAndSixtyThousandTrailingZerosReadsAsItsValue) {
    const std::string rate = "450." + std::string(160'000, '0');
    TestSupport::writeFile(path, std::string(R"({"version":2,"projects":[{"id":")") + projectA + R"(","dayRate":")" + rate +
                                     R"("}],"entries":[]})");
    auto store = open();
    EXPECT_EQ(store->loadError(), std::nullopt);
    ASSERT_EQ(store->projects().size(), 1u);
    EXPECT_EQ(store->projects().front().dayRate, Decimal(450));
}

TEST_F(StoreFile, AnUnreadableFileIsMovedAsideAndNeverTouchedAgain) {
    // Lacks the `entries` member, which is enough to make the file unreadable.
    const std::string bad = R"({"version":2,"projects":[]})";
    TestSupport::writeFile(path, bad);
    auto first = open();
    ASSERT_TRUE(first->loadError());
    EXPECT_TRUE(first->loadError()->starts_with(
        "Couldn't read your data, so it was moved to store.unreadable-2026-03-02T09-15-00Z.json and a fresh store was started. ("))
        << *first->loadError();
    EXPECT_TRUE(first->isEmpty());
    EXPECT_FALSE(std::filesystem::exists(path));

    TestSupport::writeFile(path, "not json");
    auto second = open();  // the same second
    // A second file moved aside in the same second gets "-2" added.
    EXPECT_TRUE(second->loadError()->find("store.unreadable-2026-03-02T09-15-00Z-2.json") != std::string::npos);
    // A top-level array, a version given as text, and a bad project id each make the file
    // unreadable too.
    for (const char* stranger : {"[1,2]", R"({"version":"2","projects":[],"entries":[]})",
                                 R"({"version":2,"projects":[{"id":"x"}],"entries":[]})"}) {
        TestSupport::writeFile(path, stranger);
        EXPECT_TRUE(open()->loadError()) << stranger;
    }
    second->addProject(TimeSamples::project(projectA));
    auto aside = setAside(dir.path());
    // Five set aside in all: the two above and the three in the loop. Sorted, "-2.json" comes
    // before ".json" because '-' sorts before '.'.
    ASSERT_EQ(aside.size(), 5u);
    EXPECT_EQ(aside[0], "store.unreadable-2026-03-02T09-15-00Z-2.json");
    EXPECT_EQ(TestSupport::readFile(dir / "store.unreadable-2026-03-02T09-15-00Z.json"), bad);
    EXPECT_EQ(TestSupport::readFile(dir / "store.unreadable-2026-03-02T09-15-00Z-2.json"), "not json");
    EXPECT_EQ(modeOf(dir / "store.unreadable-2026-03-02T09-15-00Z.json"), 0600u);
}

TEST_F(StoreFile, ADateWithAnOffsetMakesTheFileUnreadable) {
    // The store writes UTC with "Z" only; a date in any other form was not written by it.
    const std::string entry =
        R"({"id":"11111111-0000-4000-8000-000000000000","note":"","projectId":")" + projectA + R"(","start":)";
    struct Case {
        const char* name;
        std::string projects;
        std::string entries;
    };
    const Case cases[] = {
        {"a start an hour east", "[]", "[" + entry + R"("2026-03-02T09:15:00+01:00"}])"},
        {"an end at +0000", "[]", "[" + entry + R"("2026-03-02T09:15:00Z","end":"2026-03-02T10:00:00+0000"}])"},
        {"a stamp with a fraction and an offset west",
         R"([{"id":")" + projectA + R"(","updatedAt":"2026-03-02T09:15:00.250-05:00"}])", "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = R"({"version":2,"projects":)" + c.projects + R"(,"entries":)" + c.entries + "}";
        TestSupport::writeFile(path, text);
        auto store = open();
        ASSERT_TRUE(store->loadError());
        EXPECT_TRUE(store->loadError()->starts_with("Couldn't read your data, so it was moved to store.unreadable-"))
            << *store->loadError();
        EXPECT_NE(store->loadError()->find("Bad date"), std::string::npos) << *store->loadError();
        EXPECT_TRUE(store->isEmpty());
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(setAside(dir.path()).size(), std::size(cases));
}

// The outer folder can be passed through but the inner one can't be written by the child, so the
// bad file can't be moved and no save replaces it.
TEST_F(StoreFile, WhatCanNotBeMovedAsideIsNeverWrittenOver) {
    // A folder nobody may write to holds a file nobody can read as a store.
    auto folder = dir / "locked";
    std::filesystem::create_directory(folder);
    TestSupport::writeFile(folder / "store.json", "garbage");
    ::chmod(dir.path().c_str(), 0711);
    ::chmod(folder.c_str(), 0755);
    ::chmod((folder / "store.json").c_str(), 0644);
    int status = TestSupport::asNobody([&] {
        auto executor = std::make_shared<Async::ManualExecutor>();
        auto store = Store::make(executor, folder / "store.json", [] { return at("2026-03-02T09:15:00Z"); });
        if (!store->loadError() ||
            !store->loadError()->starts_with("Couldn't read your data and couldn't move it aside, so nothing will be saved. ("))
            return 1;
        store->addProject(TimeSamples::project(projectA));
        // Edits still apply in memory even though none are saved.
        return store->projects().size() == 1 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(TestSupport::readFile(folder / "store.json"), "garbage");
}

// The folder belongs to the child's user but is read-only, so the first save fails. Once it is
// writable, the next save writes both projects, and both stay queued for sync.
TEST_F(StoreFile, AFailedSaveKeepsTheEditForTheNextOne) {
    auto folder = dir / "mine";
    std::filesystem::create_directory(folder);
    ::chmod(dir.path().c_str(), 0711);
    ::chown(folder.c_str(), 65534, 65534);
    ::chmod(folder.c_str(), 0500);
    int status = TestSupport::asNobody([&] {
        auto executor = std::make_shared<Async::ManualExecutor>();
        auto store = Store::make(executor, folder / "store.json", [] { return at("2026-03-02T09:15:00Z"); });
        store->addProject(TimeSamples::project(projectA));
        if (!store->loadError() || !store->loadError()->starts_with("Couldn't save: ")) return 1;
        if (store->projects().size() != 1) return 2;
        ::chmod(folder.c_str(), 0700);
        store->addProject(TimeSamples::project("BBBBBBBB-0000-4000-8000-000000000000"));
        return 0;
    });
    EXPECT_EQ(status, 0);
    auto reopened = Store::make(main, folder / "store.json");
    EXPECT_EQ(reopened->projects().size(), 2u);
    EXPECT_EQ(reopened->sync().outbox.projects.size(), 2u);
}

// A non-empty folder at the file's path makes each save fail. Once it is removed, a save succeeds
// and the error goes back to what it was at open: none, or the set-aside sentence.
TEST_F(StoreFile, ASaveThatSucceedsTakesBackTheSentenceOfOneThatFailed) {
    for (bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "after an unreadable file" : "after no file");
        auto file = dir / (unreadable ? "unreadable" : "none") / "store.json";
        std::filesystem::create_directories(file.parent_path());
        if (unreadable) TestSupport::writeFile(file, "not json");
        auto store = Store::make(main, file, [this] { return clock; });
        const auto loaded = store->loadError();
        ASSERT_EQ(loaded.has_value(), unreadable);

        // Nothing is renamed over a folder that holds something.
        std::filesystem::create_directories(file / "inside");
        store->addProject(TimeSamples::project(projectA));
        store->addProject(TimeSamples::project("BBBBBBBB-0000-4000-8000-000000000000"));
        ASSERT_TRUE(store->loadError());
        EXPECT_TRUE(store->loadError()->starts_with("Couldn't save: ")) << *store->loadError();

        std::filesystem::remove_all(file);
        store->addProject(TimeSamples::project("CCCCCCCC-0000-4000-8000-000000000000"));
        EXPECT_EQ(store->loadError(), loaded);
        // All three projects were written, including the two added while saves were failing.
        EXPECT_EQ(Store::make(main, file)->projects().size(), 3u);
    }
}

TEST_F(StoreFile, KillingAWriterAtAnyMomentLeavesAWholeDocumentAndNoTemporaryFile) {
    // Each child saves in a loop and is killed a different while after its first save, so the
    // kills land all over a save: encoding, writing, flushing, renaming.
    std::shared_ptr<Store> writer;  // made in each child, at its first step
    TestSupport::killWhileWriting(
        8,
        [&](int n) {
            // The store is made once per child, so later steps update the project it already
            // holds.
            if (!writer) writer = Store::make(std::make_shared<Async::ManualExecutor>(), path);
            auto project = TimeSamples::project(projectA);
            // Name lengths vary from step to step, so saves differ in size and take different
            // times.
            project.name = std::string(std::size_t(n * 37 % 5000), 'x');
            writer->projects().empty() ? writer->addProject(project) : writer->updateProject(project);
        },
        [&](int round) {
            SCOPED_TRACE("round " + std::to_string(round));
            auto store = open();
            EXPECT_EQ(store->loadError(), std::nullopt);
            EXPECT_EQ(store->projects().size(), 1u);
            // After a kill, the file reads cleanly with its one project and no temporary file is
            // left in the folder.
            EXPECT_EQ(TestSupport::fileNames(dir.path()), std::vector<std::string>{"store.json"});
        });
}

// With the umask at zero, any tightened mode must come from the store itself: the folder under
// `XDG_DATA_HOME` ends up 0700 and its file 0600.
TEST(StoreFolder, TheLiveStoreKeepsItsFilesOwnerOnly) {
    TestSupport::TempDir dir;
    TestSupport::ScopedEnvironment data("XDG_DATA_HOME", (dir / "data").string());
    mode_t old = ::umask(0);
    auto store = Store::live(std::make_shared<Async::ManualExecutor>());
    store->addProject(TimeSamples::project(projectA));
    ::umask(old);
    EXPECT_EQ(DataFolder::path(), dir / "data" / "ai.brelk.pennoak.mac");
    EXPECT_EQ(store->file(), DataFolder::path() / "store.json");
    EXPECT_EQ(modeOf(DataFolder::path()), 0700u);
    EXPECT_EQ(modeOf(DataFolder::path() / "store.json"), 0600u);
}
