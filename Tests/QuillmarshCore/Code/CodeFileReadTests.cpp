/*
 * Checks how a changed file's content is read for display: both sides of a modification, one side
 * for additions and deletions, a size limit, a binary test, and a check that a path stays inside
 * the repository. The Fixture commits a base and reads each change against that commit, so the old
 * side comes from Git and the new side from the working tree. Size limits are applied before the
 * binary test. Reading refuses paths that would leave the repository root and does not block on
 * special files.
 */
#include "QuillmarshCore/Code/CodeFileRead.h"

#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/GitFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using GitFixtures::Repository;

namespace {

CodeChange change(std::string path, CodeChange::Status status, std::optional<std::string> oldPath = std::nullopt) {
    CodeChange c;
    c.path = std::move(path);
    c.status = status;
    c.oldPath = std::move(oldPath);
    return c;
}

// A repository whose first commit is the merge base the changes are read against.
struct Fixture {
    Repository repo;
    std::string base;
    explicit Fixture(const std::function<void(const Repository&)>& atBase) {
        atBase(repo);
        repo.run("git add -A && git commit -q -m base");
        // The hash is taken after the commit, so it names the commit that holds the files atBase
        // wrote.
        base = Git::line(repo.run("git rev-parse HEAD"));
    }
    CodeChangeList list() const { return CodeChangeList("main", "main", base, repo.path(), {}); }
    // Reads with the repository root as the opened folder, using the default size limit unless a
    // test passes a smaller one.
    CodeFileContent read(const CodeChange& c, std::int64_t limit = CodeChanges::sizeLimit) const {
        return CodeFileRead::read(c, list(), repo.path(), limit);
    }
};

}

TEST(CodeFileRead, ReadsBothSidesOfChanges) {
    Fixture f([](const Repository& r) {
        r.write("mod.txt", "one\n");
        r.write("old.txt", "moved\n");
        r.write("del.txt", "bye\n");
        r.run("ln -s first link");
    });
    f.repo.write("mod.txt", "two\n");
    f.repo.run("git mv old.txt new.txt && echo more >> new.txt && rm del.txt && ln -sfn second link"
               " && : > empty.txt");
    using S = CodeChange::Status;
    // A rename reads its old side at oldPath in the base. A symbolic link's content is its target
    // text, first and second here.
    EXPECT_EQ(f.read(change("mod.txt", S::modified)), CodeFileContent::diff("one\n", "two\n"));
    EXPECT_EQ(f.read(change("new.txt", S::renamed, "old.txt")), CodeFileContent::diff("moved\n", "moved\nmore\n"));
    EXPECT_EQ(f.read(change("del.txt", S::deleted)), CodeFileContent::deleted("bye\n"));
    EXPECT_EQ(f.read(change("link", S::modified)), CodeFileContent::diff("first", "second"));
    EXPECT_EQ(f.read(change("empty.txt", S::added)), CodeFileContent::added(""));
    // texts() gives the two sides as strings, both empty for an empty added file.
    EXPECT_EQ(f.read(change("empty.txt", S::added)).texts(), std::pair(std::string(), std::string()));

    auto flagged = change("mod.txt", S::modified);
    flagged.binary = true;
    flagged.path = "no/such/file";
    EXPECT_EQ(f.read(flagged), CodeFileContent::binary());  // nothing is read at all
    // A path absent from the base commit makes the Git read fail.
    EXPECT_THROW(f.read(change("never.txt", S::modified)), Git::Failure);
}

TEST(CodeFileRead, AnUntrackedChangeIsReadUnderTheOpenedFolder) {
    Fixture f([](const Repository& r) { r.write("app/keep", ""); });
    f.repo.write("app/notes.txt", "hi\n");
    auto untracked = change("notes.txt", CodeChange::Status::added);
    untracked.untracked = true;
    // The untracked path is read relative to app, the folder passed as the third argument, not
    // relative to the repository root.
    EXPECT_EQ(CodeFileRead::read(untracked, f.list(), f.repo.path() / "app", 100), CodeFileContent::added("hi\n"));
}

TEST(CodeFileRead, SizeLimitsBeatTheBinaryTest) {
    Fixture f([](const Repository& r) {
        r.write("big", std::string(3'000'000, 'a'));
        r.write("exact", std::string(10, 'a'));
        r.write("bin", std::string("\0", 1));
    });
    f.repo.write("big", std::string(2'000'000, 'b'));
    f.repo.write("exact", std::string(11, 'b'));
    f.repo.write("bin", std::string(20, 'c'));
    using S = CodeChange::Status;
    // The 3,000,000-byte base side of big is over the default limit, and that size is the one
    // reported.
    EXPECT_EQ(f.read(change("big", S::modified)), CodeFileContent::tooLarge(3'000'000));
    // The limit is inclusive: 11 bytes fail a limit of 10 and pass a limit of 11.
    EXPECT_EQ(f.read(change("exact", S::modified), 10), CodeFileContent::tooLarge(11));
    EXPECT_EQ(f.read(change("exact", S::modified), 11), CodeFileContent::diff(std::string(10, 'a'), std::string(11, 'b')));
    // bin's base holds a NUL, yet its 20-byte working copy trips the limit of 10 first. The binary
    // test runs only once both sides fit.
    EXPECT_EQ(f.read(change("bin", S::modified), 10), CodeFileContent::tooLarge(20));
    EXPECT_EQ(f.read(change("bin", S::modified), 20), CodeFileContent::binary());
}

TEST(CodeFileRead, BinaryTestLooksAtTheFirst8000BytesAndStrictUtf8) {
    std::string at8000(8000, 'a'), at8001(8001, 'a');
    at8000[7999] = '\0';
    at8001[8000] = '\0';
    // A NUL at index 7999 lies within the first 8000 bytes and counts. One at index 8000 lies past
    // them and is not seen. Empty text is not binary.
    EXPECT_TRUE(CodeFileRead::looksBinary(at8000));
    EXPECT_FALSE(CodeFileRead::looksBinary(at8001));
    EXPECT_FALSE(CodeFileRead::looksBinary(""));

    TestSupport::TempDir dir;
    TestSupport::writeFile(dir / "latin1.txt", "caf\xe9\n");
    // Text that is not valid UTF-8 is treated as binary rather than converted.
    EXPECT_EQ(CodeFileRead::readWhole("latin1.txt", dir.path(), dir.path(), 100), CodeFileContent::binary());
    TestSupport::writeFile(dir / "utf8.txt", "caf\xc3\xa9\n");
    EXPECT_EQ(CodeFileRead::readWhole("utf8.txt", dir.path(), dir.path(), 100), CodeFileContent::whole("café\n"));
}

TEST(CodeFileRead, RefusesPathsOutsideTheRepository) {
    TestSupport::TempDir dir;
    auto root = dir / "repo";
    std::filesystem::create_directories(root / "in");
    TestSupport::writeFile(dir / "secret.txt", "secret\n");
    std::filesystem::create_directory_symlink(dir.path(), root / "out");
    auto failure = [&](const std::string& path) -> std::string {
        try {
            CodeFileRead::readWhole(path, root, root, 100);
        } catch (const CodeFileRead::Failure& error) {
            return error.what();
        }
        return "no failure";
    };
    // Each refusal names the path as given. A .. piece, a directory link leading out of the root,
    // an absolute path and an empty path are all outside. A file that is missing but inside the
    // root gets a different message.
    EXPECT_EQ(failure("../secret.txt"), "../secret.txt is outside the repository.");
    EXPECT_EQ(failure("out/secret.txt"), "out/secret.txt is outside the repository.");
    EXPECT_EQ(failure("/etc/passwd"), "/etc/passwd is outside the repository.");
    EXPECT_EQ(failure(""), " is outside the repository.");
    EXPECT_EQ(failure("in/missing.txt"), "in/missing.txt isn't in the working tree any more.");

    // A link as the last component is not followed: its target is its text, wherever it leads.
    std::filesystem::create_symlink(dir / "secret.txt", root / "in" / "link");
    // The link is read as its target path, even though that target lies outside the root.
    EXPECT_EQ(CodeFileRead::readWhole("in/link", root, root, 100), CodeFileContent::whole((dir / "secret.txt").string()));

    EXPECT_TRUE(CodeFileRead::isInside("a/b", root, false));
    // A path containing a NUL byte is not inside.
    EXPECT_FALSE(CodeFileRead::isInside(std::string("a/\0b", 4), root, false));
    EXPECT_FALSE(CodeFileRead::isInside(root.string(), root, true));  // the root itself is not inside
    EXPECT_TRUE(CodeFileRead::isInside((root / "in/x").string(), root, true));
}

TEST(CodeFileRead, ANamedPipeIsBinaryWithoutBlocking) {
    TestSupport::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    // A FIFO is reported as binary, and the call returns even though no writer exists; a folder
    // gets the same result.
    EXPECT_EQ(CodeFileRead::readWhole("pipe", dir.path(), dir.path(), 100), CodeFileContent::binary());
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(CodeFileRead::readWhole("folder", dir.path(), dir.path(), 100), CodeFileContent::binary());
}

TEST(CodeFileRead, AnUnreadableFileFailsWithTheSystemsReason) {
    TestSupport::TempDir dir;
    TestSupport::writeFile(dir / "private.txt", "x");
    // The folder is open to all users, so only the file's owner-read permission keeps the other
    // user out.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(dir / "private.txt", std::filesystem::perms::owner_read);
    // asNobody runs the lambda as another user and returns its value: 0 for the system's
    // Permission denied message, 1 for any other failure message, and 2 if nothing was thrown.
    int status = TestSupport::asNobody([&] {
        try {
            CodeFileRead::readWhole("private.txt", dir.path(), dir.path(), 100);
        } catch (const CodeFileRead::Failure& error) {
            return std::string(error.what()) == "Permission denied" ? 0 : 1;
        }
        return 2;
    });
    EXPECT_EQ(status, 0);
}
