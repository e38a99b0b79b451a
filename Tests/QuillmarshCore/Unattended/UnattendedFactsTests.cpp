/*
 * Checks the pure rules behind an unattended build's facts: where its output folder goes, which
 * text counts as a log reference, which branches are protected, and which publishing flags follow
 * from the remote and the access level. Most tests push a table of cases through one function and
 * print the inputs on failure, so the failing row can be found. The last test builds Facts from a
 * launch brief and a harness and compares the whole struct, so a new field needs a default and a
 * place in that expectation.
 */
#include "QuillmarshCore/Unattended/UnattendedFacts.h"

#include "QuillmarshCore/Gates/GateScript.h"

#include <gtest/gtest.h>

namespace {

using namespace Unattended;

// The configured folder is kept only when the reference passes GateScript::isRef and the text is
// relative, non-empty and free of "..", ".git", blanks, backslashes and a leading dash. "<log>" is
// replaced at every occurrence, so "out/<log>-<log>/" with "KEP-7" gives "out/KEP-7-KEP-7/".
// Otherwise .pennoak/out/<ref> is used, with slashes, backslashes, control and line-separator
// characters and invalid bytes each turned into one "_". A bare "." or ".." becomes "_", and valid
// non-ASCII letters stay.
TEST(UnattendedOutputFolder, KeepsTheConfiguredFolderOnlyWhenItIsPlainAndInside) {
    struct Case {
        std::optional<std::string> configured;
        std::string ref;
        std::string expected;
    } cases[] = {
        {std::nullopt, "KEP-7", ".pennoak/out/KEP-7"},
        {"build/<log>/evidence", "KEP-7", "build/KEP-7/evidence"},
        {"out/<log>-<log>/", "KEP-7", "out/KEP-7-KEP-7/"},
        {"a/./b", "KEP-7", "a/./b"},
        {"a//b", "KEP-7", "a//b"},
        {"/tmp/out", "KEP-7", ".pennoak/out/KEP-7"},
        {"~/out", "KEP-7", ".pennoak/out/KEP-7"},
        {"-x", "KEP-7", ".pennoak/out/KEP-7"},
        {"a/../b", "KEP-7", ".pennoak/out/KEP-7"},
        {"..", "KEP-7", ".pennoak/out/KEP-7"},
        {"a/.git/b", "KEP-7", ".pennoak/out/KEP-7"},
        {"out dir", "KEP-7", ".pennoak/out/KEP-7"},
        {"out\\dir", "KEP-7", ".pennoak/out/KEP-7"},
        {"", "KEP-7", ".pennoak/out/KEP-7"},
        // A text that is no log reference always gets the default, which still names it.
        {"build/<log>", "notes", ".pennoak/out/notes"},
        {"build/<log>", "KEP-7a", ".pennoak/out/KEP-7a"},
        {"build/<log>", "KEP--7", ".pennoak/out/KEP--7"},
        // The default keeps the reference as one piece inside .pennoak/out.
        {std::nullopt, "../../etc", ".pennoak/out/.._.._etc"},
        {std::nullopt, "a\\b/c", ".pennoak/out/a_b_c"},
        {std::nullopt, "..", ".pennoak/out/_"},
        {std::nullopt, ".", ".pennoak/out/_"},
        {std::nullopt, "x\ny\u2028\x7f", ".pennoak/out/x_y__"},
        {std::nullopt, std::string("k\xff"), ".pennoak/out/k_"},
        {std::nullopt, "Lösung", ".pennoak/out/Lösung"},
    };
    // "(none)" marks an absent configuration, so that row can be told apart from the empty-string
    // row.
    for (const auto& c : cases)
        EXPECT_EQ(outputFolder(c.configured, c.ref), c.expected) << c.configured.value_or("(none)") << " " << c.ref;
}

// Together the rows bound the accepted shape: ASCII letters of either case, one dash, then ASCII
// digits. A 37-letter prefix passes and a 38-letter one fails. A digit in the prefix, a second
// dash, a trailing letter or non-ASCII letters and digits all fail.
TEST(UnattendedOutputFolder, LogReferences) {
    for (const char* ref : {"KEP-12", "a-0", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJK-12"})
        EXPECT_TRUE(GateScript::isRef(ref)) << ref;
    for (const char* ref : {"", "KEP", "KEP-", "-12", "KEP-12-1", "KEP-1a", "K3P-1", "KÉP-1", "KEP-١",
                            "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKL-12"})
        EXPECT_FALSE(GateScript::isRef(ref)) << ref;
}

// A base is appended at the end only when it is new and valid. "main" is already listed, and an
// absent base, an empty one or "bad..name" leaves the fixed protectedBranches list as it is.
TEST(UnattendedProtected, AddsAValidBaseOnce) {
    using List = std::vector<std::string>;
    EXPECT_EQ(protectedList("trunk"), (List{"develop", "main", "master", "demo", "trunk"}));
    EXPECT_EQ(protectedList("release"), (List{"develop", "main", "master", "demo", "release"}));
    for (std::optional<std::string> base : {std::optional<std::string>("main"), std::optional<std::string>(),
                                            std::optional<std::string>("bad..name"), std::optional<std::string>("")})
        EXPECT_EQ(protectedList(base), protectedBranches) << base.value_or("(none)");
}

// Sets only the fields that the publishing flags read, plus an output folder, and leaves the rest
// at their defaults.
Facts factsWith(bool publishes, Remote remote, Access access) {
    Facts facts;
    facts.output = "out";
    facts.publishes = publishes;
    facts.remote = std::move(remote);
    facts.access = access;
    return facts;
}

// Publishing works to GitHub or a local folder under either access, to another host only with full
// access, and never without a remote. usesGitHub holds only when sandboxed. Pull requests follow
// the GitHub remote whatever the access. With publishes false, every flag is false.
TEST(UnattendedFacts, DerivedFlagsByRemoteAndAccess) {
    struct Case {
        Remote remote;
        bool sandboxedPublish, fullPublish, sandboxedGitHub, pullRequest;
    } cases[] = {
        {Remote::github(), true, true, true, true},
        {Remote::local("/r"), true, true, false, false},
        {Remote::other("gitlab.com"), false, true, false, false},
        {Remote::none(), false, false, false, false},
    };
    for (const auto& c : cases) {
        // Each row is named by both its text and its numeric kind, so rows stay distinct even when
        // the texts match.
        SCOPED_TRACE(c.remote.text + std::to_string(int(c.remote.kind)));
        auto sandboxed = factsWith(true, c.remote, Access::sandboxed);
        auto full = factsWith(true, c.remote, Access::full);
        EXPECT_EQ(sandboxed.canPublish(), c.sandboxedPublish);
        EXPECT_EQ(full.canPublish(), c.fullPublish);
        EXPECT_EQ(sandboxed.usesGitHub(), c.sandboxedGitHub);
        EXPECT_FALSE(full.usesGitHub());
        EXPECT_EQ(sandboxed.opensPullRequest(), c.pullRequest);
        EXPECT_EQ(full.opensPullRequest(), c.pullRequest);
        for (auto access : {Access::sandboxed, Access::full}) {
            auto quiet = factsWith(false, c.remote, access);
            EXPECT_FALSE(quiet.canPublish() || quiet.usesGitHub() || quiet.opensPullRequest());
        }
    }
}

// Facts::make copies the brief's branch fields, port and setup details, and expands the harness
// outputDir "evidence/<log>" with "KEP-7" to "evidence/KEP-7". It takes publishes, remote,
// localSettings, localServers and access from its arguments in that order. baseBranch "trunk" then
// ends the protected list.
TEST(UnattendedFacts, MadeFromTheLaunchBriefAndTheHarness) {
    Launch::HarnessBrief brief{.branch = "kep-7",
                               .base = "origin/main",
                               .baseBranch = "trunk",
                               .port = 4500,
                               .branchBreaksPattern = true,
                               .setupRuns = true,
                               .skippedPath = "/nope"};
    Harness harness;
    harness.outputDir = "evidence/<log>";
    auto facts = Facts::make(brief, harness, "KEP-7", true, Remote::github(), true, false, Access::full);
    EXPECT_EQ(facts, (Facts{.branch = "kep-7",
                            .base = "origin/main",
                            .baseBranch = "trunk",
                            .port = 4500,
                            .output = "evidence/KEP-7",
                            .publishes = true,
                            .remote = Remote::github(),
                            .setupRuns = true,
                            .skippedPath = "/nope",
                            .branchBreaksPattern = true,
                            .localSettings = true,
                            .localServers = false,
                            .access = Access::full}));
    EXPECT_EQ(facts.protectedList().back(), "trunk");

    // With an empty brief and no harness, every field stays at its default except output, which
    // falls back to .pennoak/out/KEP-7.
    auto bare = Facts::make({}, std::nullopt, "KEP-7", false, Remote::none(), false, false, Access::sandboxed);
    Facts expected;
    expected.output = ".pennoak/out/KEP-7";
    EXPECT_EQ(bare, expected);
    // Changing localServers alone must make the facts unequal, which shows that the comparison
    // includes that field.
    auto servers = bare;
    servers.localServers = true;
    EXPECT_NE(bare, servers);
}

}
