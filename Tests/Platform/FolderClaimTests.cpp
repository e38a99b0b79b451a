#include "Platform/FolderClaim.h"

#include "Platform/Process.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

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

}
