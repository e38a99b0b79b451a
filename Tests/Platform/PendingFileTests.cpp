#include "Platform/PendingFile.h"

#include "Platform/Descriptors.h"
#include "Platform/Files.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::optional<std::string> once(int attempt) {
    if (attempt > 1) return std::nullopt;
    return ".data.new";
}

// Saves "data" in `folder`, named at once, `saves` times while another thread sweeps the folder all
// along; how many failed (it stops at three).
int savesFailedBesideASweep(const fs::path& folder, int saves) {
    FileDescriptor at(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::atomic<bool> writing = true;
    std::thread sweeper([&] {
        while (writing) PendingFile::sweep(at.get(), [](std::string_view name) { return name == ".data.new"; });
    });
    int failed = 0;
    for (int n = 0; n < saves && failed < 3; ++n) {
        auto file = PendingFile::create(at.get(), 0600, once, PendingFile::Naming::atOnce);
        if (!file || !Descriptors::writeAll(file->get(), std::to_string(n)) || !file->setMode(0640) || !file->replace("data"))
            ++failed;
    }
    writing = false;
    sweeper.join();
    return failed;
}

// What is left in `folder` once the user nobody has swept it of ".data.new".
std::vector<std::string> leftAfterNobodysSweep(const fs::path& folder) {
    EXPECT_EQ(TestSupport::asNobody([&] {
                  FileDescriptor at(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                  PendingFile::sweep(at.get(), [](std::string_view name) { return name == ".data.new"; });
                  return 0;
              }),
              0);
    return TestSupport::fileNames(folder);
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
    EXPECT_EQ(savesFailedBesideASweep(dir.path(), 1500), 0);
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
    EXPECT_EQ(leftAfterNobodysSweep(folder), std::vector<std::string>{});
}

// No mode bits prove nothing: a person may keep a file so, under any name. Such a file is no
// leftover, and neither a listing nor a sweep changes it, as root or as the ordinary user the
// application runs as, who could open it only by first changing its mode.
TEST(PendingFile, APersonsFileWithoutModeBitsIsKeptAsItIs) {
    for (bool ordinary : {false, true}) {
        SCOPED_TRACE(ordinary ? "as nobody" : "as root");
        TestSupport::TempDir dir;
        const auto folder = dir.path();
        const auto file = folder / ".data.new";
        TestSupport::writeFile(file, "the person's own");
        ASSERT_EQ(::chmod(file.c_str(), 0), 0);
        if (ordinary) {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        auto run = [&](const std::function<int(int folder)>& body) {
            auto step = [&] {
                FileDescriptor at(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                return body(at.get());
            };
            return ordinary ? TestSupport::asNobody(step) : step();
        };
        auto isTemporary = [](std::string_view name) { return name == ".data.new"; };
        auto unchanged = [&] {
            struct stat info {};
            EXPECT_EQ(::stat(file.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0u);
            EXPECT_EQ(TestSupport::readFile(file), "the person's own");
        };

        EXPECT_EQ(run([&](int at) {
                      return PendingFile::isLeftover(at, ".data.new") + 2 * !PendingFile::leftovers(at, isTemporary).empty();
                  }),
                  0);
        unchanged();
        EXPECT_EQ(run([&](int at) {
                      PendingFile::sweep(at, isTemporary);
                      return int(PendingFile::removeLeftover(at, ".data.new"));
                  }),
                  0);
        unchanged();
    }
}

// Root passes every permission check, so only an ordinary user's writer shows these: a mode that
// kept the owner from writing its file kept it from setting the attribute, a file given its own
// mode before the rename lost the mark mode, and one killed the moment it was made must carry a
// mark already, so wherever such a writer died with its file named, its sweep proved nothing its own. Left to
// finish, the file is in place with its own mode and no mark.
TEST(PendingFile, AnOrdinaryUsersWriterLeavesAMarkItsSweepProvesWhereverItDies) {
    const std::vector<long> renaming = {SYS_rename, SYS_renameat, SYS_renameat2};
    struct Row {
        const char* name;
        PendingFile::Naming naming;
        mode_t mode;
        std::vector<long> diesAt;
    };
    const Row rows[] = {
        {"named at once, 0600, at the rename", PendingFile::Naming::atOnce, 0600, renaming},
        {"named at once, 0644, at the rename", PendingFile::Naming::atOnce, 0644, renaming},
        {"named at once, 0444, at the rename", PendingFile::Naming::atOnce, 0444, renaming},
        {"named late, 0444, at the rename", PendingFile::Naming::late, 0444, renaming},
        {"named late, 0600, at the rename", PendingFile::Naming::late, 0600, renaming},
        {"named at once, just made", PendingFile::Naming::atOnce, 0600, {SYS_fchmod}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestSupport::TempDir dir;
        ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
        const auto folder = dir.path();
        auto save = [&] {
            FileDescriptor at(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            auto file = PendingFile::create(at.get(), 0600, once, row.naming);
            bool saved = file && Descriptors::writeAll(file->get(), "new") && file->setMode(row.mode) && file->replace("data");
            return saved ? 0 : 1;
        };
        EXPECT_EQ(TestSupport::asNobody([&] {
                      TestSupport::dieAtSystemCall(row.diesAt);
                      return save();
                  }),
                  -1);
        EXPECT_EQ(TestSupport::fileNames(folder), std::vector<std::string>{".data.new"});
        EXPECT_EQ(leftAfterNobodysSweep(folder), std::vector<std::string>{});

        EXPECT_EQ(TestSupport::asNobody(save), 0);
        struct stat info {};
        EXPECT_EQ(::stat((folder / "data").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, row.mode);
        EXPECT_EQ(::listxattr((folder / "data").c_str(), nullptr, 0), 0);
    }
}

// An ordinary user's sweep may take a file named at once before its writer holds the lock: that
// writer still finds its file, or makes it again.
TEST(PendingFile, AnOrdinaryUsersSweepNeverFailsAWriterThatNamesItsFileAtOnce) {
    TestSupport::TempDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    const auto folder = dir.path();
    EXPECT_EQ(TestSupport::asNobody([&] { return savesFailedBesideASweep(folder, 1500); }), 0);
    EXPECT_EQ(TestSupport::fileNames(folder), std::vector<std::string>{"data"});
}

// Where the file system keeps no attributes, the sticky bit marks a file from before its rename
// to after it, so a writer that dies at the rename leaves a file of its own mode that still shows
// as its own. bindfs names every temporary at once.
TEST(PendingFile, WithoutAttributesAWriterThatDiesAtTheRenameLeavesAMarkedFile) {
    TestSupport::FuseMount mount(TestSupport::FuseMount::Kind::bindfsWithoutAttributes);
    if (mount.path().empty()) GTEST_SKIP() << "FUSE can't be used here";
    auto file = mount.path() / "settings.json";
    for (mode_t mode : {0600, 0444}) {
        SCOPED_TRACE(mode == 0600 ? "0600" : "0444");
        pid_t writer = ::fork();
        if (writer == 0) {
            TestSupport::dieAtSystemCall({SYS_rename, SYS_renameat, SYS_renameat2});
            Files::writeAtomically(file, "new", mode);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS);
        EXPECT_EQ(TestSupport::fileNames(mount.path()).size(), 1u);
        Files::sweepTemporaries(file);
        EXPECT_EQ(TestSupport::fileNames(mount.path()), std::vector<std::string>{});

        Files::writeAtomically(file, "new", mode);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        ::unlink(file.c_str());
    }
}

}
