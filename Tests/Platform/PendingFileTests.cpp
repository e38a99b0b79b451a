#include "Platform/PendingFile.h"

#include "Platform/Descriptors.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;

std::optional<std::string> once(int attempt) {
    if (attempt > 1) return std::nullopt;
    return ".data.new";
}

TEST(PendingFile, HasNoNameUntilItReplacesItsTarget) {
    TestSupport::TempDir dir;
    TestSupport::writeFile(dir / "data", "old");
    FileDescriptor folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    {
        auto dropped = PendingFile::create(folder.get(), 0600, once);
        ASSERT_TRUE(dropped);
        ASSERT_TRUE(Descriptors::writeAll(dropped->get(), "lost"));
    }
    EXPECT_EQ(TestSupport::fileNames(dir.path()), std::vector<std::string>{"data"});

    auto file = PendingFile::create(folder.get(), 0600, once);
    ASSERT_TRUE(file);
    ASSERT_TRUE(Descriptors::writeAll(file->get(), "new"));
    EXPECT_EQ(TestSupport::fileNames(dir.path()), std::vector<std::string>{"data"});

    // Its name is never one that is taken: the file waits, and the other stays.
    TestSupport::writeFile(dir / ".data.new", "theirs");
    auto refused = file->replace("data");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().step, PendingFile::Step::naming);
    EXPECT_EQ(refused.error().error, EEXIST);
    EXPECT_EQ(TestSupport::readFile(dir / ".data.new"), "theirs");
    fs::remove(dir / ".data.new");

    ASSERT_TRUE(file->replace("data"));
    EXPECT_EQ(TestSupport::readFile(dir / "data"), "new");
    EXPECT_EQ(TestSupport::fileNames(dir.path()), std::vector<std::string>{"data"});

    // A rename that fails takes the name back; what stood there stays.
    fs::create_directories(dir / "taken" / "inside");
    auto other = PendingFile::create(folder.get(), 0600, once);
    ASSERT_TRUE(other);
    auto failed = other->replace("taken");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().step, PendingFile::Step::renaming);
    EXPECT_EQ(TestSupport::fileNames(dir.path()), (std::vector<std::string>{"data", "taken"}));
    EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
}

}
