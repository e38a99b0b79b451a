/*
 * Tests plan, which turns an item's detail, the facts, the caller's environment and the
 * repository's hooks folder into what an unattended session needs: launch environment and command,
 * brief, agent settings, launcher script, protected list and hooks map. write lays these out in
 * the session folder, and overrides picks out what the inherited environment lacks. The last two
 * tests write a real plan next to a git repository with a bare origin and drive git only through
 * the plan's GIT_CONFIG_ variables. Stub programs then check the push guard and the GitHub
 * credential path end to end.
 */
#include "QuillmarshCore/Unattended/UnattendedPlan.h"

#include "QuillmarshCore/Git/GitFixtures.h"
#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "QuillmarshCore/Unattended/UnattendedBrief.h"
#include "QuillmarshCore/Unattended/UnattendedHooks.h"
#include "QuillmarshCore/Unattended/UnattendedSettings.h"
#include "UnattendedFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace Unattended;
namespace fs = std::filesystem;
using GitFixtures::Repository;
using UnattendedFixtures::facts;

// Fixed folders, time zone and time, so the brief and launcher come out the same on every run.
struct Fixture {
    TestSupport::TempDir temp;
    fs::path session = temp / "session";
    fs::path worktree = temp / "worktree";
    std::unique_ptr<icu::Calendar> calendar = ModelSamples::calendarIn("Europe/Berlin");
    Date now = *Iso8601::parse("2026-03-06T10:00:00Z");

    // Defaults to an empty caller environment, no repository hooks and no setup. The agent program
    // name and the browser cache folder are fixed.
    Plan make(const Facts& facts, const Environment& environment = {},
              const std::optional<fs::path>& repositoryHooks = std::nullopt, bool setup = false) const {
        return plan(UnattendedFixtures::detail(), worktree, session, environment, "claude", facts, repositoryHooks,
                    setup, fs::path("/home/p/.cache/ms-playwright"), now, *calendar);
    }
};

// "<unset>" marks a missing name, so expectations can tell absence from an empty value.
std::string at(const Environment& environment, const std::string& name) {
    auto found = environment.find(name);
    return found == environment.end() ? "<unset>" : found->second;
}

// The plan sets its session paths and role variables over the caller's: PENNOAK_BRIEF is replaced
// and PENNOAK_ITEM keeps its value. The git settings replace the caller's count of 9. Only a
// sandboxed GitHub publisher gets the gh folder, a GH_TOKEN step in the launcher and four more git
// settings, 5 in all instead of 1.
TEST(UnattendedPlan, EnvironmentGitSettingsAndGhFolderFollowTheFacts) {
    Fixture f;
    const Environment caller{{"GIT_CONFIG_COUNT", "9"},
                             {"GIT_CONFIG_KEY_0", "user.name"},
                             {"PENNOAK_BRIEF", "/elsewhere/brief.md"},
                             {"PENNOAK_ITEM", "KEP-12"}};
    struct Case {
        const char* name;
        Facts facts;
        bool gh;
    } cases[] = {
        {"sandboxed, GitHub", facts(Access::sandboxed, true, Remote::github()), true},
        {"full, GitHub", facts(Access::full, true, Remote::github()), false},
        {"sandboxed, folder", facts(Access::sandboxed, true, Remote::local("/srv/a.git")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = f.make(c.facts, caller);
        const auto& env = p.launch.environment;
        EXPECT_EQ(at(env, "PENNOAK_BRIEF"), (f.session / "brief.md").string());
        EXPECT_EQ(at(env, "PENNOAK_EVENTS"), (f.session / "events.jsonl").string());
        EXPECT_EQ(at(env, "PENNOAK_AGENT_SETTINGS"), (f.session / "agent-settings.json").string());
        EXPECT_EQ(at(env, "QUILLMARSH_ROLE"), "unattended");
        EXPECT_EQ(at(env, "QUILLMARSH_UNATTENDED"), (f.session / "launch.sh").string());
        EXPECT_EQ(at(env, "QUILLMARSH_ACCESS"), c.facts.access == Access::full ? "full" : "sandboxed");
        EXPECT_EQ(at(env, "PENNOAK_ITEM"), "KEP-12");
        // The count is the plan's own, 5 or 1, not the caller's 9, and entry 0 is overwritten with
        // core.hooksPath pointing at the session's hooks.
        EXPECT_EQ(at(env, "GIT_CONFIG_COUNT"), c.gh ? "5" : "1");
        EXPECT_EQ(at(env, "GIT_CONFIG_KEY_0"), "core.hooksPath");
        EXPECT_EQ(at(env, "GIT_CONFIG_VALUE_0"), (f.session / "hooks").string());
        EXPECT_EQ(at(env, "QUILLMARSH_GH_CONFIG"), c.gh ? (f.session / "gh").string() : "<unset>");
        EXPECT_EQ(p.ghDirectory.has_value(), c.gh);
        EXPECT_EQ(p.launcher.find("GH_TOKEN") != std::string::npos, c.gh);
        // Every name of the environment goes to the launcher, and a run id given to the terminal later too.
        if (c.facts.access == Access::sandboxed) {
            // In the sandboxed launcher the variable names appear in a shell for-loop, so the
            // checked fragment must list the role variables and the run id together on that line.
            EXPECT_NE(p.launcher.find(" QUILLMARSH_ROLE QUILLMARSH_UNATTENDED PENNOAK_RUN_ID; do\n"),
                      std::string::npos);
            EXPECT_NE(p.launcher.find(" GIT_CONFIG_COUNT "), std::string::npos);
        }
        // The brief, settings and protected list must equal what the separate functions give for
        // these facts, so plan adds nothing to them.
        EXPECT_EQ(p.launch.brief, brief(UnattendedFixtures::detail(), c.facts, f.now, *f.calendar));
        EXPECT_EQ(p.settings,
                  settings(c.facts, f.session / "hooks", p.ghDirectory, fs::path("/home/p/.cache/ms-playwright")));
        EXPECT_EQ(p.protectedList, c.facts.protectedList());
    }
    // For GitHub, an empty helper value comes first, which in git's config clears helpers
    // inherited for that URL. The gh helper follows, and both ssh forms of GitHub URLs are
    // rewritten to https so that helper applies to them.
    EXPECT_EQ(gitEnvironment("/s/hooks", facts(Access::sandboxed, true, Remote::github())),
              (Environment{{"GIT_CONFIG_COUNT", "5"},
                           {"GIT_CONFIG_KEY_0", "core.hooksPath"},
                           {"GIT_CONFIG_VALUE_0", "/s/hooks"},
                           {"GIT_CONFIG_KEY_1", "credential.https://github.com.helper"},
                           {"GIT_CONFIG_VALUE_1", ""},
                           {"GIT_CONFIG_KEY_2", "credential.https://github.com.helper"},
                           {"GIT_CONFIG_VALUE_2", "!gh auth git-credential"},
                           {"GIT_CONFIG_KEY_3", "url.https://github.com/.insteadOf"},
                           {"GIT_CONFIG_VALUE_3", "git@github.com:"},
                           {"GIT_CONFIG_KEY_4", "url.https://github.com/.insteadOf"},
                           {"GIT_CONFIG_VALUE_4", "ssh://git@github.com/"}}));
}

// The setup runs only when asked for and when QUILLMARSH_SETUP is in the environment. It is joined
// with && so a failing setup stops the launcher. The command names variables, not paths.
TEST(UnattendedPlan, CommandRunsTheSetupOnlyWhenAskedAndNamed) {
    Fixture f;
    auto sandboxed = facts(Access::sandboxed, false, Remote::none());
    const Environment named{{"QUILLMARSH_SETUP", "/s/setup.sh"}};
    EXPECT_EQ(f.make(sandboxed, named, std::nullopt, true).launch.command,
              R"(sh "$QUILLMARSH_SETUP" && sh "$QUILLMARSH_UNATTENDED")");
    EXPECT_EQ(f.make(sandboxed, {}, std::nullopt, true).launch.command, R"(sh "$QUILLMARSH_UNATTENDED")");
    EXPECT_EQ(f.make(sandboxed, named, std::nullopt, false).launch.command, R"(sh "$QUILLMARSH_UNATTENDED")");
    // Unattended plans leave setupFile, cloudAskFile and agentSession unset.
    auto p = f.make(sandboxed);
    EXPECT_EQ(p.launch.setupFile, std::nullopt);
    EXPECT_EQ(p.launch.cloudAskFile, std::nullopt);
    EXPECT_EQ(p.launch.agentSession, std::nullopt);
}

// Executable repository hooks get passOn, while the non-executable post-commit gets nothing.
// pre-push always gets the guard, even without repository hooks, and the guard chains to the
// repository's pre-push itself.
TEST(UnattendedPlan, HooksMapPassesOnExecutableRepositoryHooksAndGuardsPushes) {
    Fixture f;
    auto repositoryHooks = f.temp / "repo-hooks";
    fs::create_directories(repositoryHooks);
    for (const char* name : {"pre-commit", "pre-push", "post-commit"})
        TestSupport::writeFile(repositoryHooks / name, "");
    fs::permissions(repositoryHooks / "pre-commit", fs::perms::owner_all);
    fs::permissions(repositoryHooks / "pre-push", fs::perms::owner_all);
    auto sandboxed = facts(Access::sandboxed, false, Remote::none());
    EXPECT_EQ(f.make(sandboxed, {}, repositoryHooks).hooks,
              (std::map<std::string, std::string>{{"pre-commit", std::string(passOn())},
                                                  {"pre-push", std::string(prePush())}}));
    EXPECT_EQ(f.make(sandboxed).hooks, (std::map<std::string, std::string>{{"pre-push", std::string(prePush())}}));
}

// write creates events.jsonl empty, puts "trunk" from baseBranch at the end of the protected list
// and names the repository hooks in the chain file. It also creates the gh folder for a sandboxed
// GitHub publisher and makes the guard executable with mode 0755.
TEST(UnattendedPlan, WriteLaysOutTheSessionFolder) {
    Fixture f;
    auto repositoryHooks = f.temp / "repo-hooks";
    fs::create_directories(repositoryHooks);
    auto github = facts(Access::sandboxed, true, Remote::github());
    github.baseBranch = "trunk";
    auto p = f.make(github, {}, repositoryHooks);
    write(p);
    auto file = [&](const std::string& name) { return TestSupport::readFile(f.session / name); };
    EXPECT_EQ(file("brief.md"), p.launch.brief);
    EXPECT_EQ(file("events.jsonl"), "");
    EXPECT_EQ(file("agent-settings.json"), p.settings);
    EXPECT_EQ(file("launch.sh"), p.launcher);
    EXPECT_EQ(file("hooks/pre-push"), std::string(prePush()));
    EXPECT_EQ(file("hooks/protected"), "develop\nmain\nmaster\ndemo\ntrunk\n");
    EXPECT_EQ(file("hooks/chain"), repositoryHooks.string() + "\n");
    EXPECT_TRUE(fs::is_directory(f.session / "gh"));
    struct stat info {};
    ASSERT_EQ(::stat((f.session / "hooks/pre-push").c_str(), &info), 0);
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits.
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    // Written again over earlier events: they keep their bytes; without repository hooks the chain is empty.
    TestSupport::writeFile(f.session / "events.jsonl", "{\"event\":\"start\"}\n");
    // A full-access plan that does not publish: it has no baseBranch, so the protected list is the
    // fixed four.
    write(f.make(facts(Access::full, false, Remote::none())));
    EXPECT_EQ(file("events.jsonl"), "{\"event\":\"start\"}\n");
    EXPECT_EQ(file("hooks/chain"), "\n");
    EXPECT_EQ(file("hooks/protected"), "develop\nmain\nmaster\ndemo\n");
}

// overrides drops the plan entries whose value the caller already has (HOME here).
// GIT_CONFIG_COUNT differs from the caller's 2 and stays, which leaves exactly one entry fewer
// than the plan's environment.
TEST(UnattendedPlan, OverridesAreWhatTheInheritedEnvironmentLacks) {
    Fixture f;
    const Environment caller{{"HOME", "/home/p"}, {"GIT_CONFIG_COUNT", "2"}};
    auto p = f.make(facts(Access::full, false, Remote::none()), caller);
    auto extra = overrides(caller, p);
    EXPECT_FALSE(extra.contains("HOME"));
    EXPECT_EQ(at(extra, "GIT_CONFIG_COUNT"), "1");
    EXPECT_EQ(extra.size(), p.launch.environment.size() - 1);
}

// The plan's git variables as words for `env`, with `home` as HOME and `path` first on PATH.
std::string gitEnvironmentWords(const Plan& plan, const fs::path& home, const fs::path& path) {
    // Each plan variable is passed as one single-quoted NAME=value word. HOME points at the temp
    // folder so a test can place its own .gitconfig there, and the stub folder goes first on PATH
    // so the "!gh" helper runs the stub.
    std::string words = "env HOME='" + home.string() + "' PATH='" + path.string() + "':\"$PATH\"";
    for (const auto& [name, value] : plan.launch.environment)
        if (name.starts_with("GIT_CONFIG_")) words += " " + TerminalCommand::singleQuoted(name + "=" + value);
    return words;
}

// A repository with a bare origin, whose own pre-push appends its arguments and input to files in
// the repository's parent folder. The plan is written with that repository's hooks folder, so the
// session guard chains to it.
struct Pushing {
    Fixture f;
    Repository repo;
    UnattendedFixtures::Stubs stubs;
    Plan plan;
    explicit Pushing(Facts facts) {
        repo.addBareOrigin();
        repo.write(".git/hooks/pre-push", "#!/bin/sh\necho \"$*\" >> ../hook-args\ncat >> ../hook-input\n");
        repo.run("chmod +x .git/hooks/pre-push");
        plan = f.make(facts, {}, repositoryHooks(repo.path()));
        write(plan);
    }
    // Runs git in the repository with only the plan's git variables, HOME and PATH added, and
    // merges stderr into the output.
    TestSupport::ShellResult git(const std::string& arguments) const {
        return TestSupport::shell("cd '" + repo.path().string() + "' && " +
                                  gitEnvironmentWords(plan, f.temp.path(), stubs.bin()) + " git " + arguments +
                                  " 2>&1");
    }
    std::string remoteBranches() const {
        return repo.run("git -C ../origin.git for-each-ref --format='%(refname:short)' refs/heads");
    }
};

// core.hooksPath comes only from the plan's variables. A feature push passes the guard and reaches
// the repository hook with git's usual input. release is refused because it is the base branch,
// and the origin keeps only feature/x and main. Once the protected list is removed, every push is
// refused.
TEST(UnattendedPlan, PushesThroughTheSessionHooks) {
    auto release = facts(Access::sandboxed, true, Remote::local("/unused"));
    release.baseBranch = "release";
    Pushing p(release);
    EXPECT_EQ(p.git("config core.hooksPath").output, (p.f.session / "hooks").string() + "\n");

    p.repo.run("git checkout -q -b feature/x && git commit -q --allow-empty -m work");
    auto pushed = p.git("push -q origin feature/x");
    EXPECT_EQ(pushed.status, 0) << pushed.output;
    auto head = p.repo.run("git rev-parse HEAD");
    // rev-parse output ends with a newline, which would not match inside the expected input line.
    head.pop_back();
    EXPECT_EQ(TestSupport::readFile(p.repo.dir().path() / "hook-input"),
              "refs/heads/feature/x " + head + " refs/heads/feature/x " + std::string(40, '0') + "\n");
    EXPECT_EQ(TestSupport::readFile(p.repo.dir().path() / "hook-args"),
              "origin " + (p.repo.dir().path() / "origin.git").string() + "\n");

    p.repo.run("git branch release");
    auto refused = p.git("push -q origin release");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find("quillmarsh: pushing to release is not allowed in an unattended build"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(p.remoteBranches(), "feature/x\nmain\n");

    fs::remove(p.f.session / "hooks" / "protected");
    p.repo.run("git checkout -q -b feature/y");
    auto blocked = p.git("push -q origin feature/y");
    EXPECT_NE(blocked.status, 0);
    EXPECT_NE(blocked.output.find("the push guard cannot read its list of branches"), std::string::npos);
    EXPECT_EQ(p.remoteBranches(), "feature/x\nmain\n");
}

// The home .gitconfig's helper would answer "from-home". For github.com, the plan's empty helper
// value drops it, the gh stub answers instead, and its call log shows one "get".
TEST(UnattendedPlan, GitHubCredentialsComeOnlyFromTheSessionsGh) {
    Pushing p(facts(Access::sandboxed, true, Remote::github()));
    TestSupport::writeFile(p.f.temp / ".gitconfig",
                           "[credential]\n\thelper = \"!f() { echo username=me; echo password=from-home; }; f\"\n");
    auto filled =
        TestSupport::shell("cd '" + p.repo.path().string() + "' && printf 'protocol=https\\nhost=github.com\\n\\n' | " +
                           gitEnvironmentWords(p.plan, p.f.temp.path(), p.stubs.bin()) +
                           " GIT_TERMINAL_PROMPT=0 git credential fill 2>&1");
    EXPECT_EQ(filled.status, 0) << filled.output;
    EXPECT_NE(filled.output.find("password=from-gh"), std::string::npos) << filled.output;
    EXPECT_EQ(TestSupport::readFile(p.stubs.out() / "gh-calls"), "get\n");

    // Elsewhere the person's own helper still answers.
    auto other = TestSupport::shell("cd '" + p.repo.path().string() +
                                    "' && printf 'protocol=https\\nhost=example.com\\n\\n' | " +
                                    gitEnvironmentWords(p.plan, p.f.temp.path(), p.stubs.bin()) +
                                    " GIT_TERMINAL_PROMPT=0 git credential fill 2>&1");
    // For other hosts the plan sets no helper, so the inherited one is used.
    EXPECT_NE(other.output.find("password=from-home"), std::string::npos) << other.output;
}

}
