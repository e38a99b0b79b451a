/*
 * Tests GitDiff. summary lists the files changed since the merge base of HEAD and a base ref,
 * untracked files included with unknown counts. baseRef picks that base, patch gives one file's
 * diff, and parseNumstat reads git's NUL-separated numstat output. prepareTopic builds a topic
 * branch that holds a rename, a binary change, a path with odd characters, untracked and ignored
 * files, and uncommitted edits.
 */
#include "QuillmarshCore/Git/GitDiff.h"

#include <gtest/gtest.h>

#include "GitFixtures.h"
#include "QuillmarshCore/Git/Git.h"

// gtest calls this to print a File in failure messages, showing unknown counts as "?".
void PrintTo(const DiffSummary::File& file, std::ostream* out) {
    *out << "{" << file.path << " +" << (file.added ? std::to_string(*file.added) : "?") << " -"
         << (file.removed ? std::to_string(*file.removed) : "?") << (file.untracked ? " untracked" : "") << "}";
}

namespace {

using File = DiffSummary::File;
using GitFixtures::Repository;

// The tab and the non-ASCII letters check that paths survive exactly, byte for byte.
const std::string oddPath = "tab\there \xC3\xA9t\xC3\xA9.txt";  // a tab and non-ASCII letters

// main has a few files; topic renames one, changes a binary, commits part of its work and leaves
// the rest uncommitted; main moves on afterwards, which must not show.
void prepareTopic(const Repository& repo) {
    repo.write(".gitignore", "*.log\n");
    repo.write("old-name.txt", "one\ntwo\nthree\nfour\nfive\n");
    repo.write("keep.txt", "a\nb\n");
    repo.write(oddPath, "x\n");
    // printf writes a NUL byte, so git treats bin.dat as binary and its line counts come back
    // unknown.
    repo.run("printf 'bin\\000ary' > bin.dat && git add -A && git commit -qm base");
    // The rename keeps the content, so new-name.txt later shows 0 added and 0 removed.
    repo.run("git checkout -q -b topic && git mv old-name.txt new-name.txt && printf 'bin\\000ARY\\001' > bin.dat"
             " && git commit -qam topic");
    repo.write("keep.txt", "a\nB\nc\n");
    repo.write(oddPath, "y\n");
    repo.write("newdir/one.txt", "1\n");
    repo.write("newdir/two.txt", "2\n");
    // .gitignore matches build.log, so it must not show.
    repo.write("build.log", "ignored\n");
}

TEST(GitDiffSummary, MatchesWhatGitSaysAgainstTheMergeBase) {
    Repository repo;
    prepareTopic(repo);
    // The stash hides the topic work, including untracked files, while main gains a commit, and
    // then brings it back; main-only.txt must not show because the diff is taken against the merge
    // base.
    repo.run("git stash -q -u && git checkout -q main && echo later > main-only.txt && git add -A"
             " && git commit -qm later && git checkout -q topic && git stash pop -q");
    auto summary = GitDiff::summary(repo.path(), "main");
    EXPECT_EQ(summary.base, "main");
    std::vector<File> expected{
        {"bin.dat", std::nullopt, std::nullopt, false},
        {"keep.txt", 2, 1, false},
        {"new-name.txt", 0, 0, false},
        {"newdir/one.txt", std::nullopt, std::nullopt, true},
        {"newdir/two.txt", std::nullopt, std::nullopt, true},
        {oddPath, 1, 1, false},
    };
    EXPECT_EQ(summary.files, expected);
    // 3 is 2 lines from keep.txt plus 1 from the odd path, and removed is 1 plus 1; unknown counts
    // add nothing.
    EXPECT_EQ(summary.added(), 3);
    EXPECT_EQ(summary.removed(), 2);

    // The tracked paths are exactly the ones git's own name-status listing names (new names for renames).
    auto listing = repo.run("git diff --name-status -M -z $(git merge-base HEAD main)");
    std::vector<std::string> fields;
    for (size_t start = 0; start < listing.size();) {
        auto end = listing.find('\0', start);
        fields.push_back(listing.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> named;
    // For example, "R100", "old-name.txt", "new-name.txt" takes the third field and steps three
    // fields.
    for (size_t i = 0; i < fields.size();) {
        bool renamed = fields[i][0] == 'R' || fields[i][0] == 'C';
        named.push_back(fields[i + (renamed ? 2 : 1)]);
        i += renamed ? 3 : 2;
    }
    // Sorted to match the path order of summary.files.
    std::sort(named.begin(), named.end());
    std::vector<std::string> tracked;
    for (const auto& file : summary.files)
        if (!file.untracked) tracked.push_back(file.path);
    EXPECT_EQ(tracked, named);
}

TEST(GitDiffSummary, BaseFallsBackAndMergeBaseFallsBackToHEAD) {
    Repository repo;
    repo.write("a.txt", "a\n");
    repo.run("git add -A && git commit -qm a && git checkout -q --orphan unrelated && git rm -q -rf . "
             "&& echo u > u.txt && git add -A && git commit -qm u && echo v >> u.txt");
    struct Case {
        std::optional<std::string> requested;
        std::string base;
    };
    // An absent ref, an option-like ref, an empty ref, a missing ref, or a ref naming a blob falls
    // back to main; a valid commit expression such as HEAD~0 is kept as given.
    const Case cases[] = {
        {std::nullopt, "main"}, {"-x", "main"},         {"", "main"},
        {"nosuch", "main"},     {"HEAD:u.txt", "main"},  // names a blob, not a commit
        {"main", "main"},       {"HEAD~0", "HEAD~0"},
    };
    for (const auto& c : cases) EXPECT_EQ(GitDiff::baseRef(c.requested, repo.path()), c.base);
    // No merge base with main: only the uncommitted change shows.
    EXPECT_EQ(GitDiff::summary(repo.path()).files, (std::vector<File>{{"u.txt", 1, 0, false}}));
}

TEST(GitDiffSummary, OnlyUntrackedFilesAndNoCommitsAtAll) {
    Repository repo;
    repo.write("z.txt", "z\n");
    repo.write("a b/c.txt", "c\n");
    auto summary = GitDiff::summary(repo.path());
    // Untracked files are listed one by one even in a folder and with no tracked change; the last
    // check shows that a repository without any commit throws instead.
    EXPECT_EQ(summary.files, (std::vector<File>{{"a b/c.txt", {}, {}, true}, {"z.txt", {}, {}, true}}));
    EXPECT_EQ(summary.added(), 0);
    Repository empty(false);
    EXPECT_THROW(GitDiff::summary(empty.path()), Git::Failure);
}

TEST(GitDiffPatch, OneFileAgainstTheMergeBase) {
    Repository repo;
    prepareTopic(repo);
    auto patch = GitDiff::patch("keep.txt", repo.path(), "main");
    // The hunk shows b replaced by B and c added.
    EXPECT_NE(patch.find("-b\n+B\n+c\n"), std::string::npos) << patch;
    // Against the merge base, the renamed file appears as a new file when only its new path is
    // asked for.
    EXPECT_NE(GitDiff::patch("new-name.txt", repo.path(), "main").find("new file mode"), std::string::npos);
    // An untracked file gives an empty patch.
    EXPECT_EQ(GitDiff::patch("newdir/one.txt", repo.path(), "main"), "");
    EXPECT_EQ(GitDiff::patch("--cached", repo.path(), "main"), "");  // a path, never an option
}

TEST(GitDiffPatch, APathIsNeverAPattern) {
    Repository repo;
    for (const char* name : {"*.txt", "b.txt", ":(glob)c"}) repo.write(name, "old\n");
    repo.run("git add -A && git commit -qm files");
    for (const char* name : {"*.txt", "b.txt", ":(glob)c"}) repo.write(name, "new\n");
    // b.txt changed too, but must never appear, because "*.txt" and ":(glob)c" are read as literal
    // names.
    for (const std::string name : {"*.txt", ":(glob)c"}) {
        auto patch = GitDiff::patch(name, repo.path(), "main");
        EXPECT_NE(patch.find("+++ b/" + name + "\n"), std::string::npos) << patch;
        EXPECT_EQ(patch.find("b.txt"), std::string::npos) << patch;
        // Searching from position 1 skips the header at position 0, so any hit would be a second
        // file.
        EXPECT_EQ(patch.find("diff --git", 1), std::string::npos) << patch;  // that one file only
    }
}

TEST(GitDiffParseNumstat, ReadsRecordsAndDropsWhatItCannot) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::vector<File> files;
    };
    // A rename has an empty path field followed by the old and new paths, and the new one is kept.
    // Records with fewer than two tabs or a cut-short rename are dropped. In "+4\tz\tp", z reads
    // as an unknown removed count.
    const Case cases[] = {
        {"", {}},
        {"1\t2\ta.txt\0"s, {{"a.txt", 1, 2, false}}},
        {"-\t-\tbin\0"s, {{"bin", {}, {}, false}}},
        {"3\t0\ta\tb\tc\0"s, {{"a\tb\tc", 3, 0, false}}},  // only two tabs split
        {"0\t0\t\0old\0new\0"
         "1\t1\tnext\0"s,
         {{"new", 0, 0, false}, {"next", 1, 1, false}}},
        {"0\t0\t\0old\0"s, {}},  // rename cut short
        {"0\t0\t\0"s, {}},
        {"no tabs\0x\ty\0+4\tz\tp\0"s, {{"p", 4, {}, false}}},
    };
    for (const auto& c : cases) EXPECT_EQ(GitDiff::parseNumstat(c.text), c.files);
}

}
