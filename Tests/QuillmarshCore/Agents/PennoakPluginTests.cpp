/*
 * Tests the plugin check for the agent command line. It covers where the config folder comes from:
 * the environment, the home folder, or a login shell asked without the inherited variable. It also
 * covers how version texts parse, and how the installed-plugins registry and the cache folders
 * yield a Found and the record that applied. It then checks which project folders a checkout or
 * worktree offers for matching, and how a Check turns into a message, an update or install line, a
 * Gate's text and a MapPass. The last test writes a registry under a temporary config folder and
 * runs inspect and check end to end.
 */
#include "QuillmarshCore/Agents/PennoakPlugin.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Git/GitFixtures.h"
#include "Support/TestSupport.h"

namespace {

using namespace PennoakPlugin;
using TestSupport::TempDir;
using TestSupport::writeFile;

// Dereferences the parsed optional unchecked, so it is only given texts the tests know are valid
// versions.
Version v(const char* text) { return *Version::parse(text); }

TEST(PennoakPluginConfig, FolderFromTheEnvironmentAndTheLoginShell) {
    std::filesystem::path home = "/home/me";
    EXPECT_EQ(configDirectory({}, home), "/home/me/.claude");
    // An empty CLAUDE_CONFIG_DIR falls back to home/.claude just like an unset one, and a leading
    // "~" is expanded against the given home rather than against any HOME in the environment.
    EXPECT_EQ(configDirectory({{"CLAUDE_CONFIG_DIR", ""}}, home), "/home/me/.claude");
    EXPECT_EQ(configDirectory({{"CLAUDE_CONFIG_DIR", "~"}}, home), "/home/me");
    EXPECT_EQ(configDirectory({{"CLAUDE_CONFIG_DIR", "~/cfg"}}, home), "/home/me/cfg");
    EXPECT_EQ(configDirectory({{"CLAUDE_CONFIG_DIR", "/opt/claude"}}, home), "/opt/claude");

    using Answer = RunnerTool::LoginShellAnswer;
    Environment asked;
    // Builds a fake shell runner that stores the environment it was handed in `asked` and returns
    // a fixed answer; `asked` is captured by reference so the test can look at it after the call.
    auto answering = [&](Answer answer) {
        return [&asked, answer](const std::string&, const Environment& environment) {
            asked = environment;
            return answer;
        };
    };
    Environment inherited{{"CLAUDE_CONFIG_DIR", "/inherited"}, {"HOME", "/home/me"}};
    // The answer "~/work" is expanded against home, giving /home/me/work.
    EXPECT_EQ(shellConfigDirectoryAnswer(inherited, home, 1, answering({Answer::Kind::value, "~/work"})),
              "/home/me/work");
    EXPECT_FALSE(asked.contains("CLAUDE_CONFIG_DIR"));  // the shell is always asked, without the inherited value
    // An unset answer means the login shell has no value, so the default folder under home is
    // used.
    EXPECT_EQ(shellConfigDirectoryAnswer(inherited, home, 1, answering({Answer::Kind::unset, ""})), "/home/me/.claude");
    // A default-constructed answer yields no folder at all, leaving the choice to the caller.
    EXPECT_EQ(shellConfigDirectoryAnswer(inherited, home, 1, answering({})), std::nullopt);
    // This overload takes a runner that returns the folder directly: no result falls back to
    // home/.claude, and a returned path is taken as it is.
    EXPECT_EQ(shellConfigDirectory(inherited, home, [](auto&, auto&) { return std::nullopt; }), "/home/me/.claude");
    EXPECT_EQ(shellConfigDirectory(inherited, home, [](auto&, auto&) { return "/x"; }), "/x");

    // A real login shell that sets the variable in its profile.
    TempDir dir;
    // With HOME pointing at the temporary folder, a bash login shell reads this profile and
    // expands the "~" itself.
    writeFile(dir / ".bash_profile", "export CLAUDE_CONFIG_DIR=~/from-profile\n");
    Environment real{{"HOME", dir.path().string()}, {"SHELL", "/bin/bash"}, {"CLAUDE_CONFIG_DIR", "/inherited"}};
    // The profile's value wins over the inherited "/inherited" one.
    EXPECT_EQ(shellConfigDirectory(real, dir.path()), dir / "from-profile");
}

TEST(PennoakPluginVersions, ReadsPluginVersionTexts) {
    // Accepted: one to three numeric parts, surrounding whitespace, and pre-release or build
    // suffixes.
    for (const char* text : {"0.6.1", "1", "1.2", " 0.7.0-beta.2 ", "1.0.0+build.7"})
        EXPECT_TRUE(version(text)) << text;
    // Rejected: a leading "v", four parts, an empty part, empty text and digits outside ASCII.
    for (const char* text : {"v0.6.1", "1.2.3.4", "1..2", "", "١.٢"}) EXPECT_FALSE(version(text)) << text;
    EXPECT_EQ(version(" 0.7.0-beta.2"), v("0.7.0-beta.2"));
}

TEST(PennoakPluginRegistry, TheFirstApplyingEntryDecides) {
    // Candidate project folders, innermost first, which project-scoped entries are matched
    // against.
    std::vector<std::string> folders{"/work/app", "/work"};
    auto registry = [](const std::string& entries) { return R"({"plugins":{"pennoak@pennoak":)" + entries + "}}"; };
    // records is the registry file's text, or nullopt when there is no file; cache lists the
    // folder names under the cache; reading is the expected result.
    struct Case {
        std::optional<std::string> records;
        std::vector<std::string> cache;
        Reading reading;
    };
    Record user{"user"};
    // A project record keeps its path exactly as the registry wrote it, trailing slash included.
    Record project{"project", "/work/app/"};
    // Traced in order: with no registry, the highest version folder in the cache wins and "tmp" is
    // ignored. A registry lacking the plugin key means missing even with a cache, while
    // unparseable JSON falls back to the cache. Non-object entries and unknown scopes are skipped,
    // and an entry with no scope counts as user. The first applying entry decides, whether it is a
    // project entry matching a folder with or without a trailing slash, or a user entry. A bad
    // version is taken from installPath's last part, or else it reads as unreadable but still
    // names the record.
    std::vector<Case> cases = {
        {std::nullopt, {"0.6.1", "0.7.0", "tmp"}, {{Found::Kind::installed, v("0.7.0")}}},
        {std::nullopt, {}, {{Found::Kind::missing}}},
        {R"({"plugins":{}})", {"0.9.0"}, {{Found::Kind::missing}}},
        {"not json", {"0.9.0"}, {{Found::Kind::installed, v("0.9.0")}}},
        {registry(R"({"version":"0.6.1"})"), {}, {{Found::Kind::installed, v("0.6.1")}, user}},
        {registry(R"([3, {"scope":"weird","version":"1.0.0"}, {"version":"0.6.0"}])"),
         {},
         {{Found::Kind::installed, v("0.6.0")}, user}},
        {registry(
             R"([{"scope":"project","projectPath":"/work/app/","version":"0.8.0"},{"scope":"user","version":"0.6.0"}])"),
         {},
         {{Found::Kind::installed, v("0.8.0")}, project}},
        {registry(
             R"([{"scope":"user","version":"0.6.0"},{"scope":"project","projectPath":"/work/app","version":"0.8.0"}])"),
         {},
         {{Found::Kind::installed, v("0.6.0")}, user}},
        {registry(R"([{"scope":"local","projectPath":"/elsewhere","version":"0.8.0"}])"), {}, {{Found::Kind::missing}}},
        {registry(R"([{"version":"v1","installPath":"/c/pennoak/0.6.1"}])"),
         {},
         {{Found::Kind::installed, v("0.6.1")}, user}},
        {registry(R"([{"version":"v1"}])"), {}, {{Found::Kind::unreadable}, user}},
    };
    // The index is streamed so a failure names its case.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(read(cases[i].records, cases[i].cache, folders), cases[i].reading) << i;
}

TEST(PennoakPluginRegistry, ProjectFoldersOfCheckoutsAndWorktrees) {
    TempDir dir;
    // canonical resolves any symlinks in the temporary path, so the expected paths are in resolved
    // form too.
    auto base = std::filesystem::canonical(dir.path());
    auto repo = base / "repo";
    // Makes one repository with an empty commit and two worktrees, one nested inside the checkout
    // and one beside it.
    GitFixtures::sh(base, "git init -q repo && cd repo && git -c user.email=a@b -c user.name=a -c commit.gpgsign=false "
                          "commit -q --allow-empty -m one && git worktree add -q .worktrees/feat -b feat && "
                          "git worktree add -q ../wt/feat2 -b feat2");
    std::filesystem::create_directories(repo / "src/deep");
    std::filesystem::create_directories(base / "plain");
    using Folders = std::vector<std::string>;
    // Walks from the folder up to the checkout's top, innermost first, and stops there.
    EXPECT_EQ(projectFolders(repo / "src/deep"), (Folders{repo / "src/deep", repo / "src", repo}));
    EXPECT_EQ(projectFolders(repo / ".worktrees/feat"), (Folders{repo / ".worktrees/feat", repo / ".worktrees", repo}));
    // A worktree outside the checkout offers its own folder and then the main checkout, with no
    // parents in between.
    EXPECT_EQ(projectFolders(base / "wt/feat2"), (Folders{base / "wt/feat2", repo}));
    // A folder outside git offers only itself.
    EXPECT_EQ(projectFolders(base / "plain"), Folders{base / "plain"});
    // Follows the worktree's .git file back to the main checkout.
    EXPECT_EQ(mainCheckout(repo / ".worktrees/feat/.git"), repo);

    // A worktree of a bare repository has no main checkout.
    writeFile(base / "odd/.git", "gitdir: ../gitdir\n");
    // The gitdir's commondir names a bare repository, which has no working folder.
    writeFile(base / "gitdir/commondir", "../bare.git\n");
    EXPECT_EQ(mainCheckout(base / "odd/.git"), std::nullopt);
}

TEST(PennoakPluginCheck, VerdictsMessagesAndFixes) {
    // workMinimum is 0.6.1 here, as the expected tooOld shows, and a pre-release of the minimum
    // still counts as too old.
    EXPECT_EQ(check(Found{Found::Kind::installed, v("0.6.0")}, workMinimum), Check::tooOld(v("0.6.0"), v("0.6.1")));
    EXPECT_EQ(check(Found{Found::Kind::installed, v("0.7.0-beta.1")}, v("0.7.0")).kind, Check::Kind::tooOld);
    EXPECT_EQ(check(Found{Found::Kind::installed, v("0.6.1")}, workMinimum), Check::ok(v("0.6.1")));
    EXPECT_EQ(check(Found{Found::Kind::unreadable}, workMinimum), Check::unknown());
    // An unknown result never blocks work.
    EXPECT_FALSE(Check::unknown().blocks());

    auto old = Check::tooOld(v("0.6.0"), v("0.6.1"));
    EXPECT_EQ(message(old), "This needs the Pennoak plugin 0.6.1 or later (you have 0.6.0).");
    EXPECT_EQ(message(Check::missing(v("0.8.0"))),
              "This needs the Pennoak plugin 0.8.0 or later, and it isn't installed for Claude Code here.");
    EXPECT_EQ(message(Check::unknown()), std::nullopt);

    // Project-like scopes first cd into the record's path, and a quote inside it is written as
    // close-quote, escaped quote, reopen.
    EXPECT_EQ(updateLineFor(Record{"local", "/tmp/it's"}),
              "cd '/tmp/it'\\''s' && claude plugin marketplace update pennoak && claude plugin update pennoak@pennoak "
              "--scope local");
    // A managed record gets the plain update line with no scope; a user record adds --scope user.
    EXPECT_EQ(updateLineFor(Record{"managed"}), std::string(updateLine));
    EXPECT_EQ(updateLineFor(Record{"user"}), std::string(updateLine) + " --scope user");
    EXPECT_EQ(fix(old, Record{"user"}), (Fix{"Update plugin", std::string(updateLine) + " --scope user"}));
    // A missing plugin always gets the install line, whatever the record's scope; an unknown check
    // gets no fix.
    EXPECT_EQ(fix(Check::missing(v("0.6.1")), Record{"project", "/a"}),
              (Fix{"Install plugin", std::string(installLine)}));
    EXPECT_EQ(fix(Check::unknown(), std::nullopt), std::nullopt);
}

TEST(PennoakPluginCheck, GateAndMapPass) {
    Gate gate(Inspection{Check::tooOld(v("0.6.0"), v("0.6.1")), Record{"user"}}, {});
    // While a fix runs, line(true) shows the fixing text, but line(false) still shows the message.
    EXPECT_EQ(gate.line(true), "This needs the Pennoak plugin 0.6.1 or later (you have 0.6.0).");
    gate.fixStarted("pane-1");
    EXPECT_TRUE(gate.showsFixing(true));
    EXPECT_EQ(gate.line(true), std::string(fixing));
    EXPECT_EQ(gate.line(false), "This needs the Pennoak plugin 0.6.1 or later (you have 0.6.0).");
    // A passing recheck clears fixing but keeps the pane the fix ran in, and the gate then has no
    // line.
    gate.checkedAgain(Check::ok(v("0.6.1")), {}, std::nullopt);
    EXPECT_FALSE(gate.fixing);
    EXPECT_EQ(gate.fixPane, "pane-1");
    EXPECT_EQ(gate.line(true), std::nullopt);

    // No inspection and an unknown check both pass, carrying the check, while a missing plugin
    // blocks; noPlugin refuses claude and lets codex through.
    EXPECT_EQ(MapPass::claude(std::nullopt), (MapPass{std::nullopt, AgentCLI::claude}));
    EXPECT_EQ(MapPass::claude(Inspection{Check::missing(v("0.5.0"))}), std::nullopt);
    EXPECT_EQ(MapPass::claude(Inspection{Check::unknown()}), (MapPass{Check::unknown(), AgentCLI::claude}));
    EXPECT_EQ(MapPass::noPlugin(AgentCLI::claude), std::nullopt);
    EXPECT_EQ(MapPass::noPlugin(AgentCLI::codex), (MapPass{std::nullopt, AgentCLI::codex}));
}

TEST(PennoakPluginCheck, InspectsWhatIsOnDisk) {
    TempDir dir;
    auto config = dir / "cfg";
    writeFile(config / "plugins/installed_plugins.json",
              R"({"plugins":{"pennoak@pennoak":[{"scope":"user","version":"0.5.2"}]}})");
    // The registry is read under the CLAUDE_CONFIG_DIR given in the environment, and 0.5.2 is
    // below workMinimum.
    auto inspection = inspect(workMinimum, {{"CLAUDE_CONFIG_DIR", config.string()}}, dir.path(), dir.path());
    EXPECT_EQ(inspection, (Inspection{Check::tooOld(v("0.5.2"), workMinimum), Record{"user"}}));
    std::filesystem::remove(config / "plugins/installed_plugins.json");
    // With the registry gone, the version comes from the cache folder
    // plugins/cache/pennoak/pennoak/<version>.
    std::filesystem::create_directories(config / "plugins/cache/pennoak/pennoak/0.9.0");
    // This check overload returns only the Check, and harnessMinimum is at most 0.9.0.
    EXPECT_EQ(check(harnessMinimum, {{"CLAUDE_CONFIG_DIR", config.string()}}, dir.path(), dir.path()),
              Check::ok(v("0.9.0")));
}

}
