/*
 * Checks the text-only pieces around worktrees: reading git's NUL-separated porcelain worktree
 * listing into Entry values, making branch names from a log reference and title, cutting names to
 * fit a file name, reading log references out of batch branch names, and a port range's span and
 * count. The PrintTo overload lets gtest show Entry values in failure messages. Only the first
 * test runs git, to get real listings; the others feed strings straight in.
 */
#include "QuillmarshCore/Git/BatchBranch.h"
#include "QuillmarshCore/Harness/WorktreeConfig.h"
#include "QuillmarshCore/Worktrees/Worktrees.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Git/GitFixtures.h"

namespace Worktrees {
// gtest finds this through argument-dependent lookup in Worktrees; an absent head or branch prints
// as "-".
void PrintTo(const Entry& entry, std::ostream* out) {
    *out << "{" << entry.path << " head " << entry.head.value_or("-") << " branch " << entry.branch.value_or("-")
         << (entry.isMain ? " main" : "") << (entry.isBare ? " bare" : "") << (entry.isLocked ? " locked" : "")
         << (entry.isPrunable ? " prunable" : "") << "}";
}
}

namespace {

using GitFixtures::Repository;
using Worktrees::Entry;

TEST(WorktreesParseList, ReadsRealListingsWithLockedDetachedPrunableAndBare) {
    Repository repo;
    // The gone worktree's folder is deleted after it is added, so git lists it as prunable.
    repo.run("git worktree add -q ../locked -b locked && git worktree lock --reason 'on a disk' ../locked"
             " && git worktree add -q --detach ../detached && git worktree add -q ../gone -b gone && rm -rf ../gone");
    auto head = GitFixtures::sh(repo.path(), "git rev-parse HEAD");
    // Drops rev-parse's trailing newline so the hash compares as it is.
    head.pop_back();
    auto listing = GitFixtures::sh(repo.path(), "git worktree list --porcelain -z");
    auto top = repo.dir().path();
    // Fields follow PrintTo's order: path, head, branch, then the main, bare, locked and prunable
    // flags. The real listing's "refs/heads/main" arrives as "main".
    std::vector<Entry> expected{
        {repo.path(), head, "main", true, false, false, false},
        {top / "detached", head, std::nullopt, false, false, false, false},
        {top / "gone", head, "gone", false, false, false, true},
        {top / "locked", head, "locked", false, false, true, false},
    };
    EXPECT_EQ(Worktrees::parseList(listing), expected);

    repo.addBareOrigin();
    auto bare = GitFixtures::sh(top / "origin.git", "git worktree list --porcelain -z");
    // A bare repository gives no head and no branch, with main and bare set.
    EXPECT_EQ(Worktrees::parseList(bare), (std::vector<Entry>{{top / "origin.git", {}, {}, true, true, false, false}}));
}

TEST(WorktreesParseList, PassesOverWhatItDoesNotKnow) {
    using namespace std::string_literals;
    struct Case {
        std::string listing;
        std::vector<Entry> entries;
    };
    // Keys seen before any "worktree" field are dropped, and unknown keys are skipped. The first
    // entry is marked main. An empty field closes the entry, so a HEAD after it belongs to no
    // entry. A branch without a refs/heads/ prefix is kept as given, a path keeps its space, and
    // prunable sets the flag whatever its reason text.
    const Case cases[] = {
        {"", {}},
        {"HEAD abc\0branch refs/heads/x\0\0"s, {}},  // no entry being built
        {"worktree /a\0branch feature\0future-key v\0"s, {{"/a", {}, "feature", true, false, false, false}}},
        {"worktree /a\0\0HEAD abc\0worktree /b\0locked\0"s,  // the empty field closes /a
         {{"/a", {}, {}, true, false, false, false}, {"/b", {}, {}, false, false, true, false}}},
        {"worktree /w x\0prunable gitdir file points to non-existent location\0"s,
         {{"/w x", {}, {}, true, false, false, true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Worktrees::parseList(c.listing), c.entries);
}

TEST(WorktreesBranchName, JoinsWordsOfReferenceAndTitle) {
    struct Case {
        const char* ref;
        const char* title;
        int maxWords;
        const char* name;
    };
    // Words are lowercased and joined by dashes, and the title is limited to maxWords words.
    // Punctuation and underscores split words. When nothing is left, the name is "work". Non-ASCII
    // letters are lowercased too.
    const Case cases[] = {
        {"KEP-12", "Fix the login page!", 6, "kep-12-fix-the-login-page"},
        {"KEP-12", "one two three four five six seven", 6, "kep-12-one-two-three-four-five-six"},
        {"KEP-12", "one two", 0, "kep-12"},
        {"", "", 6, "work"},
        {"--", "?!", 6, "work"},
        {"ÄB-3", "Größe über 東京 snake_case", 6, "äb-3-größe-über-東京-snake-case"},
        {"X-1", "cafe\xCC\x81 au lait", 6, "x-1-cafe\xCC\x81-au-lait"},  // a combining mark stays in its word
    };
    for (const auto& c : cases) EXPECT_EQ(Worktrees::branchName(c.ref, c.title, c.maxWords), c.name) << c.title;
}

// A file name holds at most 255 bytes, and git locks a branch in "<name>.lock" beside its ref: a
// made name is cut to 250 bytes at a character boundary, and one that fits is kept whole.
TEST(WorktreesBranchName, LongTitlesAreCutToFitAFileName) {
    auto repeated = [](std::string_view piece, size_t count) {
        std::string out;
        for (size_t i = 0; i < count; ++i) out += piece;
        return out;
    };
    struct Case {
        const char* name;
        std::string title;
        std::string expected;
    };
    // "kep-12-" is 7 bytes, so 243 more reach 250. A two-byte é fits 121 times (249; 122 would
    // make 251). A four-byte letter fits 60 times (247). A letter plus a two-byte mark fits 81
    // times (250). The 242 a's plus "-b" would be 251, and the dash left at the cut is dropped,
    // giving 249. Words of 100, 100 and 41 bytes with dashes reach 250.
    const Case cases[] = {
        {"ASCII", std::string(300, 'a'), "kep-12-" + std::string(243, 'a')},
        {"fits exactly", std::string(243, 'a'), "kep-12-" + std::string(243, 'a')},
        {"two-byte letters", repeated("é", 300), "kep-12-" + repeated("é", 121)},
        {"four-byte letters", repeated("𝒜", 300), "kep-12-" + repeated("𝒜", 60)},
        {"letter and mark", repeated("e\xCC\x81", 300), "kep-12-" + repeated("e\xCC\x81", 81)},
        {"no dash at the cut", std::string(242, 'a') + " b", "kep-12-" + std::string(242, 'a')},
        {"six long words", repeated(std::string(100, 'w') + " ", 6),
         "kep-12-" + std::string(100, 'w') + "-" + std::string(100, 'w') + "-" + std::string(41, 'w')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Worktrees::branchName("KEP-12", c.title, 6), c.expected) << c.name;
}

TEST(WorktreesPlan, FolderNamesFitAFileName) {
    // The folder is cut to the full 255 bytes, with no room kept for ".lock": 10 bytes of
    // "team-feat-" plus 245.
    const std::string branch = "team/feat/" + std::string(250, 'a');
    auto folder = Worktrees::plan(branch, "/src/app", std::nullopt).path;
    EXPECT_EQ(folder, std::filesystem::path("/src/app.worktrees") / ("team-feat-" + std::string(245, 'a')));
    EXPECT_EQ(Worktrees::plan("feat/x", "/src/app", std::nullopt).path.filename(), "feat-x");
}

TEST(BatchBranchLogs, ReadsTheLogsABatchBranchCarries) {
    using Parts = LogBranch::Parts;
    struct Case {
        const char* branch;
        std::optional<std::vector<Parts>> logs;
    };
    // Names joined by "-and-" give each reference as a lowercase prefix and a number without
    // leading zeros ("012" becomes "12", "00" becomes "0"). Words after a reference's number, such
    // as epic5, are passed over, and so is anything before the last slash. A single reference, a
    // half without a number, or a slash after the references gives nullopt.
    const Case cases[] = {
        {"feat/kep-10-and-kep-12-kep-13", std::vector<Parts>{{"kep", "10"}, {"kep", "12"}, {"kep", "13"}}},
        {"kep12-epic5-and-kep13-kep14", std::vector<Parts>{{"kep", "12"}, {"kep", "13"}, {"kep", "14"}}},
        {"fix/KEP-012-epic_5-and-ABC_007", std::vector<Parts>{{"kep", "12"}, {"abc", "7"}}},
        {"a//kep-1-and-kep-00//", std::vector<Parts>{{"kep", "1"}, {"kep", "0"}}},
        {"feat/kep-10", std::nullopt},
        {"kep-10-and", std::nullopt},
        {"kep-10-and-kep", std::nullopt},
        {"kep-10-and-kep-12/x", std::nullopt},
        {"", std::nullopt},
        {"///", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BatchBranch::logs(c.branch), c.logs) << c.branch;
}

TEST(WorktreeConfigPortRange, SpanIsAtLeastOne) {
    // A span below one becomes one. count is how many blocks of span ports fit the inclusive
    // range: 3000–3009 holds 10 ports, so span 2 gives 5 and span 3 gives 3. A single port can't
    // hold a block of two, so it gives 0.
    EXPECT_EQ(WorktreeConfig::PortRange(4500, 4999, "JOB_PORT", 2).span, 2);
    EXPECT_EQ(WorktreeConfig::PortRange(3000, 3009, "PORT", 0).span, 1);
    EXPECT_EQ(WorktreeConfig::PortRange(3000, 3009, "PORT", -4).span, 1);
    EXPECT_EQ(WorktreeConfig::PortRange(3000, 3009, "PORT", 0).count(), 10);
    EXPECT_EQ(WorktreeConfig::PortRange(3000, 3009, "PORT", 2).count(), 5);
    EXPECT_EQ(WorktreeConfig::PortRange(3000, 3009, "PORT", 3).count(), 3);
    EXPECT_EQ(WorktreeConfig::PortRange(3000, 3000, "PORT", 2).count(), 0);
}

}
