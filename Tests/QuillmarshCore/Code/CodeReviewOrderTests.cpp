/*
 * Checks how CodeReviewOrder sorts each changed path into a review group (source, generated, tests
 * or docs) from its file name and folders, and the order that CodeChangeList then gives to changed
 * files. It also covers the group helpers' raw values, titles and default folding. Last, it checks
 * how CodeLanguage maps a path to an editor language id.
 */
#include "QuillmarshCore/Code/CodeChanges.h"
#include "QuillmarshCore/Code/CodeFileRead.h"
#include "QuillmarshCore/Code/CodeReviewOrder.h"

#include <gtest/gtest.h>

TEST(CodeReviewOrder, GroupsPathsByTheirNamesAndFolders) {
    // Leading, trailing and doubled slashes don't change the group. Lock file names match without
    // regard to case, but go.sum matches only in lower case. A folder named dist counts in any
    // case, while a file named dist.ts does not. The drizzle meta journal counts only at that
    // exact depth, and a lock file inside tests is still generated.
    const std::pair<const char*, CodeReviewGroup> cases[] = {
        {"", CodeReviewGroup::source},
        {"///", CodeReviewGroup::source},
        {"//src//app.ts", CodeReviewGroup::source},
        {"Cargo.lock", CodeReviewGroup::generated},
        {"cargo.LOCK", CodeReviewGroup::generated},
        {"Go.sum", CodeReviewGroup::source},
        {"go.sum", CodeReviewGroup::generated},
        {"web/Dist/app.js", CodeReviewGroup::generated},
        {"src/dist.ts", CodeReviewGroup::source},
        {"app/static/site.min.js", CodeReviewGroup::generated},
        {"ui/__snapshots__/a.tsx.snap", CodeReviewGroup::generated},
        {"proto/user.pb.go", CodeReviewGroup::generated},
        {"db/drizzle/meta/_journal.json", CodeReviewGroup::generated},
        {"drizzle/meta/x/y.json", CodeReviewGroup::source},
        {"tests/fixtures/yarn.lock", CodeReviewGroup::generated},
        {"src/tests/setup.ts", CodeReviewGroup::tests},
        {"App/UITests/LoginTests.kt", CodeReviewGroup::tests},
        {"tests/README.md", CodeReviewGroup::tests},
        {"docs/api.ts", CodeReviewGroup::docs},
        {"README", CodeReviewGroup::docs},
        {"readme.txt", CodeReviewGroup::docs},
        {"LICENSE", CodeReviewGroup::docs},
        {"Notes.MD", CodeReviewGroup::docs},
        {"ÉTUDES/SPEC/x.c", CodeReviewGroup::tests},  // folders are lower-cased beyond ASCII too
        {".md", CodeReviewGroup::source},             // a leading dot starts no extension
    };
    // The path is streamed after each failure so a failing case names itself.
    for (const auto& [path, group] : cases) EXPECT_EQ(CodeReviewOrder::group(path), group) << path;
}

TEST(CodeReviewOrder, TellsTestNames) {
    // Test markers are matched as prefixes and suffixes of the file name, in any case: Tests,
    // Test, _test, .spec, .test, test_ and -SPEC.
    for (const char* name : {"FooTests.kt", "LoginTest.java", "parser_test.go", "api.spec.ts", "button.test.jsx",
                             "test_models.py", "x-SPEC.rb"})
        EXPECT_TRUE(CodeReviewOrder::isTestName(name)) << name;
    // A bare Test.kt is not a test name, nor are words that only contain "test" such as Contest
    // and latest, nor the folder name tests alone.
    for (const char* name : {"Contest.kt", "Test.kt", "latest.md", "tests"})
        EXPECT_FALSE(CodeReviewOrder::isTestName(name)) << name;
}

TEST(CodeReviewOrder, SortsByGroupKindChurnThenCodePoints) {
    // Sets only path, added-line count and binary flag; every other field keeps its default.
    auto make = [](std::string path, std::optional<std::int64_t> added, bool binary = false) {
        CodeChange change;
        change.path = std::move(path);
        change.added = added;
        change.binary = binary;
        return change;
    };
    std::vector<CodeChange> input = {make("t/FooTest.kt", 50), make("small.c", 2), make("none.c", std::nullopt),
                                     make("pic.c", std::nullopt, true), make("a.kt", 5), make("B.kt", 5),
                                     make("big.c", 100)};
    // Constructing the list puts the given files into review order.
    CodeChangeList list("b", "main", "HEAD", "/r", input);
    std::vector<std::string> order;
    for (const auto& change : list.files) order.push_back(change.path);
    // Source comes before tests. Within source, files run by added lines, most first, with ties
    // broken by code points, so B.kt comes before a.kt. After them come files with no count, and
    // the binary file is last.
    EXPECT_EQ(order, (std::vector<std::string>{"big.c", "B.kt", "a.kt", "small.c", "none.c", "pic.c",
                                               "t/FooTest.kt"}));
}

TEST(CodeReviewOrder, GroupsHaveTitlesAndRawValues) {
    // Every group survives a trip through its raw value and back.
    for (auto group : CodeReviewGroups::allCases)
        EXPECT_EQ(CodeReviewGroups::fromRawValue(CodeReviewGroups::rawValue(group)), group);
    // 4 is outside the raw values, so it maps to no group.
    EXPECT_EQ(CodeReviewGroups::fromRawValue(4), std::nullopt);
    EXPECT_EQ(CodeReviewGroups::title(CodeReviewGroup::docs), "Docs");
    EXPECT_TRUE(CodeReviewGroups::foldedByDefault(CodeReviewGroup::generated));
    EXPECT_FALSE(CodeReviewGroups::foldedByDefault(CodeReviewGroup::tests));
}

TEST(CodeLanguage, NamesTheEditorLanguageOfAFile) {
    // Extensions match in any case; some whole names and name prefixes pick a language; and
    // unknown, missing or dot-only extensions fall back to plaintext.
    const std::pair<const char*, const char*> cases[] = {
        {"src/App.TSX", "typescript"}, {"Dockerfile.prod", "dockerfile"}, {"GNUmakefile", "plaintext"},
        {"Cargo.toml", "ini"},         {"main.tf", "hcl"},                {"README", "plaintext"},
        {"a/Containerfile", "dockerfile"}, {"Package.resolved", "json"}, {"x/view.mm", "cpp"},
        {".md", "plaintext"},          {"notes.weird", "plaintext"},      {"ÄPFEL.PY", "python"},
    };
    for (const auto& [path, id] : cases) EXPECT_EQ(CodeLanguage::id(path), id) << path;
}
