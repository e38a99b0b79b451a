/*
 * Tests RepoBoard, which reads a folder into its repository top and link file, and chooses which
 * board a project uses. It also notes where the file and the project's link disagree, fills in
 * terminal environments, links a repository through the file and, when given an API, through the
 * service, and words the questions and notices shown afterwards. Reading can run through a reader
 * function under a time limit, and an abandoned reader's late answer is dropped. Linking writes
 * the file with PennoakRepoFile and turns the write, git state and service answer into a
 * RepoConnect::Result. Fakes and the shared server come from RepoLinkFakes.
 */
#include "QuillmarshCore/RepoLink/RepoBoard.h"

#include "QuillmarshCore/Setup/PennoakWiring.h"
#include "QuillmarshCore/Setup/SetupKeyStore.h"

#include <gtest/gtest.h>

#include "RepoLinkFakes.h"

#include <condition_variable>

namespace {

using GitFixtures::Repository;
using RepoLinkFakes::FakeRepoLinkAPI;
using RepoLinkFakes::server;
using Notice = RepoBoard::Notice;
using Read = PennoakRepoFile::Read;
using Result = RepoConnect::Result;
using Conflict = PennoakRepoFile::Conflict;
using GitKind = PennoakRepoFile::GitState::Kind;
using WriteKind = PennoakRepoFile::Write::Kind;
namespace fs = std::filesystem;

using Slugs = std::optional<std::set<std::string>>;
using Names = RepoBoard::Names;
// Short name for nullopt in the many expected optionals below.
const auto none = std::nullopt;

// ---- reading --------------------------------------------------------------------

TEST(RepoBoardRead, GivesTheTopFolderAndItsLinkFileOrWhyNot) {
    Repository repo;
    fs::create_directories(repo.path() / "app" / "src");
    // Reading from a subfolder gives the repository top, an absent file and no problem.
    EXPECT_EQ(RepoBoard::read(repo.path() / "app" / "src"), (RepoBoard{repo.path(), Read::absent(), none}));
    PennoakRepoFile({1, "kep", "https://pennoak.example"}).write(repo.path(), false);
    auto read = RepoBoard::read(repo.path() / "app");
    EXPECT_EQ(read, (RepoBoard{repo.path(), Read::valid({1, "kep", "https://pennoak.example"}), none}));
    EXPECT_EQ(read.fileBoard(server), "kep");
    // fileBoard matches the file's server by origin, so a www prefix and a path still match, while
    // http against https doesn't.
    EXPECT_EQ(read.fileBoard(*Url::parse("https://www.pennoak.example/x")), "kep");
    EXPECT_EQ(read.fileBoard(*Url::parse("http://pennoak.example")), none);
    EXPECT_EQ(read.problemNote(), none);

    repo.write("app/file", "x");
    // A path that isn't a folder, whether it exists or not, gives no top and a problem sentence,
    // and problemNote adds that the file can't be read.
    auto notAFolder = RepoBoard::read(repo.path() / "app" / "file");
    EXPECT_EQ(notAFolder,
              (RepoBoard{none, Read::absent(), (repo.path() / "app" / "file").string() + " isn't a folder."}));
    EXPECT_EQ(notAFolder.problemNote(),
              *notAFolder.problem + " Quillmarsh can't read this project's .pennoak/pennoak.json.");
    EXPECT_EQ(RepoBoard::read(repo.path() / "missing").problem,
              (repo.path() / "missing").string() + " isn't a folder.");

    TestSupport::TempDir outside;
    // A folder outside any repository gives exactly the notARepository value.
    EXPECT_EQ(RepoBoard::read(outside.path()), RepoBoard::notARepository);
    // A repository whose path holds a tab is refused with the detection's unusable-path sentence.
    auto odd = outside.path() / "tab\there";
    fs::create_directories(odd);
    GitFixtures::sh(odd, "git init -q");
    EXPECT_EQ(RepoBoard::read(odd),
              (RepoBoard{none, Read::absent(), RepoDetection::Problem::unusablePath(odd).what()}));
}

TEST(RepoBoardRead, WaitsForTheReaderOnlyAsLongAsAllowed) {
    const RepoBoard answer{"/r", Read::absent(), none};
    // The timed read hands the folder to the reader and returns its answer unchanged.
    EXPECT_EQ(RepoBoard::read("/x", 30,
                              [&](const fs::path& folder) {
                                  EXPECT_EQ(folder, "/x");
                                  return answer;
                              }),
              answer);
    // A reader that throws gives none instead of passing the exception on.
    EXPECT_EQ(RepoBoard::read("/x", 30, [](const fs::path&) -> RepoBoard { throw std::runtime_error("no"); }), none);

    // A reader that is still blocked when the time is up gives none; its late answer goes nowhere.
    auto gate = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto released = std::make_shared<bool>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    EXPECT_EQ(RepoBoard::read("/x", 0.05,
                              [=](const fs::path&) {
                                  std::unique_lock lock(gate->first);
                                  gate->second.wait(lock, [&] { return *released; });
                                  *finished = true;
                                  return RepoBoard{"/late", Read::absent(), none};
                              }),
              none);
    {
        std::lock_guard lock(gate->first);
        *released = true;
    }
    gate->second.notify_all();
    // Waits up to 2000 × 5 ms = 10 s for the abandoned reader to finish, showing it still runs to
    // the end once released.
    for (int i = 0; i < 2000 && !*finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(*finished);
}

// ---- the project's board ----------------------------------------------------------

TEST(RepoBoardChoice, TheFilesBoardComesFirstWhenThePersonCanSeeIt) {
    struct Case {
        std::optional<std::string> linked, file;
        Slugs visible;
        bool unlinked;
        std::optional<std::string> board, autoLink;
    };
    // board takes the file's board when the person can see it or the visible boards are unknown,
    // otherwise the linked board, and none when neither applies. autoLink proposes the file's
    // board only when the project has no board yet, the person hasn't removed the link, and the
    // board is known to be visible.
    const Case cases[] = {
        {"b", "a", Slugs{{"b"}}, false, "b", none},
        {"b", "a", none, false, "a", none},
        {"b", none, Slugs{{"a", "b"}}, false, "b", none},
        {"b", "a", Slugs{{"a"}}, false, "a", none},  // already has a board: never linked again by itself
        {none, "a", Slugs{{"a"}}, false, "a", "a"},
        {none, "a", Slugs{{"a"}}, true, "a", none},  // removed by the person
        {none, "a", none, false, "a", none},         // the boards are unknown
        {none, "a", Slugs{{"b"}}, false, none, none},
        {none, none, Slugs{{"a"}}, false, none, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RepoBoard::board(c.linked, c.file, c.visible), c.board)
            << c.linked.value_or("-") << c.file.value_or("-");
        EXPECT_EQ(RepoBoard::autoLink(c.linked, c.file, c.visible, c.unlinked), c.autoLink)
            << c.linked.value_or("-") << c.file.value_or("-");
    }
}

TEST(RepoBoardChoice, NotesWhenTheFileAndTheProjectDisagree) {
    // Display names for the person's boards, and separately for deleted boards, keyed by slug.
    const Names names{{"a", "Alpha"}, {"b", "Beta"}};
    const Names deleted{{"gone", "Old Board"}};
    const std::string repoFile = "This repo's .pennoak/pennoak.json";
    const std::string deletedNote =
        repoFile + " still names \u201COld Board\u201D, which was deleted. Link a board here to replace it.";
    struct Case {
        std::optional<std::string> linked, file;
        std::optional<Names> names;
        std::optional<std::string> expected;
    };
    // A deleted board is reported by its old name. A file board outside the known names gets the
    // not-your-board sentence, worded by whether the project has a link. A file board that differs
    // from the linked one gets the files-to-it sentence, using display names when known and slugs
    // otherwise. With no names known and no link, there is no note.
    const Case cases[] = {
        {"a", none, names, none},
        {"a", "a", names, none},
        {"a", "gone", none, deletedNote},
        {none, "gone", names, deletedNote},
        {"a", "x", names,
         repoFile +
             " names the board \u201Cx\u201D, which isn't one of your boards in Pennoak. Agents started here use "
             "\u201CAlpha\u201D, the board this project is linked to."},
        {none, "x", Names{},
         repoFile + " names the board \u201Cx\u201D, which isn't one of your boards in Pennoak. Ask someone on that "
                    "board to add you, or link one of your boards here."},
        {none, "x", none, none},
        {"b", "a", names,
         repoFile + " names \u201CAlpha\u201D, so agents started here file to it, not to \u201CBeta\u201D. Link the "
                    "project to \u201CAlpha\u201D, or link \u201CBeta\u201D again to replace the file."},
        {"b", "x", none,
         repoFile + " names \u201Cx\u201D, so agents started here file to it, not to \u201Cb\u201D. Link the project "
                    "to \u201Cx\u201D, or link \u201Cb\u201D again to replace the file."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RepoBoard::note(c.linked, c.file, c.names, deleted), c.expected)
            << c.linked.value_or("-") << " " << c.file.value_or("-");
}

TEST(RepoBoardEnvironment, SetsTheBoardAndTheKeptKeyWithoutOverridingWhatIsThere) {
    MemorySetupKeyStore store;
    // Keys are kept per account built from the server and organisation; the second account holds a
    // text that isn't a key.
    store.put(PennoakWiring::storeAccount(server, "org-1"), KeptMCPKey{"pnok_kept.1", none});
    store.put(PennoakWiring::storeAccount(server, "org-bad"), KeptMCPKey{"not a key", none});
    const std::map<std::string, std::string> orgs{{"my-board", "org-1"}, {"bad-key", "org-bad"}};
    using Env = RepoBoard::Environment;
    struct Case {
        std::string name;
        Env environment;
        std::optional<std::string> board;
        bool keyInTerminals;
        Env expected;
    };
    // terminalEnvironment sets PENNOAK_BOARD to the lower-cased slug only when the variable is
    // absent or empty. It adds the kept key only when asked and when PENNOAK_MCP_KEY isn't present
    // at all, even as an empty value. The key follows the board that ends up in the environment,
    // so the board "other", which has no organisation, brings no key, and with no board given the
    // existing one picks it. A board that isn't a slug adds nothing, and a kept text that isn't a
    // key adds only the board.
    const Case cases[] = {
        {"lower-cased board and its key",
         {},
         "My-Board",
         true,
         {{"PENNOAK_BOARD", "my-board"}, {"PENNOAK_MCP_KEY", "pnok_kept.1"}}},
        {"no key unless asked", {{"HOME", "/h"}}, "my-board", false, {{"HOME", "/h"}, {"PENNOAK_BOARD", "my-board"}}},
        {"a set board stays and picks the organisation",
         {{"PENNOAK_BOARD", "other"}},
         "my-board",
         true,
         {{"PENNOAK_BOARD", "other"}}},
        {"an empty board is replaced",
         {{"PENNOAK_BOARD", ""}},
         "my-board",
         true,
         {{"PENNOAK_BOARD", "my-board"}, {"PENNOAK_MCP_KEY", "pnok_kept.1"}}},
        {"a present key, even empty, is left alone",
         {{"PENNOAK_MCP_KEY", ""}},
         "my-board",
         true,
         {{"PENNOAK_BOARD", "my-board"}, {"PENNOAK_MCP_KEY", ""}}},
        {"no slug, no board, no organisation", {}, "my_board", true, {}},
        {"non-ASCII is no slug", {}, "b\u00f6rd", true, {}},
        {"a kept text that is no key", {}, "bad-key", true, {{"PENNOAK_BOARD", "bad-key"}}},
        {"no board",
         {{"PENNOAK_BOARD", "my-board"}},
         none,
         true,
         {{"PENNOAK_BOARD", "my-board"}, {"PENNOAK_MCP_KEY", "pnok_kept.1"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RepoBoard::terminalEnvironment(c.environment, c.board, c.keyInTerminals, orgs, &store, server),
                  c.expected)
            << c.name;
    // Without a key store only the board is set.
    EXPECT_EQ(RepoBoard::terminalEnvironment({}, "my-board", true, orgs, nullptr, server),
              (Env{{"PENNOAK_BOARD", "my-board"}}));
}

// ---- linking ------------------------------------------------------------------------

TEST(RepoBoardLink, WithoutServiceAccessWritesOnlyTheFile) {
    Repository repo;
    auto detection = RepoLinkFakes::detectWithOrigin(repo, "git@github.com:o/n.git");
    // A board that isn't a slug fails before anything is written, so no .pennoak folder appears.
    EXPECT_EQ(RepoBoard::link(detection, "Bad Board", server, nullptr, true),
              Result{Result::Failed{"\u201CBad Board\u201D isn't a board slug."}});
    EXPECT_FALSE(fs::exists(repo.path() / ".pennoak"));

    // Without an API, the server step is skipped as not signed in, and only the file is written.
    EXPECT_EQ(RepoBoard::link(detection, "Team", server, nullptr, false),
              (Result{RepoConnect::Linked{"team",
                                          {RepoConnect::ServerLink::Skipped{"Not signed in to Pennoak."}},
                                          {WriteKind::written, {}, {}, {}},
                                          {GitKind::untracked, {}}}}));
    const PennoakRepoFile team{1, "team", "https://pennoak.example"};
    // Linking another board without permission to replace gives the file conflict and leaves the
    // first file in place.
    EXPECT_EQ(RepoBoard::link(detection, "other", server, nullptr, false),
              (Result{Result::FileConflict{{Conflict::Kind::otherBoard, team, 0, {}}}}));
    EXPECT_EQ(PennoakRepoFile::read(repo.path()), Read::valid(team));

    FakeRepoLinkAPI api;  // with access, the service is asked too
    // With an API and replacing allowed, the service links the repository named by the origin
    // remote, once.
    auto linked = RepoBoard::link(detection, "other", server, &api, true);
    ASSERT_TRUE(linked.as<RepoConnect::Linked>());
    EXPECT_EQ(linked.as<RepoConnect::Linked>()->server,
              (RepoConnect::ServerLink{RepoConnect::ServerLink::Linked{{"o/n"}}}));
    EXPECT_EQ(api.linkCalls(), 1u);
}

// ---- words ----------------------------------------------------------------------------

TEST(RepoBoardWords, TheReplaceQuestion) {
    const std::string ask =
        " Replace it with \u201CNew\u201D? It's a change in your working tree: commit it to share it with your team.";
    const Conflict other{Conflict::Kind::otherBoard, PennoakRepoFile{1, "old", "HTTPS://Pennoak.example:443/"}, 0, {}};
    const Conflict oddServer{Conflict::Kind::otherBoard, PennoakRepoFile{1, "old", "not a server"}, 0, {}};
    struct Case {
        Conflict conflict;
        std::optional<std::string> keeping;
        std::vector<std::string> displacing;
        std::string detail, keep;
    };
    // With a name for the kept board, the detail says where agents file, and when other
    // repositories would be displaced it lists them. Without a name, it shows the slug and the
    // server's origin, or the server text as written when that has no origin. Newer-version and
    // unreadable conflicts use their own first sentence. The keep button names the board only when
    // its name is known.
    const Case cases[] = {
        {other,
         "Old",
         {"o/a", "o/b", "o/c"},
         "This repo's .pennoak/pennoak.json points at \u201COld\u201D, so agents in this repo file there." + ask +
             " Keeping it also unlinks \u201Co/a\u201D, \u201Co/b\u201D and \u201Co/c\u201D from that board, as a "
             "board "
             "is worked on in one project.",
         "Keep \u201COld\u201D"},
        {other,
         none,
         {"o/a"},
         "This repo's .pennoak/pennoak.json points at the board \u201Cold\u201D on https://pennoak.example." + ask,
         "Keep the file"},
        {oddServer,
         none,
         {},
         "This repo's .pennoak/pennoak.json points at the board \u201Cold\u201D on not a server." + ask,
         "Keep the file"},
        {{Conflict::Kind::newerVersion, none, 4, {}},
         "Old",
         {},
         "This repo's .pennoak/pennoak.json is version 4, newer than this Quillmarsh knows." + ask,
         "Keep \u201COld\u201D"},
        {{Conflict::Kind::unreadable, none, 0, "It is broken."}, none, {}, "It is broken." + ask, "Keep the file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            RepoBoard::question(c.conflict, "New", c.keeping, c.displacing),
            (RepoBoard::Question{"Replace this repo's board file?", c.detail, "Replace with \u201CNew\u201D", c.keep}));
}

TEST(RepoBoardWords, ListsAndPrefixes) {
    // listed quotes each item and joins them with commas and a final "and"; an empty list gives an
    // empty text.
    EXPECT_EQ(RepoBoard::listed({}), "");
    EXPECT_EQ(RepoBoard::listed({"a"}), "\u201Ca\u201D");
    EXPECT_EQ(RepoBoard::listed({"a", "b"}), "\u201Ca\u201D and \u201Cb\u201D");
    EXPECT_EQ(RepoBoard::listed({"a", "b", "c"}), "\u201Ca\u201D, \u201Cb\u201D and \u201Cc\u201D");

    const Notice notice{"Done.", "git commit", true};
    // With no displaced repositories, the notice, or its absence, passes through unchanged.
    EXPECT_EQ(RepoBoard::notice(notice, {}), notice);
    EXPECT_EQ(RepoBoard::notice(none, {}), none);
    const std::string also =
        "Also unlinked: \u201Co/a\u201D and \u201Co/b\u201D, as a board is worked on in one project.";
    // Displaced repositories add an "Also unlinked" sentence in front. With no notice, that
    // sentence alone forms one, with no command and the flag false.
    EXPECT_EQ(RepoBoard::notice(notice, {"o/a", "o/b"}), (Notice{also + " Done.", "git commit", true}));
    EXPECT_EQ(RepoBoard::notice(none, {"o/a", "o/b"}), (Notice{also, none, false}));

    // A detection that found no repository gives no notice, while a path that isn't a folder says
    // the file wasn't written and that the link holds on this machine only.
    EXPECT_EQ(RepoBoard::noticeForDetection(RepoDetection::Problem::notARepository("/p"), "Kep"), none);
    EXPECT_EQ(
        RepoBoard::noticeForDetection(RepoDetection::Problem::notAFolder("/p"), "Kep"),
        (Notice{"/p isn't a folder. .pennoak/pennoak.json wasn't written. The project is linked to \u201CKep\u201D "
                "on this Mac only.",
                none, false}));
}

TEST(RepoBoardWords, TheNoticeAfterALink) {
    // Builds a successful link result from a git state and a file write kind, with the server step
    // skipped.
    auto linked = [](GitKind git, WriteKind file) {
        return Result{
            RepoConnect::Linked{"kep", {RepoConnect::ServerLink::Skipped{""}}, {file, {}, {}, {}}, {git, {}}}};
    };
    const std::string here = " The project is linked to \u201CKep\u201D on this Mac only.";
    const std::string commitIt = " Commit it so your teammates' agents use this board too:";
    const std::string wrote = "Wrote .pennoak/pennoak.json for \u201CKep\u201D.";
    struct Case {
        std::string name;
        Result result;
        bool linkedHere;
        std::optional<Notice> expected;
    };
    // An untracked, staged or modified file brings the commit sentence and command whatever the
    // write kind. An ignored file gets advice about .gitignore, committed or unknown states only
    // report the write, and an unchanged committed file gives no notice. Failures say the file
    // wasn't written or that nothing was linked, add the machine-only sentence when linked here,
    // and set the flag; a kept file leaves the flag unset.
    const Case cases[] = {
        {"unchanged, to commit", linked(GitKind::modified, WriteKind::unchanged), true,
         Notice{".pennoak/pennoak.json already names \u201CKep\u201D." + commitIt, "commit line", false}},
        {"written, to commit", linked(GitKind::untracked, WriteKind::written), true,
         Notice{wrote + commitIt, "commit line", false}},
        {"replaced, staged", linked(GitKind::staged, WriteKind::replaced), false,
         Notice{wrote + commitIt, "commit line", false}},
        {"ignored", linked(GitKind::ignored, WriteKind::written), true,
         Notice{"Wrote .pennoak/pennoak.json for \u201CKep\u201D, but git ignores it, so only this Mac uses it. Take "
                ".pennoak/ out of .gitignore to share it with your team.",
                none, false}},
        {"committed", linked(GitKind::committed, WriteKind::replaced), true, Notice{wrote, none, false}},
        {"unknown state", linked(GitKind::unknown, WriteKind::written), false, Notice{wrote, none, false}},
        {"nothing new", linked(GitKind::committed, WriteKind::unchanged), true, none},
        {"kept",
         {Result::FileConflict{{Conflict::Kind::newerVersion, none, 2, {}}}},
         true,
         Notice{"Kept .pennoak/pennoak.json as it is." + here, none, false}},
        {"kept, not here",
         {Result::FileConflict{{Conflict::Kind::newerVersion, none, 2, {}}}},
         false,
         Notice{"Kept .pennoak/pennoak.json as it is.", none, false}},
        {"taken",
         {Result::RepoTaken{"It is on Other.", none}},
         true,
         Notice{"It is on Other. .pennoak/pennoak.json wasn't written." + here, none, true}},
        {"refused",
         {Result::Refused{Pennoak::SetupError(403, "plan", "Upgrade first.")}},
         false,
         Notice{"Upgrade first. .pennoak/pennoak.json wasn't written.", none, true}},
        {"unreachable here",
         {Result::Unreachable{"Couldn't reach it."}},
         true,
         Notice{"Couldn't reach it." + here, none, true}},
        {"failed", {Result::Failed{"It broke."}}, false, Notice{"It broke. Nothing was linked.", none, true}},
        {"signed out",
         {Result::SignedOut{}},
         true,
         Notice{"Pennoak signed you out, so .pennoak/pennoak.json wasn't written." + here, none, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RepoBoard::notice(c.result, "Kep", "commit line", c.linkedHere), c.expected) << c.name;
}

}
