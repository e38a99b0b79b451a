/*
 * Checks that CodeFileWrite resolves a worktree-relative path to a file it may write, reads a
 * file's disk state as a hash with optional text, and saves text only while the disk still matches
 * an Expectation. A save runs as stage then commit, so tests can change the disk between the two
 * and see that the check happens at commit. Worktree gives each test a fresh folder with a .git, a
 * source file and a sibling folder outside the worktree, and lists temporary files by name. The
 * later tests kill saves part-way and then open the worktree with CodeFiles::read, whose sweep
 * must remove only what a killed save left.
 */
#include "QuillmarshCore/Code/CodeFileWrite.h"

#include "Platform/FileDescriptor.h"
#include "Support/TestSupport.h"
#include "QuillmarshCore/Code/CodeFileIndex.h"
#include "QuillmarshCore/Git/GitFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

using CodeFileWrite::Expectation;
using CodeFileWrite::Outcome;
using CodeFileWrite::Refusal;
using Kind = CodeFileWrite::Refusal::Kind;

namespace {

namespace fs = std::filesystem;

// A worktree with a git folder, a source folder and a folder outside it.
struct Worktree {
    // Declared before root, which is built from it; the worktree sits in dir/wt so dir can also
    // hold a folder outside it.
    TestSupport::TempDir dir;
    fs::path root = dir / "wt";
    Worktree() {
        fs::create_directories(root / ".git/hooks");
        fs::create_directories(root / "src");
        fs::create_directories(dir / "outside");
        TestSupport::writeFile(root / "src/main.c", "int main;\n");
        TestSupport::writeFile(dir / "outside/x", "x");
    }
    // Hashes with the sha256sum tool rather than the code under test, so hash() is checked against
    // an independent value; only the 64-character hex digest is kept.
    std::string sha256sum(const fs::path& file) const {
        return TestSupport::shell("sha256sum '" + file.string() + "' | cut -c1-64").output.substr(0, 64);
    }
    // Looks only at the folder's direct entries and collects any name containing the
    // temporary-file marker; once a save is over, a test expects this list to be empty.
    std::vector<std::string> leftovers(const fs::path& folder) const {
        std::vector<std::string> found;
        for (const auto& item : fs::directory_iterator(folder))
            if (item.path().filename().string().find(".quillmarsh-") != std::string::npos)
                found.push_back(item.path().filename());
        return found;
    }
};

// Returns the kind of Refusal that resolve throws, or nullopt when it accepts the path; any other
// exception passes through and fails the test.
std::optional<Refusal> refusal(const std::string& path, const fs::path& root) {
    try {
        CodeFileWrite::resolve(path, root);
    } catch (const Refusal& refused) {
        return refused;
    }
    return std::nullopt;
}

}

TEST(CodeFileWrite, RefusesPathsItMustNotWrite) {
    Worktree w;
    // Links into the outside folder, into .git, to a file, to nothing and back to the worktree
    // itself, each checked below.
    fs::create_directory_symlink(w.dir / "outside", w.root / "out");
    fs::create_directory_symlink(w.root / ".git", w.root / "gitlink");
    fs::create_symlink(w.root / "src/main.c", w.root / "filelink");
    fs::create_symlink(w.root / "nothing", w.root / "dangling");
    fs::create_directory_symlink(w.root, w.root / "self");
    fs::create_symlink(w.dir / "outside/x", w.root / "outfile");
    // Each path is paired with the refusal expected, or nullopt where resolve accepts it. Links in
    // the middle are judged by where they lead: out/x is outside and gitlink/config is inside
    // .git, while self/src/main.c passes because self leads back into the worktree. A link as the
    // last component is refused as symbolicLink even when it points to a good file, and .GIT under
    // Src is refused, so the .git check ignores letter case.
    const std::pair<const char*, std::optional<Kind>> cases[] = {
        {"", Kind::invalidPath},           {"/etc/passwd", Kind::invalidPath}, {"x/.", Kind::invalidPath},
        {"//", Kind::invalidPath},         {"a/../b", Kind::outsideWorktree},  {".git/config", Kind::insideGit},
        {"Src/.GIT/hooks/x", Kind::insideGit}, {"src", Kind::notAFile},        {"src/", Kind::notAFile},
        {"out/x", Kind::outsideWorktree},  {"gitlink/config", Kind::insideGit}, {"filelink", Kind::symbolicLink},
        {"dangling", Kind::symbolicLink},  {"self", Kind::symbolicLink},       {"outfile", Kind::outsideWorktree},
        {"./src/main.c", std::nullopt},    {"src/new.c", std::nullopt},        {"self/src/main.c", std::nullopt},
    };
    for (const auto& [path, kind] : cases) {
        auto refused = refusal(path, w.root);
        EXPECT_EQ(refused ? std::optional(refused->kind) : std::nullopt, kind) << path;
    }
    // An accepted path comes back absolute, under the canonical root, with its leading "./"
    // dropped.
    EXPECT_EQ(CodeFileWrite::resolve("./src/main.c", w.root), fs::canonical(w.root) / "src/main.c");

    // what() puts the path in front of the reason; an empty path gets its own wording, and
    // readOnly's reason speaks of the disk where what() doesn't.
    EXPECT_STREQ(Refusal(Kind::outsideWorktree, "a/../b").what(),
                 "a/../b is outside the worktree, so Quillmarsh won't write it.");
    EXPECT_STREQ(Refusal(Kind::insideGit, ".git/config").what(), ".git/config is inside .git, which Quillmarsh never writes.");
    EXPECT_STREQ(Refusal(Kind::invalidPath, "").what(), "An empty path isn't a path in the worktree.");
    EXPECT_EQ(Refusal(Kind::invalidPath, "").reason(), "it isn't a path in the worktree.");
    EXPECT_EQ(Refusal(Kind::readOnly, "a").reason(), "it is read-only on disk. Make it writable to save it.");
    EXPECT_STREQ(Refusal(Kind::readOnly, "a").what(), "a is read-only. Make it writable to save it.");

    // Failure, not Refusal, is what resolve throws for a worktree or folder that isn't there; the
    // lambda returns its message, or "none" when nothing is thrown.
    auto failure = [&](const std::string& path, const fs::path& root) -> std::string {
        try {
            CodeFileWrite::resolve(path, root);
        } catch (const CodeFileWrite::Failure& failed) {
            return failed.what();
        }
        return "none";
    };
    EXPECT_EQ(failure("a/b", w.dir / "gone"), "The worktree " + (w.dir / "gone").string() + " isn't there.");
    // A missing parent folder is a Failure, whereas src/new.c, a new file in a folder that exists,
    // was accepted above.
    EXPECT_EQ(failure("gone/b", w.root), "The folder of gone/b isn't in the worktree any more.");
}

TEST(CodeFileWrite, SavesOnlyWhatTheDiskStillHolds) {
    Worktree w;
    auto file = w.root / "src/main.c";
    // The last argument is the largest size read as text; 1 << 20 is 1,048,576 bytes, far above
    // this file.
    auto start = CodeFileWrite::disk("src/main.c", w.root, 1 << 20);
    ASSERT_EQ(start.hash(), w.sha256sum(file));
    EXPECT_EQ(start.text(), "int main;\n");

    // unchanged(hash) lets the save through only while the file still has that hash; the state
    // returned is the one just written, with a modification time.
    auto saved = CodeFileWrite::save("int main(void);\n", "src/main.c", w.root, Expectation::unchanged(*start.hash()));
    EXPECT_EQ(saved.kind, Outcome::Kind::saved);
    EXPECT_EQ(saved.state.hash(), w.sha256sum(file));
    EXPECT_EQ(saved.state.text(), "int main(void);\n");
    EXPECT_TRUE(saved.state.modified().has_value());

    // The old hash no longer holds: nothing is written and the state found comes back.
    auto stale = CodeFileWrite::save("lost", "src/main.c", w.root, Expectation::unchanged(*start.hash()));
    // The outcome carries the state read back, which equals what the previous save left.
    EXPECT_EQ(stale, Outcome::changedOnDisk(saved.state));
    EXPECT_EQ(TestSupport::readFile(file), "int main(void);\n");
    // anything writes whatever is on disk, while absent refuses because the file exists.
    EXPECT_EQ(CodeFileWrite::save("over", "src/main.c", w.root, Expectation::anything()).kind, Outcome::Kind::saved);
    EXPECT_EQ(CodeFileWrite::save("new", "src/main.c", w.root, Expectation::absent()).kind, Outcome::Kind::changedOnDisk);

    fs::remove(file);
    // Once the file is gone, an unchanged expectation reports the deleted state instead of
    // recreating the file.
    EXPECT_EQ(CodeFileWrite::save("x", "src/main.c", w.root, Expectation::unchanged(*start.hash())),
              Outcome::changedOnDisk(CodeDiskState::deleted()));
    // absent on a missing path creates the file, here with no bytes at all.
    auto empty = CodeFileWrite::save("", "src/empty", w.root, Expectation::absent());
    EXPECT_EQ(empty.state.hash(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(TestSupport::readFile(w.root / "src/empty"), "");
    // Neither the saves nor the refused ones left a temporary file beside the file.
    EXPECT_EQ(w.leftovers(w.root / "src"), std::vector<std::string>{});
}

TEST(CodeFileWrite, ALargeFileHasAHashButNoText) {
    Worktree w;
    // 2,000,000 bytes is above the 1,048,576-byte limit passed below, so disk gives the hash but
    // no text.
    TestSupport::writeFile(w.root / "big", std::string(2'000'000, 'a'));
    auto state = CodeFileWrite::disk("big", w.root, 1 << 20);
    EXPECT_EQ(state.hash(), w.sha256sum(w.root / "big"));
    EXPECT_EQ(state.text(), std::nullopt);
    // A file with no text can still be saved over by its hash.
    EXPECT_EQ(CodeFileWrite::save("b", "big", w.root, Expectation::unchanged(*state.hash())).kind, Outcome::Kind::saved);
    // A NUL byte makes this 3-byte file come back without text, although it is under the 100-byte
    // limit.
    TestSupport::writeFile(w.root / "bin", std::string("a\0b", 3));
    EXPECT_EQ(CodeFileWrite::disk("bin", w.root, 100).text(), std::nullopt);
}

TEST(CodeFileWrite, KeepsModesWhateverTheMask) {
    Worktree w;
    TestSupport::writeFile(w.root / "run.sh", "#!/bin/sh\n");
    fs::permissions(w.root / "run.sh", fs::perms(0755));
    // A mask of 077 would strip group and other bits from a plain create, so 0755 on the old file
    // and 0644 on the new one show the saved mode isn't taken from the mask.
    mode_t old = ::umask(077);
    CodeFileWrite::save("#!/bin/sh\necho\n", "run.sh", w.root, Expectation::anything());
    CodeFileWrite::save("new\n", "fresh.txt", w.root, Expectation::absent());
    ::umask(old);
    auto mode = [](const fs::path& file) {
        struct stat info {};
        ::stat(file.c_str(), &info);
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode(w.root / "run.sh"), 0755u);
    EXPECT_EQ(mode(w.root / "fresh.txt"), 0644u);
}

TEST(CodeFileWrite, PermissionFailuresLeaveNoTemporaryFile) {
    Worktree w;
    // Lets the other user that asNobody runs as reach into the temporary folder.
    fs::permissions(w.dir.path(), fs::perms(0755));
    fs::create_directories(w.root / "locked");
    TestSupport::writeFile(w.root / "locked/open.txt", "a");
    fs::permissions(w.root / "locked/open.txt", fs::perms(0666));
    // The file is writable but its folder isn't, so no temporary file can be made beside it.
    fs::permissions(w.root / "locked", fs::perms(0555));
    TestSupport::writeFile(w.root / "ro.txt", "a");
    fs::permissions(w.root / "ro.txt", fs::perms(0444));
    // Each nonzero return names the check that went wrong, so a status of 0 means both saves
    // failed in the expected way.
    int status = TestSupport::asNobody([&] {
        try {
            CodeFileWrite::save("b", "locked/open.txt", w.root, Expectation::anything());
            return 1;
        } catch (const CodeFileWrite::Failure& failed) {
            // A permission error while writing is a Failure carrying the system's message after
            // the path.
            if (failed.message != "Couldn't save locked/open.txt: Permission denied.") return 2;
        }
        try {
            CodeFileWrite::save("b", "ro.txt", w.root, Expectation::anything());
            return 3;
        } catch (const Refusal& refused) {
            // A read-only file is refused up front as readOnly, not reported as a write error.
            if (refused.kind != Kind::readOnly) return 4;
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
    // The failed save left neither a temporary file in the locked folder nor a change to the file.
    EXPECT_EQ(w.leftovers(w.root / "locked"), std::vector<std::string>{});
    EXPECT_EQ(TestSupport::readFile(w.root / "locked/open.txt"), "a");
}

TEST(CodeFileWrite, AChangeWhileTheTemporaryFileIsWrittenIsKept) {
    Worktree w;
    auto file = w.root / "src/main.c";
    // This overload takes the full path rather than a path and a root.
    auto start = CodeFileWrite::disk(file, 1 << 20);
    // stage writes the temporary file now; nothing is compared with the disk until commit.
    auto staged = CodeFileWrite::stage("mine\n", "src/main.c", w.root);
    // Until the commit the temporary file has no name in the worktree.
    EXPECT_EQ(w.leftovers(w.root / "src"), std::vector<std::string>{});
    // Another process rewrites the file between stage and commit.
    ASSERT_EQ(TestSupport::shell("printf 'theirs\\n' > '" + file.string() + "'").status, 0);
    // commit consumes the staged write, so staged is moved from; the hash check happens here and
    // finds "theirs".
    auto outcome = std::move(staged).commit(Expectation::unchanged(*start.hash()));
    EXPECT_EQ(outcome.kind, Outcome::Kind::changedOnDisk);
    // The outcome reports the text now on disk, and the file keeps it.
    EXPECT_EQ(outcome.state.text(), "theirs\n");
    EXPECT_EQ(TestSupport::readFile(file), "theirs\n");
    EXPECT_EQ(w.leftovers(w.root / "src"), std::vector<std::string>{});

    // With `anything` the save goes on over the other process's bytes.
    staged = CodeFileWrite::stage("mine\n", "src/main.c", w.root);
    ASSERT_EQ(TestSupport::shell("printf 'again\\n' > '" + file.string() + "'").status, 0);
    EXPECT_EQ(std::move(staged).commit(Expectation::anything()).kind, Outcome::Kind::saved);
    EXPECT_EQ(TestSupport::readFile(file), "mine\n");

    // A staged write never committed leaves nothing behind.
    { auto dropped = CodeFileWrite::stage("lost\n", "src/main.c", w.root); }
    EXPECT_EQ(TestSupport::readFile(file), "mine\n");
    EXPECT_EQ(w.leftovers(w.root / "src"), std::vector<std::string>{});
}

TEST(CodeFileWrite, AFolderSwappedForALinkAfterResolvingIsNotWrittenThrough) {
    Worktree w;
    // The folder is resolved and held here, before it is swapped.
    auto staged = CodeFileWrite::stage("mine\n", "src/main.c", w.root);
    fs::rename(w.root / "src", w.root / "src-moved");
    // src now leads outside the worktree, after resolving.
    fs::create_directory_symlink(w.dir / "outside", w.root / "src");
    auto outcome = std::move(staged).commit(Expectation::anything());
    // The temporary file and the rename go through the folder as it was resolved.
    EXPECT_EQ(outcome.kind, Outcome::Kind::saved);
    // The file lands in the renamed folder, and nothing appears outside the worktree.
    EXPECT_EQ(TestSupport::readFile(w.root / "src-moved/main.c"), "mine\n");
    EXPECT_FALSE(fs::exists(w.dir / "outside/main.c"));
}

TEST(CodeFileWrite, OpeningTheWorktreeRemovesWhatKilledSavesLeftAndNothingElse) {
    GitFixtures::Repository repository;
    const auto& root = repository.path();
    const auto src = root / "src";
    repository.write("src/main.c", "int main;\n");
    repository.write("lib/util.c", "int util;\n");
    // Committed below, so git tracks it and a sweep must keep it.
    TestSupport::leaveLeftover(src, ".main.c.quillmarsh-00000001");  // taken in by a `git add -A`
    repository.run("git add -A && git commit -q -m start");
    // Plain files made by writeFile rather than leaveLeftover, with a name a save gives; they are
    // kept.
    TestSupport::writeFile(src / ".main.c.quillmarsh-00000002", "the person's own");
    TestSupport::writeFile(src / ".main.c.quillmarsh-0000000C", "the person's, without mode bits");
    ASSERT_EQ(::chmod((src / ".main.c.quillmarsh-0000000C").c_str(), 0), 0);
    TestSupport::leaveLeftover(src, ".main.c.quillmarsh-00000003");
    // Owned by another user, so kept.
    ASSERT_EQ(::chown((src / ".main.c.quillmarsh-00000003").c_str(), 65534, 65534), 0);  // another user's
    TestSupport::leaveLeftover(src, ".main.c.quillmarsh-00000004");
    // A second name in another folder makes this file one of two links, so kept.
    fs::create_hard_link(src / ".main.c.quillmarsh-00000004", repository.dir() / "linked");  // one name of two
    // Seven digits, lower-case digits and a name without the leading dot each fall outside the
    // names a save gives.
    for (const char* name : {".main.c.quillmarsh-0123ABC", ".main.c.quillmarsh-0123abcd", "main.c.quillmarsh-0123ABCD"})
        TestSupport::leaveLeftover(src, name);  // no name a save gives
    // Everything the sweep must leave in src, main.c included.
    const std::vector<std::string> kept = {
        ".main.c.quillmarsh-00000001", ".main.c.quillmarsh-00000002", ".main.c.quillmarsh-00000003",
        ".main.c.quillmarsh-00000004", ".main.c.quillmarsh-0000000C", ".main.c.quillmarsh-0123ABC",
        ".main.c.quillmarsh-0123abcd", "main.c",                      "main.c.quillmarsh-0123ABCD",
    };
    // What saves killed before their rename left: beside the file saved, and beside another one.
    TestSupport::leaveLeftover(src, ".main.c.quillmarsh-0000000A");
    // Also swept, showing that the sweep reaches folders other than the saved file's.
    TestSupport::leaveLeftover(root / "lib", ".util.c.quillmarsh-0000000B");

    // A save lists no folder, so it leaves everything beside it as it was.
    EXPECT_EQ(CodeFileWrite::save("int main(void);\n", "src/main.c", root, Expectation::anything()).kind,
              Outcome::Kind::saved);
    // The nine kept names plus 0000000A make ten, so the save removed no leftover.
    EXPECT_EQ(TestSupport::fileNames(src).size(), kept.size() + 1);

    // Opening sweeps: 0000000A and 0000000B go, and everything in kept stays.
    auto opened = CodeFiles::read(root);
    EXPECT_EQ(TestSupport::fileNames(src), kept);
    EXPECT_EQ(TestSupport::fileNames(root / "lib"), std::vector<std::string>{"util.c"});
    ASSERT_TRUE(std::holds_alternative<CodeFileIndex>(opened));
    std::vector<std::string> listed = {"lib/util.c"};
    for (const auto& name : kept) listed.push_back("src/" + name);
    // The kept leftovers are listed as files of the worktree, after lib/util.c.
    EXPECT_EQ(std::get<CodeFileIndex>(opened).paths, listed);
    struct stat info {};
    ASSERT_EQ(::stat((src / ".main.c.quillmarsh-0000000C").c_str(), &info), 0);
    // The sweep left untouched the mode of a file it keeps.
    EXPECT_EQ(info.st_mode & 07777, 0u);
    auto status = repository.run("git status --porcelain");
    EXPECT_TRUE(status.starts_with(" M src/main.c\n")) << status;
    // No deletion shows, so the tracked leftover survived.
    EXPECT_EQ(status.find(" D "), std::string::npos) << status;
}

// Git sees the files past a link by their own path only, and answers "not tracked" for any path
// through the link.
TEST(CodeFileWrite, ASweepWithALinkOnTheWayRemovesNothingGitTracks) {
    GitFixtures::Repository repository;
    const auto& root = repository.path();
    const auto real = root / "real";
    repository.write("real/main.c", "int main;\n");
    TestSupport::leaveLeftover(real, ".main.c.quillmarsh-00000001");  // taken in by a `git add -A`
    // The target is relative, so linked leads to real inside the repository.
    fs::create_directory_symlink("real", root / "linked");
    repository.run("git add -A && git commit -q -m start");
    const std::string tracked = ".main.c.quillmarsh-00000001", killed = ".main.c.quillmarsh-00000002";
    struct Case {
        std::string name;
        std::function<void()> sweep;
        std::vector<std::string> kept;
    };
    // Opening through the link removes the killed leftover only; sweeping paths that go through
    // the link removes nothing and returns an empty list.
    const Case cases[] = {
        {"the worktree opened through the link", [&] { CodeFiles::read(root / "linked"); }, {tracked, "main.c"}},
        {"paths through the link",
         [&] { EXPECT_EQ(CodeFileWrite::sweep(root, {"linked/" + tracked, "linked/" + killed}), std::vector<std::string>{}); },
         {tracked, killed, "main.c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case removes the killed leftover, so it is made again before the next case.
        if (!fs::exists(real / killed)) TestSupport::leaveLeftover(real, killed);
        c.sweep();
        EXPECT_EQ(TestSupport::fileNames(real), c.kept);
        auto status = repository.run("git status --porcelain");
        EXPECT_EQ(status.find(" D "), std::string::npos) << status;
    }
}

namespace {

// Each child saves in a loop and is killed a different while after its first save, so the kills
// land all over a save: resolving, hashing, writing, flushing, renaming. Then the worktree opens.
// Where the file system drops the sticky bit from a new file, a kill the instant after one is made
// leaves it unmarked.
void killSavesThenOpen(const fs::path& root, bool dropsStickyBit = false) {
    // One text is 20,001 bytes, so writing it takes long enough for kills to land mid-write; even
    // n saves "one\n", odd n the long text.
    const std::string texts[] = {"int main;\n", "one\n", std::string(20'000, 'y') + "\n"};
    TestSupport::writeFile(root / "src/main.c", texts[0]);
    // Committed so that git status can show whether a round left anything git sees.
    GitFixtures::sh(root, "git add -A && git commit -q -m main");
    TestSupport::killWhileWriting(
        12, [&](int n) { CodeFileWrite::save(texts[1 + n % 2], "src/main.c", root, Expectation::anything()); },
        [&](int round) {
            SCOPED_TRACE("round " + std::to_string(round));
            auto now = TestSupport::readFile(root / "src/main.c");
            // The file always holds one whole text, never a mix or a cut-off one.
            EXPECT_TRUE(now == texts[0] || now == texts[1] || now == texts[2]) << now.size() << " bytes";
            struct stat info {};
            ASSERT_EQ(::stat((root / "src/main.c").c_str(), &info), 0);
            // The file's mode survives a kill.
            EXPECT_EQ(info.st_mode & 07777, 0644u);
            CodeFiles::read(root);
            // On such file systems the empty, unmarked file a kill may leave is removed here
            // before the check.
            if (dropsStickyBit) TestSupport::removeUnmarkedEmptyFiles(root / "src");
            EXPECT_EQ(TestSupport::fileNames(root / "src"), std::vector<std::string>{"main.c"});
        });
    auto status = GitFixtures::sh(root, "git status --porcelain");
    // At most a modification of main.c shows, and no stray file.
    EXPECT_TRUE(status == "" || status == " M src/main.c\n") << status;
}

}

TEST(CodeFileWrite, ASaveKilledAtAnyMomentLeavesAWholeFileAndNothingForGit) {
    GitFixtures::Repository repository;
    killSavesThenOpen(repository.path());
}

// bindfs refuses unnamed files, so every temporary there is named from its first moment, and it
// drops the sticky bit from a new file.
TEST(CodeFileWrite, WithoutUnnamedFilesAKilledSaveLeavesNothingPastTheNextOpening) {
    TestSupport::FuseMount mount(TestSupport::FuseMount::Kind::bindfs);
    if (mount.path().empty()) GTEST_SKIP() << "FUSE can't be used here";
    // The mount starts as an empty folder, so a repository is made in it with an identity and with
    // commit signing off, which the commit in killSavesThenOpen needs.
    GitFixtures::sh(mount.path(), "git init -q -b main && git config user.name Tester && git config user.email t@example.com"
                                  " && git config commit.gpgsign false");
    killSavesThenOpen(mount.path(), true);
}

TEST(CodeFileWrite, SavesOnAFileSystemThatKeepsNoModes) {
    TestSupport::FuseMount fat(TestSupport::FuseMount::Kind::fat);
    if (fat.path().empty()) GTEST_SKIP() << "FUSE can't be used here";
    // Creating and then overwriting a file works where modes aren't kept, and leaves no temporary
    // file.
    EXPECT_EQ(CodeFileWrite::save("new\n", "notes.txt", fat.path(), Expectation::absent()).kind, Outcome::Kind::saved);
    EXPECT_EQ(CodeFileWrite::save("newer\n", "notes.txt", fat.path(), Expectation::anything()).kind, Outcome::Kind::saved);
    EXPECT_EQ(TestSupport::readFile(fat.path() / "notes.txt"), "newer\n");
    EXPECT_EQ(TestSupport::fileNames(fat.path()), std::vector<std::string>{"notes.txt"});
}
