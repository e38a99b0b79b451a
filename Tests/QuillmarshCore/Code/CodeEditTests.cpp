/*
 * Tests for the pieces a code editor tab rests on. Document tokens join workspace, mode, base and
 * path with bars. CodeEditBuffer tracks whether the text differs from disk and what a write may
 * expect to find there. Line-ending detection settles mixed files on one ending. CodeEditLock says
 * why a path cannot be written. CodeWriteTarget turns a name and folder into a path relative to
 * the resolved repository root. The lock test and the root checks build real files, links and
 * modes in a temporary directory.
 */
#include "QuillmarshCore/Code/CodeEdit.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Mode = CodeEditDoc::Mode;
using Ending = CodeLineEndings::Ending;

// Upper case matters: tokens are always written with the UUID in upper case, so round trips
// compare against this form.
const std::string id = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// The token is UUID, a one-letter mode, base and path, joined by bars. The path comes last, so a
// bar inside "src/a|b.c" still round-trips.
TEST(CodeEditDoc, TokensRoundTripWithABarInThePath) {
    CodeEditDoc doc{id, Mode::compare, "main", "src/a|b.c"};
    EXPECT_EQ(doc.token(), id + "|c|main|src/a|b.c");
    EXPECT_EQ(CodeEditDoc::fromToken(doc.token()), doc);
    // A lower-case UUID reads, and the token is written in upper case again.
    auto lower = CodeEditDoc::fromToken("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0|e|HEAD|x");
    ASSERT_TRUE(lower);
    EXPECT_EQ(*lower, (CodeEditDoc{id, Mode::edit, "HEAD", "x"}));
    EXPECT_EQ(lower->token(), id + "|e|HEAD|x");
}

TEST(CodeEditDoc, NonTokensReadAsNothing) {
    // Each row must give nullopt: fewer than four pieces, an empty base or path, an unknown or
    // upper-case mode letter, or a first piece that is not a UUID.
    const std::string rows[] = {
        id + "|c|main",         // three pieces
        id + "|c||src/a.c",     // empty base
        id + "|c|main|",        // empty path
        id + "|x|main|a",       // unknown mode
        id + "|E|main|a",       // modes are exact
        "not-a-uuid|e|main|a",  // no UUID
        "|e|main|a",
        "",
    };
    for (const auto& token : rows) EXPECT_EQ(CodeEditDoc::fromToken(token), std::nullopt) << token;
}

TEST(CodeEditBuffer, SavedStateFollowsTheDisk) {
    // With no disk hash the write expects the file to be absent; with one it expects that hash
    // unchanged. Text equal to the disk text is saved, while an empty buffer with no disk text
    // counts as unsaved.
    CodeEditBuffer fresh{std::nullopt, std::nullopt, ""};
    EXPECT_TRUE(fresh.isUnsaved());
    EXPECT_EQ(fresh.expectation(), CodeFileWrite::Expectation::absent());
    CodeEditBuffer same{"h1", "abc", "abc"};
    EXPECT_FALSE(same.isUnsaved());
    EXPECT_EQ(same.expectation(), CodeFileWrite::Expectation::unchanged("h1"));

    CodeWriteTarget target{"/repo", "src/a.c"};
    CodeEditBuffer typing{"h1", "abc", "abcdef", target};
    // saved returns nothing when what was written is the whole current text. Otherwise it returns
    // a buffer with the new hash and the written text as the disk text. The typed text is kept, so
    // the buffer is still unsaved.
    EXPECT_EQ(typing.saved("abcdef", "h2"), std::nullopt);
    // The person typed on while "abcd" was being written.
    auto rest = typing.saved("abcd", "h2");
    ASSERT_TRUE(rest);
    EXPECT_EQ(*rest, (CodeEditBuffer{"h2", "abcd", "abcdef", target}));
    EXPECT_TRUE(rest->isUnsaved());

    // A deleted file clears the hash and makes the disk text empty while keeping the typed text.
    // An empty buffer then matches it and is not unsaved.
    auto gone = typing.comparing(CodeDiskState::deleted());
    EXPECT_EQ(gone, (CodeEditBuffer{std::nullopt, "", "abcdef", target}));
    EXPECT_EQ(gone.expectation(), CodeFileWrite::Expectation::absent());
    EXPECT_FALSE(CodeEditBuffer("h", "x", "").comparing(CodeDiskState::deleted()).isUnsaved());
    EXPECT_EQ(typing.comparing(CodeDiskState::present("h3", "disk", std::nullopt)),
              (CodeEditBuffer{"h3", "disk", "abcdef", target}));
    // A disk state without text keeps the disk text unknown (nullopt) but still takes the new
    // hash.
    EXPECT_EQ(typing.comparing(CodeDiskState::present("h4", std::nullopt, std::nullopt)),
              (CodeEditBuffer{"h4", std::nullopt, "abcdef", target}));
}

// mixed answers only when both kinds occur. A lone CR counts with CRLF, and a tie goes to LF. For
// example, "\r\r\n\n" has a lone CR and a CRLF against one LF, so 2 to 1 gives CRLF. Text with one
// kind of ending, or none, gives nullopt.
TEST(CodeLineEndings, MixedSettlesOnTheCommonerEnding) {
    struct Row {
        const char* text;
        std::optional<Ending> ending;
    };
    const Row rows[] = {
        {"a\nb\nc\n", std::nullopt},
        {"a\r\nb\r\n", std::nullopt},
        {"no break", std::nullopt},
        {"", std::nullopt},
        {"a\rb\r", std::nullopt},
        {"a\nb\r\n", Ending::lf},          // a tie goes to LF
        {"a\r\nb\r\nc\n", Ending::crlf},
        {"a\nb\rc\r\n", Ending::crlf},     // lone CRs count with CRLF
        {"a\nb\nc\r\n", Ending::lf},
        {"a\n\rb", Ending::lf},            // LF then a lone CR: one each
        {"\r\r\n\n", Ending::crlf},        // CR, CRLF, LF
    };
    for (const auto& row : rows) EXPECT_EQ(CodeLineEndings::mixed(row.text), row.ending) << row.text;
}

TEST(CodeEditLock, TellsLinksAndFilesThisProcessMayNotWrite) {
    TestSupport::TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);  // so that nobody reaches the files
    TestSupport::writeFile(dir / "plain.txt", "x");
    TestSupport::writeFile(dir / "locked.txt", "x");
    // Read-only for everyone, yet the test runs as root, which may still write it, so the lock is
    // nullopt.
    fs::permissions(dir / "locked.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_symlink("does/not/exist.c", dir / "dangling");
    fs::create_symlink("plain.txt", dir / "link");

    // A missing file has no lock, so a new file can be saved.
    EXPECT_EQ(CodeEditLock::of(dir / "plain.txt"), std::nullopt);
    EXPECT_EQ(CodeEditLock::of(dir / "missing.txt"), std::nullopt);
    // A link reports its target text as stored, even when that target does not exist.
    EXPECT_EQ(CodeEditLock::of(dir / "dangling"), CodeEditLock::symbolicLink("does/not/exist.c"));
    EXPECT_EQ(CodeEditLock::of(dir / "link"), CodeEditLock::symbolicLink("plain.txt"));
    EXPECT_EQ(CodeEditLock::of(dir / "link")->reason(), "A symbolic link to plain.txt. Open that file to edit it.");
    EXPECT_EQ(CodeEditLock::readOnly().reason(),
              "Read-only on disk (no write permission), so it can't be saved from here.");

    // Root may write anything; the user nobody may write neither file.
    EXPECT_EQ(CodeEditLock::of(dir / "locked.txt"), std::nullopt);
    auto locked = dir / "locked.txt";
    auto plain = dir / "plain.txt";
    EXPECT_EQ(TestSupport::asNobody([&] { return CodeEditLock::of(locked) == CodeEditLock::readOnly() ? 0 : 1; }), 0);
    EXPECT_EQ(TestSupport::asNobody([&] { return CodeEditLock::of(plain) == CodeEditLock::readOnly() ? 0 : 1; }), 0);
    // Once plain.txt is writable by others, nobody may write it and the lock goes away.
    fs::permissions(plain, fs::perms::all);
    EXPECT_EQ(TestSupport::asNobody([&] { return CodeEditLock::of(plain) == std::nullopt ? 0 : 1; }), 0);
}

TEST(CodeWriteTarget, PathsAreMadeRelativeToTheRealTopFolder) {
    TestSupport::TempDir dir;
    auto root = dir / "repo";
    fs::create_directories(root / "sub" / "deep");
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(root / "sub", dir / "into-sub");
    fs::create_directory_symlink(root, dir / "repo-link");

    // Both the folder and the root are resolved through "..", symbolic links and links to the root
    // itself before comparing. For example, "into-sub" resolves to root/sub, giving "sub/a.txt".
    EXPECT_EQ(CodeWriteTarget::repoPath("a.txt", root, root), "a.txt");
    EXPECT_EQ(CodeWriteTarget::repoPath("a.txt", root / "sub", root), "sub/a.txt");
    EXPECT_EQ(CodeWriteTarget::repoPath("a.txt", root / "sub" / "deep" / "..", root), "sub/a.txt");
    EXPECT_EQ(CodeWriteTarget::repoPath("a.txt", dir / "into-sub", root), "sub/a.txt");
    EXPECT_EQ(CodeWriteTarget::repoPath("a.txt", root / "sub", dir / "repo-link"), "sub/a.txt");
    // Nothing is returned for a folder outside the root, for the root's parent and for a folder
    // that does not exist.
    EXPECT_EQ(CodeWriteTarget::repoPath("a.txt", dir / "elsewhere", root), std::nullopt);
    EXPECT_EQ(CodeWriteTarget::repoPath("a.txt", dir.path(), root), std::nullopt);
    EXPECT_EQ(CodeWriteTarget::repoPath("a.txt", root / "missing", root), std::nullopt);
    // A sibling whose name begins with the root's is not inside it.
    fs::create_directories(dir / "repo2");
    EXPECT_EQ(CodeWriteTarget::repoPath("a.txt", dir / "repo2", root), std::nullopt);

    CodeChange tracked;
    tracked.path = "lib/x.c";
    CodeChange untracked;
    untracked.path = "new.c";
    untracked.untracked = true;
    // A tracked change keeps its own path whatever the name and folder. An untracked change's path
    // is joined to the folder: "new.c" under root/sub gives "sub/new.c". With no change, the name
    // is joined to the folder, and a folder outside the root gives nothing.
    EXPECT_EQ(CodeWriteTarget::of("ignored", tracked, dir / "elsewhere", root), (CodeWriteTarget{root, "lib/x.c"}));
    EXPECT_EQ(CodeWriteTarget::of("ignored", untracked, root / "sub", root), (CodeWriteTarget{root, "sub/new.c"}));
    EXPECT_EQ(CodeWriteTarget::of("b.c", std::nullopt, root / "sub", root), (CodeWriteTarget{root, "sub/b.c"}));
    EXPECT_EQ(CodeWriteTarget::of("b.c", std::nullopt, dir / "elsewhere", root), std::nullopt);
}

}
