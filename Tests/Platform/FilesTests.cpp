#include "Platform/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(FilesRead, ReadsARegularFileWholeUpToItsLimitAndFollowsLinksToOne) {
    TestSupport::TempDir dir;
    auto file = dir / "config.json";
    TestSupport::writeFile(file, std::string("a\0b", 3));
    EXPECT_EQ(Files::read(file, 3), std::string("a\0b", 3));
    EXPECT_EQ(Files::read(file, 2), std::unexpected(Files::ReadFailure::tooLarge));
    TestSupport::writeFile(file, "");
    EXPECT_EQ(Files::read(file, 0), "");
    fs::create_symlink(file, dir / "link");
    EXPECT_EQ(Files::read(dir / "link", 10), "");
    EXPECT_EQ(Files::read(dir / "link", 10, Files::Links::refuse), std::unexpected(Files::ReadFailure::notRegularFile));
    // The procfs reports no size; its files are read to their end all the same.
    EXPECT_TRUE(Files::read("/proc/self/stat", Files::MiB).value_or("").starts_with(std::to_string(::getpid())));
}

TEST(FilesRead, AnswersWhatStandsThereInsteadOfAFileAtOnce) {
    using TestSupport::Stranger;
    TestSupport::TempDir dir;
    auto file = dir / "config.json";
    const std::pair<Stranger, Files::ReadFailure> cases[] = {
        {Stranger::fifo, Files::ReadFailure::notRegularFile},
        {Stranger::folder, Files::ReadFailure::folder},
        {Stranger::linkToDevZero, Files::ReadFailure::notRegularFile},
        {Stranger::hugeSparseFile, Files::ReadFailure::tooLarge},
    };
    for (auto [stranger, failure] : cases) {
        SCOPED_TRACE(TestSupport::describe(stranger));
        TestSupport::place(stranger, file);
        EXPECT_EQ(Files::read(file, Files::MiB), std::unexpected(failure));
        EXPECT_EQ(Files::read(file, Files::MiB, Files::Links::refuse),
                  std::unexpected(stranger == Stranger::linkToDevZero ? Files::ReadFailure::notRegularFile : failure));
    }
    fs::remove_all(file);
    EXPECT_EQ(Files::read(file, Files::MiB), std::unexpected(Files::ReadFailure::missing));
    EXPECT_EQ(Files::read(dir / "config.json" / "below", Files::MiB), std::unexpected(Files::ReadFailure::missing));
    fs::create_symlink(dir / "nowhere", file);
    EXPECT_EQ(Files::read(file, Files::MiB), std::unexpected(Files::ReadFailure::missing));

    // A file its reader may not open.
    fs::remove(file);
    TestSupport::writeFile(file, "{}");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(TestSupport::asNobody([&] {
                  return Files::read(file, Files::MiB) == std::unexpected(Files::ReadFailure::unreadable) ? 0 : 1;
              }),
              0);
}

TEST(FilesWriteAtomically, ReplacesTheFileWholeWithItsModeAndLeavesNoTemporaryFile) {
    TestSupport::TempDir dir;
    auto file = dir / "data.json";
    Files::writeAtomically(file, "first");
    EXPECT_EQ(TestSupport::readFile(file), "first");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
    Files::writeAtomically(file, std::string("se\0cond", 7), 0600);
    EXPECT_EQ(TestSupport::readFile(file), std::string("se\0cond", 7));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
    EXPECT_EQ(TestSupport::fileNames(dir.path()), std::vector<std::string>{"data.json"});
}

TEST(FilesWriteAtomically, AFailureNamesTheFileAndKeepsTheOldOne) {
    TestSupport::TempDir dir;
    fs::create_directories(dir / "taken" / "inside");  // a folder that isn't empty can't be renamed over
    try {
        Files::writeAtomically(dir / "taken", "x");
        ADD_FAILURE() << "written";
    } catch (const std::system_error& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("Couldn't write " + (dir / "taken").string()))
            << error.what();
    }
    EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
    EXPECT_EQ(TestSupport::fileNames(dir.path()), std::vector<std::string>{"taken"});
    EXPECT_THROW(Files::writeAtomically(dir / "no-folder" / "file", "x"), std::system_error);
}

TEST(FilesWriteAtomically, ANamedTemporaryFileIsNeverOneThatExists) {
    TestSupport::TempDir dir;
    auto file = dir / "comments.json";
    Files::writeAtomically(file, "new", 0600, ".comments.json.1.tmp");
    EXPECT_EQ(TestSupport::readFile(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
    // Someone else's file under the name: refused, and both files stay as they were.
    TestSupport::writeFile(dir / ".comments.json.2.tmp", "theirs");
    EXPECT_THROW(Files::writeAtomically(file, "newer", 0600, ".comments.json.2.tmp"), std::system_error);
    EXPECT_EQ(TestSupport::readFile(file), "new");
    EXPECT_EQ(TestSupport::readFile(dir / ".comments.json.2.tmp"), "theirs");
}

TEST(FilesSweepTemporaries, RemovesOnlyTheFilesOwnStaleTemporaries) {
    TestSupport::TempDir dir;
    auto file = dir / "data.json";
    TestSupport::writeFile(file, "mine");
    const char* kept[] = {
        "data.json",
        ".data.json.tmp-Held00",   // a living writer holds it
        ".data.json.tmp-abc12",    // not six characters
        ".data.json.tmp-abc12_",   // not a letter or digit
        ".data.json.tmp-abc1234",  // seven
        ".other.json.tmp-Ab12Cd",  // another file's
        "data.json.tmp-Ab12Cd",    // not hidden
        ".data.json.tmp-Fo1der",   // a folder
        ".data.json.tmp-L1nk00",   // a link, even to a file
        "data.json.unreadable-20261214T092155Z",
    };
    for (const char* name : kept) {
        if (std::string_view(name) == ".data.json.tmp-Fo1der") fs::create_directory(dir / name);
        else if (std::string_view(name) == ".data.json.tmp-L1nk00") fs::create_symlink(dir / "data.json.tmp-Ab12Cd", dir / name);
        else if (std::string_view(name) != "data.json") TestSupport::writeFile(dir / name, name);
    }
    TestSupport::writeFile(dir / ".data.json.tmp-Ab12Cd", "left by a writer that died");
    TestSupport::writeFile(dir / ".data.json.tmp-z9Y8x7", "");
    FileDescriptor held(::open((dir / ".data.json.tmp-Held00").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

    Files::sweepTemporaries(file);
    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TestSupport::fileNames(dir.path()), expected);
    EXPECT_EQ(TestSupport::readFile(file), "mine");
    EXPECT_EQ(TestSupport::readFile(dir / "data.json.tmp-Ab12Cd"), "data.json.tmp-Ab12Cd");

    // Once its writer is gone, it is a leftover like the others.
    held.reset();
    Files::sweepTemporaries(file);
    EXPECT_FALSE(fs::exists(dir / ".data.json.tmp-Held00"));
}

TEST(FilesCreateFolders, MakesEachMissingFolderWithTheModeAndLeavesOthers) {
    TestSupport::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    auto mask = ::umask(0077);  // the mask must not change the modes asked for
    Files::createFolders(dir / "a/b", 0711);
    ::umask(mask);
    EXPECT_EQ(fs::status(dir / "a").permissions(), fs::perms(0711));
    EXPECT_EQ(fs::status(dir / "a/b").permissions(), fs::perms(0711));
    EXPECT_EQ(fs::status(dir.path()).permissions(), fs::perms(0755));
    TestSupport::writeFile(dir / "plain", "");
    EXPECT_THROW(Files::createFolders(dir / "plain/c", 0700), std::system_error);
}

TEST(FilesMoveAside, KeepsTheFileUnderAStampedNameWithoutReplacingAnother) {
    TestSupport::TempDir dir;
    auto file = dir / "ports.json";
    auto at = *Iso8601::parse("2026-12-14T09:21:55Z");
    TestSupport::writeFile(file, "one");
    EXPECT_EQ(Files::moveAside(file, at), dir / "ports.json.unreadable-20261214T092155Z");
    TestSupport::writeFile(file, "two");
    EXPECT_EQ(Files::moveAside(file, at), dir / "ports.json.unreadable-20261214T092155Z-2");
    EXPECT_EQ(TestSupport::readFile(dir / "ports.json.unreadable-20261214T092155Z"), "one");
    EXPECT_EQ(TestSupport::readFile(dir / "ports.json.unreadable-20261214T092155Z-2"), "two");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_THROW(Files::moveAside(file, at), std::system_error);
}

}

namespace {

TEST(FilesMoveAside, KeepsTheKindWhenAskedAndNamesByTheWholeSecond) {
    TestSupport::TempDir temp;
    const Date now{std::chrono::milliseconds(1700000000999)};
    for (int copy = 1; copy <= 3; ++copy) {
        TestSupport::writeFile(temp / "state", "copy " + std::to_string(copy));
        auto aside = Files::moveAside(temp / "state", now, ".json");
        EXPECT_EQ(TestSupport::readFile(aside), "copy " + std::to_string(copy));
    }
    EXPECT_EQ(TestSupport::readFile(temp / "state.unreadable-1700000000.json"), "copy 1");
    EXPECT_EQ(TestSupport::readFile(temp / "state.unreadable-1700000000-3.json"), "copy 3");
    EXPECT_THROW(Files::moveAside(temp / "none.json", now, ".json"), std::system_error);
}

}
