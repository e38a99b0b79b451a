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
#include <map>

using TimeSamples::at;

namespace {

const std::string projectA = "AAAAAAAA-0000-4000-8000-000000000000";
const std::string projectB = "BBBBBBBB-0000-4000-8000-000000000000";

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

struct Report {
    int copy = 0;
    bool told = false;  // its sentence said it does not save
    int shown = 0;      // the entries it showed
};

TEST(DataFolder, TwoCopiesAddingFiftyEntriesEachLoseNothingTheyShowedAsSaved) {
    TestSupport::TempDir dir;
    TestSupport::ScopedEnvironment data("XDG_DATA_HOME", (dir / "data").string());
    int opened[2], go[2], results[2];
    ASSERT_EQ(::pipe(opened), 0);
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(results), 0);
    std::vector<pid_t> copies;
    for (int copy = 1; copy <= 2; ++copy) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            auto store = Store::live(std::make_shared<Async::ManualExecutor>());
            char byte = 1;
            (void)!::write(opened[1], &byte, 1);
            while (::read(go[0], &byte, 1) > 0) {}  // both have read the file before either adds
            for (int n = 0; n < 50; ++n) {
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
    }
    ::close(go[0]);
    ::close(results[1]);
    char byte;
    for (int n = 0; n < 2; ++n) ASSERT_EQ(::read(opened[0], &byte, 1), 1);
    ::close(go[1]);
    std::vector<Report> reports(2);
    for (auto& report : reports) ASSERT_EQ(::read(results[0], &report, sizeof report), ssize_t(sizeof report));
    for (auto pid : copies) ::waitpid(pid, nullptr, 0);
    ::close(opened[0]);
    ::close(opened[1]);
    ::close(results[0]);

    auto saved = Store::make(std::make_shared<Async::ManualExecutor>(), DataFolder::path() / "store.json");
    EXPECT_EQ(saved->loadError(), std::nullopt);
    std::map<int, int> savedOf;
    for (const auto& entry : saved->entries()) ++savedOf[std::stoi(entry.id.substr(0, 8))];
    int untold = 0;
    for (const auto& report : reports) {
        SCOPED_TRACE("copy " + std::to_string(report.copy));
        EXPECT_EQ(report.shown, 50);
        if (report.told) continue;
        ++untold;
        EXPECT_EQ(savedOf[report.copy], 50);
    }
    EXPECT_GE(untold, 1);
    EXPECT_EQ(saved->entries().size(), std::size_t(50 * untold));
}

TEST(DataFolder, ASecondCopyReadsEveryStoreAndChangesNoFile) {
    TestSupport::TempDir dir;
    TestSupport::ScopedEnvironment data("XDG_DATA_HOME", (dir / "data").string());
    auto main = std::make_shared<Async::ManualExecutor>();
    Date now = at("2026-03-05T14:07:09Z");
    Async::WallClock clock = [&] { return now; };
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
    try {
        settings.setBoolean("kept", false);
        ADD_FAILURE() << "a reader's settings write said nothing";
    } catch (const std::system_error& error) { EXPECT_EQ(std::string(error.what()), FolderClaim::notSaving); }
    EXPECT_FALSE(settings.boolean("kept"));
    JSONFileSettingsStore broken(folder / "broken.json", claim);  // left for the owner to move aside

    EXPECT_EQ(filesIn(folder), before);
}

}
