/*
 * Tests CodeChanges::read, which lists a branch's changes against a base. It covers committed,
 * staged, unstaged and untracked files with line counts, renames kept as one entry, and the
 * special outcomes outside git, on a detached head and without a merge base. The helpers
 * parseNameStatus and countLines are tested directly on NUL-separated git output and on file
 * contents. CodeChangeList is checked for its review sections, its first file to review and
 * whether a DiffSummary has gone stale. Branch builds each repository with a base commit on main
 * and then switches to a work branch.
 */
#include "QuillmarshCore/Code/CodeChanges.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/GitDiff.h"
#include "QuillmarshCore/Git/GitFixtures.h"

#include <gtest/gtest.h>

#include <set>

using GitFixtures::Repository;
using Status = CodeChange::Status;
using namespace std::string_literals;

namespace {

// Builds an expected CodeChange. The argument order differs from the aggregate's, which takes
// oldPath second.
CodeChange change(std::string path, Status status, std::optional<std::int64_t> added,
                  std::optional<std::int64_t> removed, bool binary = false, bool untracked = false,
                  std::optional<std::string> oldPath = std::nullopt) {
    return {std::move(path), std::move(oldPath), status, added, removed, binary, untracked};
}

// Unwraps the list from an outcome, throwing so the test stops when read returned some other
// outcome.
CodeChangeList listOf(const CodeChanges::Outcome& outcome) {
    auto* list = outcome.list();
    if (!list) throw std::runtime_error("no change list");
    return *list;
}

// Puts a NUL after each field, matching git's -z output, so {"M", "a"} becomes M\0a\0.
std::string nul(std::initializer_list<std::string_view> fields) {
    std::string text;
    for (auto field : fields) (text += field) += '\0';
    return text;
}

// A repository on branch work, started from main with a.txt, old.c, b.txt and a binary file.
struct Branch {
    Repository repo;
    Branch() {
        repo.write("a.txt", "1\n2\n3\n");
        repo.write("old.c", "int one;\nint two;\nint three;\nint four;\nint five;\nint six;\n");
        repo.write("b.txt", "x\n");
        // The NUL bytes make this a binary file, so its line counts come back absent.
        repo.write("bin.dat", std::string("\0\1\2", 3));
        // main keeps the base commit and work starts from it, so main's commit is the merge base.
        repo.run("git add -A && git commit -q -m base && git checkout -q -b work");
    }
};

}

// Makes changes at every stage: committed on work, staged, unstaged and untracked. read must merge
// them all against the merge base with main.
TEST(CodeChanges, ReadsEveryKindOfChangeInReviewOrder) {
    Branch b;
    b.repo.write("a.txt", "1\n2\n3\n4\n");
    b.repo.write("bin.dat", std::string("\0\3", 2));
    b.repo.run("git commit -q -am committed");
    b.repo.run("git mv old.c new.c && echo 'int seven;' >> new.c && git add new.c");  // staged
    b.repo.write("b.txt", "y\n");                                                       // unstaged
    b.repo.write("notes.md", "a\nb");                                                   // untracked

    auto list = listOf(CodeChanges::read(b.repo.path(), "main"));
    EXPECT_EQ(list.branch, "work");
    EXPECT_EQ(list.base, "main");
    EXPECT_EQ(list.mergeBase, Git::line(b.repo.run("git rev-parse main")));
    EXPECT_EQ(list.root, b.repo.path());
    // The rename counts one added line because only "int seven;" was appended. notes.md has no
    // final line feed yet still counts two lines.
    std::vector<CodeChange> expected{
        change("b.txt", Status::modified, 1, 1),
        change("a.txt", Status::modified, 1, 0),
        change("new.c", Status::renamed, 1, 0, false, false, "old.c"),
        change("bin.dat", Status::modified, std::nullopt, std::nullopt, true),
        change("notes.md", Status::added, 2, 0, false, true),
    };
    EXPECT_EQ(list.files, expected);
    // Totals: 1+1+1+2 added and 1 removed across the text files, with the binary file's absent
    // counts left out.
    EXPECT_EQ(list.added(), 5);
    EXPECT_EQ(list.removed(), 1);

    // The same files as git's own views: the name-status diff and the untracked entries of status.
    std::set<std::string> fromGit;
    // Cross-checks against git itself. Every path in the name-status diff from the merge base,
    // plus every "? " untracked entry of porcelain v2 status, must be listed, no more and no
    // fewer.
    for (const auto& [path, entry] : CodeChanges::parseNameStatus(
             b.repo.run("git diff --name-status -M -z " + list.mergeBase)))
        fromGit.insert(path);
    auto status = b.repo.run("git status --porcelain=v2 -z");
    for (auto entry : Text::allPieces(status, '\0'))
        if (entry.starts_with("? ")) fromGit.insert(std::string(entry.substr(2)));
    std::set<std::string> listed;
    for (const auto& file : list.files) listed.insert(file.path);
    EXPECT_EQ(listed, fromGit);
}

// With diff.renames off, git's summary shows old.c and new.c apart, yet read still reports one
// renamed entry and is not stale against that summary.
TEST(CodeChanges, ARenameStaysOneChangeWhenGitDetectsNoRenames) {
    Branch b;
    b.repo.run("git config diff.renames false");
    b.repo.run("git mv old.c new.c && echo 'int seven;' >> new.c && git commit -q -am moved");
    // An empty untracked file is listed with zero added lines.
    b.repo.write("todo.txt", "");
    auto summary = GitDiff::summary(b.repo.path(), "main");
    ASSERT_EQ(summary.files.size(), 3u) << "the summary shows the rename under both paths";

    auto list = listOf(CodeChanges::read(b.repo.path(), "main"));
    std::vector<CodeChange> expected{
        change("new.c", Status::renamed, 1, 0, false, false, "old.c"),
        change("todo.txt", Status::added, 0, 0, false, true),
    };
    EXPECT_EQ(list.files, expected);
    EXPECT_FALSE(list.isStale(summary));
}

TEST(CodeChanges, AnswersOutsideGitOnADetachedHeadAndWithoutAMergeBase) {
    TestSupport::TempDir outside;
    EXPECT_EQ(CodeChanges::read(outside.path()), CodeChanges::Outcome::notRepository());

    Branch detached;
    detached.repo.run("git checkout -q --detach");
    EXPECT_EQ(CodeChanges::read(detached.repo.path()), CodeChanges::Outcome::noBranch());

    // The base other shares no history with work, so the list compares against HEAD. Only the
    // uncommitted edit to a.txt shows: 3 lines become 1, so 2 removed and none added.
    Branch unrelated;
    unrelated.repo.run("git checkout -q --orphan other && git rm -rfq . && echo o > o.txt && git add o.txt"
                       " && git commit -q -m other && git checkout -q work");
    unrelated.repo.write("a.txt", "1\n");
    auto list = listOf(CodeChanges::read(unrelated.repo.path(), "other"));
    EXPECT_EQ(list.base, "other");
    EXPECT_EQ(list.mergeBase, "HEAD");
    EXPECT_EQ(list.files, std::vector{change("a.txt", Status::modified, 0, 2)});
}

// R and C records carry two paths and are keyed by the new one. A rename keeps its old path, a
// copy counts as added and a type change T as modified.
TEST(CodeChanges, ParsesNameStatusRecords) {
    auto full = CodeChanges::parseNameStatus(
        nul({"M", "a.txt", "R087", "old.c", "new.c", "C100", "x.h", "y.h", "T", "link"}));
    std::map<std::string, CodeChanges::NameStatus> expected{
        {"a.txt", {Status::modified, std::nullopt}},
        {"new.c", {Status::renamed, "old.c"}},
        {"y.h", {Status::added, std::nullopt}},
        {"link", {Status::modified, std::nullopt}},
    };
    EXPECT_EQ(full, expected);

    struct Case {
        const char* name;
        std::string text;
        std::map<std::string, CodeChanges::NameStatus> records;
    };
    // A record cut off at the end is dropped without losing the earlier ones, an empty path is
    // skipped, and a repeated path keeps its later record.
    const Case cases[] = {
        {"cut mid-rename", nul({"A", "n.c", "D", "gone.c"}) + std::string("R100") + '\0' + "only-old",
         {{"n.c", {Status::added, std::nullopt}}, {"gone.c", {Status::deleted, std::nullopt}}}},
        {"cut before a path", "M\0"s, {}},
        {"an empty path is skipped", nul({"M", "", "D", "d"}), {{"d", {Status::deleted, std::nullopt}}}},
        {"a later record wins", nul({"M", "p", "D", "p"}), {{"p", {Status::deleted, std::nullopt}}}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodeChanges::parseNameStatus(c.text), c.records);
    }
}

// countLines counts line feeds plus a final unterminated line. It reports binary when a NUL falls
// in the first 8000 bytes, and gives no count once the file passes 1048576 bytes.
TEST(CodeChanges, CountsLinesOfUntrackedFiles) {
    TestSupport::TempDir dir;
    struct Case {
        const char* name;
        std::string contents;
        CodeChanges::LineCount count;
    };
    // The NUL sits at byte index 7999, the last of the first 8000, so the file still counts as
    // binary.
    std::string nulLate(7999, 'a');
    nulLate += '\0';
    const Case cases[] = {
        {"two lines", "a\nb", {2, false}},
        {"one line", "a\n", {1, false}},
        {"empty", "", {0, false}},
        {"NUL in the first 8000 bytes", nulLate, {std::nullopt, true}},
        {"NUL after them", std::string(8000, 'a') + '\0', {1, false}},
        {"exactly the limit", std::string(1'048'575, 'a') + "\n", {1, false}},
        {"one byte over", std::string(1'048'577, 'a'), {std::nullopt, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::writeFile(dir / "f", c.contents);
        EXPECT_EQ(CodeChanges::countLines(dir / "f"), c.count);
    }
    // A missing file, and each odd file kind in TestSupport::strangers, gives the empty LineCount
    // rather than an error.
    EXPECT_EQ(CodeChanges::countLines(dir / "missing"), CodeChanges::LineCount{});
    for (auto stranger : TestSupport::strangers) {
        SCOPED_TRACE(TestSupport::describe(stranger));
        TestSupport::place(stranger, dir / "odd");
        EXPECT_EQ(CodeChanges::countLines(dir / "odd"), CodeChanges::LineCount{});
    }
}

// The test file goes to the tests section, while yarn.lock and dist/app.min.js go to generated.
// firstToReview picks the test file, and with only generated files it picks go.sum rather than the
// first file listed.
TEST(CodeChangeList, SectionsAndTheFirstFileToReview) {
    CodeChangeList mixed("w", "main", "HEAD", "/r",
                         {change("yarn.lock", Status::modified, 9, 9), change("tests/a_test.go", Status::added, 1, 0),
                          change("dist/app.min.js", Status::modified, 1, 1)});
    auto sections = mixed.sections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].group, CodeReviewGroup::tests);
    EXPECT_EQ(sections[1].group, CodeReviewGroup::generated);
    EXPECT_EQ(sections[1].files.size(), 2u);
    EXPECT_EQ(mixed.firstToReview()->path, "tests/a_test.go");

    CodeChangeList generated("w", "main", "HEAD", "/r",
                             {change("yarn.lock", Status::modified, 1, 1), change("go.sum", Status::modified, 5, 5)});
    EXPECT_EQ(generated.firstToReview()->path, "go.sum");
    EXPECT_EQ(CodeChangeList().firstToReview(), std::nullopt);
    EXPECT_EQ(mixed.file("yarn.lock")->added, 9);
    EXPECT_EQ(mixed.file("nope"), std::nullopt);

    // name and folder split the path at its last slash, and a top-level file has an empty folder.
    auto c = change("src/app/main.c", Status::renamed, 1, 0);
    EXPECT_EQ(c.name(), "main.c");
    EXPECT_EQ(c.folder(), "src/app");
    EXPECT_EQ(change("top.c", Status::added, 0, 0).folder(), "");
    EXPECT_EQ(CodeChange::title(Status::renamed), "Renamed");
    // fromRawValue has no Status for T and gives nullopt, while parseNameStatus maps T to
    // modified.
    EXPECT_EQ(fromRawValue<Status>("R"), Status::renamed);
    EXPECT_EQ(fromRawValue<Status>("T"), std::nullopt);
}

// A missing summary, or one for another base, is not stale. A rename may appear under both paths,
// but an extra file, a missing file or a changed or absent count marks the summary stale.
TEST(CodeChangeList, TellsWhenASummaryIsStale) {
    CodeChangeList list("w", "main", "abc", "/r",
                        {change("a.c", Status::modified, 3, 1),
                         change("new.c", Status::renamed, 1, 0, false, false, "old.c"),
                         change("u.txt", Status::added, 2, 0, false, true)});
    using File = DiffSummary::File;
    auto summary = [](std::string base, std::vector<File> files) { return DiffSummary{std::move(base), std::move(files)}; };
    // newSide's 8 added lines differ from the rename's 1, yet the same-files case is not stale, so
    // the rename's counts are not compared.
    const File a{"a.c", 3, 1, false}, oldSide{"old.c", 0, 7, false}, newSide{"new.c", 8, 0, false},
        untracked{"u.txt", std::nullopt, std::nullopt, true};
    struct Case {
        const char* name;
        std::optional<DiffSummary> summary;
        bool stale;
    };
    const Case cases[] = {
        {"no summary", std::nullopt, false},
        {"another base", summary("dev", {File{"other.c", 1, 1, false}}), false},
        {"the same files", summary("main", {a, newSide, untracked}), false},
        {"a rename under old and new path", summary("main", {a, newSide, oldSide, untracked}), false},
        {"a file the list lacks", summary("main", {a, newSide, untracked, File{"z.c", 1, 0, false}}), true},
        {"a file gone", summary("main", {a, newSide}), true},
        {"a changed added count", summary("main", {File{"a.c", 4, 1, false}, newSide, untracked}), true},
        {"a count that became absent", summary("main", {File{"a.c", 3, std::nullopt, false}, newSide, untracked}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list.isStale(c.summary), c.stale);
    }
}
