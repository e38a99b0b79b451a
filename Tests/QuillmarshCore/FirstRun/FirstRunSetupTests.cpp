/*
 * Tests the set-up plan built on the first-run report. It covers the essential steps, whether a
 * person takes the new or the existing path, which steps to walk and resume at, the neighbours of
 * a step in a list, and the pill that summarises what is left. person builds orgs from usage
 * entries plus work boards in o1 and personal boards in "me".
 */
#include "QuillmarshCore/FirstRun/FirstRunSetup.h"

#include <gtest/gtest.h>

namespace {

using namespace FirstRun;
using Setup::Path;
using Setup::Screen;
using S = Status;

// nullopt leaves an org without billing, -1 gives a billing record with no count, and any other
// value is that item count.
Pennoak::Me person(std::vector<std::optional<std::int64_t>> usage, int workBoards, int personalBoards = 1) {
    Pennoak::Me me;
    int n = 0;
    for (auto used : usage) {
        Pennoak::Me::Org org{"o" + std::to_string(++n), "Org", false};
        if (used) org.billing = Pennoak::Me::Org::Billing{*used == -1 ? std::optional<std::int64_t>{} : used};
        me.orgs.push_back(org);
    }
    for (int i = 0; i < workBoards; ++i) me.projects.push_back({"w", "w", "W", "o1", "Org", false});
    for (int i = 0; i < personalBoards; ++i) me.projects.push_back({"p", "p", "P", "me", "Me", true});
    return me;
}

// Only the step statuses vary; the other report members stay empty or false.
Report report(std::map<Step, Status> steps) { return {std::move(steps), {}, {}, false}; }

TEST(FirstRunSetup, Essentials) {
    // The service step is essential only when requested; the default leaves it out.
    EXPECT_EQ(Setup::essentials(true), (std::vector{Step::agents, Step::repo, Step::pennoak}));
    EXPECT_EQ(Setup::essentials(false), (std::vector{Step::agents, Step::repo}));
    EXPECT_EQ(Setup::essentials(), (std::vector{Step::agents, Step::repo}));
    EXPECT_EQ(Setup::name(Step::pennoak), "Connect Pennoak");
}

TEST(FirstRunSetup, PathFromUsageThenBoards) {
    const std::nullopt_t none = std::nullopt;
    struct Case {
        std::string name;
        std::optional<Pennoak::Me> me;
        std::optional<bool> chose;
        Path path;
    };
    // Any org with a nonzero item count means the existing path, even if sign-up was chosen. When
    // every count is zero or missing, the path is new whatever the boards. Without usage, two work
    // boards mean existing and one means new. With no usage or boards, choosing sign-in gives
    // existing. With no person, only sign-in gives existing.
    const Case cases[] = {
        {"item counts 0, three work boards", person({0, 0}, 3), none, Path::new_},
        {"one org with items", person({0, 4}, 0), none, Path::existing},
        {"a usage record without a count", person({-1}, 3), none, Path::new_},
        {"no usage, one work board", person({none}, 1, 3), none, Path::new_},
        {"no usage, two work boards", person({none, none}, 2), none, Path::existing},
        {"existing wins over choosing sign-up", person({7}, 0), true, Path::existing},
        {"new person choosing sign-in", person({}, 0), false, Path::existing},
        {"no person, sign-in chosen", none, false, Path::existing},
        {"no person, sign-up chosen", none, true, Path::new_},
        {"no person, no choice", none, none, Path::new_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Setup::path(c.me, c.chose), c.path);
    }
}

TEST(FirstRunSetup, StepsAndResume) {
    auto agentsDoneRepoTodo = report({{Step::agents, S::done()}, {Step::repo, S::todo()}});
    Progress progress;
    // The new path walks every essential; the existing path leaves out the agents step that is
    // already done.
    EXPECT_EQ(Setup::steps(Path::new_, agentsDoneRepoTodo, progress), (std::vector{Step::agents, Step::repo}));
    EXPECT_EQ(Setup::steps(Path::existing, agentsDoneRepoTodo, progress), (std::vector{Step::repo}));
    // Once stored, the path's step list wins over the path rule.
    progress.pathSteps = std::vector{Step::agents, Step::repo};
    EXPECT_EQ(Setup::steps(Path::existing, agentsDoneRepoTodo, progress), (std::vector{Step::agents, Step::repo}));

    // Nothing settles while a step is still checking or when a step has no entry. Here only the
    // skipped agents step comes back.
    EXPECT_EQ(Setup::settledSteps(report({{Step::agents, S::checking()}, {Step::repo, S::todo()}})), std::nullopt);
    EXPECT_EQ(Setup::settledSteps(report({{Step::repo, S::done()}})), std::nullopt);
    EXPECT_EQ(Setup::settledSteps(report({{Step::agents, S::skipped()}, {Step::repo, S::done()}})),
              std::vector{Step::agents});
    EXPECT_EQ(Setup::nextEssential(agentsDoneRepoTodo), Step::repo);
    EXPECT_FALSE(Setup::essentialsDone(agentsDoneRepoTodo));

    std::vector walked{Step::agents, Step::repo};
    Progress began;
    began.began = true;
    // Welcome shows until progress has begun and the third flag is true. After that, the first
    // walked step not done is shown; extras are shown when all are done or nothing was walked.
    EXPECT_EQ(Setup::resume(agentsDoneRepoTodo, progress, true, walked), Screen::welcome());
    EXPECT_EQ(Setup::resume(agentsDoneRepoTodo, began, false, walked), Screen::welcome());
    EXPECT_EQ(Setup::resume(agentsDoneRepoTodo, began, true, walked), Screen::step(Step::repo));
    auto allDone = report({{Step::agents, S::done()}, {Step::repo, S::done()}});
    EXPECT_EQ(Setup::resume(allDone, began, true, walked), Screen::extras());
    EXPECT_EQ(Setup::resume(agentsDoneRepoTodo, began, true, {}), Screen::extras());

    std::vector list{Step::agents, Step::repo, Step::lab};
    // after and before give neighbours in the list, and nullopt at either end or for a step the
    // list lacks.
    EXPECT_EQ(Setup::after(Step::agents, list), Step::repo);
    EXPECT_EQ(Setup::after(Step::lab, list), std::nullopt);
    EXPECT_EQ(Setup::before(Step::agents, list), std::nullopt);
    EXPECT_EQ(Setup::before(Step::lab, list), Step::repo);
    EXPECT_EQ(Setup::after(Step::cloud, list), std::nullopt);
}

TEST(FirstRunSetup, Pill) {
    struct Case {
        std::string name;
        Report report;
        std::optional<std::string> text;
    };
    // The text names the next essential, then the skipped steps joined with ", " after "·". There
    // is no pill once every essential is done, even with later steps still to do.
    const Case cases[] = {
        {"repo next, agents skipped", report({{Step::agents, S::skipped()}, {Step::repo, S::todo()}}),
         "Set up: Repo next · Agents skipped"},
        {"only agents skipped", report({{Step::agents, S::skipped()}, {Step::repo, S::done()}}),
         "Set up: Agents skipped"},
        {"repo waits on nothing known", report({{Step::agents, S::done()}}), "Set up: Repo next"},
        {"both skipped", report({{Step::agents, S::skipped()}, {Step::repo, S::skipped()}}),
         "Set up: Agents, Repo skipped"},
        {"all essentials done", report({{Step::agents, S::done()}, {Step::repo, S::done()}, {Step::lab, S::todo()}}),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pill = Setup::pill(c.report);
        EXPECT_EQ(pill ? std::optional(pill->text()) : std::nullopt, c.text);
    }
    auto skippedAgents = report({{Step::agents, S::skipped()}, {Step::repo, S::todo()}});
    EXPECT_EQ(Setup::pill(skippedAgents), (Setup::Pill{Step::repo, {Step::agents}}));

    Progress progress;
    // With progress given, the pill stays hidden until the welcome is passed, and again once it
    // has been hidden.
    EXPECT_EQ(Setup::pill(skippedAgents, progress), std::nullopt);
    progress.throughWelcome = true;
    EXPECT_NE(Setup::pill(skippedAgents, progress), std::nullopt);
    progress.pillHidden = true;
    EXPECT_EQ(Setup::pill(skippedAgents, progress), std::nullopt);
}

}
