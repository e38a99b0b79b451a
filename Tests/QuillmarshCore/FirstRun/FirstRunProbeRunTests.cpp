// The probes against stub agent tools on PATH, and `ask` driven by jobs that block on latches.
#include "QuillmarshCore/FirstRun/FirstRunAgentProbe.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Git/GitFixtures.h"
#include "Support/TestSupport.h"

#include "Platform/Text.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace FirstRunProbe;
using FirstRun::MCP;
using FirstRun::Plugin;
namespace fs = std::filesystem;

// Each stub answers from files named after the tool, its first argument and "-extra" when a login
// folder is set: `<tool><arg>[-extra].out`, `.err` and `.status`. Every start is logged in "starts".
const std::string stubScript = R"sh(#!/bin/sh
dir=$(dirname "$0")
tool=$(basename "$0")
echo "$tool $*" >> "$dir/starts"
key="$dir/answers/$tool$1${CLAUDE_CONFIG_DIR:+-extra}${CODEX_HOME:+-extra}${GEMINI_CLI_HOME:+-extra}"
[ -f "$key.out" ] && cat "$key.out"
[ -f "$key.err" ] && cat "$key.err" >&2
[ -f "$key.status" ] && exit "$(cat "$key.status")"
exit 0
)sh";

// Owns a temp dir holding executable `claude`, `codex` and `gemini` scripts plus an empty answers
// folder. A tool with no answer file prints nothing and exits 0.
struct Stubs {
    TestSupport::TempDir dir;
    Stubs() {
        fs::create_directories(dir / "answers");
        for (auto tool : {"claude", "codex", "gemini"}) {
            TestSupport::writeFile(dir / tool, stubScript);
            fs::permissions(dir / tool, fs::perms::owner_all);
        }
    }
    // The status file is written only for non-zero codes, because the script already exits 0 when
    // none exists. A key such as "claudeauth" names `claude auth …`, since the first argument is
    // appended with no separator.
    void answer(const std::string& key, const std::string& out, int status = 0) const {
        TestSupport::writeFile(dir / "answers" / (key + ".out"), out);
        if (status != 0) TestSupport::writeFile(dir / "answers" / (key + ".status"), std::to_string(status));
    }
    // The stub dir comes first on PATH so the stubs win. /usr/bin and /bin follow so the script's
    // own `dirname`, `basename` and `cat` still resolve.
    Runner runner() const { return live(dir.path().string() + ":/usr/bin:/bin", 20); }
    AgentBinary binary(AgentCLI cli) const {
        // The same stub path fills both path fields, with the trailing flag false.
        auto path = (dir / std::string(cli.executable())).string();
        return {cli, path, path, false};
    }
    // Each line reads "tool args" for one start. The list is empty when nothing was started, since
    // the log file is only created on the first start.
    std::vector<std::string> starts() const {
        if (!fs::exists(dir / "starts")) return {};
        return Text::nonEmptyPieces(TestSupport::readFile(dir / "starts"), "\n");
    }
};

// An account labelled "work" with a login folder, which makes the stub read the "-extra" answers.
AgentAccount extra(AgentCLI cli, std::string folder) { return {cli, "work", std::move(folder), std::nullopt}; }

// Marks no account as unfinished, so every login gets the full set of questions.
const auto never = [](const AgentAccount&) { return false; };

TEST(FirstRunProbeClaude, AsksEveryLoginItsThreeQuestions) {
    Stubs stubs;
    stubs.answer("claude--version", "2.1.3 (Claude Code)\n");
    stubs.answer("claudeauth",
                 R"({"loggedIn": true, "authMethod": "claude.ai", "email": "a@b.c", "subscriptionType": "pro"})");
    stubs.answer("claudeauth-extra", R"({"loggedIn": false, "authMethod": "none", "subscriptionType": "pro"})");
    stubs.answer("claudeplugin", R"([{"id": "pennoak@pennoak", "scope": "user", "version": "0.6.0"}])");
    stubs.answer("claudeplugin-extra", "[]");
    stubs.answer("claudemcp", "pennoak:\n  Scope: Local config (private to you in this project)\n  Status: ✓ Connected\n"
                              "  Type: http\n  URL: https://pennoak.example/api/mcp\n  Headers:\n"
                              "    Authorization: Bearer ${PENNOAK_MCP_KEY}\n");
    // An exit status of 1 together with a "not found" message on stderr is what leaves this
    // login's MCP absent.
    stubs.answer("claudemcp-extra", "", 1);
    TestSupport::writeFile(stubs.dir / "answers/claudemcp-extra.err", "No MCP server found with name: pennoak\n");

    std::vector<fs::path> read;
    // Records every path it is asked for and always returns a config that names the server.
    auto readFile = [&](const fs::path& path) -> std::optional<std::string> {
        read.push_back(path);
        return R"({"mcpServers": {"pennoak": {}}})";
    };
    auto accounts = std::vector{defaultAccount(AgentCLI::claude), extra(AgentCLI::claude, "/h/.claude-w")};
    auto agent = claude(stubs.runner(), accounts, std::nullopt, stubs.binary(AgentCLI::claude), false, never, "/h",
                        20, parallel, readFile);

    EXPECT_TRUE(agent.installed);
    // Only the leading version number is kept from "2.1.3 (Claude Code)".
    EXPECT_EQ(agent.version, "2.1.3");
    EXPECT_EQ(agent.binary, stubs.binary(AgentCLI::claude));
    ASSERT_EQ(agent.logins.size(), 2u);
    const auto& mine = agent.logins[0];
    EXPECT_EQ(mine.account, accounts[0]);
    EXPECT_EQ(mine.loggedIn, true);
    EXPECT_EQ(mine.email, "a@b.c");
    EXPECT_EQ(mine.plan, "pro");
    EXPECT_EQ(mine.plugin, Plugin::present(*FirstRun::Version::parse("0.6.0")));
    // The local entry counts as the user's because the user file names the server too.
    EXPECT_EQ(mine.mcp, MCP::server("user", true));
    EXPECT_TRUE(mine.readsKeyVariable);
    ASSERT_TRUE(mine.server);
    EXPECT_EQ(mine.server->url, "https://pennoak.example/api/mcp");
    // Only the default login's config file is read, and it is read once.
    EXPECT_EQ(read, std::vector<fs::path>{"/h/.claude.json"});

    const auto& work = agent.logins[1];
    EXPECT_EQ(work.loggedIn, false);
    EXPECT_EQ(work.authMethod, "none");
    // The extra login is signed out, and its "pro" plan is dropped.
    EXPECT_EQ(work.plan, std::nullopt);
    EXPECT_EQ(work.plugin, Plugin::absent());
    EXPECT_EQ(work.mcp, MCP::absent());
    EXPECT_FALSE(work.server);
    // The total is 7: one version check plus auth, plugin and MCP for each of the two logins.
    EXPECT_EQ(stubs.starts().size(), 7u);
}

TEST(FirstRunProbeClaude, FailedVersionAsksNothingMore) {
    Stubs stubs;
    stubs.answer("claude--version", "", 1);
    auto accounts = std::vector{defaultAccount(AgentCLI::claude), extra(AgentCLI::claude, "/h/.claude-w")};
    auto agent = claude(stubs.runner(), accounts, std::nullopt, stubs.binary(AgentCLI::claude), true, never, "/h", 20);
    // When the version check fails, the agent is marked not installed, keeps its binary, and every
    // login stays unknown.
    EXPECT_EQ(agent, (FirstRun::Agent{AgentCLI::claude, false, std::nullopt, stubs.binary(AgentCLI::claude), false,
                                      {unknownLogin(accounts[0]), unknownLogin(accounts[1])}}));
    EXPECT_EQ(stubs.starts(), std::vector<std::string>{"claude --version"});
}

TEST(FirstRunProbeClaude, NoLoginsMeansTheDefaultOneAndUnfinishedOnesCostOneQuestion) {
    Stubs stubs;
    stubs.answer("claude--version", "2.1.3\n");
    // An empty account list falls back to the default account alone. The total of 4 starts is the
    // version check plus three questions.
    auto agent = claude(stubs.runner(), {}, std::nullopt, std::nullopt, false, never, "/h", 20);
    ASSERT_EQ(agent.logins.size(), 1u);
    EXPECT_EQ(agent.logins[0].account, defaultAccount(AgentCLI::claude));
    EXPECT_EQ(agent.binary, std::nullopt);
    EXPECT_EQ(stubs.starts().size(), 4u);

    fs::remove(stubs.dir / "starts");
    // With the extra account marked unfinished, that login is asked only `auth status`, giving 1 +
    // 3 + 1 = 5 starts.
    auto unfinished = [](const AgentAccount& account) { return !account.isDefault(); };
    claude(stubs.runner(), {defaultAccount(AgentCLI::claude), extra(AgentCLI::claude, "/h/.claude-w")}, std::nullopt,
           std::nullopt, false, unfinished, "/h", 20);
    auto starts = stubs.starts();
    EXPECT_EQ(starts.size(), 5u);
    EXPECT_EQ(std::count(starts.begin(), starts.end(), "claude auth status"), 2);
}

TEST(FirstRunProbeCodex, ReadsItsOwnShapes) {
    Stubs stubs;
    stubs.answer("codex--version", "codex-cli 0.46.0\n");
    // A warning line before the login line does not stop "Logged in using ChatGPT" being read as
    // "chatgpt".
    stubs.answer("codexlogin", "WARNING: proceeding, even though we could not update PATH\nLogged in using ChatGPT\n");
    // "Not logged in" with status 1 reads as signed out rather than unknown.
    stubs.answer("codexlogin-extra", "Not logged in\n", 1);
    stubs.answer("codexplugin",
                 R"({"installed": [{"pluginId": "pennoak@pennoak", "installed": true, "enabled": false, "version": "0.6.0"}]})");
    const std::string server = R"({"name": "pennoak", "enabled": %s, "transport": {"type": "streamable_http",
        "url": "https://pennoak.example/api/mcp", "bearer_token_env_var": "PENNOAK_MCP_KEY"}})";
    // Replaces the "%s" placeholder with `flag`, giving one server answer disabled and one
    // enabled.
    auto withEnabled = [&](std::string flag) { return server.substr(0, server.find("%s")) + flag + server.substr(server.find("%s") + 2); };
    stubs.answer("codexmcp", withEnabled("false"));
    stubs.answer("codexmcp-extra", withEnabled("true"));

    auto accounts = std::vector{defaultAccount(AgentCLI::codex), extra(AgentCLI::codex, "/h/.codex-w")};
    auto agent = codex(stubs.runner(), accounts, stubs.binary(AgentCLI::codex), never, 20);
    EXPECT_TRUE(agent.installed);
    EXPECT_EQ(agent.version, "0.46.0");
    ASSERT_EQ(agent.logins.size(), 2u);
    EXPECT_EQ(agent.logins[0].loggedIn, true);
    EXPECT_EQ(agent.logins[0].authMethod, "chatgpt");
    // The plugin is installed but has "enabled": false, so it is reported as disabled with its
    // version.
    EXPECT_EQ(agent.logins[0].plugin, Plugin::disabled(*FirstRun::Version::parse("0.6.0")));
    EXPECT_EQ(agent.logins[0].mcp, MCP::absent());
    EXPECT_FALSE(agent.logins[0].readsKeyVariable);  // switched off, though it names the key variable
    EXPECT_EQ(agent.logins[1].loggedIn, false);
    // There is no "codexplugin-extra" answer, so empty output leaves the plugin unknown.
    EXPECT_EQ(agent.logins[1].plugin, Plugin::unknown());
    EXPECT_EQ(agent.logins[1].mcp, MCP::server("user", std::nullopt));
    EXPECT_TRUE(agent.logins[1].readsKeyVariable);
    // Neither Codex login carries a server, email or plan in these answers.
    for (const auto& login : agent.logins) EXPECT_FALSE(login.server || login.email || login.plan);
    auto starts = stubs.starts();
    EXPECT_EQ(starts.size(), 7u);
    // The total of 7 starts is the version check plus three questions for each login, and the MCP
    // question is asked once per login.
    EXPECT_EQ(std::count(starts.begin(), starts.end(), "codex mcp get pennoak --json"), 2);
}

TEST(FirstRunProbeGemini, AsksOnlyItsVersion) {
    Stubs stubs;
    stubs.answer("gemini--version", "0.9.0\n");
    TestSupport::TempDir home, other;
    TestSupport::writeFile(home / ".gemini/settings.json",
                           "{\n  // chosen in the CLI\n  \"security\": {\"auth\": {\"selectedType\": \"vertex-ai\",},},\n}\n");
    TestSupport::writeFile(other / ".gemini/oauth_creds.json", "{}");
    TestSupport::writeFile(other / ".gemini/settings.json", R"({"security": {"auth": {"selectedType": "none"}}})");
    TestSupport::TempDir nothing;
    auto accounts = std::vector{defaultAccount(AgentCLI::gemini), extra(AgentCLI::gemini, other.path().string()),
                                extra(AgentCLI::gemini, nothing.path().string())};
    auto agent = gemini(stubs.runner(), accounts, stubs.binary(AgentCLI::gemini), false, home.path().string(), 20);
    EXPECT_EQ(agent.version, "0.9.0");
    ASSERT_EQ(agent.logins.size(), 3u);
    EXPECT_EQ(agent.logins[0].loggedIn, true);
    EXPECT_EQ(agent.logins[0].authMethod, "vertex-ai");
    // The credentials file wins over `selectedType: "none"` and gives "oauth-personal".
    EXPECT_EQ(agent.logins[1].authMethod, "oauth-personal");
    // An empty home yields a signed-out login whose plugin stays unknown.
    EXPECT_EQ(agent.logins[2].loggedIn, false);
    EXPECT_EQ(agent.logins[2].plugin, Plugin::unknown());
    // The auth state comes from files only, so only `--version` is run.
    EXPECT_EQ(stubs.starts(), std::vector<std::string>{"gemini --version"});
}

TEST(FirstRunProbeAgent, AToolThatCannotRunIsNotAsked) {
    std::atomic<int> calls = 0;
    // The runner counts its calls, which shows that neither agent ever runs its tool.
    Runner counting = [&](auto&, auto&, auto&) -> Answer {
        ++calls;
        return std::nullopt;
    };
    AgentBinary node{AgentCLI::codex, "/usr/local/bin/codex", "/usr/local/lib/codex.js", true};
    auto accounts = std::vector{extra(AgentCLI::claude, "/h/.claude-w"), extra(AgentCLI::codex, "/h/.codex-w")};

    auto needsNode = agent(AgentCLI::codex, {AgentBinaries::Found::Kind::needsNode, node}, counting, accounts,
                           std::nullopt, false, 20);
    // A tool that needs Node is not installed, keeps its binary and sets the fourth flag true.
    // Only the account for its own CLI is kept, and no default account is added.
    EXPECT_EQ(needsNode, (FirstRun::Agent{AgentCLI::codex, false, std::nullopt, node, true, {unknownLogin(accounts[1])}}));
    auto missing = agent(AgentCLI::gemini, {}, counting, accounts, std::nullopt, false, 20);
    // A tool with no binary at all falls back to the default account for its CLI, with the login
    // unknown.
    EXPECT_EQ(missing, (FirstRun::Agent{AgentCLI::gemini, false, std::nullopt, std::nullopt, false,
                                        {unknownLogin(defaultAccount(AgentCLI::gemini))}}));
    EXPECT_EQ(calls, 0);
}

// A job that tells when it starts and then waits until the test lets it go.
struct Latches {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> started;
    std::set<int> released;
    int running = 0, most = 0, finished = 0;

    Job job(int index) {
        return [this, index]() -> Answer {
            std::unique_lock hold(lock);
            started.push_back(index);
            most = std::max(most, ++running);
            changed.notify_all();
            // The predicate also covers a release that arrives before this wait begins, and it
            // guards against spurious wake-ups.
            changed.wait(hold, [&] { return released.contains(index); });
            --running;
            ++finished;
            changed.notify_all();
            // The answer's stdout is the job's index, so answer order can be checked against list
            // order.
            return GitHubCLI::Output{0, std::to_string(index), ""};
        };
    }
    void awaitStarted(std::size_t count) {
        std::unique_lock hold(lock);
        changed.wait(hold, [&] { return started.size() >= count; });
    }
    void release(int index) {
        std::lock_guard hold(lock);
        released.insert(index);
        changed.notify_all();
    }
    void awaitFinished(int count) {
        std::unique_lock hold(lock);
        changed.wait(hold, [&] { return finished >= count; });
    }
};

// The deadline is far enough off that only the latches decide when jobs finish.
auto inAMinute() { return std::chrono::steady_clock::now() + std::chrono::minutes(1); }

TEST(FirstRunProbeAsk, StartsJobsInListOrderAtMostParallelAtATime) {
    // An empty job list returns an empty answer list straight away.
    EXPECT_TRUE(ask({}, 4, inAMinute()).empty());

    Latches latches;
    std::vector<Job> jobs;
    for (int i = 0; i < 10; ++i) jobs.push_back(latches.job(i));
    std::vector<Answer> answers;
    // `ask` blocks until every job finishes or the deadline passes, so it runs on its own thread
    // while the test drives the latches.
    std::thread caller([&] { answers = ask(jobs, 4, inAMinute()); });
    latches.awaitStarted(4);
    for (int i = 0; i < 10; ++i) {
        {
            // Every worker is held inside a job, so no further job can have started.
            std::lock_guard hold(latches.lock);
            // After i releases, 4 + i jobs have started, capped at 10: for example 4 at i = 0 and
            // 7 at i = 3.
            auto expectedStarted = std::min<std::size_t>(10, 4 + i);
            ASSERT_EQ(latches.started.size(), expectedStarted);
            std::vector<int> order(latches.started.begin(), latches.started.end());
            // The first four jobs start together in any order, so only that prefix is sorted. Each
            // later job starts alone, after one release, and must follow list order.
            std::sort(order.begin(), order.begin() + std::min<std::size_t>(4, order.size()));
            for (std::size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], static_cast<int>(k));
        }
        latches.release(i);
        // Waiting for the finish and then for the next start makes the count exact on the next
        // pass. From i = 5 onward, the target stays at 10.
        latches.awaitFinished(i + 1);
        latches.awaitStarted(std::min(10, 5 + i));
    }
    caller.join();
    // The peak equals the limit of 4: it was reached and never exceeded.
    EXPECT_EQ(latches.most, 4);
    ASSERT_EQ(answers.size(), 10u);
    // Answers come back in list order, whatever order the jobs finished in.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(answers[i]->stdout, std::to_string(i));
}

TEST(FirstRunProbeAsk, TheDeadlineBoundsTheCaller) {
    std::atomic<int> calls = 0;
    std::vector<Job> counted(3, [&]() -> Answer {
        ++calls;
        return std::nullopt;
    });
    // With the deadline already past, no job is called and each of the three answers is empty.
    auto passed = ask(counted, 2, std::chrono::steady_clock::now() - std::chrono::seconds(1));
    EXPECT_EQ(passed, std::vector<Answer>(3));
    EXPECT_EQ(calls, 0);

    // One job hangs past the deadline: the caller is back without its answer, the others answered.
    Latches latches;
    auto quick = [](int n) { return Job([n] { return Answer{GitHubCLI::Output{0, std::to_string(n), ""}}; }); };
    // With a limit of 2, the other worker answers jobs 2, 3 and 4 while job 1 hangs. The 500 ms
    // deadline returns the caller with job 1's slot empty.
    auto answers = ask({latches.job(1), quick(2), quick(3), quick(4)}, 2,
                       std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
    {
        std::lock_guard hold(latches.lock);
        EXPECT_EQ(latches.finished, 0);  // back while the hanging job still runs
    }
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0], std::nullopt);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(answers[i]->stdout, std::to_string(i + 1));
    // The hung job is released and awaited so its thread ends before `latches` goes out of scope.
    latches.release(1);
    latches.awaitFinished(1);
}

TEST(FirstRunProbeLogin, ShellKeyAndUserScope) {
    auto account = defaultAccount(AgentCLI::claude);
    int asked = 0;
    auto userScope = [&] {
        ++asked;
        return std::optional<bool>(true);
    };
    GitHubCLI::Output out{0, R"({"loggedIn": false, "authMethod": "none", "email": "a@b.c", "subscriptionType": "max"})",
                          ""};
    // With the sixth argument true, a status reporting signed out with method "none" becomes a
    // signed-in "shellKey" login. The email is kept and the plan dropped. With no MCP output, MCP
    // stays unknown and the scope callback is never asked.
    auto keyed = login(account, out, std::nullopt, std::nullopt, std::nullopt, true, userScope);
    EXPECT_EQ(keyed.loggedIn, true);
    EXPECT_EQ(keyed.authMethod, "shellKey");
    EXPECT_EQ(keyed.email, "a@b.c");
    EXPECT_EQ(keyed.plan, std::nullopt);
    EXPECT_EQ(keyed.mcp, MCP::unknown());
    EXPECT_EQ(asked, 0);

    // A status that is not JSON leaves both sign-in and method unknown. A "User config" scope
    // gives a user server without asking the callback.
    auto prose = login(account, GitHubCLI::Output{0, "Signed in", ""}, std::nullopt,
                       GitHubCLI::Output{0, "pennoak:\n  Scope: User config\n", ""}, std::nullopt, true, userScope);
    EXPECT_EQ(prose.loggedIn, std::nullopt);
    EXPECT_EQ(prose.authMethod, std::nullopt);
    EXPECT_EQ(prose.mcp, MCP::server("user", std::nullopt));
    EXPECT_EQ(asked, 0);

    // For a "Project config" scope, the callback is asked exactly once. It returns an empty
    // optional, and the scope stays "project".
    auto local = login(account, std::nullopt, std::nullopt,
                       GitHubCLI::Output{0, "pennoak:\n  Scope: Project config (shared via .mcp.json)\n", ""},
                       std::nullopt, false, [&] {
                           ++asked;
                           return std::optional<bool>();
                       });
    EXPECT_EQ(local.mcp, MCP::server("project", std::nullopt));
    EXPECT_EQ(asked, 1);
}

TEST(FirstRunProbeFiles, UserScopeServerAndConfigFile) {
    struct Case {
        std::optional<std::string> bytes;
        std::optional<bool> expected;
    };
    // A missing file, text that is not JSON, or JSON that is not an object all give unknown. An
    // object gives false unless `mcpServers` is an object containing the server's entry, in which
    // case it gives true.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"not json", std::nullopt},
        {"[]", std::nullopt},
        {"{}", false},
        {R"({"mcpServers": []})", false},
        {R"({"mcpServers": {"other": {}}})", false},
        {R"({"mcpServers": {"pennoak": {"type": "http"}}})", true},
    };
    for (const auto& c : cases) EXPECT_EQ(userScopeServer(c.bytes), c.expected) << c.bytes.value_or("none");
    // The default account's config sits directly in home. An extra account's config sits inside
    // its own folder.
    EXPECT_EQ(configFile(defaultAccount(AgentCLI::claude), "/home/a"), "/home/a/.claude.json");
    EXPECT_EQ(configFile(extra(AgentCLI::claude, "/home/a/.claude-w"), "/home/a"), "/home/a/.claude-w/.claude.json");
}

TEST(FirstRunProbeChecks, MayProbeAndMapPresent) {
    // Only this call answers true. A "--snapshot" or "--hook-settings" argument, a true first
    // flag, or a false second flag each block probing.
    EXPECT_TRUE(mayProbe(false, true, {"quillmarsh", "--sample=x"}));
    EXPECT_FALSE(mayProbe(false, true, {"quillmarsh", "--snapshot"}));
    EXPECT_FALSE(mayProbe(false, true, {"--hook-settings"}));
    EXPECT_FALSE(mayProbe(true, true, {}));
    EXPECT_FALSE(mayProbe(false, false, {}));

    GitFixtures::Repository without;
    EXPECT_FALSE(mapPresent(without.path()));
    GitFixtures::Repository repo;
    repo.run("git checkout -q -b feature && git checkout -q main && mkdir -p .pennoak/map && echo '{}' > "
             ".pennoak/map/map.json && git add .pennoak && git commit -q -m map");
    repo.addBareOrigin();
    // After the reset, neither local branch points at the map commit, yet the map is still found.
    repo.run("git reset -q --hard HEAD~1 && git checkout -q feature");
    EXPECT_TRUE(mapPresent(repo.path()));
}

}
