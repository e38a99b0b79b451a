/*
 * Tests the first-run repository step's pure decisions. They cover which board to show, whether a
 * folder and board can be linked, and whether a connect result counts as recorded. They also cover
 * which of a person's boards are linkable, which one is the plan's board, what to offer for
 * cloning, and which existing project adopts a folder. Table-driven cases run under SCOPED_TRACE,
 * so a failure names its case. The adoption test builds real directories and a symlink in a
 * temporary folder, because folders are expected to match once links and ".." are resolved.
 */
#include "QuillmarshCore/FirstRun/FirstRunRepoStep.h"
#include "QuillmarshCore/Workbench/TarnState.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace RepoStep = FirstRun::RepoStep;
using RepoStep::Adoption;
using RepoStep::Board;
using RepoStep::Reason;
using Choice = RepoConnect::Choice;
using Folder = FirstRun::RepoFacts::Folder;
using Boards = std::vector<Pennoak::ProjectRef>;

// Fields are filled by position: the id is the slug plus "-id", the next two fields take the slug
// and the two after take the org. For example, board("a") gives {"a-id", "a", "a", "team", "team",
// false}.
Pennoak::ProjectRef board(const std::string& slug, const std::string& org = "team", bool personal = false) {
    return {slug + "-id", slug, slug, org, org, personal};
}
// The case tables compare boards by value, so picks, file names and plan slugs must use the exact
// slugs "a" and "b".
const auto a = board("a");
const auto b = board("b");

// Folder and root are the same path, which is enough for Folder::repo in the linkable checks.
RepoDetection detection() {
    RepoDetection d;
    d.folder = d.root = "/work/shop";
    return d;
}

TEST(FirstRunRepoStep, BoardToShow) {
    // choice is the service's answer, picked is the slug the person chose, boards are those on
    // offer, and stepTwo is the plan's board slug.
    struct Case {
        std::string name;
        std::optional<Choice> choice;
        bool hasFolder;
        std::optional<std::string> picked;
        Boards boards;
        std::optional<std::string> stepTwo;
        Board expected;
    };
    const Choice linkedA{Choice::Linked{a, true}};
    // The cases show the precedence. A pick on offer wins first. With a folder, the service's
    // choice decides, and with no choice yet the result is reading. Without a folder, the plan's
    // board or a lone board is suggested, otherwise a choice list is shown. With no boards at all
    // the result is none, whatever the choice says. "B" matches no slug, so that pick falls
    // through to linkedA and gives server(true).
    const std::vector<Case> cases{
        {"a picked board on offer wins without a folder",
         std::nullopt,
         false,
         "b",
         {a, b},
         "a",
         Board::decided(b, Reason::picked())},
        {"a picked board on offer wins over the service",
         linkedA,
         true,
         "b",
         {a, b},
         {},
         Board::decided(b, Reason::picked())},
        {"a picked board not on offer falls to the folder rules",
         linkedA,
         true,
         "zz",
         {a, b},
         {},
         Board::decided(a, Reason::server(true))},
        {"picks compare exactly", linkedA, true, "B", {a, b}, {}, Board::decided(a, Reason::server(true))},
        {"the service's link keeps what the file says",
         Choice{Choice::Linked{b, false}},
         true,
         {},
         {a, b},
         {},
         Board::decided(b, Reason::server(false))},
        {"the file names an unseen board",
         Choice{Choice::FromFile{"ghost", std::nullopt}},
         true,
         {},
         {a, b},
         {},
         Board::choose({a, b}, "ghost")},
        {"the file names an unseen board and there are none",
         Choice{Choice::FromFile{"ghost", std::nullopt}},
         true,
         {},
         {},
         {},
         Board::none()},
        {"the file names a known board",
         Choice{Choice::FromFile{"a", a}},
         true,
         {},
         {a, b},
         {},
         Board::decided(a, Reason::file())},
        {"suggested", Choice{Choice::Suggested{a}}, true, {}, {a}, {}, Board::decided(a, Reason::suggested())},
        {"the service's choice",
         Choice{Choice::Choose{{b, a}}},
         true,
         {},
         {a, b},
         {},
         Board::choose({b, a}, std::nullopt)},
        {"disagreement", Choice{Choice::Disagree{a, "else"}}, true, {}, {a, b}, {}, Board::disagree(a, "else")},
        {"no board", Choice{Choice::NoBoard{}}, true, {}, {a}, {}, Board::none()},
        {"reading even with one board", std::nullopt, true, {}, {a}, {}, Board::reading()},
        {"no folder: the plan's board", std::nullopt, false, {}, {a, b}, "b", Board::decided(b, Reason::suggested())},
        {"no folder: a plan board not offered and one board",
         std::nullopt,
         false,
         {},
         {a},
         "zz",
         Board::decided(a, Reason::suggested())},
        {"no folder: two boards", std::nullopt, false, {}, {a, b}, "zz", Board::choose({a, b}, std::nullopt)},
        {"no folder and no boards ignores the view", linkedA, false, {}, {}, "a", Board::none()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are passed in the order choice, folder flag, pick, offered boards, plan
        // slug; the result is compared whole against the expected Board.
        EXPECT_EQ(RepoStep::board(c.choice, c.hasFolder, c.picked, c.boards, c.stepTwo), c.expected);
    }
}

TEST(FirstRunRepoStep, LinkableAndRecords) {
    // A slug comes back only for a repo folder paired with a decided board. A problem folder, no
    // folder, or any undecided board shown gives nothing.
    auto decided = Board::decided(a, Reason::picked());
    EXPECT_EQ(RepoStep::linkable(Folder::repo(detection()), decided), "a");
    EXPECT_FALSE(RepoStep::linkable(Folder::problem(RepoDetection::Problem::notARepository("/x")), decided));
    EXPECT_FALSE(RepoStep::linkable(Folder::none(), decided));
    for (const auto& shown :
         {Board::choose({a}, std::nullopt), Board::disagree(a, "x"), Board::reading(), Board::none()})
        EXPECT_FALSE(RepoStep::linkable(Folder::repo(detection()), shown));

    using Result = RepoConnect::Result;
    // This result is expected to count as recorded even though its server link was skipped, which
    // shows that records looks only at the result being Linked.
    RepoConnect::Linked linked{"a",
                               {RepoConnect::ServerLink::Skipped{"Not on GitHub."}},
                               {PennoakRepoFile::Write::Kind::written, std::nullopt, std::nullopt, {}},
                               {PennoakRepoFile::GitState::Kind::untracked, {}}};
    EXPECT_TRUE(RepoStep::records(Result{linked}));
    // Every other result kind, from a file conflict to a sign-out, is expected not to record.
    for (const auto& failure :
         {Result{Result::FileConflict{{PennoakRepoFile::Conflict::Kind::newerVersion, std::nullopt, 2, {}}}},
          Result{Result::RepoTaken{"Taken.", std::nullopt}},
          Result{Result::Refused{Pennoak::SetupError(403, "forbidden", "No.")}}, Result{Result::Unreachable{"Off."}},
          Result{Result::Failed{"Broke."}}, Result{Result::SignedOut{}}})
        EXPECT_FALSE(RepoStep::records(failure));
}

// Orgs built with true as the third field are personal ("home" here). Boards in a personal org are
// dropped even when the board itself is not flagged personal. Boards whose org is not among the
// person's orgs ("stray") are dropped too. The remaining boards keep their order, so the result is
// x then a.
TEST(FirstRunRepoStep, LinkableBoardsAndThePlansBoard) {
    Pennoak::Me::Org team{"team", "Team"}, other{"other", "Other"}, home{"home", "Me", true};
    auto person = [](std::vector<Pennoak::Me::Org> orgs, Boards projects) {
        Pennoak::Me me;
        me.orgs = std::move(orgs);
        me.projects = std::move(projects);
        return me;
    };
    auto mine = board("mine", "home", true);
    auto stray = board("stray", "gone");
    auto x = board("x", "other");

    EXPECT_EQ(RepoStep::linkableBoards(std::nullopt), Boards{});
    EXPECT_EQ(RepoStep::linkableBoards(person({home}, {mine, board("flagged", "home")})), Boards{});
    EXPECT_EQ(RepoStep::linkableBoards(person({home, team, other}, {mine, x, stray, a})), (Boards{x, a}));
    EXPECT_EQ(RepoStep::linkableBoards(person({team}, {a})), Boards{a});

    // A plan slug is expected only in the first case, where one linkable board sits beside a
    // personal one. Two team boards, only a personal board, or no person all give nothing.
    EXPECT_EQ(RepoStep::stepTwo(person({home, team}, {mine, a})), "a");
    EXPECT_FALSE(RepoStep::stepTwo(person({team}, {a, b})));
    EXPECT_FALSE(RepoStep::stepTwo(person({home}, {mine})));
    EXPECT_FALSE(RepoStep::stepTwo(std::nullopt));
}

TEST(FirstRunRepoStep, CloneOfferIsTheBoardsFirstGitHubRepository) {
    using Repos = std::optional<std::vector<std::string>>;
    // Absent, empty and mixed lists must all give the same answer as RepoClone::suggested.
    for (const Repos& repos :
         {Repos{}, Repos{std::vector<std::string>{}}, Repos{{"not a repository", "owner/shop", "owner/other"}}})
        EXPECT_EQ(FirstRun::cloneOffer(repos), RepoClone::suggested(repos));
    // The entry that is not shaped like owner/name is skipped, so the first real repository,
    // "owner/shop", is offered.
    auto offer = FirstRun::cloneOffer(Repos{{"not a repository", "owner/shop"}});
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->slug, "owner/shop");
}

TEST(FirstRunRepoStep, AdoptionComparesCanonicalFolders) {
    TestSupport::TempDir dir;
    auto shop = dir / "shop";
    auto other = dir / "other";
    std::filesystem::create_directories(shop);
    std::filesystem::create_directories(other);
    // "link" resolves to shop, so comparing either side through it must still find the shop
    // project.
    std::filesystem::create_directory_symlink(shop, dir / "link");

    // A missing folder becomes a null URL, which is how a project without a folder is modelled.
    auto project = [](std::string id, std::optional<std::filesystem::path> folder, bool personal = false) {
        auto folderUrl = folder ? std::optional(Url::file(folder->string())) : std::nullopt;
        auto p = TarnProject::make(std::move(id), folderUrl, std::nullopt, std::nullopt, Date{}, std::nullopt, false,
                                   PaneArrangement::single);
        p.personal = personal;
        return p;
    };
    // The id of the project the set-up made; cases pass it as setupMade and sometimes as the
    // cloning set.
    const std::string made = "5E1F5C2A-0000-4000-8000-000000000001";
    struct Case {
        std::string name;
        std::vector<TarnProject> projects;
        std::filesystem::path root;
        std::optional<std::string> setupMade;
        std::set<std::string> cloning;
        Adoption expected;
    };
    // The first project whose canonical folder equals the root wins (P2 over P3). A personal first
    // match stops the search rather than moving on to P2. The set-up's project is then adopted
    // only if it still exists, has no folder, is not personal and is not being cloned; otherwise
    // the result is open.
    const std::vector<Case> cases{
        {"the first project with the folder",
         {project("P1", other), project("P2", shop), project("P3", shop)},
         shop,
         made,
         {},
         Adoption::existing("P2")},
        {"a link to a project's folder",
         {project("P2", shop)},
         dir / "link",
         std::nullopt,
         {},
         Adoption::existing("P2")},
        {"a project written through a link",
         {project("P2", dir / "link")},
         dir / "other" / ".." / "shop",
         std::nullopt,
         {},
         Adoption::existing("P2")},
        {"a personal first match falls to the set-up's project",
         {project("P1", shop, true), project("P2", shop), project(made, std::nullopt)},
         shop,
         made,
         {},
         Adoption::setupMade(made)},
        {"a personal first match without the set-up's project",
         {project("P1", shop, true), project("P2", shop)},
         shop,
         std::nullopt,
         {},
         Adoption::open()},
        {"the set-up's project already has a folder", {project(made, other)}, shop, made, {}, Adoption::open()},
        {"the set-up's project is being cloned", {project(made, std::nullopt)}, shop, made, {made}, Adoption::open()},
        {"the set-up's project is personal", {project(made, std::nullopt, true)}, shop, made, {}, Adoption::open()},
        {"the set-up's project is gone", {project("P1", other)}, shop, made, {}, Adoption::open()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh TarnState per case keeps the cases independent of each other.
        auto tarn = TarnState::make(c.projects);
        EXPECT_EQ(RepoStep::adoption(c.root, tarn, c.setupMade, c.cloning), c.expected);
    }
}

}
