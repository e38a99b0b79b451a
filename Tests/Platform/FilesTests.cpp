/*
 * Checks the Files helpers that read a whole file up to a limit and name what stands at a path
 * instead, replace a file atomically through a temporary one, sweep the temporaries dead writers
 * left, create folders and move a file aside under a stamped name. Each test builds its files in
 * its own TestSupport::TempDir, so no test depends on another. Some run a read as another user, or
 * save on a FUSE mount and skip when FUSE can't be used. The claimed-folder test goes through a
 * FolderClaim descriptor and checks that a path naming anything but a file of that folder is
 * refused with nothing changed.
 */
#include "Platform/Files.h"

#include "Platform/FolderClaim.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(FilesRead, ReadsARegularFileWholeUpToItsLimitAndFollowsLinksToOne) {
    TestSupport::TempDir dir;
    auto file = dir / "config.json";
    TestSupport::writeFile(file, std::string("a\0b", 3));
    // The limit is inclusive: the three bytes, the NUL among them, read whole at a limit of 3 and
    // fail as tooLarge at 2.
    EXPECT_EQ(Files::read(file, 3), std::string("a\0b", 3));
    EXPECT_EQ(Files::read(file, 2), std::unexpected(Files::ReadFailure::tooLarge));
    TestSupport::writeFile(file, "");
    // An empty file reads as an empty string even at a limit of zero.
    EXPECT_EQ(Files::read(file, 0), "");
    fs::create_symlink(file, dir / "link");
    EXPECT_EQ(Files::read(dir / "link", 10), "");
    // With Links::refuse the link itself is judged, and a link is no regular file.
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
        // Refusing links changes nothing for the other cases; for the link to /dev/zero both ways
        // give notRegularFile, once for the device it reaches and once for the link itself.
        EXPECT_EQ(Files::read(file, Files::MiB, Files::Links::refuse),
                  std::unexpected(stranger == Stranger::linkToDevZero ? Files::ReadFailure::notRegularFile : failure));
    }
    fs::remove_all(file);
    EXPECT_EQ(Files::read(file, Files::MiB), std::unexpected(Files::ReadFailure::missing));
    // A path that goes on below a regular file counts as missing too, not as an error of its own.
    EXPECT_EQ(Files::read(dir / "config.json" / "below", Files::MiB), std::unexpected(Files::ReadFailure::missing));
    fs::create_symlink(dir / "nowhere", file);
    // A link to nothing reads as missing when it is followed.
    EXPECT_EQ(Files::read(file, Files::MiB), std::unexpected(Files::ReadFailure::missing));

    // A file its reader may not open.
    fs::remove(file);
    TestSupport::writeFile(file, "{}");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    // The folder is opened to others while the file stays 0600, so the failure comes from the
    // file's own mode; asNobody reports the check through its 0 or 1 result.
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
    // Without a mode the file is written 0644.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
    Files::writeAtomically(file, std::string("se\0cond", 7), 0600);
    EXPECT_EQ(TestSupport::readFile(file), std::string("se\0cond", 7));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
    // After both saves only the file itself is left, with no temporary beside it.
    EXPECT_EQ(TestSupport::fileNames(dir.path()), std::vector<std::string>{"data.json"});
}

TEST(FilesWriteAtomically, AFailureNamesTheFileAndKeepsTheOldOne) {
    TestSupport::TempDir dir;
    fs::create_directories(dir / "taken" / "inside");  // a folder that isn't empty can't be renamed over
    try {
        Files::writeAtomically(dir / "taken", "x");
        ADD_FAILURE() << "written";
    } catch (const std::system_error& error) {
        // The message begins with the file's path, so a caller's report says which file failed.
        EXPECT_TRUE(std::string(error.what()).starts_with("Couldn't write " + (dir / "taken").string()))
            << error.what();
    }
    EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
    // The failed save leaves no temporary behind, and the folder it met stays whole.
    EXPECT_EQ(TestSupport::fileNames(dir.path()), std::vector<std::string>{"taken"});
    // A missing parent folder is an error too; the save does not create it on the way.
    EXPECT_THROW(Files::writeAtomically(dir / "no-folder" / "file", "x"), std::system_error);
}

TEST(FilesWriteAtomically, ANamedTemporaryFileIsNeverOneThatExists) {
    TestSupport::TempDir dir;
    auto file = dir / "comments.json";
    // Given a name for its temporary, the save still lands whole and with the mode asked for.
    Files::writeAtomically(file, "new", 0600, ".comments.json.1.tmp");
    EXPECT_EQ(TestSupport::readFile(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
    // Someone else's file under the name: refused, and both files stay as they were.
    TestSupport::writeFile(dir / ".comments.json.2.tmp", "theirs");
    // That name is already taken, so the save throws instead of writing into or replacing the file
    // there.
    EXPECT_THROW(Files::writeAtomically(file, "newer", 0600, ".comments.json.2.tmp"), std::system_error);
    EXPECT_EQ(TestSupport::readFile(file), "new");
    EXPECT_EQ(TestSupport::readFile(dir / ".comments.json.2.tmp"), "theirs");
}

TEST(FilesSweepTemporaries, RemovesOnlyWhatItsOwnWritersLeftWhenTheyDied) {
    TestSupport::TempDir dir;
    auto file = dir / "data.json";
    TestSupport::writeFile(file, "mine");
    TestSupport::writeFile(dir / "outside/kept", "kept");
    auto leftover = [&](const std::string& name) { TestSupport::leaveLeftover(dir.path(), name); };
    // Each row names an entry that must survive the sweep and how to put it there; place receives
    // the row's full path.
    struct Kept {
        std::string name;
        std::function<void(const fs::path&)> place;
    };
    const Kept kept[] = {
        {".data.json.tmp-abc12", [&](auto& at) { leftover(at.filename()); }},    // not six characters
        {".data.json.tmp-abc12_", [&](auto& at) { leftover(at.filename()); }},   // not a letter or digit
        {".data.json.tmp-abc1234", [&](auto& at) { leftover(at.filename()); }},  // seven
        {".other.json.tmp-Ab12Cd", [&](auto& at) { leftover(at.filename()); }},  // another file's
        {"data.json.tmp-Ab12Cd", [&](auto& at) { leftover(at.filename()); }},    // not hidden
        {".data.json.tmp-Own000", [](auto& at) { TestSupport::writeFile(at, "the person's own"); }},
        {".data.json.tmp-Other0",  // another user's
         [&](auto& at) {
             leftover(at.filename());
             ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
         }},
        {".data.json.tmp-Hard00",  // one name of a file that has another outside
         [&](auto& at) {
             leftover(at.filename());
             // A second link outside gives the leftover two names, so it is kept, and its content
             // stays readable through the outside name.
             fs::create_hard_link(at, dir / "outside/linked");
         }},
        {".data.json.tmp-Moved0",  // marked under another name: a copy or a rename isn't the file left
         [&](auto& at) {
             leftover(".data.json.tmp-First0");
             // The mark is made under one name and the file is renamed afterwards, so the name it
             // is found under no longer matches its mark.
             fs::rename(dir / ".data.json.tmp-First0", at);
         }},
        {".data.json.tmp-Held00", [&](auto& at) { leftover(at.filename()); }},  // a living writer holds it
        {".data.json.tmp-Fo1der", [](auto& at) { fs::create_directory(at); }},
        {".data.json.tmp-L1nk00",  // a link, even to a leftover
         [&](auto& at) {
             TestSupport::leaveLeftover(dir / "outside", ".data.json.tmp-Out000");
             // Only the link stands in the swept folder; the leftover it points to lies outside.
             fs::create_symlink(dir / "outside/.data.json.tmp-Out000", at);
         }},
        {".data.json.tmp-F1fo00", [](auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"data.json.unreadable-20261214T092155Z", [](auto& at) { TestSupport::writeFile(at, "set aside"); }},
    };
    // Everything here must remain except the two leftovers added below; expected is sorted to
    // match the order fileNames gives.
    std::vector<std::string> expected = {"data.json", "outside"};
    for (const auto& row : kept) {
        SCOPED_TRACE(row.name);
        row.place(dir / row.name);
        expected.push_back(row.name);
    }
    std::sort(expected.begin(), expected.end());
    // These two are the only entries the sweep may remove; the second is empty, so its size plays
    // no part.
    leftover(".data.json.tmp-Ab12Cd");
    TestSupport::leaveLeftover(dir.path(), ".data.json.tmp-z9Y8x7", "");
    FileDescriptor held(::open((dir / ".data.json.tmp-Held00").c_str(), O_RDONLY | O_CLOEXEC));
    // An exclusive flock held here plays a living writer that still holds its temporary.
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

    // The sweep is given the file, not the folder, and looks only for that file's own temporaries.
    Files::sweepTemporaries(file);
    EXPECT_EQ(TestSupport::fileNames(dir.path()), expected);
    EXPECT_EQ(TestSupport::readFile(file), "mine");
    EXPECT_EQ(TestSupport::readFile(dir / ".data.json.tmp-Own000"), "the person's own");
    EXPECT_EQ(TestSupport::readFile(dir / "outside/linked"), "left");

    // Once its writer is gone, it is a leftover like the others.
    held.reset();
    Files::sweepTemporaries(file);
    EXPECT_FALSE(fs::exists(dir / ".data.json.tmp-Held00"));
}

TEST(FilesWriteAtomically, SavesOnAFileSystemThatKeepsNoModes) {
    TestSupport::FuseMount fat(TestSupport::FuseMount::Kind::fat);
    if (fat.path().empty()) GTEST_SKIP() << "FUSE can't be used here";
    auto file = fat.path() / "data.json";
    // Where no mode can be set, neither the modes asked for nor a named temporary may make a save
    // fail.
    Files::writeAtomically(file, "first", 0600);
    Files::writeAtomically(file, "second", 0644);
    Files::writeAtomically(file, "third", 0600, ".data.json.1.tmp");
    EXPECT_EQ(TestSupport::readFile(file), "third");
    EXPECT_EQ(TestSupport::fileNames(fat.path()), std::vector<std::string>{"data.json"});
}

// bindfs refuses unnamed files, so every temporary there has its name from the start; it drops the
// sticky bit from a new file, so a kill the instant after one is made leaves it unmarked.
TEST(FilesWriteAtomically, WithoutUnnamedFilesASweepNeverFailsASaveAndNoKillOutlivesTheNextLoad) {
    TestSupport::FuseMount mount(TestSupport::FuseMount::Kind::bindfs);
    if (mount.path().empty()) GTEST_SKIP() << "FUSE can't be used here";
    auto file = mount.path() / "settings.json";
    std::atomic<bool> saving = true;
    // Sweeps run without pause beside the saves, so a temporary that a live save is still writing
    // must survive every one of them.
    std::thread sweeper([&] {
        while (saving) Files::sweepTemporaries(file);
    });
    int failed = 0;
    for (int n = 0; n < 200; ++n) {
        try {
            Files::writeAtomically(file, std::to_string(n), 0600);
        } catch (const std::system_error& error) {
            ++failed;
            ADD_FAILURE() << error.what();
        }
        // After three failures the loop stops early; each failure has already been reported.
        if (failed > 2) break;
    }
    saving = false;
    sweeper.join();

    TestSupport::killWhileWriting(
        12, [&](int n) { Files::writeAtomically(file, std::string(4096 + n % 7, 'x'), 0600); },
        [&](int round) {
            SCOPED_TRACE("round " + std::to_string(round));
            Files::sweepTemporaries(file);  // what a store's load does first
            // A temporary killed before its mark was set is empty and unmarked, so the sweep
            // leaves it; it is cleared here, and only settings.json may remain.
            TestSupport::removeUnmarkedEmptyFiles(mount.path());
            EXPECT_EQ(TestSupport::fileNames(mount.path()), std::vector<std::string>{"settings.json"});
        });
}

// A claimed folder's descriptor finds a file by its name there, so a path of another folder (one
// inside it, say) would find the claimed folder's file of that name: it is refused, and nothing is
// read, written, moved or swept.
TEST(FilesThroughAFolder, FindOnlyANameInItOrAPathOfIt) {
    TestSupport::TempDir dir;
    auto claim = FolderClaim::claim(dir.path());
    const int folder = FolderClaim::folderToWrite(claim.get());
    TestSupport::writeFile(dir / "file.json", "claimed");
    TestSupport::writeFile(dir / "sub/file.json", "inside");
    TestSupport::leaveLeftover(dir.path(), ".file.json.tmp-Ab12Cd");
    fs::create_directory_symlink(dir.path(), dir / "link");
    EXPECT_EQ(Files::read(folder, "file.json", 100), "claimed");
    // An absolute path is accepted when its folder resolves to the claimed one, here through a
    // link back to it.
    EXPECT_EQ(Files::read(folder, dir / "link/file.json", 100), "claimed");

    const std::pair<const char*, std::function<void(const fs::path&)>> forms[] = {
        {"read", [&](auto& path) { (void)Files::read(folder, path, 100); }},
        {"writeAtomically", [&](auto& path) { Files::writeAtomically(folder, path, "written"); }},
        {"moveAside", [&](auto& path) { Files::moveAside(folder, path); }},
        {"moveAside with a prefix",
         [&](auto& path) { Files::moveAside(folder, path, "file.unreadable-", Iso8601::now(), ".json"); }},
        {"sweepTemporaries", [&](auto& path) { Files::sweepTemporaries(folder, path); }},
    };
    // A path into a subfolder, a relative path with a folder part, and a path at the root all name
    // something other than a file of the claimed folder; every operation must throw for each.
    for (const auto& path : {dir / "sub/file.json", fs::path("sub/file.json"), fs::path("/file.json")})
        for (const auto& [name, form] : forms) {
            SCOPED_TRACE(std::string(name) + " " + path.string());
            EXPECT_THROW(form(path), std::system_error);
        }
    // Nothing was added, moved or swept: the leftover still stands, and owner.lock is the claim's
    // own file.
    EXPECT_EQ(TestSupport::fileNames(dir.path()),
              (std::vector<std::string>{".file.json.tmp-Ab12Cd", "file.json", "link", "owner.lock", "sub"}));
    EXPECT_EQ(TestSupport::readFile(dir / "file.json"), "claimed");
    EXPECT_EQ(TestSupport::fileNames(dir / "sub"), std::vector<std::string>{"file.json"});
}

TEST(FilesCreateFolders, MakesEachMissingFolderWithTheModeAndLeavesOthers) {
    TestSupport::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    auto mask = ::umask(0077);  // the mask must not change the modes asked for
    // Both missing levels are created, and each must get 0711 even under a 0077 mask.
    Files::createFolders(dir / "a/b", 0711);
    ::umask(mask);
    EXPECT_EQ(fs::status(dir / "a").permissions(), fs::perms(0711));
    EXPECT_EQ(fs::status(dir / "a/b").permissions(), fs::perms(0711));
    // The folder that already existed keeps its own mode.
    EXPECT_EQ(fs::status(dir.path()).permissions(), fs::perms(0755));
    TestSupport::writeFile(dir / "plain", "");
    // A regular file in the path can't become a folder, so the call throws.
    EXPECT_THROW(Files::createFolders(dir / "plain/c", 0700), std::system_error);
}

TEST(FilesMoveAside, KeepsTheFileUnderAStampedNameWithoutReplacingAnother) {
    TestSupport::TempDir dir;
    auto file = dir / "ports.json";
    auto at = *Iso8601::parse("2026-12-14T09:21:55Z");
    TestSupport::writeFile(file, "one");
    EXPECT_EQ(Files::moveAside(file, at), dir / "ports.json.unreadable-20261214T092155Z");
    TestSupport::writeFile(file, "two");
    // The stamped name is taken, so the second file gets a -2 suffix instead of replacing the
    // first.
    EXPECT_EQ(Files::moveAside(file, at), dir / "ports.json.unreadable-20261214T092155Z-2");
    EXPECT_EQ(TestSupport::readFile(dir / "ports.json.unreadable-20261214T092155Z"), "one");
    EXPECT_EQ(TestSupport::readFile(dir / "ports.json.unreadable-20261214T092155Z-2"), "two");
    EXPECT_FALSE(fs::exists(file));
    // Nothing stands at the path any more, so there is nothing to move and the call throws.
    EXPECT_THROW(Files::moveAside(file, at), std::system_error);
}

}

namespace {

TEST(FilesMoveAside, KeepsTheKindWhenAskedAndNamesByTheWholeSecond) {
    TestSupport::TempDir temp;
    // 1700000000999 ms is 1700000000 whole seconds and 999 ms; only the whole seconds go into the
    // name.
    const Date now{std::chrono::milliseconds(1700000000999)};
    for (int copy = 1; copy <= 3; ++copy) {
        TestSupport::writeFile(temp / "state", "copy " + std::to_string(copy));
        // The third argument is the extension, kept after the stamp and after any count.
        auto aside = Files::moveAside(temp / "state", now, ".json");
        EXPECT_EQ(TestSupport::readFile(aside), "copy " + std::to_string(copy));
    }
    EXPECT_EQ(TestSupport::readFile(temp / "state.unreadable-1700000000.json"), "copy 1");
    // With the stamped name and its -2 both taken, the third copy becomes -3, still followed by
    // the extension.
    EXPECT_EQ(TestSupport::readFile(temp / "state.unreadable-1700000000-3.json"), "copy 3");
    EXPECT_THROW(Files::moveAside(temp / "none.json", now, ".json"), std::system_error);
}

}
