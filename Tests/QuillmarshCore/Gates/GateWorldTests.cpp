/*
 * Tests GateWorld::read and GateCondition::evaluate. GateWorld::read reads a repository's HEAD
 * commit, a fingerprint of its working tree, the paths changed since a base, and the commit origin
 * holds for a branch. GateCondition::evaluate decides whether a gate's "when" text applies, using
 * a Harness and a list of changed paths. The git test builds a real repository with
 * GitFixtures::Repository and edits files between reads, so it can compare fingerprints. The
 * condition test is a table in which each case pairs a when text, harness patterns and changed
 * paths with the expected kind and sentence.
 */
#include "QuillmarshCore/Gates/GateCondition.h"
#include "QuillmarshCore/Gates/GateWorld.h"

#include "QuillmarshCore/Git/Git.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Git/GitFixtures.h"

namespace {

using GitFixtures::Repository;
using Kind = GateCondition::Kind;
namespace fs = std::filesystem;

TEST(GateWorldRead, ReadsHeadTreeChangesAndWhatOriginHas) {
    Repository repo;
    repo.write("kept.txt", "1\n");
    repo.run("git add . && git commit -q -m kept");
    repo.addBareOrigin();
    // The branch is pushed and then fetched so that origin/feat/x exists locally, which is why the
    // first read expects pushed to equal HEAD.
    repo.run("git checkout -q -b feat/x && git push -q origin feat/x && git fetch -q origin");
    auto head = Git::line(repo.run("git rev-parse HEAD"));

    auto clean = GateWorld::read(repo.path(), "main", "feat/x");
    EXPECT_EQ(clean.head, head);
    EXPECT_EQ(clean.changed, std::vector<std::string>{});
    EXPECT_EQ(clean.pushed, head);
    ASSERT_TRUE(clean.tree);
    // The fingerprint is expected to hold nothing but digits and dashes.
    EXPECT_EQ(clean.tree->find_first_not_of("0123456789-"), std::string::npos);

    // A change of a tracked file's size and a new untracked file move the fingerprint.
    repo.write("kept.txt", "12\n");
    repo.write("b-new.txt", "n\n");
    repo.write("ignored.log", "x\n");
    repo.write(".gitignore", "*.log\n");
    // A branch name that begins with a dash yields no pushed commit, the same as the never-pushed
    // branch checked two lines below.
    auto changed = GateWorld::read(repo.path(), "main", "-bad");
    // The list is sorted, counts untracked files, and leaves out ignored.log because the new
    // .gitignore matches it, while .gitignore itself is listed.
    EXPECT_EQ(changed.changed, (std::vector<std::string>{".gitignore", "b-new.txt", "kept.txt"}));
    EXPECT_NE(changed.tree, clean.tree);
    EXPECT_EQ(changed.pushed, std::nullopt);
    EXPECT_EQ(GateWorld::read(repo.path(), "main", "never-pushed").pushed, std::nullopt);
    // On an unchanged working tree, runFingerprint gives the same value as the tree field of the
    // last read.
    EXPECT_EQ(GateWorld::runFingerprint(repo.path()), changed.tree);
    // Only the size of a file already changed moves: the stat lines alone carry that.
    repo.write("kept.txt", "123\n");
    // kept.txt is already in the changed list, so the path list stays the same, yet the
    // fingerprint moves because the file grows from 3 to 4 bytes.
    EXPECT_NE(GateWorld::runFingerprint(repo.path()), changed.tree);

    // Unrelated histories: no merge base, the rest still read.
    repo.run("git checkout -q --orphan lonely && git commit -q -m alone");
    auto lonely = GateWorld::read(repo.path(), "main", std::nullopt);
    EXPECT_EQ(lonely.changed, std::nullopt);
    EXPECT_TRUE(lonely.head && lonely.tree);
}

// A repository with no commit and a plain folder both read as a default GateWorld, with every
// field empty.
TEST(GateWorldRead, AFolderWithoutACommitGivesNothing) {
    Repository empty(false);
    EXPECT_EQ(GateWorld::read(empty.path(), std::nullopt, "main"), GateWorld{});
    TestSupport::TempDir plain;
    EXPECT_EQ(GateWorld::read(plain.path(), std::nullopt, std::nullopt), GateWorld{});
}

// Builds a Harness with only the front-end path pattern and the optional exclusion pattern set,
// used as the harness of each table case.
Harness frontEnd(std::optional<std::string> paths, std::optional<std::string> excluded = std::nullopt) {
    Harness harness;
    harness.frontendPaths = std::move(paths);
    harness.frontendExcluded = std::move(excluded);
    return harness;
}

TEST(GateConditionEvaluate, ChecksOnlyTheFrontEndCondition) {
    using Paths = std::optional<std::vector<std::string>>;
    struct Case {
        std::optional<std::string> when;
        Harness harness;
        Paths changed;
        GateCondition expected;
    };
    // Two of the three paths start with web/, so ^web/ matches web/a.ts and web/b.ts and not
    // api/a.go.
    const Paths three = std::vector<std::string>{"api/a.go", "web/a.ts", "web/b.ts"};
    // Blank or absent text always applies, and other text is left unchecked. The front-end phrase
    // is recognised in several spellings and with surrounding spaces. It is unchecked when a
    // pattern is missing or unreadable or when the changes are unknown. Otherwise ^web/ matches
    // two paths, giving "web/a.ts and 1 more", and excluding a\.ts$ leaves only web/b.ts.
    const Case cases[] = {
        {std::nullopt, {}, three, {Kind::always, ""}},
        {" \t ", {}, three, {Kind::always, ""}},
        {"when the API changes",
         frontEnd("^web/"),
         three,
         {Kind::unchecked, "\u201Cwhen the API changes\u201D is defined in the harness's prose, so Quillmarsh can't "
                           "check it."}},
        {"frontend_affected",
         frontEnd(std::nullopt),
         three,
         {Kind::unchecked, "The harness has no frontend_paths, so \u201Cfrontend_affected\u201D can't be checked."}},
        {"front-end affected",
         frontEnd("(web"),
         three,
         {Kind::unchecked,
          "frontend_paths isn't a pattern this Mac can read, so \u201Cfront-end affected\u201D can't be checked."}},
        {"Front end affected",
         frontEnd("^web/", "[z"),
         three,
         {Kind::unchecked, "frontend_excluded isn't a pattern this Mac can read, so \u201CFront end affected\u201D "
                           "can't be checked."}},
        {" frontend_affected ",
         frontEnd("^web/"),
         std::nullopt,
         {Kind::unchecked,
          "The branch's changes couldn't be read, so \u201Cfrontend_affected\u201D can't be checked."}},
        {"frontend_affected", frontEnd("^web/"), three, {Kind::applies, "Front end affected: web/a.ts and 1 more"}},
        {"frontend_affected", frontEnd("^web/", "a\\.ts$"), three, {Kind::applies, "Front end affected: web/b.ts"}},
        {"frontend_affected",
         frontEnd("^WEB/"),
         three,
         {Kind::notNeeded, "No changed path is front end (frontend_paths)."}},
        {"frontend_affected",
         frontEnd("^web/", ""),
         std::vector<std::string>{},
         {Kind::notNeeded, "Nothing has changed yet."}},
    };
    for (const auto& c : cases) {
        // Every case uses the same gate, so only the when text, harness and changes vary.
        Harness::Gate gate{"ui", "npm test", c.when, false};
        // The when text is streamed so that a failure names its case.
        EXPECT_EQ(GateCondition::evaluate(gate, c.harness, c.changed), c.expected) << c.when.value_or("(none)");
    }
    // notNeeded skips the gate, while unchecked does not.
    EXPECT_TRUE((GateCondition{Kind::notNeeded, "x"}.skips()));
    EXPECT_FALSE((GateCondition{Kind::unchecked, "x"}.skips()));
    EXPECT_TRUE(GateCondition::isFrontEnd("Frontend affected 2"));
    EXPECT_FALSE(GateCondition::isFrontEnd("frontend changed"));
}

}
