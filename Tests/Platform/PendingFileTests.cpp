#include "Platform/PendingFile.h"

#include "Platform/Descriptors.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <atomic>
#include <thread>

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

// A file named at once can be seen before its lock is taken, and a sweep may take it then: the
// writer must find out and make it again, never fail its save. Once in place it has its mode and
// carries no mark.
TEST(PendingFile, ASweepNeverFailsAWriterThatNamesItsFileAtOnce) {
    TestSupport::TempDir dir;
    FileDescriptor folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::atomic<bool> writing = true;
    std::thread sweeper([&] {
        while (writing) PendingFile::sweep(folder.get(), [](std::string_view name) { return name == ".data.new"; });
    });
    int failed = 0;
    for (int n = 0; n < 1500 && failed < 3; ++n) {
        auto file = PendingFile::create(folder.get(), 0600, once, PendingFile::Naming::atOnce);
        if (!file || !Descriptors::writeAll(file->get(), std::to_string(n)) || !file->setMode(0640) || !file->replace("data"))
            ++failed;
    }
    writing = false;
    sweeper.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(TestSupport::fileNames(dir.path()), std::vector<std::string>{"data"});
    struct stat info {};
    ASSERT_EQ(::stat((dir / "data").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(::listxattr((dir / "data").c_str(), nullptr, 0), 0);

    // Without `setMode`, it gets the mode it was made with, as the process's mask leaves it.
    mode_t mask = ::umask(027);
    auto plain = PendingFile::create(folder.get(), 0666, once, PendingFile::Naming::atOnce);
    ::umask(mask);
    ASSERT_TRUE(plain && plain->replace("data"));
    ASSERT_EQ(::stat((dir / "data").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The application runs as an ordinary user, who may not open a file without mode bits: what a
// writer of that user's left must still be one its sweep can open, lock and remove.
TEST(PendingFile, AnOrdinaryUsersSweepRemovesWhatItsOwnDeadWriterLeft) {
    TestSupport::TempDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    const auto folder = dir.path();
    EXPECT_EQ(TestSupport::asNobody([&] {
                  TestSupport::leaveLeftover(folder, ".data.new");
                  return 0;
              }),
              0);
    ASSERT_EQ(TestSupport::fileNames(folder), std::vector<std::string>{".data.new"});
    EXPECT_EQ(TestSupport::asNobody([&] {
                  FileDescriptor at(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                  PendingFile::sweep(at.get(), [](std::string_view name) { return name == ".data.new"; });
                  return 0;
              }),
              0);
    EXPECT_EQ(TestSupport::fileNames(folder), std::vector<std::string>{});
}

}
