/*
 * Tests how code comments keep track of the lines they quote. CodeCommentLines::lines cuts a
 * 1-based range from text, and place decides whether the quote is still there, has moved or is
 * outdated. places and outdated apply this across files under a repository root, with some
 * contents supplied in memory. head and the markdown brief that CodeCommentReview renders against
 * golden files are checked too.
 */
#include "QuillmarshCore/Code/CodeComments.h"

#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/GitFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using CodeCommentLines::Place;
using TestSupport::TempDir;
using TestSupport::writeFile;

namespace {

const std::string fiveLines = "one\ntwo\nthree\nfour\nfive\n";

// Builds a comment that uses the same path for both path arguments, with body "Look" and the given
// quoted lines.
CodeComment onLines(std::string id, std::string repoPath, std::int64_t start, std::int64_t end, std::string lines) {
    return CodeComment(std::move(id), repoPath, repoPath, start, end, "Look", std::nullopt, std::move(lines),
                       Date{});
}

std::string golden(const std::string& name, const std::string& actual) {
    return TestSupport::golden(std::string(QM_FIXTURES) + "/CodeReview/" + name, actual);
}

}

// Ranges are 1-based and inclusive. A range past the end, starting at 0 or reversed gives nullopt,
// and CRLF and a lone CR each end a line, with the result joined by LF.
TEST(CodeCommentLines, CutsLineRanges) {
    auto text = "a\nb\nc\nd\ne";
    EXPECT_EQ(CodeCommentLines::lines(text, 4, 5), "d\ne");
    EXPECT_EQ(CodeCommentLines::lines(text, 5, 6), std::nullopt);
    EXPECT_EQ(CodeCommentLines::lines(text, 0, 1), std::nullopt);
    EXPECT_EQ(CodeCommentLines::lines(text, 3, 2), std::nullopt);
    EXPECT_EQ(CodeCommentLines::lines("a\r\nb\rc", 2, 3), "b\nc");
    EXPECT_EQ(CodeCommentLines::lines("a\n", 2, 2), "");  // a final line feed ends in an empty line
}

// The quote is checked at its range first and then searched for elsewhere. One exact match
// elsewhere gives moved, while two matches or an edit give outdated.
TEST(CodeCommentLines, FindsTheQuotedLinesAgain) {
    auto c = onLines("c", "a.c", 3, 4, "three\nfour");
    struct Case {
        const char* name;
        std::optional<std::string> text;
        Place place;
    };
    const Case cases[] = {
        {"unchanged", fiveLines, Place::current()},
        {"line ends now CRLF", "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n", Place::current()},
        {"two lines inserted above", "new\nnew\n" + fiveLines, Place::moved(5, 6)},
        {"moved, and the quote twice", "new\nnew\n" + fiveLines + "three\nfour\n", Place::outdated()},
        {"edited", "one\ntwo\nthree!\nfour\nfive\n", Place::outdated()},
        {"shorter than the range, the quote at its top", "three\nfour", Place::moved(1, 2)},
        {"no text", std::nullopt, Place::outdated()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CodeCommentLines::place(c, row.text), row.place);
        EXPECT_EQ(CodeCommentLines::isOutdated(c, row.text), row.place.isOutdated());
    }

    // A quote that does not fit its range, or one of blank lines only, is never searched for.
    EXPECT_EQ(CodeCommentLines::place(onLines("c", "a.c", 2, 3, "two"), "x\n" + fiveLines), Place::outdated());
    EXPECT_EQ(CodeCommentLines::place(onLines("c", "a.c", 2, 3, ""), fiveLines), Place::outdated());
    EXPECT_EQ(CodeCommentLines::place(onLines("c", "a.c", 2, 2, "  \t"), "a\nchanged\n\nb"), Place::outdated());
    // A range read from a file may be anything: it must not overflow or index before the text.
    EXPECT_EQ(CodeCommentLines::place(onLines("c", "a.c", INT64_MIN, INT64_MAX, "x"), fiveLines), Place::outdated());
    EXPECT_EQ(CodeCommentLines::place(onLines("c", "a.c", 0, 0, "two"), fiveLines), Place::moved(2, 2));
}

// Each comment's file is read only if it is a regular file inside root. An absolute path, a ..
// escape, a symlink leading outside, a FIFO, a missing file and a file over the size limit are all
// outdated. A symlink inside the root is followed, and the map supplies held.c's text instead of
// the disk.
TEST(CodeCommentLines, PlacesReadEachRegularFileInsideTheRootOnce) {
    TempDir dir;
    auto root = dir / "repo";
    writeFile(root / "a.c", fiveLines);
    writeFile(root / "held.c", fiveLines);
    writeFile(dir / "outside.c", fiveLines);
    fs::create_symlink(dir / "outside.c", root / "leak.c");
    fs::create_symlink("a.c", root / "alias.c");
    // A named pipe is not a regular file, so comment 7 must come back outdated.
    ASSERT_EQ(::mkfifo((root / "pipe.c").c_str(), 0600), 0);
    writeFile(root / "big.c", "three\nfour\n" + std::string(1'048'576, 'x'));

    std::vector<CodeComment> comments{
        onLines("1", "a.c", 3, 4, "three\nfour"),
        onLines("2", "a.c", 1, 1, "one"),
        onLines("3", "held.c", 1, 1, "one"),
        onLines("4", "gone.c", 1, 1, "one"),
        onLines("5", "leak.c", 1, 1, "one"),
        onLines("6", "alias.c", 1, 1, "one"),
        onLines("7", "pipe.c", 1, 1, "one"),
        onLines("8", "../../dev/zero", 1, 1, "one"),
        onLines("9", "big.c", 1, 2, "three\nfour"),
        onLines("10", "/etc/passwd", 1, 1, "one"),
    };
    auto places = CodeCommentLines::places(comments, root, {{"held.c", "zero\none\n"}});
    std::map<std::string, Place> expected{
        {"1", Place::current()},  {"2", Place::current()},  {"3", Place::moved(2, 2)}, {"4", Place::outdated()},
        {"5", Place::outdated()}, {"6", Place::current()},  {"7", Place::outdated()},  {"8", Place::outdated()},
        {"9", Place::outdated()}, {"10", Place::outdated()},
    };
    EXPECT_EQ(places, expected);
    // outdated returns just the ids whose place is outdated.
    EXPECT_EQ(CodeCommentLines::outdated(comments, root, {{"held.c", "zero\none\n"}}),
              (std::set<std::string>{"10", "4", "5", "7", "8", "9"}));

    // A repeated id keeps the later comment's place.
    std::vector<CodeComment> twice{onLines("x", "a.c", 1, 1, "one"), onLines("x", "a.c", 1, 1, "nope")};
    EXPECT_EQ(CodeCommentLines::places(twice, root, {}), (std::map<std::string, Place>{{"x", Place::outdated()}}));
}

// head gives HEAD's commit id, and nullopt for the repository built with false and for a folder
// outside git.
TEST(CodeCommentLines, HeadIsTheCommitIdOrNothing) {
    GitFixtures::Repository repo;
    EXPECT_EQ(CodeCommentLines::head(repo.path()), Git::line(repo.run("git rev-parse HEAD")));
    GitFixtures::Repository empty(false);
    EXPECT_EQ(CodeCommentLines::head(empty.path()), std::nullopt);
    TempDir outside;
    EXPECT_EQ(CodeCommentLines::head(outside.path()), std::nullopt);
}

// Three entries of different shapes, with string fields that contain a backtick, render to
// three-comments.md. A single entry with both strings absent renders to one-comment.md.
TEST(CodeCommentReview, WritesTheBrief) {
    auto first = CodeComment("A", "src/a.c", std::nullopt, 4, 9, "Why a loop?\n\nUse a table.", "0123456789abcdef0",
                             "for (;;)\n  step();", Date{});
    auto second = CodeComment("B", "web/doc.md", "doc.md", 2, 2, "Fence this", std::nullopt,
                              "run ````` this`", Date{});
    auto third = CodeComment("C", "b.py", std::nullopt, 7, 7, "Gone?", "abc1234", "", Date{});
    CodeCommentReview review{{{first, "/work/tree/src/a.c", false, std::nullopt},
                              {second, "/work/tree/doc.md", true, std::nullopt},
                              {third, "/work/tree/b.py", true, std::pair<std::int64_t, std::int64_t>(10, 12)}},
                             "log/KEP-12`x",
                             "KEP-12"};
    auto text = review.markdown();
    EXPECT_EQ(text, golden("three-comments.md", text));

    CodeCommentReview one{{{third, "/w/b.py", false, std::nullopt}}, std::nullopt, std::nullopt};
    auto single = one.markdown();
    EXPECT_EQ(single, golden("one-comment.md", single));
}
