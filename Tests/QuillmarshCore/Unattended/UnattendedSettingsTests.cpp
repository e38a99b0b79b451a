/*
 * Tests the pieces that prepare an unattended build's agent settings. settings() turns Facts, a
 * hooks folder, an optional gh folder and an optional browser cache into a JSON document.
 * Widenings reads a user's own settings files and turns each grant that loosens the sandbox into a
 * sentence. localSettings, loadsLocalSettings, browserCache and supports answer the lookups around
 * them. Facts made by the facts helper share one output folder, so cases differ only in access,
 * publishing, remote and local servers, and golden files pin whole documents exactly.
 */
#include "QuillmarshCore/Unattended/UnattendedSettings.h"

#include "QuillmarshCore/Git/GitFixtures.h"
#include "Platform/Json.h"
#include "QuillmarshCore/Agents/AgentHooks.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Unattended;
using GitFixtures::Repository;
using List = std::vector<std::string>;

// QM_FIXTURES is a macro giving the fixtures root; the golden JSON files sit in its Unattended
// folder.
const std::filesystem::path goldens = std::filesystem::path(QM_FIXTURES) / "Unattended";

// Only the facts that change between cases are parameters; output is fixed so every document,
// goldens included, names the same folder.
Facts facts(Access access, bool publishes, Remote remote, bool localServers) {
    Facts facts;
    facts.output = ".pennoak/out/KEP-7";
    facts.publishes = publishes;
    facts.remote = std::move(remote);
    facts.localServers = localServers;
    facts.access = access;
    return facts;
}

Json::Value sandboxOf(const std::string& settings) { return Json::parse(settings).at("sandbox"); }

// The hooks folder is passed with a trailing slash in one call and without it in the other. Each
// output must still equal its golden file character for character.
TEST(UnattendedSettings, MatchTheGoldenFiles) {
    auto sandboxed = settings(facts(Access::sandboxed, true, Remote::local("/srv/git/app.git"), true),
                              "/sessions/s1/hooks/", "/sessions/s1/gh", "/home/p/.cache/ms-playwright");
    EXPECT_EQ(sandboxed, TestSupport::readFile(goldens / "settings-sandboxed.json"));
    auto full = settings(facts(Access::full, true, Remote::github(), true), "/sessions/s1/hooks", "/sessions/s1/gh",
                         "/home/p/.cache/ms-playwright");
    EXPECT_EQ(full, TestSupport::readFile(goldens / "settings-full.json"));
}

// The read list always starts with the hooks folder. It then adds the browser cache when local
// servers run, the gh folder for a GitHub origin, and a local remote's folder when publishing to
// it. allowWrite appears only for that published local remote, and then names that folder alone.
// Arguments are hooks /h, gh /gh, browser /b, so GitHub with servers reads /h, /b, /gh.
TEST(UnattendedSettings, ReadAndWriteListsFollowTheFacts) {
    struct Case {
        const char* name;
        Facts facts;
        List reads;
        std::optional<List> writes;
    } cases[] = {
        {"GitHub, local servers", facts(Access::sandboxed, true, Remote::github(), true), List{"/h", "/b", "/gh"},
         std::nullopt},
        {"local remote", facts(Access::sandboxed, true, Remote::local("/srv/r.git"), false), List{"/h", "/srv/r.git"},
         List{"/srv/r.git"}},
        {"not publishing", facts(Access::sandboxed, false, Remote::local("/srv/r.git"), false), List{"/h"},
         std::nullopt},
        {"other host", facts(Access::sandboxed, true, Remote::other("gitlab.com"), true), List{"/h", "/b"},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sandbox = sandboxOf(settings(c.facts, "/h", "/gh", "/b"));
        EXPECT_EQ(sandbox.at("filesystem").at("allowRead"), Json::Value(c.reads));
        EXPECT_EQ(sandbox.at("filesystem").contains("allowWrite"), c.writes.has_value());
        if (c.writes) { EXPECT_EQ(sandbox.at("filesystem").at("allowWrite"), Json::Value(*c.writes)); }
        EXPECT_EQ(sandbox.at("filesystem").at("disabled"), false);
        // Weaker network isolation is on exactly when the facts use GitHub, and local binding
        // exactly when local servers run.
        EXPECT_EQ(sandbox.at("enableWeakerNetworkIsolation"), c.facts.usesGitHub());
        EXPECT_EQ(sandbox.at("network").at("allowLocalBinding"), c.facts.localServers);
    }
    // Without a folder given, nothing stands in for it.
    auto bare =
        sandboxOf(settings(facts(Access::sandboxed, true, Remote::github(), true), "/h", std::nullopt, std::nullopt));
    EXPECT_EQ(bare.at("filesystem").at("allowRead"), Json::Value(List{"/h"}));
}

// Full access drops the sandbox altogether. The document is exactly the hooks, permissions that
// allow fullTools and deny deniedCommands, and a sandbox holding only enabled false, even with a
// local remote and servers given.
TEST(UnattendedSettings, FullAccessHasFourLeaves) {
    auto document = Json::parse(settings(facts(Access::full, true, Remote::local("/r"), true), "/h", "/gh", "/b"));
    Json::Value expected = {
        {"hooks", AgentHooks::hooks()},
        {"permissions", {{"allow", fullTools}, {"deny", deniedCommands}}},
        {"sandbox", {{"enabled", false}}},
    };
    EXPECT_EQ(document, expected);
}

// Widenings::list reads one settings document and gives one sentence per kind of widening, in a
// fixed order: excluded commands, writes, reads, reachable hosts, then local services. A top-level
// array, non-JSON text, or a sandbox or allow of the wrong type yields nothing. Within allow, Edit
// entries count as writes and WebFetch as reach. mcp__pennoak__ tools and non-strings are skipped,
// other mcp tools get a sentence of their own, and a bare Bash adds nothing. additionalDirectories
// joins the writes.
TEST(UnattendedWidenings, SentencesOfOneDocument) {
    struct Case {
        const char* document;
        List sentences;
    } cases[] = {
        {R"json([{"permissions": {"allow": ["mcp__o__b"]}}])json", {}},
        {"permissions: allow", {}},
        {R"json({"sandbox": 3, "permissions": {"allow": "Edit(x)"}, "hooks": []})json", {}},
        {R"json({"permissions": {"allow": ["Edit(x)", "WebFetch(domain:x)", "mcp__pennoak__a", "mcp__o__b", 7, "Bash"]}})json",
         {"It can also write to \u201cEdit(x)\u201d.", "It can also reach \u201cWebFetch(domain:x)\u201d.",
          "These tools of yours run without asking, outside the sandbox: \u201cmcp__o__b\u201d."}},
        {R"json({"hooks": {"Stop": [], "PreToolUse": []}})json",
         {"Your own hooks (PreToolUse, Stop) run outside the sandbox, in the worktree. One that runs something from "
          "the project (a script, a formatter it installs) runs what the agent wrote."}},
        {R"json({"sandbox": {"excludedCommands": ["docker *", "make"],
                         "filesystem": {"allowWrite": ["~/w"], "allowRead": ["~/r"]},
                         "network": {"allowedDomains": ["x.io"], "allowUnixSockets": ["/s.sock"],
                                     "allowMachLookup": ["com.m"]}},
             "permissions": {"allow": ["Edit(/e)", "WebFetch(domain:y.io)"], "additionalDirectories": ["/d"]}})json",
         {"Commands matching \u201cdocker *\u201d, \u201cmake\u201d run outside the sandbox, with everything you can "
          "reach. Claude Code asks you before each, unless a rule of yours already allows it.",
          "It can also write to \u201c~/w\u201d, \u201cEdit(/e)\u201d, \u201c/d\u201d.",
          "It can also read \u201c~/r\u201d.", "It can also reach \u201cx.io\u201d, \u201cWebFetch(domain:y.io)\u201d.",
          "It can also talk to these services on this Mac, which the sandbox does not confine: \u201c/s.sock\u201d, "
          "\u201ccom.m\u201d."}},
    };
    for (const auto& c : cases) EXPECT_EQ(Widenings::list(c.document), c.sentences) << c.document;
}

// Widenings::read goes through the files in the order given and skips the missing one. It drops
// any sentence an earlier file already produced, so mcp__o__b appears once, and user.json's
// sentences come before local.json's read.
TEST(UnattendedWidenings, FilesInTurnWithoutRepeats) {
    TestSupport::TempDir dir;
    TestSupport::writeFile(dir / "user.json", R"({"permissions": {"allow": ["mcp__o__b"]}, "hooks": {"Stop": []}})");
    TestSupport::writeFile(dir / "local.json", R"({"sandbox": {"filesystem": {"allowRead": ["/r"]}},
                                                   "permissions": {"allow": ["mcp__o__b"]}})");
    auto sentences = Widenings::read(std::vector{dir / "user.json", dir / "missing.json", dir / "local.json"});
    EXPECT_EQ(sentences, (List{Widenings::list(R"({"permissions": {"allow": ["mcp__o__b"]}})")[0],
                               Widenings::list(R"({"hooks": {"Stop": []}})")[0], "It can also read \u201c/r\u201d."}));
    // A single missing file, or a folder given where a file is expected, yields no sentences.
    EXPECT_TRUE(Widenings::read(dir / "missing.json").empty());
    EXPECT_TRUE(Widenings::read(dir.path()).empty());
}

// userSettings uses settings.json inside CLAUDE_CONFIG_DIR when that is set and non-empty, and
// otherwise .claude/settings.json under HOME. The inner scope restores the variable before the
// fallback is checked.
TEST(UnattendedWidenings, UserSettingsFollowTheConfigFolder) {
    TestSupport::ScopedEnvironment home("HOME", "/home/p");
    {
        TestSupport::ScopedEnvironment config("CLAUDE_CONFIG_DIR", "/cfg/claude");
        EXPECT_EQ(Widenings::userSettings(), "/cfg/claude/settings.json");
    }
    TestSupport::ScopedEnvironment empty("CLAUDE_CONFIG_DIR", "");
    EXPECT_EQ(Widenings::userSettings(), "/home/p/.claude/settings.json");
}

// localSettings names .claude/settings.local.json in the checkout. loadsLocalSettings is true
// unless git tracks that file in the checkout, or the worktree given is a separate git worktree
// with its own copy.
TEST(UnattendedLocalSettings, LoadedUnlessTrackedOrTheWorktreeHasItsOwn) {
    Repository checkout;
    EXPECT_EQ(localSettings(checkout.path()), checkout.path() / ".claude/settings.local.json");
    EXPECT_TRUE(loadsLocalSettings(std::nullopt, checkout.path()));

    checkout.write(".claude/settings.local.json", "{}");
    // The checkout itself, however written, is no worktree of its own: only git decides, and it's untracked.
    EXPECT_TRUE(loadsLocalSettings(checkout.path(), checkout.path()));
    // A path that only spells the checkout differently is still the checkout, so the checkout's
    // untracked file is not taken as a worktree's own.
    EXPECT_TRUE(loadsLocalSettings(checkout.path() / "sub" / "..", checkout.path()));
    checkout.run("git worktree add -q ../wt -b kep-7");
    auto worktree = checkout.dir().path() / "wt";
    // A real worktree without its own copy still loads the checkout's file; writing one into it
    // turns loading off.
    EXPECT_TRUE(loadsLocalSettings(worktree, checkout.path()));
    TestSupport::writeFile(worktree / ".claude/settings.local.json", "{}");
    EXPECT_FALSE(loadsLocalSettings(worktree, checkout.path()));

    checkout.run("git add -f .claude/settings.local.json && git commit -q -m tracked");
    // Once the file is committed it is not loaded, with no worktree or with the checkout itself.
    EXPECT_FALSE(loadsLocalSettings(std::nullopt, checkout.path()));
    EXPECT_FALSE(loadsLocalSettings(checkout.path(), checkout.path()));

    TestSupport::TempDir plain;  // git fails: counts as untracked
    EXPECT_TRUE(loadsLocalSettings(std::nullopt, plain.path()));
}

// browserCache gives .cache/ms-playwright under the home folder only when it exists as a
// directory; a plain file of that name gives nullopt. supports takes the command's program, after
// shell-style quotes are removed, and accepts claude or a path ending in /claude. A longer name
// such as claudex, another agent, an empty command or a make target is refused.
TEST(UnattendedSettings, BrowserCacheAndSupportedAgents) {
    TestSupport::TempDir home;
    EXPECT_EQ(browserCache(home.path()), std::nullopt);
    TestSupport::writeFile(home / ".cache/ms-playwright", "not a folder");
    EXPECT_EQ(browserCache(home.path()), std::nullopt);
    std::filesystem::remove(home / ".cache/ms-playwright");
    std::filesystem::create_directories(home / ".cache/ms-playwright");
    EXPECT_EQ(browserCache(home.path()), home / ".cache/ms-playwright");

    for (const char* agent : {"claude", "claude --model opus", "'/opt/my tools/claude' -c", "/usr/bin/claude"})
        EXPECT_TRUE(supports(agent)) << agent;
    for (const char* agent : {"codex", "gemini", "", "make agent", "claudex"}) EXPECT_FALSE(supports(agent)) << agent;
}

}
