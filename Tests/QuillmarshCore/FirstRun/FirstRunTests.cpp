/*
 * Tests evaluate, which turns probed facts and stored progress into a report. The facts are agents
 * and their logins, sign-in, the project, board items and lab sessions. The report holds a status
 * for each of the six steps, the signed-in logins left unwired, and a nudge to file a real log.
 * The rest covers report queries, an agent's default login and readiness, and remembering filed
 * logs per board slug. It also covers whether the key variable should reach terminals, and when a
 * login needs a board header.
 */
#include "QuillmarshCore/FirstRun/FirstRun.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace FirstRun;
using S = Status;

AgentAccount account(AgentCLI cli, std::optional<std::string> folder = std::nullopt) {
    // A login with a folder is an extra one labelled "extra"; the default one uses the CLI's
    // executable name.
    return {cli, folder ? "extra" : std::string(cli.executable()), folder, std::nullopt};
}

// A wired login has plugin 0.6.0 and a user-scoped MCP server; an unwired one has neither.
Login login(AgentCLI cli, std::optional<bool> loggedIn, bool wired, std::optional<std::string> folder = std::nullopt) {
    return {account(cli, folder), loggedIn, std::nullopt, std::nullopt, std::nullopt,
            wired ? Plugin::present(*Version::parse("0.6.0")) : Plugin::absent(),
            wired ? MCP::server("user", true) : MCP::absent()};
}

Agent agent(AgentCLI cli, std::vector<Login> logins, bool installed = true) {
    return {cli, installed, "1.0.0", std::nullopt, false, std::move(logins)};
}

Pennoak::Item item(std::string ref, std::string title) {
    Pennoak::Item out;
    out.ref = std::move(ref);
    out.title = std::move(title);
    return out;
}

// The baseline for most cases: Claude installed, with a signed-in, wired default login.
Facts readyAndSignedIn() {
    Facts facts;
    facts.claude = agent(AgentCLI::claude, {login(AgentCLI::claude, true, true)});
    facts.signedIn = true;
    return facts;
}

Facts onBoard(std::optional<std::vector<Pennoak::Item>> items) {
    auto facts = readyAndSignedIn();
    // The slug "kep" is the key that filed records and board plans are checked against.
    facts.project = Project{"/work/app", "kep"};
    facts.boardItems = std::move(items);
    return facts;
}

struct Expected {
    // Going by the cases, the order is agents, pennoak, cloud, repo, firstLog, lab; the service
    // step waits on agents and the lab waits on firstLog.
    std::array<Status, 6> steps;  // in step order
    std::vector<AgentAccount> unwired = {};
    bool nudge = false;
};

TEST(FirstRunEvaluate, StepsFollowTheirRulesInOrder) {
    const auto W = [](Step step) { return S::waiting(step); };
    const auto done = S::done(), todo = S::todo(), checking = S::checking(), skipped = S::skipped();
    const auto welcome = item("KEP-1", std::string(welcomeTitle));
    struct Case {
        std::string name;
        std::function<void(Facts&, Progress&)> setUp;  // from nothing probed, signed out, no project
        Expected expected;
    };
    // A step that cannot be judged yet is checking, and a step blocked by another waits on it.
    // Skipping is honoured only where nothing is known against it: with a slug and unread items, a
    // skipped first log is still checking.
    const Case cases[] = {
        {"nothing known", [](Facts&, Progress&) {},
         {{checking, todo, W(Step::pennoak), todo, W(Step::pennoak), W(Step::firstLog)}}},
        {"signed in, nothing probed, cloud and lab skipped",
         [](Facts& f, Progress& p) { f.signedIn = true, p.skipped = {Step::cloud, Step::lab}; },
         {{checking, checking, checking, todo, checking, checking}}},
        {"only gemini, ready and wired",
         [](Facts& f, Progress&) {
             // A ready Gemini alone still leaves agents checking, so the agents step here is
             // decided by Claude.
             f.gemini = agent(AgentCLI::gemini, {login(AgentCLI::gemini, true, true)});
         },
         {{checking, todo, W(Step::pennoak), todo, W(Step::pennoak), W(Step::firstLog)}}},
        {"default login out, an extra one in",
         [](Facts& f, Progress&) {
             f.signedIn = true;
             // The signed-out default login is not listed as unwired; only the signed-in extra one
             // is.
             f.claude = agent(AgentCLI::claude,
                              {login(AgentCLI::claude, false, false), login(AgentCLI::claude, true, false, "/h/.claude-w")});
         },
         {{todo, W(Step::agents), W(Step::pennoak), todo, W(Step::pennoak), W(Step::firstLog)},
          {account(AgentCLI::claude, "/h/.claude-w")}}},
        {"unwired by choice, agents skipped",
         [](Facts& f, Progress& p) {
             f.claude = agent(AgentCLI::claude,
                              {login(AgentCLI::claude, false, false), login(AgentCLI::claude, true, false, "/h/.claude-w")});
             // A login unwired by choice drops off the unwired list, and the skip marks agents
             // skipped.
             p.unwiredByChoice = {"/h/.claude-w"}, p.skipped = {Step::agents};
         },
         {{skipped, W(Step::agents), W(Step::pennoak), todo, W(Step::pennoak), W(Step::firstLog)}}},
        {"a not installed agent's login is not unwired",
         [](Facts& f, Progress&) { f.codex = agent(AgentCLI::codex, {login(AgentCLI::codex, true, false)}, false); },
         {{todo, W(Step::agents), W(Step::pennoak), todo, W(Step::pennoak), W(Step::firstLog)}}},
        {"plugin outdated",
         [](Facts& f, Progress&) {
             f = readyAndSignedIn();
             // An outdated plugin lists the login as unwired, yet agents stays done.
             f.claude->logins[0].plugin = Plugin::outdated(*Version::parse("0.4.9"));
         },
         {{done, todo, W(Step::pennoak), todo, W(Step::pennoak), W(Step::firstLog)}, {account(AgentCLI::claude)}}},
        {"mcp absent, cloud later",
         [](Facts& f, Progress& p) {
             f = readyAndSignedIn();
             f.claude->logins[0].mcp = MCP::absent();
             // Cloud takes the progress choice: later gives later, and confirmed gives done even
             // when signed out.
             p.cloud = Progress::Cloud::later;
         },
         {{done, todo, S::later(), todo, W(Step::pennoak), W(Step::firstLog)}, {account(AgentCLI::claude)}}},
        {"wired but signed out of the service; cloud confirmed",
         [](Facts& f, Progress& p) {
             f = readyAndSignedIn();
             f.signedIn = false;
             p.cloud = Progress::Cloud::confirmed;
         },
         {{done, todo, done, todo, W(Step::pennoak), W(Step::firstLog)}}},
        {"connected, no project",
         [](Facts& f, Progress&) { f = readyAndSignedIn(); },
         {{done, done, todo, todo, W(Step::repo), W(Step::firstLog)}}},
        {"linked but no slug yet, first log skipped",
         [](Facts& f, Progress& p) {
             f = readyAndSignedIn();
             // A linked repo counts as done without a slug, but the first log then has no board to
             // read.
             f.repoLinked = true;
             p.skipped = {Step::firstLog};
         },
         {{done, done, todo, done, skipped, W(Step::firstLog)}}},
        {"slug known, repo skipped, items not read, first log skipped",
         [](Facts& f, Progress& p) {
             f = onBoard(std::nullopt);
             p.skipped = {Step::repo, Step::firstLog, Step::lab};
         },
         {{done, done, todo, done, checking, checking}}},
        {"a stored welcome reference, items not read",
         [](Facts& f, Progress& p) {
             f = onBoard(std::nullopt);
             // A stored reference with no real log marks the first log done and raises the nudge.
             p.filed["kep"] = {"KEP-1", false};
         },
         {{done, done, todo, done, done, todo}, {}, true}},
        {"a stored record says real log",
         [](Facts& f, Progress& p) {
             f = onBoard(std::nullopt);
             p.filed["kep"] = {"KEP-1", true};
         },
         {{done, done, todo, done, done, todo}}},
        {"another board's record does not count",
         [](Facts& f, Progress& p) {
             f = onBoard(std::vector<Pennoak::Item>{});
             // Records are looked up by slug, so "other" is ignored and the empty board leaves the
             // first log to do.
             p.filed["other"] = {"KEP-1", true};
         },
         {{done, done, todo, done, todo, W(Step::firstLog)}}},
        {"only the welcome log",
         [&](Facts& f, Progress&) { f = onBoard(std::vector{welcome}); },
         {{done, done, todo, done, done, todo}, {}, true}},
        {"welcome log and a real one",
         [&](Facts& f, Progress&) { f = onBoard(std::vector{welcome, item("KEP-2", "Fix login")}); },
         {{done, done, todo, done, done, todo}}},
        {"two welcome logs",
         [&](Facts& f, Progress&) { f = onBoard(std::vector{welcome, item("KEP-2", std::string(welcomeTitle))}); },
         {{done, done, todo, done, done, todo}, {}, true}},
        {"case differs: a real log",
         [](Facts& f, Progress&) { f = onBoard(std::vector{item("KEP-3", "welcome: you've set up Pennoak")}); },
         {{done, done, todo, done, done, todo}}},
        {"trailing space: a real log",
         [](Facts& f, Progress&) { f = onBoard(std::vector{item("KEP-3", std::string(welcomeTitle) + " ")}); },
         {{done, done, todo, done, done, todo}}},
        {"lab sessions counted",
         [](Facts& f, Progress&) { f.labSessions = 1; },
         {{checking, todo, W(Step::pennoak), todo, W(Step::pennoak), done}}},
        {"lab toured, no sessions counted", [](Facts& f, Progress& p) { f.labSessions = 0, p.labToured = true; },
         {{checking, todo, W(Step::pennoak), todo, W(Step::pennoak), done}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Facts facts;
        Progress progress;
        c.setUp(facts, progress);
        auto report = evaluate(facts, progress);
        for (std::size_t i = 0; i < allSteps.size(); ++i) {
            SCOPED_TRACE(rawValue(allSteps[i]));
            EXPECT_EQ(report.status(allSteps[i]), c.expected.steps[i]);
        }
        EXPECT_EQ(report.unwiredLogins, c.expected.unwired);
        EXPECT_EQ(report.nudgeRealLog, c.expected.nudge);
        std::optional<Step> next;
        for (std::size_t i = 0; i < allSteps.size() && !next; ++i)
            if (c.expected.steps[i] == todo) next = allSteps[i];
        EXPECT_EQ(report.next(), next);
        EXPECT_FALSE(report.complete());
    }
}

TEST(FirstRunEvaluate, ReportMembers) {
    auto report = evaluate(Facts{}, Progress{});
    EXPECT_EQ(report.board, BoardPlan{BoardPlan::Unknown{}});
    // Without a project the board plan is unknown; with one it is linked to the slug.
    EXPECT_EQ(evaluate(onBoard(std::nullopt), Progress{}).board, BoardPlan{BoardPlan::Linked{"kep"}});

    // Missing entries read as checking, so an empty report has no next step and is not complete.
    Report empty;
    EXPECT_EQ(empty.status(Step::lab), S::checking());
    EXPECT_EQ(empty.next(), std::nullopt);
    EXPECT_FALSE(empty.complete());

    Report settled;
    for (Step step : allSteps) settled.steps[step] = S::done();
    settled.steps[Step::cloud] = S::later();
    settled.steps[Step::lab] = S::skipped();
    // Complete needs every step present and done, later or skipped; erasing one entry undoes it.
    EXPECT_TRUE(settled.complete());
    settled.steps.erase(Step::repo);
    EXPECT_FALSE(settled.complete());
}

TEST(FirstRunEvaluate, DefaultLoginAndReadiness) {
    auto extraOnly = agent(AgentCLI::claude, {login(AgentCLI::claude, true, true, "/h/.claude-w")});
    // The default login is the one without a folder. Readiness needs it and an installed agent,
    // but not its wiring.
    EXPECT_EQ(extraOnly.defaultLogin(), nullptr);
    EXPECT_FALSE(extraOnly.isReady());
    auto both = agent(AgentCLI::claude, {login(AgentCLI::claude, true, true, "/h/.claude-w"),
                                         login(AgentCLI::claude, true, false)});
    ASSERT_NE(both.defaultLogin(), nullptr);
    EXPECT_TRUE(both.defaultLogin()->isDefault());
    EXPECT_TRUE(both.isReady());
    both.installed = false;
    EXPECT_FALSE(both.isReady());
}

TEST(FirstRunFiled, RememberOnlyAddsWhatTheBoardShows) {
    Progress progress;
    progress.filed["kep"] = {"KEP-1", true};
    // Unread items leave progress alone, and an empty board never clears a record.
    EXPECT_EQ(remember(onBoard(std::nullopt), progress), progress);
    // An empty board never clears a record.
    EXPECT_EQ(remember(onBoard(std::vector<Pennoak::Item>{}), progress), progress);

    Progress fresh;
    EXPECT_EQ(remember(onBoard(std::vector<Pennoak::Item>{}), fresh), fresh);
    // A welcome log alone stores its reference with the real flag false.
    auto welcomed = remember(onBoard(std::vector{item("KEP-4", std::string(welcomeTitle))}), fresh);
    Progress expected;
    expected.filed["kep"] = {"KEP-4", false};
    EXPECT_EQ(welcomed, expected);
    // The welcome log gone from the board later keeps its reference; a real log sets the flag.
    auto later = remember(onBoard(std::vector{item("KEP-5", "Ship it")}), welcomed);
    expected.filed["kep"] = {"KEP-4", true};
    EXPECT_EQ(later, expected);

    auto noSlug = onBoard(std::vector{item("KEP-5", "Ship it")});
    noSlug.project->boardSlug.reset();
    // Without a slug there is nothing to key a record on, so nothing is added.
    EXPECT_EQ(remember(noSlug, fresh), fresh);
}

TEST(FirstRunFiled, RealLogStaysOnceSeen) {
    Progress::Filed seen{std::nullopt, true};
    // Once seen, a real log stays seen on an empty board; with no items and no record the result
    // is empty.
    EXPECT_EQ(filedOn("kep", std::vector<Pennoak::Item>{}, seen), seen);
    EXPECT_EQ(filedOn("kep", std::nullopt, std::nullopt), Progress::Filed{});
    // The stored reference wins over a later log titled like the welcome log.
    Progress::Filed stored{"KEP-9", false};
    EXPECT_EQ(filedOn("kep", std::vector{item("KEP-1", std::string(welcomeTitle)), item("KEP-9", "renamed")}, stored),
              stored);
}

TEST(FirstRunKeyInTerminals, UsableAgentsDecide) {
    auto reader = login(AgentCLI::claude, true, true);
    reader.readsKeyVariable = true;
    auto unknownMCP = login(AgentCLI::codex, true, false);
    unknownMCP.mcp = MCP::unknown();
    auto plain = login(AgentCLI::claude, true, true);
    auto needsNode = agent(AgentCLI::claude, {reader});
    needsNode.needsNode = true;
    struct Case {
        std::string name;
        std::vector<Agent> agents;
        bool current, expected;
    };
    // Only usable agents count; an agent needing Node or not installed is ignored. Any reader
    // makes it true. An unknown MCP with no reader keeps the current value. Known wiring with no
    // reader gives false.
    const Case cases[] = {
        {"no agents", {}, true, false},
        {"only unusable agents", {needsNode, agent(AgentCLI::codex, {reader}, false)}, true, false},
        {"a reader beside an unknown MCP", {agent(AgentCLI::codex, {unknownMCP}), agent(AgentCLI::claude, {reader})}, false, true},
        {"unknown MCP keeps true", {agent(AgentCLI::codex, {unknownMCP})}, true, true},
        {"unknown MCP keeps false", {agent(AgentCLI::codex, {unknownMCP})}, false, false},
        {"known and no reader", {agent(AgentCLI::claude, {plain})}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keyInTerminals(c.agents, c.current), c.expected);
    }
}

TEST(FirstRunLogin, BoardHeaderOnlyWithAServerEntry) {
    auto address = *Url::parse("https://pennoak.example");
    auto claude = login(AgentCLI::claude, true, true);
    // Without a server entry no header is needed. With one, Claude needs it but Codex, with the
    // same entry, does not.
    EXPECT_FALSE(claude.needsBoardHeader(address));
    Wiring::Entry entry;
    entry.url = "https://pennoak.example/api/mcp";
    entry.auth = Wiring::Auth::variable("PENNOAK_MCP_KEY");
    claude.server = entry;
    EXPECT_TRUE(claude.needsBoardHeader(address));
    auto codex = login(AgentCLI::codex, true, true);
    codex.server = entry;
    EXPECT_FALSE(codex.needsBoardHeader(address));
}

}
