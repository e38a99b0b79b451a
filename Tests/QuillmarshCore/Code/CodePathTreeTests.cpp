/*
 * Checks CodePathTree, which keeps a sorted, de-duplicated list of file paths and answers prefix
 * queries, lists the children of one folder, and flattens the tree into display rows. When
 * building rows, a chain of single-child folders folds into one row, and the tree descends only
 * into folders that the callback reports as open. The tests record which folders the callback is
 * asked about, and which open paths make a given file or folder visible.
 */
#include "QuillmarshCore/Code/CodePathTree.h"

#include <gtest/gtest.h>

using Child = CodePathTree::Child;

namespace {

// Each tree made here gets the "en" locale after construction; the default-constructed empty tree
// further down does not.
CodePathTree tree(std::vector<std::string> paths) {
    CodePathTree made(std::move(paths));
    made.locale = "en";
    return made;
}

// Builds an open-folder callback that gives the same answer for every path it is asked about.
auto always(bool answer) {
    return [answer](const std::string&) { return answer; };
}

}

TEST(CodePathTree, SortsFindsAndCounts) {
    EXPECT_EQ(tree({"b/z", "a/x", "a/x", "c"}).paths, (std::vector<std::string>{"a/x", "b/z", "c"}));
    // Canonically equivalent paths are one path.
    EXPECT_EQ(tree({"caf\xC3\xA9/x", "cafe\xCC\x81/x"}).paths.size(), 1u);

    auto ranged = tree({"a/x", "a-b/z", "ab/c"});
    // range is a half-open index span into the sorted paths. Here the sort order is a-b/z, a/x,
    // ab/c, so only index 1 lies under folder a; a-b and ab merely share its first letter.
    EXPECT_EQ(ranged.range("a"), (std::pair<std::size_t, std::size_t>{1, 2}));  // a-b/z, a/x, ab/c
    EXPECT_EQ(ranged.count("a"), 1u);
    // An empty prefix covers every path.
    EXPECT_EQ(ranged.count(""), 3u);
    EXPECT_TRUE(ranged.contains("a-b/z"));
    // contains matches whole paths only, so a folder prefix on its own is not found.
    EXPECT_FALSE(ranged.contains("a"));
    EXPECT_TRUE(tree({"cafe\xCC\x81.txt"}).contains("caf\xC3\xA9.txt"));

    auto entries = tree({"a/x", "a/y", "a-b/z", "a.txt"}).children("");
    // Each child carries its name, its path, whether it is a folder and how many paths lie under
    // it, so a counts a/x and a/y as 2.
    EXPECT_EQ(entries, (std::vector<Child>{{"a", "a", true, 2}, {"a-b", "a-b", true, 1}, {"a.txt", "a.txt", false, 1}}));
    // Folders come before files, and file names sort by number and without regard to case: F1, f2,
    // then F10.
    EXPECT_EQ(tree({"d/F10", "d/f2", "d/F1", "d/sub/x"}).children("d"),
              (std::vector<Child>{{"sub", "d/sub", true, 1}, {"F1", "d/F1", false, 1}, {"f2", "d/f2", false, 1},
                                  {"F10", "d/F10", false, 1}}));

    CodePathTree empty;
    EXPECT_TRUE(empty.children("").empty());
    EXPECT_TRUE(empty.rows(always(true)).empty());
    EXPECT_FALSE(empty.contains("a"));
}

TEST(CodePathTree, RowsCompactChainsAndFollowOpenFolders) {
    auto chain = tree({"a/b/c/x", "a/b/c/y"});
    // With every folder closed, the chain a/b/c collapses into one row at depth 0 that counts both
    // files.
    auto closed = chain.rows(always(false));
    ASSERT_EQ(closed, (std::vector<CodeTreeRow>{{"a/b/c", 0, 0, true, false, 2}}));
    EXPECT_EQ(closed[0].label(), "a/b/c");
    EXPECT_EQ(closed[0].parent(), "");
    // openPathsToShow names the rows to open so that a file becomes visible; the collapsed chain
    // opens as one path.
    EXPECT_EQ(chain.openPathsToShow("a/b/c/x"), (std::vector<std::string>{"a/b/c"}));

    auto mixed = tree({"src/ui/x.c", "src/ui/y.c", "src/main.c", "README.md", "docs/a/b/z.md"});
    std::vector<std::string> asked;
    // The callback logs each folder it is asked about and keeps docs/a/b closed.
    auto rows = mixed.rows([&](const std::string& path) {
        asked.push_back(path);
        return path != "docs/a/b";
    });
    // Closed docs/a/b is one collapsed row with nothing under it. Top-level folders sort before
    // README.md, and inside src the folder ui comes before main.c.
    const std::vector<CodeTreeRow> expected = {
        {"docs/a/b", 0, 0, true, false, 1},  {"src", 0, 0, true, true, 3},        {"src/ui", 1, 4, true, true, 2},
        {"src/ui/x.c", 2, 7, false, false, 1}, {"src/ui/y.c", 2, 7, false, false, 1}, {"src/main.c", 1, 4, false, false, 1},
        {"README.md", 0, 0, false, false, 1},
    };
    EXPECT_EQ(rows, expected);
    // Only folders that become rows are asked, in row order, so nothing under the closed docs/a/b
    // is ever asked.
    EXPECT_EQ(asked, (std::vector<std::string>{"docs/a/b", "src", "src/ui"}));
    EXPECT_EQ(rows[3].label(), "x.c");
    EXPECT_EQ(rows[3].parent(), "src/ui");

    EXPECT_EQ(mixed.openPathsToShow("src/ui/x.c"), (std::vector<std::string>{"src", "src/ui"}));
    EXPECT_EQ(mixed.openPathsToShow("docs/a/b/z.md"), (std::vector<std::string>{"docs/a/b"}));
    EXPECT_EQ(mixed.openPathsToReveal("src"), (std::vector<std::string>{"src"}));
    // Revealing a folder that lies inside a collapsed chain opens the chain's row, docs/a/b.
    EXPECT_EQ(mixed.openPathsToReveal("docs/a"), (std::vector<std::string>{"docs/a/b"}));
    EXPECT_TRUE(mixed.openPathsToReveal("").empty());
    EXPECT_TRUE(mixed.openPathsToReveal("nowhere").empty());
    // ancestors ignores a trailing slash and leaves out the path itself, so a single name has
    // none.
    EXPECT_EQ(CodePathTree::ancestors("a/b/"), (std::vector<std::string>{"a", "a/b"}));
    EXPECT_TRUE(CodePathTree::ancestors("a").empty());
}
