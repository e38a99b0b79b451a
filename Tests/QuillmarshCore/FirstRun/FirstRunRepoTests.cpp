/*
 * Tests repoDetail, which turns the repository facts into a status, a next action, ordered notes
 * and map actions. The facts it reads are the folder, the board slug, the map state, whether an
 * agent is mapping, and the server. It also reads the repo step's entry in the report, the link
 * file's git state and the map's staleness. RepoDetail::needsAction and RepoFacts::project are
 * tested alongside. The helpers build a repo folder with a chosen link-file read, a version-1 file
 * naming a board and a server, and a report carrying only the repo step.
 */
#include "QuillmarshCore/FirstRun/FirstRunRepo.h"

#include <gtest/gtest.h>

namespace {

using FirstRun::RepoDetail;
using FirstRun::RepoFacts;
using FirstRun::Status;
using Folder = RepoFacts::Folder;
using Next = RepoDetail::Next;
using Note = RepoDetail::Note;
using Notes = std::vector<Note>;
using Action = MapKickoff::Action;
using Actions = std::vector<Action>;
using Map = MapKickoff::State;
using Read = PennoakRepoFile::Read;
using Conflict = PennoakRepoFile::Conflict;
using GitState = PennoakRepoFile::GitState;
using GitKind = GitState::Kind;

const Url server = *Url::parse("https://pennoak.example");
const std::filesystem::path worktree = "/work/shop-map";

// Without onGitHub no repository is set, and the notes then start with notOnGitHub.
Folder repo(Read file, bool onGitHub = true) {
    RepoDetection detection;
    detection.folder = detection.root = "/work/shop";
    if (onGitHub) detection.repository = "owner/shop";
    detection.file = std::move(file);
    return Folder::repo(std::move(detection));
}

// The default server equals `server`, so the file agrees with the facts unless a case overrides
// it.
Read fileNaming(std::string board, std::string fileServer = "https://pennoak.example") {
    return Read::valid(PennoakRepoFile{1, std::move(board), std::move(fileServer)});
}

FirstRun::Report reportWith(std::optional<Status> repoStatus) {
    FirstRun::Report report;
    // Passing nullopt leaves the step out of the report; repoDetail then reports checking.
    if (repoStatus) report.steps[FirstRun::Step::repo] = *repoStatus;
    return report;
}

TEST(FirstRunRepoDetail, FromTheFacts) {
    struct Case {
        std::string name;
        RepoFacts facts;
        std::optional<Status> status;  // none: the report has no entry for the step
        std::optional<GitState> git;
        RepoDetail expected;
    };
    // Every fact set shares the same server, so only the file's own server decides a mismatch.
    auto facts = [](Folder folder, std::optional<std::string> board, std::optional<Map> map, bool mapping = false) {
        return RepoFacts{std::move(folder), std::move(board), std::move(map), mapping, server};
    };
    const auto problem = RepoDetection::Problem::notARepository("/work/loose");
    const auto todo = Status::todo();
    const auto done = Status::done();
    // The third argument is the only difference from written. Stalled yields a mapStalled note,
    // createMapAgain and a createAgain action; written yields commitMap, or waitForMap while an
    // agent maps.
    const Map stalled = Map::inProgress("map/init-1", worktree, false);
    const Map written = Map::inProgress("map/init-1", worktree, true);
    const Read newer = Read::newerVersion(3);
    // A missing folder asks to choose one. A folder problem asks to fix it unless the step is
    // done. A file conflict asks to resolve it even when done. Map state sets the rest: an unread
    // map gives check, absent gives createMap, present or on a ref gives nothing, and done drops
    // those map steps. The facts' board is matched without case ("shop-app" matches "Shop-App"),
    // but a file naming capitals conflicts even with the same spelling.
    const std::vector<Case> cases{
        {"no folder and no entry",
         facts(Folder::none(), std::nullopt, Map::absent()),
         std::nullopt,
         std::nullopt,
         {Status::checking(), Next::chooseFolder(), {}, {}}},
        {"a folder problem while done",
         facts(Folder::problem(problem), "shop", Map::present()),
         done,
         std::nullopt,
         {done, std::nullopt, {}, {}}},
        {"a folder problem",
         facts(Folder::problem(problem), "shop", Map::present()),
         todo,
         std::nullopt,
         {todo, Next::fixFolder(problem), {}, {}}},
        {"not on GitHub and no board",
         facts(repo(Read::absent(), false), std::nullopt, Map::absent()),
         todo,
         std::nullopt,
         {todo, Next::linkBoard(), {Note::notOnGitHub()}, {Action::create()}}},
        {"capitals in the board and www. in the file's server",
         facts(repo(fileNaming("shop-app", "https://www.pennoak.example")), "Shop-App", Map::present()),
         todo,
         GitState{GitKind::modified, {}},
         {todo, std::nullopt, {Note::fileNotCommitted({GitKind::modified, {}})}, {Action::open(), Action::refresh()}}},
        {"a file naming capitals never agrees",
         facts(repo(fileNaming("Shop-App")), "Shop-App", Map::present()),
         todo,
         std::nullopt,
         {todo,
          Next::resolveFile(
              {Conflict::Kind::otherBoard, PennoakRepoFile{1, "Shop-App", "https://pennoak.example"}, 0, {}}),
          {},
          {Action::open(), Action::refresh()}}},
        {"a file whose server is no address",
         facts(repo(fileNaming("shop", "pennoak")), "shop", Map::present()),
         todo,
         std::nullopt,
         {todo,
          Next::resolveFile({Conflict::Kind::otherBoard, PennoakRepoFile{1, "shop", "pennoak"}, 0, {}}),
          {},
          {Action::open(), Action::refresh()}}},
        {"a file on another service",
         facts(repo(fileNaming("shop", "https://other.example")), "shop", Map::present()),
         todo,
         std::nullopt,
         {todo,
          Next::resolveFile({Conflict::Kind::otherBoard, PennoakRepoFile{1, "shop", "https://other.example"}, 0, {}}),
          {},
          {Action::open(), Action::refresh()}}},
        {"no link file and the map not read",
         facts(repo(Read::absent()), "shop", std::nullopt),
         todo,
         std::nullopt,
         {todo, Next::check(), {Note::fileMissing()}, {}}},
        {"a newer file and a stalled map",
         facts(repo(newer), "shop", stalled),
         todo,
         std::nullopt,
         {todo,
          Next::resolveFile({Conflict::Kind::newerVersion, std::nullopt, 3, {}}),
          {Note::mapStalled()},
          {Action::openWorktree(worktree), Action::createAgain()}}},
        {"an unreadable file",
         facts(repo(Read::unreadable("Broken.")), "shop", Map::present()),
         todo,
         std::nullopt,
         {todo,
          Next::resolveFile({Conflict::Kind::unreadable, std::nullopt, 0, "Broken."}),
          {},
          {Action::open(), Action::refresh()}}},
        {"a stalled map",
         facts(repo(fileNaming("shop")), "shop", stalled),
         todo,
         GitState{GitKind::committed, {}},
         {todo, Next::createMapAgain(), {Note::mapStalled()}, {Action::openWorktree(worktree), Action::createAgain()}}},
        {"a written map while an agent maps",
         facts(repo(fileNaming("shop")), "shop", written, true),
         todo,
         std::nullopt,
         {todo, Next::waitForMap(), {}, {Action::openWorktree(worktree)}}},
        {"a written map to commit",
         facts(repo(fileNaming("shop")), "shop", written),
         todo,
         std::nullopt,
         {todo, Next::commitMap(worktree), {}, {Action::openWorktree(worktree)}}},
        {"no map yet",
         facts(repo(fileNaming("shop")), "shop", Map::absent()),
         todo,
         GitState{GitKind::ignored, {}},
         {todo, Next::createMap(), {Note::fileIgnored()}, {Action::create()}}},
        {"no map yet while an agent maps",
         facts(repo(fileNaming("shop")), "shop", Map::absent(), true),
         todo,
         std::nullopt,
         {todo, Next::waitForMap(), {}, {Action::create()}}},
        {"notes in order",
         facts(repo(fileNaming("shop"), false), "shop", Map::onBranch("map/init-1", std::nullopt)),
         todo,
         GitState{GitKind::untracked, {}},
         {todo,
          std::nullopt,
          {Note::notOnGitHub(), Note::fileNotCommitted({GitKind::untracked, {}}), Note::mapOnBranch("map/init-1")},
          {Action::openRef("map/init-1")}}},
        {"a map on the base",
         facts(repo(fileNaming("shop")), "shop", Map::onBase("main")),
         todo,
         GitState{GitKind::unknown, "git failed"},
         {todo, std::nullopt, {Note::mapOnBase("main")}, {Action::openRef("main")}}},
        {"done keeps a file to settle",
         facts(repo(newer), "shop", Map::absent()),
         done,
         std::nullopt,
         {done, Next::resolveFile({Conflict::Kind::newerVersion, std::nullopt, 3, {}}), {}, {Action::create()}}},
        {"done drops the map's next",
         facts(repo(fileNaming("shop")), "shop", Map::absent()),
         done,
         std::nullopt,
         {done, std::nullopt, {}, {Action::create()}}},
        {"checking with nothing to do",
         facts(repo(fileNaming("shop")), "shop", Map::present()),
         Status::checking(),
         std::nullopt,
         {Status::checking(), Next::check(), {}, {Action::open(), Action::refresh()}}},
        {"skipped keeps the next",
         facts(repo(fileNaming("shop")), "shop", Map::absent()),
         Status::skipped(),
         std::nullopt,
         {Status::skipped(), Next::createMap(), {}, {Action::create()}}},
    };
    // Fields are compared one by one, so a failure points at the field that differs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto detail = FirstRun::repoDetail(c.facts, reportWith(c.status), c.git, std::nullopt);
        EXPECT_TRUE(detail.status == c.expected.status);
        EXPECT_TRUE(detail.next == c.expected.next);
        EXPECT_TRUE(detail.notes == c.expected.notes);
        EXPECT_TRUE(detail.mapActions == c.expected.mapActions);
    }
}

TEST(FirstRunRepoDetail, StalenessOrdersTheMapActions) {
    // A present map normally offers open then refresh; reported drift moves refresh first.
    RepoFacts facts{repo(fileNaming("shop")), "shop", Map::present(), false, server};
    auto report = reportWith(Status::todo());
    EXPECT_EQ(FirstRun::repoDetail(facts, report, std::nullopt, MapKickoff::Staleness::drift(2)).mapActions,
              (Actions{Action::refresh(), Action::open()}));
    EXPECT_EQ(FirstRun::repoDetail(facts, report, std::nullopt, MapKickoff::Staleness::clean()).mapActions,
              (Actions{Action::open(), Action::refresh()}));
}

// Done with a file to resolve still needs action, and so does waiting with a next step. Skipped
// never does, even with a next step. No next step means no action.
TEST(FirstRunRepoDetail, NeedsAction) {
    EXPECT_TRUE(
        (RepoDetail{Status::done(), Next::resolveFile({Conflict::Kind::unreadable, std::nullopt, 0, "x"}), {}, {}})
            .needsAction());
    EXPECT_FALSE((RepoDetail{Status::skipped(), Next::createMap(), {}, {}}).needsAction());
    EXPECT_FALSE((RepoDetail{Status::todo(), std::nullopt, {}, {}}).needsAction());
    EXPECT_TRUE((RepoDetail{Status::waiting(FirstRun::Step::pennoak), Next::linkBoard(), {}, {}}).needsAction());
}

TEST(FirstRunRepoDetail, ProjectOfTheFacts) {
    auto project = [](Folder folder, std::optional<Map> map) {
        // Only the map matters here. An unread map leaves mapPresent unknown; in-progress or
        // absent maps count as not present; present, on-base and on-branch maps count as present.
        return RepoFacts{std::move(folder), "shop", std::move(map), false, server}.project();
    };
    struct Case {
        std::optional<Map> map;
        std::optional<bool> mapPresent;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, std::nullopt},
                                           {Map::inProgress("map/init-1", worktree, true), false},
                                           {Map::absent(), false},
                                           {Map::present(), true},
                                           {Map::onBase("main"), true},
                                           {Map::onBranch("map/init-1", worktree), true}}) {
        auto p = project(repo(Read::absent()), c.map);
        ASSERT_TRUE(p);
        EXPECT_EQ(*p, (FirstRun::Project{"/work/shop", "shop", c.mapPresent}));
    }
    // Without a repo folder there is no project, whatever the map says.
    EXPECT_FALSE(project(Folder::none(), Map::present()));
    EXPECT_FALSE(project(Folder::problem(RepoDetection::Problem::notAFolder("/x")), Map::present()));
}

}
