#include "QuillmarshCore/RepoLink/RepoConnect.h"

#include "Platform/CurlHTTPSession.h"
#include "Platform/Json.h"
#include "QuillmarshCore/Account/ServiceClient.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

#include "RepoLinkFakes.h"

#include <condition_variable>

namespace RepoConnect {
void PrintTo(const BoardRepos& board, std::ostream* out) {
    *out << board.project.slug << ": "
         << (board.repos ? Json::compact(Json::encode(*board.repos)) : std::string("none"));
}
}

namespace {

using GitFixtures::Repository;
using RepoLinkFakes::detectWithOrigin;
using RepoLinkFakes::FakeRepoLinkAPI;
using RepoLinkFakes::server;
using Result = RepoConnect::Result;
using ServerLink = RepoConnect::ServerLink;
using Choice = RepoConnect::Choice;
using WriteKind = PennoakRepoFile::Write::Kind;
using GitKind = PennoakRepoFile::GitState::Kind;
namespace fs = std::filesystem;

Pennoak::ProjectRef project(const std::string& slug) { return {"id-" + slug, slug, "Board " + slug, "org", "Org"}; }

const PennoakRepoFile::Write written{WriteKind::written, {}, {}, {}};

// ---- link ---------------------------------------------------------------------

TEST(RepoConnectLink, AnswersEveryServiceOutcomeAndWritesTheFileOnlyAfterASuccess) {
    const auto other = project("other");
    const std::string prefix = "Couldn't reach Pennoak to link o/n: ";
    struct Case {
        std::string name;
        std::function<Pennoak::RepoLink()> service;
        std::function<bool(const Result&)> expected;
        bool fileWritten;
    };
    const Case cases[] = {
        {"made now",
         [] {
             return Pennoak::RepoLink{"o/n", true, {"o/n", "o/m"}};
         },
         [](const Result& r) {
             auto linked = r.as<RepoConnect::Linked>();
             return linked && linked->board == "team-app" &&
                    linked->server == ServerLink{ServerLink::Linked{{"o/n", "o/m"}}} && linked->file == written &&
                    linked->git.kind == GitKind::untracked;
         },
         true},
        {"there already",
         [] {
             return Pennoak::RepoLink{"ignored", false, {"o/n"}};
         },
         [](const Result& r) {
             auto linked = r.as<RepoConnect::Linked>();
             return linked && linked->server == ServerLink{ServerLink::AlreadyLinked{{"o/n"}}};
         },
         true},
        {"taken",
         [&]() -> Pennoak::RepoLink { throw Pennoak::SetupError(409, "repo_taken", "It is on Other.", other); },
         [&](const Result& r) {
             return r == Result{Result::RepoTaken{"It is on Other.", other}};
         },
         false},
        {"refused", [&]() -> Pennoak::RepoLink { throw Pennoak::SetupError(403, "plan_limit", "Upgrade first."); },
         [&](const Result& r) {
             return r == Result{Result::Refused{Pennoak::SetupError(403, "plan_limit", "Upgrade first.")}};
         },
         false},
        {"network", []() -> Pennoak::RepoLink { throw APIError::network("Couldn't connect to server"); },
         [&](const Result& r) { return r == Result{Result::Unreachable{prefix + "Couldn't connect to server"}}; },
         false},
        {"signed out", []() -> Pennoak::RepoLink { throw APIError::unauthorized(); },
         [](const Result& r) { return r == Result{Result::SignedOut{}}; }, false},
        {"other service error", []() -> Pennoak::RepoLink { throw APIError::server(502, "Bad Gateway"); },
         [&](const Result& r) {
             return r == Result{Result::Failed{prefix + APIError::server(502, "Bad Gateway").errorDescription()}};
         },
         false},
        {"anything else", []() -> Pennoak::RepoLink { throw std::runtime_error("boom"); },
         [&](const Result& r) { return r == Result{Result::Failed{prefix + "boom"}}; }, false},
    };
    Repository repo;
    auto detection = detectWithOrigin(repo, "git@github.com:o/n.git");
    for (const auto& c : cases) {
        fs::remove_all(repo.path() / ".pennoak");
        FakeRepoLinkAPI api;
        api.onLink = [&](const std::string&, const std::string&) { return c.service(); };
        auto result = RepoConnect::link(detection, "Team-App", server, api, false);
        EXPECT_TRUE(c.expected(result)) << c.name;
        EXPECT_EQ(api.links, (decltype(api.links){{"team-app", "o/n"}})) << c.name;
        auto read = PennoakRepoFile::read(repo.path());
        if (c.fileWritten)
            EXPECT_EQ(read, PennoakRepoFile::Read::valid({1, "team-app", "https://pennoak.example"})) << c.name;
        else
            EXPECT_EQ(read, PennoakRepoFile::Read::absent()) << c.name;
    }
}

TEST(RepoConnectLink, RefusesBadBoardsAndUnsafeFilesBeforeAskingTheService) {
    Repository repo;
    auto detection = detectWithOrigin(repo, "git@github.com:o/n.git");
    FakeRepoLinkAPI api;
    for (std::string board : {"Bad Board", "t\u00ebam", "", "-team", "team_app"})
        EXPECT_EQ(RepoConnect::link(detection, board, server, api, true),
                  Result{Result::Failed{"\u201C" + board + "\u201D isn't a board slug."}})
            << board;

    TestSupport::TempDir outside;
    fs::create_directory_symlink(outside.path(), repo.path() / ".pennoak");
    auto refused = RepoConnect::link(detection, "team", server, api, true);
    ASSERT_TRUE(refused.as<Result::Failed>());
    EXPECT_EQ(refused, Result{Result::Failed{PennoakRepoFile("team", server).preflight(repo.path()).sentence}});
    EXPECT_EQ(api.linkCalls(), 0u);
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(RepoConnectLink, AFileNamingAnotherBoardIsAskedAboutBeforeTheServiceAndReplacedOnlyWhenAllowed) {
    Repository repo;
    const PennoakRepoFile theirs{1, "theirs", "https://pennoak.example"};
    auto file = PennoakRepoFile::url(repo.path());
    theirs.write(repo.path(), false);
    const auto before = TestSupport::readFile(file);
    auto detection = detectWithOrigin(repo, "https://github.com/o/n");
    FakeRepoLinkAPI api;

    EXPECT_EQ(RepoConnect::link(detection, "mine", server, api, false),
              (Result{Result::FileConflict{{PennoakRepoFile::Conflict::Kind::otherBoard, theirs, 0, {}}}}));
    EXPECT_EQ(api.linkCalls(), 0u);
    EXPECT_EQ(TestSupport::readFile(file), before);

    auto replaced = RepoConnect::link(detection, "mine", server, api, true);
    ASSERT_TRUE(replaced.as<RepoConnect::Linked>());
    EXPECT_EQ(replaced.as<RepoConnect::Linked>()->file, (PennoakRepoFile::Write{WriteKind::replaced, theirs, {}, {}}));
    EXPECT_EQ(api.linkCalls(), 1u);
    EXPECT_EQ(PennoakRepoFile::read(repo.path()).value->board, "mine");
}

TEST(RepoConnectLink, ARepositoryOffGitHubIsLinkedOnlyInItsFile) {
    struct Case {
        std::optional<std::string> origin;
        std::string sentence;
    };
    const std::string tail = " The board is linked on this Mac and in the repo's file; the map works the same.";
    const Case cases[] = {
        {"https://user:pw@git.example.com/o/n.git",
         "Origin (https://git.example.com/o/n.git) isn't on GitHub, so Pennoak can't follow its pull requests." + tail},
        {std::nullopt, "This repo has no origin remote, so there's nothing on GitHub to link." + tail},
    };
    for (const auto& c : cases) {
        Repository repo;
        auto detection = detectWithOrigin(repo, c.origin);
        FakeRepoLinkAPI api;
        auto result = RepoConnect::link(detection, "team", server, api, false);
        EXPECT_EQ(result, (Result{RepoConnect::Linked{
                              "team", {ServerLink::Skipped{c.sentence}}, written, {GitKind::untracked, {}}}}));
        EXPECT_EQ(api.linkCalls(), 0u);
        EXPECT_EQ(PennoakRepoFile::read(repo.path()).value->board, "team");
    }
}

TEST(RepoConnectLink, AFileThatCanNoLongerBeWrittenAfterTheServiceLinkedFails) {
    Repository repo;
    auto detection = detectWithOrigin(repo, "git@github.com:o/n.git");
    FakeRepoLinkAPI api;
    api.onLink = [&](const std::string&, const std::string& name) {
        fs::create_directories(PennoakRepoFile::url(repo.path()));  // something takes the file's place meanwhile
        return Pennoak::RepoLink{name, true, {name}};
    };
    auto result = RepoConnect::link(detection, "team", server, api, false);
    ASSERT_TRUE(result.as<Result::Failed>());
    EXPECT_EQ(result, Result{Result::Failed{PennoakRepoFile::escape(repo.path()).value_or("?")}});
    EXPECT_EQ(api.linkCalls(), 1u);
}

// ---- boards -------------------------------------------------------------------

TEST(RepoConnectBoards, AsksAllAtOnceAndKeepsTheInputOrder) {
    FakeRepoLinkAPI api;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> answered;
    int arrived = 0;
    // Every request waits until all three have arrived (they run at once), then they answer in
    // reverse: "c" first, "a" last.
    api.onRepos = [&](const std::string& board) -> std::optional<std::vector<std::string>> {
        std::unique_lock lock(mutex);
        ++arrived;
        changed.notify_all();
        const std::vector<std::string> before = board == "a"   ? std::vector<std::string>{"c", "b"}
                                                : board == "b" ? std::vector<std::string>{"c"}
                                                               : std::vector<std::string>{};
        bool ready = changed.wait_for(lock, std::chrono::seconds(20),
                                      [&] { return arrived == 3 && answered.size() >= before.size(); });
        answered.push_back(board);
        changed.notify_all();
        if (!ready) return std::nullopt;
        if (board == "b") throw APIError::notFound();
        return std::vector<std::string>{board + "/repo"};
    };
    auto answer = RepoConnect::boards({project("a"), project("b"), project("c")}, api);
    EXPECT_EQ(answered, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(answer, (std::vector<RepoConnect::BoardRepos>{{project("a"), std::vector<std::string>{"a/repo"}},
                                                            {project("b"), std::nullopt},
                                                            {project("c"), std::vector<std::string>{"c/repo"}}}));
    EXPECT_TRUE(RepoConnect::boards({}, api).empty());
    EXPECT_EQ(api.repoCalls, 3);
}

TEST(RepoConnectBoards, OneSignedOutAnswerEndsTheCallAfterEveryRequestEnded) {
    FakeRepoLinkAPI api;
    api.onRepos = [](const std::string& board) -> std::optional<std::vector<std::string>> {
        if (board == "a") throw APIError::unauthorized();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::vector<std::string>{};
    };
    EXPECT_THROW(RepoConnect::boards({project("a"), project("b"), project("c")}, api), APIError);
    EXPECT_EQ(api.reposAnswered, 3);
}

TEST(RepoConnectBoards, TheServiceClientReadsEachBoardsRepositories) {
    TestSupport::LoopbackServer loopback;
    auto boardJson = [](const std::string& slug, const std::string& repos) {
        return R"({"project": )" + Json::compact(project(slug).toJson()) +
               R"(, "columns": [], "members": [], "labels": [])" + repos + "}";
    };
    std::atomic<int> betaStatus{500};
    loopback.answer([&](const TestSupport::RecordedRequest& request) {
        if (request.target.ends_with("/alpha"))
            return TestSupport::Reply{200, boardJson("alpha", R"(, "repos": ["o/a"])")};
        if (request.target.ends_with("/gamma")) return TestSupport::Reply{200, boardJson("gamma", R"(, "repos": [])")};
        return TestSupport::Reply{betaStatus, R"({"error": "nope"})"};
    });
    ServiceClient api(PennoakClient(loopback.url("/"), "tok", std::make_shared<CurlHTTPSession>()));
    const std::vector<Pennoak::ProjectRef> boards{project("alpha"), project("beta"), project("gamma")};
    EXPECT_EQ(RepoConnect::boards(boards, api),
              (std::vector<RepoConnect::BoardRepos>{{boards[0], std::vector<std::string>{"o/a"}},
                                                    {boards[1], std::nullopt},
                                                    {boards[2], std::vector<std::string>{}}}));
    betaStatus = 401;
    try {
        RepoConnect::boards(boards, api);
        ADD_FAILURE() << "no error";
    } catch (const APIError& error) { EXPECT_EQ(error, APIError::unauthorized()); }
}

// ---- choose -------------------------------------------------------------------

TEST(RepoConnectChoose, OffersTheLinkedBoardTheFilesBoardOrWhatIsLeft) {
    const auto a = project("a"), b = project("b"), c = project("c");
    auto file = [](const std::string& board, const std::string& on = "https://pennoak.example") {
        return PennoakRepoFile::Read::valid({1, board, on});
    };
    const std::vector<RepoConnect::BoardRepos> boards{{a, std::nullopt},
                                                      {b, std::vector<std::string>{"x/y", "Owner/Repo"}},
                                                      {c, std::vector<std::string>{"owner/repo"}}};
    struct Case {
        std::string name;
        std::optional<std::string> repository;
        PennoakRepoFile::Read file;
        std::vector<RepoConnect::BoardRepos> boards;
        std::optional<std::string> stepTwo;
        Choice expected;
    };
    const Case cases[] = {
        {"linked in other letter case, first board wins",
         "OWNER/repo",
         PennoakRepoFile::Read::absent(),
         boards,
         std::nullopt,
         {Choice::Linked{b, false}}},
        {"the file agrees", "owner/repo", file("b"), boards, std::nullopt, {Choice::Linked{b, true}}},
        {"the file disagrees", "owner/repo", file("c"), boards, std::nullopt, {Choice::Disagree{b, "c"}}},
        {"another server's file is no file board",
         "owner/repo",
         file("c", "https://else.example"),
         boards,
         std::nullopt,
         {Choice::Linked{b, false}}},
        {"a www. twin of the server counts",
         "no/such",
         file("c", "https://www.pennoak.example"),
         boards,
         std::nullopt,
         {Choice::FromFile{"c", c}}},
        {"only the file, a board not among them", std::nullopt, file("zz"), boards, "a", {Choice::FromFile{"zz", {}}}},
        {"newer file is no file board",
         std::nullopt,
         PennoakRepoFile::Read::newerVersion(2),
         boards,
         std::nullopt,
         {Choice::Choose{{a, b, c}}}},
        {"step two names one", std::nullopt, file("a", "https://else.example"), boards, "c", {Choice::Suggested{c}}},
        {"step two names none of them",
         "x/x",
         PennoakRepoFile::Read::absent(),
         boards,
         "q",
         {Choice::Choose{{a, b, c}}}},
        {"one board", std::nullopt, PennoakRepoFile::Read::absent(), {{a, {}}}, std::nullopt, {Choice::Suggested{a}}},
        {"no boards", "owner/repo", PennoakRepoFile::Read::absent(), {}, "a", {Choice::NoBoard{}}},
    };
    for (const auto& c : cases) {
        RepoDetection detection;
        detection.repository = c.repository;
        detection.file = c.file;
        EXPECT_EQ(RepoConnect::choose(detection, c.boards, c.stepTwo, server), c.expected) << c.name;
    }
}

}
