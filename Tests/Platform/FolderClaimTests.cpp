#include "Platform/FolderClaim.h"

#include "Platform/Descriptors.h"
#include "Platform/Process.h"
#include "Platform/SettingsStore.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

// A copy of the application from before folders were locked, which locks "owner.lock" in the
// folder and nothing else.
std::function<bool()> lockingOnlyTheFile(const std::filesystem::path& folder) {
    return [folder] {
        static FileDescriptor lock;
        lock.reset(::open((folder / "owner.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        return lock && Descriptors::lockExclusive(lock.get(), false);
    };
}

TEST(FolderClaim, OneCopyOwnsTheFolderTheOthersReadUntilTheyLetGo) {
    TestSupport::TempDir dir;
    {
        TestSupport::OtherCopy owner(dir.path());
        ASSERT_TRUE(owner.owns());
        auto mine = FolderClaim::claim(dir.path());
        EXPECT_TRUE(mine->readOnly());
        // Every store of this copy shares the one claim, however the folder is written.
        std::filesystem::create_directory_symlink(dir.path(), dir / "link");
        for (auto same : {dir.path() / ".", dir.path() / "", dir / "link"})
            EXPECT_EQ(FolderClaim::claim(same), mine) << same;
        auto error = std::system_error(FolderClaim::refusal());
        EXPECT_EQ(std::string(error.what()), FolderClaim::notSaving);
    }
    // The owner has quit and this copy's reader claim has gone: the next claim owns the folder.
    EXPECT_FALSE(FolderClaim::claim(dir.path())->readOnly());
}

TEST(FolderClaim, AProgramTheOwnerStartedDoesNotKeepTheFolder) {
    TestSupport::TempDir dir;
    auto claim = FolderClaim::claim(dir.path());
    ASSERT_FALSE(claim->readOnly());
    Process::Options options;
    options.executable = "/bin/sleep";
    options.arguments = {"1000"};
    options.standardOutput = Process::Stream::null;
    options.standardError = Process::Stream::null;
    auto agent = Process::start(options);  // killed and reaped when it goes
    claim.reset();
    // The owner quits while the program it started runs on: the next copy owns the folder.
    TestSupport::OtherCopy next(dir.path());
    EXPECT_TRUE(next.owns());
}

TEST(FolderClaim, CopiesThatLockOnlyTheLockFileStillShareTheFolderWithNone) {
    TestSupport::TempDir dir;
    {
        TestSupport::OtherCopy older(lockingOnlyTheFile(dir.path()));
        ASSERT_TRUE(older.owns());
        EXPECT_TRUE(FolderClaim::claim(dir.path())->readOnly());
    }
    auto mine = FolderClaim::claim(dir.path());
    ASSERT_FALSE(mine->readOnly());
    TestSupport::OtherCopy older(lockingOnlyTheFile(dir.path()));
    EXPECT_FALSE(older.owns());
}

TEST(FolderClaim, AFolderThatCouldNotBeOpenedIsNeverWrittenByTheClaim) {
    TestSupport::TempDir dir;
    auto folder = dir / "later";
    auto claim = FolderClaim::claim(folder);
    EXPECT_FALSE(claim->readOnly());
    JSONFileSettingsStore settings(folder / "settings.json", claim);
    std::filesystem::create_directory(folder);  // there now, but never locked by this claim
    try {
        settings.setBoolean("kept", true);
        ADD_FAILURE() << "a write without a lock was made";
    } catch (const std::system_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Couldn't open the folder " + folder.string() + ": No such file or directory");
    }
    EXPECT_TRUE(settings.boolean("kept"));  // kept in memory for this run
    EXPECT_EQ(TestSupport::fileNames(folder), std::vector<std::string>{});
}
}
