/*
 * Checks the brief written for asking an agent to work on one file. It converts an editor
 * selection to a line range, fences text as inline code, and renders the patch, untracked,
 * unreadable and unchanged cases of the file's diff. It also cuts long diffs by characters, and
 * gets the diff from git or skips git for untracked files. Whole briefs are compared with golden
 * files under the "MapBriefs" fixtures, and key passages are also matched directly.
 */
#include "QuillmarshCore/Code/CodeWorkContext.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Git/GitFixtures.h"

namespace {

namespace fs = std::filesystem;
using Diff = CodeWorkContext::Diff;
using Selection = CodeWorkContext::Selection;
using Side = CodeEditorEvent::Side;

// Compares against the named golden brief under the fixtures' "MapBriefs" folder.
std::string golden(const std::string& name, const std::string& actual) {
    return TestSupport::golden(fs::path(QM_FIXTURES) / "MapBriefs" / name, actual);
}

// The text after the diff section's heading, which is where each diff case shows.
std::string afterHeading(const std::string& brief) {
    auto heading = std::string("## What this branch changed in it\n\n");
    return brief.substr(brief.find(heading) + heading.size());
}

// The editor's four numbers read as start line, start column, end line, end column. An end at
// column 1 leaves that line out (3..7 becomes 3..6), and a backward selection is put in order. The
// original side maps to the base version. An empty selection gives nothing.
TEST(CodeWorkContextSelection, FromEditorSelections) {
    struct Case {
        CodeEditorEvent::Selection editor;
        std::optional<Selection> expected;
    };
    const Case cases[] = {
        {{Side::modified, 3, 5, 7, 1}, Selection(3, 6, Selection::Version::current)},
        {{Side::file, 7, 4, 3, 2}, Selection(3, 7, Selection::Version::current)},
        {{Side::original, 5, 1, 5, 9}, Selection(5, 5, Selection::Version::base)},
        {{Side::file, 4, 2, 4, 2}, std::nullopt},
    };
    // Fences are one backtick longer than the longest backtick run inside: "a```b" has a run of 3
    // and gets 4. Text starting with a backtick is padded with spaces. Tabs, carriage returns and
    // line feeds each become a space. Empty text is just "``".
    for (const auto& item : cases) EXPECT_EQ(Selection::from(item.editor), item.expected);
}

TEST(CodeWorkContextCode, FencesLongerThanAnyRunInside) {
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"a.txt", "`a.txt`"},           {"a`b", "``a`b``"},    {"`a", "`` `a ``"},
        {"", "``"},                     {"x\ty\r\n", "`x y  `"}, {"a```b", "````a```b````"},
    };
    for (const auto& item : cases) EXPECT_EQ(CodeWorkContext::code(item.text), item.expected);
    EXPECT_EQ(CodeWorkContext::longestRun("`", "a`b``c"), 2u);
    EXPECT_EQ(CodeWorkContext::longestRun("`", "abc"), 0u);
}

TEST(CodeWorkContextMarkdown, PatchWithSelectionAndLog) {
    // The path holds a tab, which the name shows as a space. The patch holds a run of five
    // backticks, so its diff fence needs six.
    CodeWorkContext context{"src/a\tb.ts", "/work/shop/src/a\tb.ts", Selection(3, 6, Selection::Version::base),
                            "main", Diff::patch("@@ -1 +1 @@\n-a\n+`````b"), "ACME-12"};
    EXPECT_EQ(context.name(), "a b.ts");
    auto brief = context.markdown();
    EXPECT_EQ(brief, golden("work-on-this-patch.md", brief));
    EXPECT_NE(brief.find("\n> What would you like to do with a b.ts?\n"), std::string::npos);
    EXPECT_NE(brief.find("\n``````diff\n@@ -1 +1 @@\n-a\n+`````b\n``````\n"), std::string::npos);
}

TEST(CodeWorkContextMarkdown, BareContextsAndTheDiffCases) {
    CodeWorkContext context{"new.txt", "/w/new.txt", std::nullopt, std::nullopt, Diff::untracked(), std::nullopt};
    auto brief = context.markdown();
    EXPECT_EQ(brief, golden("work-on-this-untracked.md", brief));
    // With no selection and no log, the brief says so in words instead of leaving the lines out.
    EXPECT_NE(brief.find("- Selected: nothing; the whole file\n- Log: none; this worktree isn't working on a log\n"),
              std::string::npos);

    // The git error's line break becomes a space inside the sentence.
    context.diff = Diff::unreadable("fatal: bad\nobject");
    brief = context.markdown();
    EXPECT_EQ(brief, golden("work-on-this-unreadable.md", brief));
    EXPECT_EQ(afterHeading(brief),
              "Its diff couldn't be read: fatal: bad object. Read the file itself, and `git diff` it if you need to.\n");

    context.diff = Diff::unchanged();
    EXPECT_EQ(afterHeading(context.markdown()),
              "Nothing: it is the same as where this branch left its base, the working tree included.\n");
    // An empty base is still fenced, showing as "``", and a base-side selection is described as
    // the left side.
    context.base = "";
    context.selection = Selection(2, 2, Selection::Version::base);
    brief = context.markdown();
    EXPECT_EQ(afterHeading(brief), "Nothing: it is the same as where this branch left ``, the working tree included.\n");
    EXPECT_NE(brief.find("- Selected: line 2 of the version at `` (the left side"), std::string::npos);
}

TEST(CodeWorkContextMarkdown, CutsTheDiffByCharacters) {
    const std::string emoji = "\U0001F469\u200D\U0001F4BB";  // one character of several code points
    // Builds exactly `characters` characters: that many minus one "x" and then the emoji.
    auto patchOf = [&](std::size_t characters) { return std::string(characters - 1, 'x') + emoji; };
    // At 100,000 characters the patch is kept whole with no note. One character more cuts it to
    // the first 100,000, all "x". That drops the emoji's several code points as one character, and
    // the note about the rest is added.
    CodeWorkContext context{"a", "/a", std::nullopt, std::nullopt, Diff::patch(patchOf(100000)), std::nullopt};
    auto whole = afterHeading(context.markdown());
    EXPECT_NE(whole.find(patchOf(100000) + "\n```\n"), std::string::npos);
    EXPECT_EQ(whole.find("goes on past"), std::string::npos);

    context.diff = Diff::patch(patchOf(100001));
    auto cut = afterHeading(context.markdown());
    EXPECT_TRUE(cut.ends_with(std::string(100000, 'x') +
                              "\n```\n\nThe diff goes on past 100000 characters: `git diff` on the file shows the "
                              "rest.\n"));
}

TEST(CodeWorkContextDiff, FromGitOrWithoutIt) {
    GitFixtures::Repository repo;
    repo.write("a.txt", "one\n");
    repo.run("git add a.txt && git commit -q -m a && git branch base");
    // A real repository: right after the commit the file is unchanged against "base". Once
    // rewritten, its patch must be exactly what `git diff base` prints.
    EXPECT_EQ(CodeWorkContext::diffFor("a.txt", repo.path(), "base", false), Diff::unchanged());
    repo.write("a.txt", "two\n");
    EXPECT_EQ(CodeWorkContext::diffFor("a.txt", repo.path(), "base", false),
              Diff::patch(repo.run("git diff base -- a.txt")));

    GitFixtures::FakeGit git("echo \"$*\" >> '" + (repo.dir().path() / "calls").string() +
                             "'; echo 'fatal: broken' >&2; exit 128");
    // An untracked file gets its answer without any git call, so "calls" is never written. A
    // tracked file meets the failing git and comes out unreadable.
    EXPECT_EQ(CodeWorkContext::diffFor("a.txt", repo.path(), "base", true), Diff::untracked());
    EXPECT_FALSE(fs::exists(repo.dir().path() / "calls"));
    auto failed = CodeWorkContext::diffFor("a.txt", repo.path(), "base", false);
    ASSERT_TRUE(std::holds_alternative<Diff::Unreadable>(failed.value));
}

}
