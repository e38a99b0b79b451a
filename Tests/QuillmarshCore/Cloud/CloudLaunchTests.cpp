/*
 * Tests how a cloud launch is prepared: CloudFacts reads a repository's branch, base branch,
 * harness and fetch state and words them as a brief section, and CloudLaunch turns a log or batch
 * into a LaunchPlan of brief, environment, paths and command, then writes it. The facts tests
 * build a real git repository with a bare origin through the git fixtures, so each case starts
 * from actual branch state. The shell test runs the planned command through bash and zsh against a
 * script named claude that records its arguments, checking the brief arrives intact as one
 * argument. Golden files pin two section texts byte for byte.
 */
#include "QuillmarshCore/Cloud/CloudLaunch.h"

#include <gtest/gtest.h>

#include "../Git/GitFixtures.h"
#include "CloudFixtures.h"
#include "PennoakCore/ModelSamples.h"
#include "PennoakCore/Models/LogPrompt.h"
#include "Platform/Json.h"
#include "QuillmarshCore/Batches/BatchBrief.h"
#include "QuillmarshCore/Launch/CloudAsk.h"
#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using GitFixtures::Repository;
using Failure = CloudFacts::Failure;

using CloudFixtures::golden;

// Precondition: the text must parse, since the optional result is dereferenced without a check.
Date at(const char* text) { return *Iso8601::parse(text); }

// Starts from the sample item and overrides ref, number, title and project, and clears epic and
// labels so no sample epic or labels reach a brief; detail(12, "Login") gives ref KEP-12 in
// project core.
Pennoak::ItemDetail detail(std::int64_t number, std::string title) {
    Pennoak::ItemDetail made;
    made.item = Json::decode<Pennoak::Item>(ModelSamples::item());
    made.item.ref = "KEP-" + std::to_string(number);
    made.item.number = number;
    made.item.title = std::move(title);
    made.item.project.slug = "core";
    made.item.epic.reset();
    made.item.labels.clear();
    return made;
}

// Every CloudFacts test reads this log; its ref KEP-12 reappears in the LocalOnly failure and its
// message.
const LogBranch::Log login{"KEP-12", "Login", {}};

// Reading without a fetch before any case runs gives the branch name CloudFacts derives for the
// log, so the cases can create exactly that branch.
struct Fixture {
    Repository repo;
    std::string branch;  // the name a new branch of the log takes here
    Fixture() {
        repo.addBareOrigin();
        branch = CloudFacts::read(login, repo.path(), false).branch;
    }
};

TEST(CloudFacts, StopsABranchOriginLacksAsItIsHere) {
    struct Case {
        std::string name, setup;
        std::optional<bool> branchExists;  // absent: localOnly
    };
    // Five git states of the branch; only the two where this machine holds something origin lacks
    // should fail with LocalOnly.
    const Case cases[] = {
        {"a new branch", "", false},
        {"only on this machine", "git branch B", std::nullopt},
        {"one commit ahead of origin", "git checkout -q -b B && git push -q -u origin B && "
                                       "git commit -q --allow-empty -m more && git checkout -q main",
         std::nullopt},
        {"on origin as here", "git checkout -q -b B && git push -q -u origin B && git checkout -q main", true},
        {"only on origin", "git push -q origin main:B", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto setup = c.setup;
        // Swaps the placeholder B, after a space or a colon, for the real branch; each replace
        // removes its match, so both loops end. "git branch B" becomes "git branch " plus
        // f.branch.
        for (std::size_t at; (at = setup.find(" B")) != std::string::npos;) setup.replace(at, 2, " " + f.branch);
        for (std::size_t at; (at = setup.find(":B")) != std::string::npos;) setup.replace(at, 2, ":" + f.branch);
        if (!setup.empty()) f.repo.run(setup);
        try {
            // A case with no expected value must throw, so reaching the assert with nullopt fails
            // that case.
            auto facts = CloudFacts::read(login, f.repo.path(), true);
            ASSERT_TRUE(c.branchExists);
            // Base main, no harness and a fetch that succeeds, so hasHarness and stale are both
            // false.
            EXPECT_EQ(facts, (CloudFacts{f.branch, *c.branchExists, "main", false, false}));
        } catch (const Failure& failure) {
            // Only a case whose branchExists is absent may end up here.
            EXPECT_FALSE(c.branchExists);
            EXPECT_EQ(failure.reason(), Failure::Reason(Failure::LocalOnly{"KEP-12", f.branch}));
            EXPECT_EQ(failure.errorDescription(),
                      "KEP-12 already has a branch on this Mac that isn't on origin (" + f.branch +
                          "), and a cloud session can only see what is on GitHub. Push it first, or work on it here. "
                          "Nothing was started.");
        }
    }
}

TEST(CloudFacts, MarksAFailedFetchStaleAndReadsTheBase) {
    Fixture f;
    // A committed and pushed harness file makes hasHarness true and supplies base_branch.
    f.repo.write(".pennoak/harness/harness.yaml", "project: demo\nbase_branch: main\n");
    f.repo.run("git add . && git commit -qm harness && git push -q origin main");
    auto harnessed = CloudFacts::read(login, f.repo.path(), false);
    EXPECT_TRUE(harnessed.hasHarness);
    EXPECT_EQ(harnessed.baseBranch, "main");

    // Nothing listens on port 1 of localhost, so the fetch fails: a read that fetches is stale, a
    // read that does not fetch is not.
    f.repo.run("git remote set-url origin http://127.0.0.1:1/nothing.git");
    EXPECT_TRUE(CloudFacts::read(login, f.repo.path(), true).stale);
    EXPECT_FALSE(CloudFacts::read(login, f.repo.path(), false).stale);

    Repository alone;  // no origin: the base is the local main
    auto facts = CloudFacts::read(login, alone.path(), true);
    EXPECT_EQ(facts.baseBranch, "main");
    EXPECT_FALSE(facts.stale);

    // A directory that is no repository: the inner catch checks the reason and rethrows so
    // EXPECT_THROW also sees the Failure type.
    TestSupport::TempDir plain;
    EXPECT_THROW(
        {
            try {
                CloudFacts::read(login, plain.path(), true);
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.reason(), Failure::Reason(Failure::NotRepository{}));
                throw;
            }
        },
        Failure);
}

// Two sections are pinned by golden files; the searches check the protected-branch list and the
// wording for an existing branch and its base.
TEST(CloudFacts, WordsWhereTheSessionWorks) {
    EXPECT_EQ(CloudFacts("feat/kep-12-login", false, std::nullopt, false, false).section(),
              golden("section-no-base.md", CloudFacts("feat/kep-12-login", false, std::nullopt, false, false).section()));
    const CloudFacts harnessed{"feat/kep-12-login", false, "trunk", true, false};
    EXPECT_EQ(harnessed.section(true), golden("section-harness-reports.md", harnessed.section(true)));

    auto main = CloudFacts("feat/kep-12-login", true, "main", false, false).section();
    // With base main the fixed list stays as it is; with base trunk the base is put before
    // develop.
    EXPECT_NE(main.find("never push to `develop`, `main`, `master`, `demo` or any"), std::string::npos);
    EXPECT_NE(main.find("- The branch `feat/kep-12-login` is already on origin"), std::string::npos);
    EXPECT_NE(main.find("open a pull request against `main`."), std::string::npos);
    EXPECT_NE(harnessed.section().find("never push to `trunk`, `develop`, `main`, `master`, `demo` or any"),
              std::string::npos);
}

// The command reads the brief from the file in PENNOAK_BRIEF when the shell runs it, and with a
// handoff concatenates QUILLMARSH_HANDOFF after it; teleport adds the setup script, PATH change
// and settings only when its flags are true.
TEST(CloudLaunch, CommandLinesAreExact) {
    EXPECT_EQ(CloudLaunch::command("claude", false), "claude --permission-mode auto --cloud \"$(cat \"$PENNOAK_BRIEF\")\"");
    EXPECT_EQ(CloudLaunch::command("claude", true),
              "claude --permission-mode auto --cloud \"$(cat \"$PENNOAK_BRIEF\" \"$QUILLMARSH_HANDOFF\")\"");
    EXPECT_EQ(CloudLaunch::teleport("claude", true, true),
              "sh \"$QUILLMARSH_SETUP\" && PATH=\"$QUILLMARSH_PATH_PREPEND:$PATH\" claude --settings "
              "\"$PENNOAK_AGENT_SETTINGS\" --teleport \"$QUILLMARSH_CLOUD_SESSION\"");
    EXPECT_EQ(CloudLaunch::teleport("codex", false, false), "codex --teleport \"$QUILLMARSH_CLOUD_SESSION\"");
}

// Fixed time, time zone, facts and paths keep every plan the same from run to run; tree and
// session are only paths here and are not created.
struct LaunchFixture {
    TestSupport::TempDir temp;
    std::unique_ptr<icu::Calendar> calendar = ModelSamples::calendarIn("Europe/Berlin");
    Date now = at("2026-03-06T10:00:00Z");
    CloudFacts facts{"feat/kep-12-login", false, "main", false, false};

    // Forwards to CloudLaunch::plan with a fixed server URL and the agent claude.
    LaunchPlan plan(const Pennoak::ItemDetail& log, const std::optional<Batch>& batch, bool reports,
                    const std::optional<std::string>& handover = std::nullopt) const {
        return CloudLaunch::plan(log, "https://pennoak.example/", temp / "tree", temp / "session", "claude", facts,
                                 batch, reports, handover, now, *calendar);
    }
};

TEST(CloudLaunch, PlansOneLogWithItsBriefAndVariables) {
    LaunchFixture f;
    auto log = detail(12, "Login");
    auto plan = f.plan(log, std::nullopt, true, "No disk left.\nTests pass.");
    // The brief joins, in this order, the log prompt, the section with reports on and the handover
    // text for item 12.
    EXPECT_EQ(plan.brief, LogPrompt::make(log, f.now, *f.calendar) + f.facts.section(true) +
                              CloudAsk::handover("No disk left.\nTests pass.", 12));
    // One log sets exactly these four variables; a batch adds PENNOAK_ITEMS and PENNOAK_EPIC.
    EXPECT_EQ(plan.environment, (std::map<std::string, std::string>{
                                    {"PENNOAK_BOARD", "core"},
                                    {"PENNOAK_BRIEF", (f.temp / "session" / "brief.md").string()},
                                    {"PENNOAK_ITEM", "KEP-12"},
                                    {"PENNOAK_SERVER", "https://pennoak.example/"},
                                }));
    EXPECT_EQ(plan.directory, f.temp / "tree");
    EXPECT_EQ(plan.eventsFile, f.temp / "session" / "events.jsonl");
    EXPECT_EQ(plan.command, CloudLaunch::command("claude", false));
    // A plain launch uses no setup, settings or cloud-ask file and no agent session.
    EXPECT_FALSE(plan.setupFile || plan.settingsFile || plan.cloudAskFile || plan.agentSession);

    // Items KEP-12 and KEP-13 under epic KEP-7; the item refs are joined by commas in batch order.
    Batch batch{{detail(12, "Login"), detail(13, "Logout")}, detail(7, "Accounts")};
    auto batched = f.plan(log, batch, true);
    EXPECT_EQ(batched.environment.at("PENNOAK_ITEMS"), "KEP-12,KEP-13");
    EXPECT_EQ(batched.environment.at("PENNOAK_EPIC"), "KEP-7");
    // Although reports is true, the batch brief ends with the section rendered with false.
    EXPECT_TRUE(batched.brief.ends_with(f.facts.section(false)));
}

TEST(CloudLaunch, TheShellHandsTheBriefOverAsOneArgument) {
    LaunchFixture f;
    // Quotes, both forms of command substitution, a variable and a newline, none of which the
    // shell may expand.
    auto log = detail(12, "Quote \" and ' and $(touch pwned) and `touch pwned` and $HOME\nnew line");
    auto plan = f.plan(log, std::nullopt, false);
    // Extra line feeds at the end: command substitution strips them, so the expected argument
    // stops at the last character that is not a newline.
    plan.brief += "\n\n";
    CloudLaunch::write(plan);
    // Each argument is written with a NUL after it, so argument boundaries survive in the args
    // file.
    TestSupport::writeFile(f.temp / "bin" / "claude",
                           "#!/bin/sh\nfor a; do printf '%s\\0' \"$a\"; done > '" + (f.temp / "args").string() + "'\n");
    fs::permissions(f.temp / "bin" / "claude", fs::perms::owner_all);
    fs::create_directories(f.temp / "tree");
    for (std::string shell : {"/bin/bash", "/usr/bin/zsh"}) {
        SCOPED_TRACE(shell);
        fs::remove(f.temp / "args");
        // The child shell gets the brief path and a PATH where claude resolves to the script
        // above.
        TestSupport::ScopedEnvironment brief("PENNOAK_BRIEF", plan.environment.at("PENNOAK_BRIEF"));
        TestSupport::ScopedEnvironment path("PATH", (f.temp / "bin").string() + ":/usr/bin:/bin");
        auto result = TestSupport::shell("cd '" + (f.temp / "tree").string() + "' && " + shell + " -c '" +
                                         [&] {
                                             std::string quoted;
                                             // Wraps the command in single quotes for the outer
                                             // shell, closing, escaping and reopening at each
                                             // quote: a'b becomes a'\''b inside the quotes.
                                             for (char c : plan.command) quoted += c == '\'' ? "'\\''" : std::string(1, c);
                                             return quoted;
                                         }() + "'");
        EXPECT_EQ(result.status, 0);
        std::string expected = "--permission-mode";
        expected += '\0';
        expected += "auto";
        expected += '\0';
        expected += "--cloud";
        expected += '\0';
        expected += plan.brief.substr(0, plan.brief.find_last_not_of('\n') + 1);
        expected += '\0';
        EXPECT_EQ(TestSupport::readFile(f.temp / "args"), expected);
        // The tree is the working directory of the run, so an expanded touch would have left pwned
        // there.
        EXPECT_FALSE(fs::exists(f.temp / "tree" / "pwned"));
    }
}

TEST(CloudLaunch, ABatchBriefTakesTheThinFormOnlyPastOneArgument) {
    LaunchFixture f;
    auto padded = [&](std::size_t filler) {
        auto log = detail(12, "Login");
        log.tasks = {{"t1", std::string(filler, 'x'), false, std::nullopt}};  // a task's title is never clipped
        return Batch{{log, detail(13, "Logout")}, std::nullopt};
    };
    // The full form as the agent would get it, less the line feeds at its end.
    auto bytes = [&](std::size_t filler) {
        auto brief = BatchBrief::render(padded(filler), false, f.now, *f.calendar, false) + f.facts.section();
        return brief.substr(0, brief.find_last_not_of('\n') + 1).size();
    };
    // bytes(1000) minus 1000 is the brief without its filler, so fits is the filler that brings
    // the trimmed brief to the limit exactly; the assert confirms size grows one byte per filler
    // byte.
    const std::size_t fits = Launch::maxArgumentBytes - (bytes(1000) - 1000);
    ASSERT_EQ(bytes(fits), Launch::maxArgumentBytes);
    auto full = BatchBrief::render(padded(fits), false, f.now, *f.calendar, false) + f.facts.section();
    // At the limit the full form is still used.
    EXPECT_EQ(CloudLaunch::brief(padded(fits), f.facts, f.now, *f.calendar), full);
    auto thin = BatchBrief::render(padded(fits + 1), false, f.now, *f.calendar, true) + f.facts.section();
    // One byte past the limit the thin form is used.
    EXPECT_EQ(CloudLaunch::brief(padded(fits + 1), f.facts, f.now, *f.calendar), thin);
}

TEST(CloudLaunch, RefusesABriefTooLongForOneArgumentBeforeWriting) {
    LaunchFixture f;
    auto log = detail(12, "Login");
    // A 140,000 byte description is over the 131,071 byte limit the message names.
    log.description = std::string(140'000, 'x');
    auto plan = f.plan(log, std::nullopt, false);
    try {
        CloudLaunch::write(plan);
        ADD_FAILURE() << "written";
    } catch (const Launch::Unwritable& refusal) {
        // The reported count is one less than the brief's size.
        EXPECT_EQ(std::string(refusal.what()), "This brief is too long to hand to the agent in one piece (" +
                                                   std::to_string(plan.brief.size() - 1) +
                                                   " bytes; at most 131,071). Nothing was started.");
    }
    // The refusal comes before anything is written, so the session directory never exists.
    EXPECT_FALSE(fs::exists(f.temp / "session"));
}

}
