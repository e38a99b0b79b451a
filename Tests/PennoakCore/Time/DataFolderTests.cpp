/*
 * Tests the rule that one running copy of the application owns the data folder. The owning copy
 * saves. Any other copy still reads every store, but keeps its changes in memory and reports
 * FolderClaim::notSaving. Two real processes are forked to race on the live store, some with
 * owner.lock replaced or made unreadable, and the saved store.json is then checked so that no
 * entry a copy showed as saved is lost. Other tests check that stores keep writing to the folder
 * they claimed after its path is swapped for a symlink.
 */
#include "PennoakCore/Time/DataFolder.h"
#include "Platform/FolderClaim.h"

#include "PennoakCore/Inbox/Inbox.h"
#include "PennoakCore/Time/Store.h"
#include "Platform/Async/Executor.h"
#include "Platform/SettingsStore.h"
#include "Support/TestSupport.h"
#include "Tests/PennoakCore/Inbox/InboxSamples.h"
#include "TimeSamples.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>

using TimeSamples::at;

namespace {

using TimeSamples::projectA;
using TimeSamples::projectB;

// Builds an id whose first eight digits are the copy number. For example, copy 2 and n 5 give
// "00000002-0000-4000-8000-000000000005". expectNothingLostUntold reads those digits back with
// stoi to tell which copy saved an entry.
std::string entryId(int copy, int n) {
    char id[40];
    std::snprintf(id, sizeof id, "%08d-0000-4000-8000-%012d", copy, n);
    return id;
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> filesIn(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        out[item.path().filename().string()] = TestSupport::readFile(item.path());
    return out;
}

// A data home of a test's own, with the main executor and a clock that stands still.
struct DataHome {
    TestSupport::TempDir dir;
    TestSupport::ScopedEnvironment data{"XDG_DATA_HOME", (dir / "data").string()};
    std::shared_ptr<Async::ManualExecutor> main = std::make_shared<Async::ManualExecutor>();
    Date now = at("2026-03-05T14:07:09Z");
    // The clock reads now through this, so it sees later changes to now. A copied DataHome's clock
    // would still read the original's value.
    Async::WallClock clock = [this] { return now; };
};

// Each Report is sent through a pipe as raw bytes, so it must stay trivially copyable. A report
// that fails to arrive is left as copy 0, not told, 0 shown.
struct Report {
    int copy = 0;
    bool told = false;  // its sentence said it does not save
    int shown = 0;      // the entries it showed
};

// Two copies of the application, forked, each running as `user` (none: as this process), each
// opening the live store and then, once both have read it, adding `count` entries. `whileFirstRuns`
// is called once the first owns what it claimed, before the second starts. Their reports.
std::vector<Report> addFromTwoCopies(std::optional<uid_t> user, int count,
                                     const std::function<void()>& whileFirstRuns = {}) {
    // The three pipes have separate jobs. opened tells the parent that a child has loaded its
    // store. go is a barrier: children block reading it until every write end is closed, so both
    // are released together. results carries each child's Report back to the parent.
    int opened[2], go[2], results[2];
    if (::pipe(opened) != 0 || ::pipe(go) != 0 || ::pipe(results) != 0) throw std::runtime_error("pipe failed");
    std::vector<pid_t> copies;
    char byte = 1;
    for (int copy = 1; copy <= 2; ++copy) {
        pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            ::close(go[1]);
            // setgid must come before setuid, because once the uid is no longer root the process
            // may not change its group.
            if (user && (::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(99);
            auto store = Store::live(std::make_shared<Async::ManualExecutor>());
            (void)!::write(opened[1], &byte, 1);
            // read returns 0 only once every write end of go is closed. The parent closes its end
            // after both copies have opened the store.
            while (::read(go[0], &byte, 1) > 0) {}  // both have read the file before either adds
            for (int n = 0; n < count; ++n) {
                auto entry = TimeSamples::entry(projectA, "2026-03-02T09:00:00Z", "2026-03-02T09:30:00Z");
                entry.id = entryId(copy, n);
                store->addEntry(entry);
            }
            bool told = store->loadError() == std::string(FolderClaim::notSaving);
            Report report{copy, told, int(store->entries().size())};
            (void)!::write(results[1], &report, sizeof report);
            ::_exit(0);
        }
        copies.push_back(pid);
        // The parent waits for each copy to open its store before forking the next. So copy 1 has
        // claimed the folder before copy 2 exists, and whileFirstRuns acts while only the first
        // runs.
        if (::read(opened[0], &byte, 1) != 1) throw std::runtime_error("a copy did not start");
        if (copy == 1 && whileFirstRuns) whileFirstRuns();
    }
    ::close(go[0]);
    ::close(results[1]);
    ::close(go[1]);
    // Reports arrive in whichever order the children finish, which is why each one carries its
    // copy number. A write this small to a pipe is atomic, so two reports do not interleave.
    std::vector<Report> reports(2);
    for (auto& report : reports)
        if (::read(results[0], &report, sizeof report) != ssize_t(sizeof report)) report = {};
    // Both children are reaped before the parent reads the file back.
    for (auto pid : copies) ::waitpid(pid, nullptr, 0);
    ::close(opened[0]);
    ::close(opened[1]);
    ::close(results[0]);
    return reports;
}

// Every copy showed all it added; every copy that did not say it saves nothing has all of it in the
// file; and exactly one owned the folder.
void expectNothingLostUntold(const std::vector<Report>& reports, int count) {
    // After both copies have exited, store.json is reopened as a plain store, not the live one,
    // and its entries are counted per copy by id prefix.
    auto saved = Store::make(std::make_shared<Async::ManualExecutor>(), DataFolder::path() / "store.json");
    EXPECT_EQ(saved->loadError(), std::nullopt);
    std::map<int, int> savedOf;
    for (const auto& entry : saved->entries()) ++savedOf[std::stoi(entry.id.substr(0, 8))];
    int untold = 0;
    for (const auto& report : reports) {
        SCOPED_TRACE("copy " + std::to_string(report.copy));
        EXPECT_EQ(report.shown, count);
        if (report.told) continue;
        ++untold;
        EXPECT_EQ(savedOf[report.copy], count);
    }
    // Exactly one copy did not report notSaving, so the file holds count entries, all from that
    // owner.
    EXPECT_EQ(untold, 1);
    EXPECT_EQ(saved->entries().size(), std::size_t(count * untold));
}

TEST(DataFolder, TwoCopiesAddingFiftyEntriesEachLoseNothingTheyShowedAsSaved) {
    TestSupport::TempDir dir;
    TestSupport::ScopedEnvironment data("XDG_DATA_HOME", (dir / "data").string());
    expectNothingLostUntold(addFromTwoCopies(std::nullopt, 50), 50);
}

// The copies run as uid 65534, so a mode-000 lock file really denies them access. The rows replace
// owner.lock with links, a dangling link or an unreadable file, either before the copies start or
// while the first runs. In every row exactly one copy still owns the folder, and nothing is
// written through a link into elsewhere/file.
TEST(DataFolder, OneCopyOwnsTheFolderWhateverBecomesOfTheLockFile) {
    constexpr uid_t nobody = 65534;
    using Path = std::filesystem::path;
    auto replaceWithLink = [](const Path& lock, const Path& target) {
        std::filesystem::remove(lock);
        std::filesystem::create_symlink(target, lock);
    };
    struct Case {
        const char* name;
        bool whileFirstRuns;  // else before either copy starts
        std::function<void(const Path& lock, const Path& elsewhere)> tamper;
    };
    const Case cases[] = {
        {"a link to a file elsewhere", false,
         [&](const Path& lock, const Path& elsewhere) { replaceWithLink(lock, elsewhere / "file"); }},
        {"a dangling link", false,
         [&](const Path& lock, const Path& elsewhere) { replaceWithLink(lock, elsewhere / "missing"); }},
        {"a file of mode 000", false,
         [](const Path& lock, const Path&) {
             TestSupport::writeFile(lock, "");
             ::chown(lock.c_str(), nobody, nobody);
             ::chmod(lock.c_str(), 0);
         }},
        {"removed while the first runs", true, [](const Path& lock, const Path&) { std::filesystem::remove(lock); }},
        {"a link while the first runs", true,
         [&](const Path& lock, const Path& elsewhere) { replaceWithLink(lock, elsewhere / "file"); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TestSupport::TempDir dir;
        // chown to another user needs privilege, so this test expects to run with it.
        ASSERT_EQ(::chown(dir.path().c_str(), nobody, nobody), 0);
        TestSupport::ScopedEnvironment data("XDG_DATA_HOME", (dir / "data").string());
        auto elsewhere = dir / "elsewhere";
        TestSupport::writeFile(elsewhere / "file", "");
        auto folder = DataFolder::make();
        // Every path the children touch is handed to that uid, so they can still create and write
        // files after dropping privileges.
        for (const auto& made : {dir / "data", folder, elsewhere, elsewhere / "file"})
            ASSERT_EQ(::chown(made.c_str(), nobody, nobody), 0);
        auto tamper = [&] { row.tamper(folder / "owner.lock", elsewhere); };
        if (!row.whileFirstRuns) tamper();
        // Rows marked whileFirstRuns pass tamper in to run once the first copy owns the folder.
        // The other rows have already tampered.
        auto reports = addFromTwoCopies(nobody, 20, row.whileFirstRuns ? std::function<void()>(tamper) : nullptr);
        expectNothingLostUntold(reports, 20);
        EXPECT_EQ(TestSupport::readFile(elsewhere / "file"), "");
    }
}

// While TestSupport::OtherCopy owns the folder, this process loads the store, the inbox and the
// settings. Changes reach memory only, and every file in the folder, including the broken one,
// stays byte for byte as before.
TEST(DataFolder, ASecondCopyReadsEveryStoreAndChangesNoFile) {
    DataHome home;
    auto& [dir, data, main, now, clock] = home;
    auto folder = DataFolder::make();
    // What the owner saved before.
    Store::make(main, folder / "store.json")->addProject(TimeSamples::project(projectA));
    Pennoak::Inbox(folder, "team", clock).receive({InboxSamples::event("e1")});
    JSONFileSettingsStore(folder / "settings.json").setBoolean("kept", true);
    TestSupport::writeFile(folder / "broken.json", "garbage");
    TestSupport::OtherCopy owner(folder);
    ASSERT_TRUE(owner.owns());
    auto before = filesIn(folder);

    auto store = Store::live(main);
    EXPECT_EQ(store->loadError(), std::string(FolderClaim::notSaving));
    EXPECT_EQ(store->projects().size(), 1u);
    store->addProject(TimeSamples::project(projectB));
    EXPECT_EQ(store->projects().size(), 2u);  // kept in memory for this run
    // For a reader, resetForAccount returns false and leaves the projects as they were.
    EXPECT_FALSE(store->resetForAccount("user-b", "Bea", now));
    EXPECT_EQ(store->projects().size(), 2u);

    auto inbox = Pennoak::Inbox::live("team", clock);
    EXPECT_EQ(inbox.lastWriteError(), std::string(FolderClaim::notSaving));
    EXPECT_EQ(inbox.entries().size(), 1u);
    inbox.receive({InboxSamples::event("e2")});
    EXPECT_EQ(inbox.entries().size(), 2u);
    inbox.reset();

    auto claim = DataFolder::claim();
    JSONFileSettingsStore settings(folder / "settings.json", claim);
    EXPECT_TRUE(settings.boolean("kept"));
    // A reader's settings write throws system_error carrying notSaving. The value read back
    // afterwards is the new one, held in memory only.
    try {
        settings.setBoolean("kept", false);
        ADD_FAILURE() << "a reader's settings write said nothing";
    } catch (const std::system_error& error) { EXPECT_EQ(std::string(error.what()), FolderClaim::notSaving); }
    EXPECT_FALSE(settings.boolean("kept"));
    JSONFileSettingsStore broken(folder / "broken.json", claim);  // left for the owner to move aside

    EXPECT_EQ(filesIn(folder), before);
}

// After the folder is renamed to claimed and its path becomes a link to outside, each store keeps
// writing to claimed. Files in outside, even ones with the same names, stay untouched.
TEST(DataFolder, StoresWriteTheFolderTheyClaimedAfterItIsSwappedForALink) {
    DataHome home;
    auto& [dir, data, main, now, clock] = home;
    auto folder = DataFolder::make();
    TestSupport::writeFile(folder / "inbox-team.json", "garbage");  // moved aside at the inbox's next write
    auto store = Store::live(main);
    store->addProject(TimeSamples::project(projectA));
    auto inbox = Pennoak::Inbox::live("team", clock);
    auto claim = DataFolder::claim();
    JSONFileSettingsStore settings(folder / "settings.json", claim);

    // A tool moves the folder away and links its name to a folder of its own.
    auto claimed = dir / "claimed";
    auto outside = dir / "outside";
    std::filesystem::rename(folder, claimed);
    for (auto name : {"store.json", "inbox-team.json", "settings.json", "store.before-2026-03-05T14-07-09Z.json"})
        TestSupport::writeFile(outside / name, "theirs");
    std::filesystem::create_directory_symlink(outside, folder);
    // What a dead writer left beside the next scope's inbox, in both folders: only the claimed
    // folder's is swept when the inbox loads that scope.
    const std::string leftover = ".inbox-other.json.tmp-AbCdEf";
    TestSupport::leaveLeftover(claimed, leftover);
    TestSupport::leaveLeftover(outside, leftover);
    auto theirs = filesIn(outside);

    store->addProject(TimeSamples::project(projectB));
    EXPECT_TRUE(store->resetForAccount("user-b", "Bea", now));
    EXPECT_EQ(store->loadError(), std::nullopt);
    inbox.receive({InboxSamples::event("e1")});
    EXPECT_EQ(inbox.lastWriteError(), std::nullopt);
    settings.setBoolean("kept", true);
    inbox.switchTo("other");
    EXPECT_FALSE(std::filesystem::exists(claimed / leftover));
    inbox.switchTo("team");

    EXPECT_EQ(filesIn(outside), theirs);
    auto written = filesIn(claimed);
    // A file named after the clock's fixed time is expected in the claimed folder, holding
    // projectB.
    EXPECT_NE(written["store.before-2026-03-05T14-07-09Z.json"].find(projectB), std::string::npos);
    EXPECT_NE(written["inbox-team.json"].find("e1"), std::string::npos);
    EXPECT_NE(written["settings.json"].find("kept"), std::string::npos);
    // Only one file still holds "garbage". It is the old inbox-team.json, moved aside under
    // another name, because the inbox file itself now holds e1.
    EXPECT_EQ(std::ranges::count_if(written, [](const auto& file) { return file.second == "garbage"; }), 1);
    inbox.reset();
    // reset removes the inbox file from the claimed folder and still touches nothing in outside.
    EXPECT_FALSE(std::filesystem::exists(claimed / "inbox-team.json"));
    EXPECT_EQ(filesIn(outside), theirs);
}
}
