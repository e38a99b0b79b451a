/*
 * Tests how the app decides where work starts. CloudOffer::read inspects a project folder, its
 * origin remote and the agent command to say whether a cloud session can start. WhereChooser::make
 * turns that offer into an ordered option list with a highlighted row, together with the last used
 * place, the unattended offer, Tollgrave availability and an optional CloudStart.
 * WhereChooser::decide picks a place without asking when the stored preference allows it. Where
 * keeps that preference in a settings store, and CloudStart::read and asks classify the runner
 * state. The cases run against temporary git repositories and a folder holding an executable
 * script built for each test.
 */
#include "QuillmarshCore/Cloud/WhereChooser.h"

#include <gtest/gtest.h>

#include "../Git/GitFixtures.h"
#include "PennoakCore/Runs/RunGroup.h"
#include "Platform/Json.h"
#include "Platform/SettingsStore.h"
#include "QuillmarshCore/Git/RunnerTool.h"
#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Kind = CloudOffer::Kind;

// Agents and the available offer shared as inputs and expected values by the tests below.
const ProjectAgent claude = ProjectAgent::cli(AgentCLI::claude);
const ProjectAgent codex = ProjectAgent::cli(AgentCLI::codex);
const CloudOffer available = CloudOffer::of(Kind::available);

// Collects option titles in list order, so one EXPECT_EQ can compare a whole layout.
std::vector<std::string> titles(const WhereChooser& chooser) {
    std::vector<std::string> out;
    for (const auto& option : chooser.options) out.push_back(option.title);
    return out;
}

// A folder holding an executable "claude" that only prints its arguments.
struct ClaudeStandIn {
    TestSupport::TempDir bin;
    ClaudeStandIn() {
        // CloudOffer::read is given this folder as the PATH, so whether the script is present
        // decides between available and noClaude in the cases below.
        TestSupport::writeFile(bin / "claude", "#!/bin/sh\nprintf '%s\\n' \"$@\"\n");
        // owner_all replaces the mode with read, write and execute for the owner, which is enough
        // for RunnerTool::isExecutableFile to accept the file.
        fs::permissions(bin / "claude", fs::perms::owner_all);
    }
};

// Each case builds a fresh repository with a shell setup. The offer is checked for no repository,
// no origin, an origin off GitHub (named by host, or worded as a local folder for a path) and
// finally the tool lookup.
TEST(CloudOffer, ReadsTheProjectTheToolAndTheOrigin) {
    ClaudeStandIn standIn;
    // Two PATH providers: one holds the claude script, the other points at a folder that does not
    // exist.
    const auto onPath = [&] { return standIn.bin.path().string(); };
    const auto nowhere = [] { return std::string("/nonexistent"); };
    struct Case {
        std::string name, setup;
        std::function<std::string()> path;
        CloudOffer expected;
    };
    // The origin /srv/repo.git is a local path, so it is reported as a folder on this Mac rather
    // than by a host name.
    const Case cases[] = {
        {"no repository", "", onPath, CloudOffer::of(Kind::notRepository)},
        {"no origin", "git init -q", onPath, CloudOffer::of(Kind::noOrigin)},
        {"a local folder", "git init -q && git remote add origin /srv/repo.git", onPath,
         CloudOffer::notGitHub("a folder on this Mac")},
        {"another host", "git init -q && git remote add origin https://gitlab.com/o/n.git", onPath,
         CloudOffer::notGitHub("gitlab.com")},
        {"GitHub", "git init -q && git remote add origin https://github.com/o/n.git", onPath, available},
        {"GitHub and no claude", "git init -q && git remote add origin https://github.com/o/n.git", nowhere,
         CloudOffer::of(Kind::noClaude)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir repo;
        // An empty setup leaves the temp folder a plain directory, which gives the notRepository
        // case.
        if (!c.setup.empty()) GitFixtures::sh(repo.path(), c.setup);
        // The command carries arguments, so only its first word names the tool: "claude --verbose"
        // still counts as Claude.
        EXPECT_EQ(CloudOffer::read(repo.path(), "claude --verbose", std::nullopt, c.path, RunnerTool::isExecutableFile),
                  c.expected);
    }
    // reason() builds its sentence around the text passed to notGitHub, as these two expected
    // strings show.
    EXPECT_EQ(CloudOffer::notGitHub("a folder on this Mac").reason(),
              "This repository's origin is a folder on this Mac, not on github.com, which is where a cloud session "
              "clones from.");
    EXPECT_EQ(CloudOffer::notGitHub("gitlab.com").reason(),
              "This repository's origin is on gitlab.com, not on github.com, which is where a cloud session clones "
              "from.");
}

// When the command names another tool or the project sets its own agent, read must answer from
// that alone. The git script records each call and fails, and both callbacks fail the test if they
// are called.
TEST(CloudOffer, AskedOfAnotherToolRunsNoGitAndLooksNothingUp) {
    // This git appends to a calls file beside itself, so the file's absence at the end proves git
    // never ran.
    GitFixtures::FakeGit git("echo ran >> \"$(dirname \"$0\")/calls\"; exit 1");
    TestSupport::TempDir repo;
    const auto path = [] {
        ADD_FAILURE() << "the PATH was asked for";
        return std::string();
    };
    const auto executable = [](const fs::path&) {
        ADD_FAILURE() << "a file was looked up";
        return false;
    };
    // A path-qualified codex command with arguments maps to the codex agent.
    EXPECT_EQ(CloudOffer::read(repo.path(), "/opt/bin/codex --full-auto", std::nullopt, path, executable),
              CloudOffer::projectRuns(codex));
    // A project agent set explicitly wins over the command text, even though that text names
    // claude.
    EXPECT_EQ(CloudOffer::read(repo.path(), "claude", ProjectAgent::command("make agent"), path, executable),
              CloudOffer::projectRuns(ProjectAgent::command("make agent")));
    // An unknown tool such as vim gives needsClaudeCode rather than projectRuns.
    EXPECT_EQ(CloudOffer::read(repo.path(), "vim", std::nullopt, path, executable),
              CloudOffer::of(Kind::needsClaudeCode));
    EXPECT_FALSE(fs::exists(git.folder() / "calls"));
    EXPECT_EQ(CloudOffer::projectRuns(ProjectAgent::command("x")).reason(),
              "Cloud sessions use Claude Code. This project runs its own command.");
}

// Each case checks the titles in order, which option carries usedLast and which is highlighted.
// The used-last place moves to the front only when it can be used: an unavailable cloud stays
// second and is not marked.
TEST(WhereChooser, ListsTheOptionsInOrderWithTheirReasons) {
    // A CloudStart that runs on this Mac, with the severalRepos(2) reason. In the last case it
    // replaces the cloud row with a Tollgrave row followed by a plain cloud row.
    const auto thisMac = CloudStart::run(RunBackendForecast::thisMac(RunBackendForecast::Reason::severalRepos(2)));
    struct Case {
        std::string name;
        std::optional<WorkPlace> lastUsed;
        CloudOffer cloud;
        std::optional<Unattended::Offer> unattended;
        bool tollgrave;
        std::optional<CloudStart> start;
        std::vector<std::string> titles;
        // Index of the option expected to carry usedLast, or nullopt when no option should.
        std::optional<std::size_t> usedLast;
        std::size_t highlighted;
    };
    // An unattended offer of kind unknown adds no row, while an available one adds "Build
    // unattended here". With a CloudStart there is no "Send to Tollgrave" row, only the start's
    // title and "Plain cloud session".
    const Case cases[] = {
        {"nothing used, no Tollgrave", std::nullopt, available, std::nullopt, false, std::nullopt,
         {"Here, in a terminal", "In the cloud"}, std::nullopt, 0},
        {"cloud used last and available", WorkPlace::cloud, available,
         Unattended::Offer::of(Unattended::Offer::Kind::available), true, std::nullopt,
         {"In the cloud", "Here, in a terminal", "Build unattended here", "Send to Tollgrave"}, 0, 0},
        {"cloud used last, unavailable", WorkPlace::cloud, CloudOffer::of(Kind::noOrigin),
         Unattended::Offer::of(Unattended::Offer::Kind::unknown), false, std::nullopt,
         {"Here, in a terminal", "In the cloud"}, std::nullopt, 0},
        {"here used last", WorkPlace::here, available, std::nullopt, false, std::nullopt,
         {"Here, in a terminal", "In the cloud"}, 0, 0},
        {"a run on this Mac", std::nullopt, available, std::nullopt, true, thisMac,
         {"Here, in a terminal", "With Tollgrave, on this Mac", "Plain cloud session"}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto chooser = WhereChooser::make(c.lastUsed, c.cloud, c.unattended, c.tollgrave, c.start, claude, std::nullopt);
        EXPECT_EQ(titles(chooser), c.titles);
        // Comparing the optional index with i is true only at the expected index, so every other
        // option must have usedLast false.
        for (std::size_t i = 0; i < chooser.options.size(); ++i)
            EXPECT_EQ(chooser.options[i].usedLast, c.usedLast == i) << i;
        EXPECT_EQ(chooser.highlighted, c.highlighted);
    }

    // With the offer unavailable, the cloud row is still listed, carrying the offer's reason as
    // its unavailable text and a link to claude.ai/code.
    auto plain = WhereChooser::make(std::nullopt, CloudOffer::of(Kind::noOrigin), std::nullopt, false, std::nullopt,
                                    claude, std::nullopt);
    EXPECT_EQ(plain.options[1].line, CloudStart::plain(CloudStart::Plain::noTollgrave).line());
    EXPECT_EQ(plain.options[1].unavailable, CloudOffer::of(Kind::noOrigin).reason());
    EXPECT_EQ(plain.options[1].link, (WhereChooser::Link{"claude.ai/code", *Url::parse("https://claude.ai/code")}));
    // With a run, row 1 is the Tollgrave start with no link and no reason, and the offer's reason
    // moves to the plain cloud row at index 2.
    auto run = WhereChooser::make(std::nullopt, CloudOffer::of(Kind::noOrigin), std::nullopt, true, thisMac, claude,
                                  std::nullopt);
    EXPECT_EQ(run.options[1].link, std::nullopt);
    EXPECT_EQ(run.options[1].unavailable, std::nullopt);  // a run does not consult the offer
    EXPECT_EQ(run.options[2].unavailable, CloudOffer::of(Kind::noOrigin).reason());
    // For a Codex project, the cloud, unattended and Tollgrave rows are each unavailable, with a
    // reason naming the project's agent.
    auto other = WhereChooser::make(std::nullopt, available, Unattended::Offer::of(Unattended::Offer::Kind::available),
                                    true, std::nullopt, codex, std::nullopt);
    EXPECT_EQ(other.options[1].unavailable, "Cloud sessions use Claude Code. This project runs Codex.");
    EXPECT_EQ(other.options[2].unavailable, "Unattended builds use Claude Code. This project runs Codex.");
    EXPECT_EQ(other.options[3].unavailable, "Tollgrave runs use Claude Code. This project runs Codex.");
}

// The cloud row is unavailable because of noOrigin, so only rows 0, 2 and 3 can be highlighted.
TEST(WhereChooser, MovesOneAvailableOptionAtATimeAndWraps) {
    auto chooser = WhereChooser::make(std::nullopt, CloudOffer::of(Kind::noOrigin),
                                      Unattended::Offer::of(Unattended::Offer::Kind::available), true, std::nullopt,
                                      claude, std::nullopt);
    // here, cloud (unavailable), unattended, Tollgrave
    ASSERT_EQ(chooser.options.size(), 4u);
    EXPECT_EQ(chooser.highlighted, 0u);
    // The size of the step is ignored and only its sign counts. move(5) from row 0 steps once,
    // past cloud at 1, to row 2. Later, move(-3) from row 0 wraps to row 3, and move(0) stays
    // where it is.
    chooser.move(5);
    EXPECT_EQ(chooser.highlighted, 2u);
    chooser.move(1);
    EXPECT_EQ(chooser.highlighted, 3u);
    chooser.move(1);
    EXPECT_EQ(chooser.highlighted, 0u);
    chooser.move(-3);
    EXPECT_EQ(chooser.highlighted, 3u);
    chooser.move(0);
    EXPECT_EQ(chooser.highlighted, 3u);
    // chosen() returns the highlighted option and option(start) finds a row by its start. No row
    // starts a plain cloud session without a CloudStart, so that lookup gives nullopt.
    EXPECT_EQ(chooser.chosen()->start, WorkStart::tollgrave());
    EXPECT_EQ(chooser.option(WorkStart::unattended())->title, "Build unattended here");
    EXPECT_EQ(chooser.option(WorkStart::plainCloud()), std::nullopt);

    // With the folder message set, chosen() gives nullopt, move leaves the highlight at 0, and no
    // row is marked used last even though cloud was used last.
    auto none = WhereChooser::make(WorkPlace::cloud, CloudOffer::of(Kind::noOrigin), std::nullopt, false, std::nullopt,
                                   claude, "This board's folder is gone.");
    EXPECT_EQ(none.highlighted, 0u);
    EXPECT_EQ(none.chosen(), std::nullopt);
    none.move(1);
    EXPECT_EQ(none.highlighted, 0u);
    EXPECT_FALSE(none.options[0].usedLast);
}

// decide skips the question only where the preference can be honoured. Here is taken as is, even
// with Codex and no origin. Cloud needs Claude and either an available offer or a run. Ask is
// skipped only on a quick start, which takes the last place or here.
TEST(WhereChooser, DecidesWithoutAskingOnlyWhereTheRulesAllow) {
    using D = WhereChooser::Decision;
    const auto noOrigin = CloudOffer::of(Kind::noOrigin);
    struct Case {
        std::string name;
        WherePreference preference;
        bool quick;
        std::optional<WorkPlace> lastUsed;
        CloudOffer cloud;
        bool run;
        ProjectAgent agent;
        D expected;
    };
    const Case cases[] = {
        {"here, unchecked", WherePreference::here, false, std::nullopt, noOrigin, false, codex, D::at(WorkPlace::here)},
        {"cloud, available", WherePreference::cloud, false, std::nullopt, available, false, claude,
         D::at(WorkPlace::cloud)},
        {"cloud, no origin", WherePreference::cloud, false, std::nullopt, noOrigin, false, claude, D::ask()},
        {"cloud, a run", WherePreference::cloud, false, std::nullopt, noOrigin, true, claude, D::at(WorkPlace::cloud)},
        {"cloud, Codex", WherePreference::cloud, false, std::nullopt, available, true, codex, D::ask()},
        {"cloud, own command", WherePreference::cloud, false, std::nullopt, available, true,
         ProjectAgent::command("make"), D::ask()},
        {"ask", WherePreference::ask, false, WorkPlace::cloud, available, false, claude, D::ask()},
        {"ask, quick, cloud last", WherePreference::ask, true, WorkPlace::cloud, available, false, claude,
         D::at(WorkPlace::cloud)},
        {"ask, quick, nothing last", WherePreference::ask, true, std::nullopt, available, false, claude,
         D::at(WorkPlace::here)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WhereChooser::decide(c.preference, c.quick, c.lastUsed, c.cloud, c.run, c.agent), c.expected);
    }
}

// Where stores the preference under quillmarsh.work.where as a JSON string and reads back only the
// exact lowercase words. A different case, an empty string, an unknown word or a number all load
// as ask.
TEST(WherePreference, IsKeptInTheSettingsAndReadExactly) {
    MemorySettingsStore settings;
    // An empty store loads the default, ask.
    EXPECT_EQ(Where::load(settings), WherePreference::ask);
    Where::save(settings, WherePreference::cloud);
    EXPECT_EQ(settings.value("quillmarsh.work.where"), Json::Value("cloud"));
    EXPECT_EQ(Where::load(settings), WherePreference::cloud);
    for (std::string text : {"Cloud", "ask", "", "there"}) EXPECT_EQ(Where::fromStored(text), WherePreference::ask);
    EXPECT_EQ(Where::fromStored("here"), WherePreference::here);
    settings.setValue("quillmarsh.work.where", Json::Value(3));
    EXPECT_EQ(Where::load(settings), WherePreference::ask);
    EXPECT_EQ(Where::always(WorkPlace::cloud), WherePreference::cloud);
}

// The three flags, when false, map in turn to noTollgrave, runnerOff and runnerNotRunning. The two
// lists are the project's repositories and this Mac's cloud repositories.
TEST(CloudStart, ReadsTheRunnerAndAsksWhenThereIsMoreToSay) {
    EXPECT_EQ(CloudStart::read(false, true, true, {"o/n"}, {}), CloudStart::plain(CloudStart::Plain::noTollgrave));
    EXPECT_EQ(CloudStart::read(true, false, true, {"o/n"}, {}), CloudStart::plain(CloudStart::Plain::runnerOff));
    EXPECT_EQ(CloudStart::read(true, true, false, {"o/n"}, {}), CloudStart::plain(CloudStart::Plain::runnerNotRunning));
    // A non-empty list of cloud repositories that lacks o/n sends the run to this Mac, while an
    // empty list gives the cloud title.
    auto notListed = CloudStart::read(true, true, true, {"o/n"}, {"o/other"});
    EXPECT_EQ(notListed.title(), "With Tollgrave, on this Mac");
    EXPECT_EQ(notListed.line(),
              "o/n isn't one of this Mac's cloud repositories, so this Mac's runner builds the run here, not in the "
              "cloud. It comes back to the Tollgrave list for your review, and nothing is merged without you.");
    EXPECT_EQ(CloudStart::read(true, true, true, {"o/n"}, {}).title(), "In the cloud");

    // asks is false for this quiet setup: a preview with an empty last field, exactly one
    // repository and a cloud forecast. Each following case differs from it and returns true.
    Pennoak::LinkedPreview quiet{"KEP-1", {}, std::nullopt};
    EXPECT_FALSE(CloudStart::asks(quiet, {"o/n"}, RunBackendForecast::cloud()));
    EXPECT_TRUE(CloudStart::asks(std::nullopt, {"o/n"}, RunBackendForecast::cloud()));
    EXPECT_TRUE(CloudStart::asks(Pennoak::LinkedPreview{"KEP-1", {}, "Linked"}, {}, RunBackendForecast::cloud()));
    EXPECT_TRUE(CloudStart::asks(quiet, {"o/n", "o/m"}, RunBackendForecast::cloud()));
    EXPECT_TRUE(CloudStart::asks(quiet, {}, RunBackendForecast::thisMac(RunBackendForecast::Reason::severalRepos(2))));
}

}
