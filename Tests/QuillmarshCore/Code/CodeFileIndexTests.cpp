/*
 * Checks how a folder's files are listed inside a Git repository and how changed files are matched
 * to that listing. The tests run real git in fixture repositories, so ignored and untracked files,
 * merge conflicts, deletions and awkward names are listed the way git reports them. An index holds
 * the repository root, the folder's prefix within it and sorted folder-relative paths. It maps a
 * change to a path differently depending on whether the change is tracked or untracked.
 */
#include "QuillmarshCore/Code/CodeFileIndex.h"

#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/GitFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using GitFixtures::Repository;

namespace {

// Reads a folder and records a failure unless the outcome is an index; in that case std::get then
// throws.
CodeFileIndex filesOf(const std::filesystem::path& folder) {
    auto outcome = CodeFiles::read(folder);
    EXPECT_TRUE(std::holds_alternative<CodeFileIndex>(outcome));
    return std::get<CodeFileIndex>(outcome);
}

CodeChange change(std::string path, bool untracked = false) {
    CodeChange c;
    c.path = std::move(path);
    c.untracked = untracked;
    return c;
}

}

TEST(CodeFileIndex, SubfolderListsItsFilesAndMapsChanges) {
    Repository repo;
    repo.write("app/main.c", "int main;\n");
    repo.write("lib/x.c", "x\n");
    repo.run("git add . && git commit -q -m files");
    repo.write("app/notes.txt", "untracked\n");
    repo.write("app/.gitignore", "ignored.o\n");
    repo.write("app/ignored.o", "o\n");

    // Opening the subfolder gives the prefix app/, the canonical repository root, and paths sorted
    // relative to app. ignored.o and the files under lib are left out.
    auto index = filesOf(repo.path() / "app");
    EXPECT_EQ(index.prefix, "app/");
    EXPECT_EQ(index.root, std::filesystem::canonical(repo.path()));
    EXPECT_EQ(index.paths, (std::vector<std::string>{".gitignore", "main.c", "notes.txt"}));

    // Tracked changes carry repository-relative paths such as app/main.c, while untracked ones are
    // relative to the opened folder. So main.c finds app/main.c, and notes.txt finds the untracked
    // notes.txt.
    CodeChangeList list("main", "main", "HEAD", repo.path(),
                        {change("app/main.c"), change("lib/x.c"), change("notes.txt", true)});
    EXPECT_EQ(index.change("main.c", list), change("app/main.c"));
    EXPECT_EQ(index.change("notes.txt", list), change("notes.txt", true));
    EXPECT_EQ(index.change("x.c", list), std::nullopt);
    EXPECT_EQ(index.change("main.c", std::nullopt), std::nullopt);
    // A change outside the folder's prefix has no path in the index.
    EXPECT_EQ(index.path(change("lib/x.c")), std::nullopt);
    auto keyed = index.changes(list);
    EXPECT_EQ(keyed.size(), 2u);
    EXPECT_EQ(keyed.at("main.c"), change("app/main.c"));
    EXPECT_EQ(keyed.at("notes.txt"), change("notes.txt", true));
}

TEST(CodeFileIndex, AnUntrackedEntryAtTheFullPathDefersToTheUntrackedSearch) {
    // An untracked entry is searched for only by its folder-relative path, so app/a.c does not
    // match a.c even though prefix plus name equals it.
    CodeFileIndex index("/r", "app/", {});
    CodeChangeList list;
    list.files = {change("app/a.c", true), change("a.c", true)};
    EXPECT_EQ(index.change("a.c", list), change("a.c", true));
    list.files = {change("app/a.c", true)};
    EXPECT_EQ(index.change("a.c", list), std::nullopt);
}

TEST(CodeFileIndex, ListingMatchesGitForAwkwardNamesConflictsAndDeletions) {
    Repository repo;
    repo.write("line\nfeed.txt", "a\n");
    repo.write("-n", "dash\n");
    repo.write("gone.txt", "gone\n");
    repo.write("both.txt", "base\n");
    repo.run("git add . && git commit -q -m base"
             " && git checkout -q -b other && echo other > both.txt && git commit -qam other"
             " && git checkout -q main && echo mine > both.txt && git commit -qam mine"
             " && (git merge -q other || true) && rm gone.txt");
    auto fromGit = CodeFiles::parse(Git::runData({"ls-files", "-z", "--cached", "--others", "--exclude-standard"},
                                                 repo.path(), std::nullopt, 60));
    EXPECT_EQ(std::ranges::count(fromGit, "both.txt"), 3);  // one entry per conflict stage

    // The index lists the conflicted file once and keeps gone.txt, which is deleted from disk but
    // still in the index. Paths sort by bytes, so -n comes first.
    auto index = filesOf(repo.path());
    EXPECT_EQ(index.prefix, "");
    EXPECT_EQ(index.paths, (std::vector<std::string>{"-n", "both.txt", "gone.txt", "line\nfeed.txt"}));
}

TEST(CodeFileIndex, ParsesNulSeparatedBytesRepairingBadUtf8) {
    // Empty pieces between NULs are dropped, and the invalid byte is replaced with the bytes the
    // expectation shows.
    EXPECT_EQ(CodeFiles::parse(std::string("a\0\0b c\0caf\xe9\0", 12)),
              (std::vector<std::string>{"a", "b c", "caf\xEF\xBF\xBD"}));
    EXPECT_EQ(CodeFiles::parse(""), std::vector<std::string>{});
    // The constructor sorts by bytes and removes duplicates, so uppercase B comes before a.
    EXPECT_EQ(CodeFileIndex("/r", "", {"b", "B", "a", "b"}).paths, (std::vector<std::string>{"B", "a", "b"}));
}

TEST(CodeFileIndex, OutsideGitIsNotARepositoryAndABareOneThrows) {
    TestSupport::TempDir plain;
    // A folder outside any repository is an outcome, not an error. A bare repository, which has no
    // working tree, throws Git::Failure.
    EXPECT_TRUE(std::holds_alternative<CodeFiles::NotRepository>(CodeFiles::read(plain.path())));
    GitFixtures::sh(plain.path(), "git init -q --bare bare.git");
    EXPECT_THROW(CodeFiles::read(plain.path() / "bare.git"), Git::Failure);
    Repository empty(false);
    EXPECT_EQ(filesOf(empty.path()).paths, std::vector<std::string>{});
}
