/*
 * Tests the first-run repository flow. `RepoFlow::reduce` takes a flow value and an event and
 * returns the next flow plus the effects to carry out: looking at a folder, reading boards,
 * linking, recording, refreshing the person, or moving on. Table rows build state by replaying all
 * but the last event through `run`. The last step is then compared with the earlier flow as
 * changed by the row's lambda, so each row names only what its last event changes. A final test
 * drives random event sequences from a fixed seed and asserts the rules every step must keep.
 */
#include "QuillmarshCore/FirstRun/FirstRunRepoFlow.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>

namespace FirstRun {
// Lets gtest print an effect by its description when a comparison of effect vectors fails.
void PrintTo(const RepoFlowEffect& effect, std::ostream* out) { *out << effect.description(); }
}

namespace {
// A namespace of its own keeps the names below apart from the other tests of this folder, which
// compile in one unit with these.
namespace RepoFlowTests {

using FirstRun::RepoFlow;
using Event = FirstRun::RepoFlowEvent;
using Effect = FirstRun::RepoFlowEffect;
using Effects = std::vector<Effect>;
using Result = RepoConnect::Result;
using Step = RepoFlow::Step;
using Key = RepoFlow::BoardsKey;
using GitKind = PennoakRepoFile::GitState::Kind;
using Path = std::filesystem::path;

// The folder and its root are the same path, so a look at `folderA` that reports `rootA` means the
// folder is itself a repository.
const Path folderA = "/work/shop";
const Path rootA = "/work/shop";
const Path folderB = "/work/other";
const Path cloneC = "/work/clone-c";
const Path cloneD = "/work/clone-d";

// Builds a board reference whose id is the slug plus "-id", whose two name fields are the slug,
// and whose team fields are fixed.
Pennoak::ProjectRef board(const std::string& slug) { return {slug + "-id", slug, slug, "team", "Team"}; }

// A key pairs a sign-in number with board slugs. Order matters: the boards test shows a list is
// matched only with the slugs in the same order.
Key key(std::int64_t signIn, std::vector<std::string> slugs) { return {signIn, std::move(slugs)}; }

// A successful link to board "shop" with a server link and a written link file, whose git state
// varies. The recording test shows that this git state decides whether recording moves on.
Result linkedWith(GitKind git) {
    return {RepoConnect::Linked{"shop",
                                {RepoConnect::ServerLink::Linked{{"o/shop"}}},
                                {PennoakRepoFile::Write::Kind::written, std::nullopt, std::nullopt, {}},
                                {git, {}}}};
}
// The shared success result uses the committed git state, which moves on once recorded.
const Result linked = linkedWith(GitKind::committed);
const Result unreachable{Result::Unreachable{"The service can't be reached."}};
const Result repoTaken{Result::RepoTaken{"Taken.", board("else")}};
const Result signedOut{Result::SignedOut{}};
// A link-file conflict whose file names board "else", which is why the keep answers in these tests
// name "else".
const PennoakRepoFile::Conflict otherBoard{
    PennoakRepoFile::Conflict::Kind::otherBoard, PennoakRepoFile{1, "else", "https://pennoak.example"}, 0, {}};
const Result fileConflict{Result::FileConflict{otherBoard}};

// The flow starts at sign-in 1 to match the sign-ins used in the keys.
struct Run {
    RepoFlow flow{1};
    Effects effects;  // of the last event
};

// Folds `reduce` over the events from the given flow. Only the last event's effects are kept,
// since rows assert what their final event asks for.
Run run(const std::vector<Event>& events, RepoFlow flow = RepoFlow(1)) {
    Run out{flow, {}};
    for (const auto& event : events) {
        auto change = RepoFlow::reduce(out.flow, event);
        out.flow = std::move(change.flow);
        out.effects = std::move(change.effects);
    }
    return out;
}

// Shown, a folder chosen and looked at, found to be a repository.
std::vector<Event> withRepo(std::vector<Event> more = {}) {
    // Ends on a look at `folderA` that finds `rootA`, so the flow has both a folder and a root
    // before the extra events.
    std::vector<Event> events{Event::shown(), Event::folderChosen(folderA), Event::looked(folderA, rootA)};
    events.insert(events.end(), more.begin(), more.end());
    return events;
}

// A row: the events, then how the last one changes the flow before it and what it asks for.
struct Case {
    std::string name;
    std::vector<Event> events;
    // Applied to a copy of the flow before the last event to give the expected flow. An empty
    // function means no change.
    std::function<void(RepoFlow&)> change;
    Effects effects;
};

// `SCOPED_TRACE` puts the row's name on every failure in it. The whole flow is compared, so a
// field that the last event changes but the row does not name fails the row.
void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last event is the one under test, so a row with no events cannot be checked.
        ASSERT_FALSE(c.events.empty());
        auto before = run({c.events.begin(), c.events.end() - 1});
        auto after = RepoFlow::reduce(before.flow, c.events.back());
        RepoFlow expected = before.flow;
        if (c.change) c.change(expected);
        EXPECT_TRUE(after.flow == expected);
        EXPECT_EQ(after.effects, c.effects);
    }
}

// For rows whose last event must be ignored: it leaves the flow exactly as it was.
const auto nothing = [](RepoFlow&) {};

TEST(FirstRunRepoFlow, NewFlowAndDerivedValues) {
    RepoFlow fresh(7);
    EXPECT_FALSE(fresh.busy());
    EXPECT_FALSE(fresh.folder() || fresh.target() || fresh.result() || fresh.boards());
    EXPECT_FALSE(fresh.kept());
    EXPECT_TRUE(fresh.alsoUnlinked().empty());
    // The ticket starts at 0, so the first link attempt carries ticket 1, as the link rows expect.
    EXPECT_EQ(fresh.ticket, 0);

    RepoFlow flow(1);
    // `boards()` gives the list only when its key equals `me` exactly: same sign-in and the same
    // slugs in the same order.
    flow.list = RepoFlow::List::known(key(1, {"a", "b"}), {{board("a")}, {board("b")}});
    flow.me = key(1, {"a", "b"});
    EXPECT_EQ(flow.boards()->size(), 2u);
    flow.me = key(1, {"b", "a"});
    EXPECT_FALSE(flow.boards());
    flow.me = key(2, {"a", "b"});
    EXPECT_FALSE(flow.boards());

    flow.made = board("new");
    struct Row {
        Result result;
        std::string board;
        bool madeUnlinked, retryOffered, retriesOnProbe;
    };
    // Columns: result, failed target, then the three expected answers. A made-but-unlinked board
    // shows only when the failed target is the made board "new". A retry is offered only for that
    // board, and not after the repository was taken. `retriesOnProbe` holds only for an
    // unreachable service, whatever the board.
    for (const auto& row : std::vector<Row>{{unreachable, "new", true, true, true},
                                            {repoTaken, "new", true, false, false},
                                            {signedOut, "new", true, true, false},
                                            {Result{Result::Failed{"No."}}, "new", true, true, false},
                                            {unreachable, "old", false, false, true}}) {
        RepoFlow::Failed failed{folderA, row.board, row.result};
        flow.step = Step::failed(failed);
        EXPECT_EQ(flow.madeUnlinked().has_value(), row.madeUnlinked) << row.board;
        EXPECT_EQ(flow.retryOffered(), row.retryOffered) << row.board;
        EXPECT_EQ(failed.retriesOnProbe(), row.retriesOnProbe) << row.board;
        // A failed step still reports its target and result, as the screen needs them to show the
        // outcome.
        EXPECT_EQ(flow.target(), row.board);
        EXPECT_EQ(flow.result(), row.result);
    }
}

// Before the first shown event, person actions are dropped but a finished clone is not: it becomes
// the folder and is looked at. Once a folder is chosen, a later clone is set aside as
// `unusedClone`. A later folder choice drops both that clone and the root. A look for a folder
// other than the current one is late and ignored. The chooser's closing still applies while
// hidden, since it is not a person action on this screen.
TEST(FirstRunRepoFlow, FolderAndHiddenScreen) {
    check({
        {"a folder before the first shown", {Event::folderChosen(folderA)}, nothing, {}},
        {"a link before the first shown", {Event::link("shop")}, nothing, {}},
        {"a new board before the first shown",
         {Event::boardsChanged(key(1, {})), Event::boardsRead(key(1, {}), {}), Event::newBoardPressed()},
         nothing,
         {}},
        {"a clone into an empty hidden flow",
         {Event::cloneFinished(cloneC)},
         [](RepoFlow& f) { f.step = Step::folder(cloneC); },
         {Effect::look(cloneC)}},
        {"a folder reads the person's boards after looking",
         {Event::shown(), Event::boardsChanged(key(1, {"a"})), Event::boardsRead(key(1, {"a"}), {{board("a")}}),
          Event::folderChosen(folderA)},
         [](RepoFlow& f) {
             // With the list already read, choosing a folder reads it again under the same key and
             // marks that read outstanding. The last row shows that no second read is asked for
             // while one is outstanding.
             f.step = Step::folder(folderA);
             f.reading = key(1, {"a"});
         },
         {Effect::look(folderA), Effect::readBoards(key(1, {"a"}))}},
        {"another folder clears the root and the unused clone",
         withRepo({Event::cloneFinished(cloneC), Event::folderChosen(folderB)}),
         [](RepoFlow& f) {
             f.step = Step::folder(folderB);
             // The root belonged to the old folder, so it is cleared until the new look answers.
             f.root.reset();
             f.unusedClone.reset();
         },
         {Effect::look(folderB)}},
        {"a look at another folder is late", withRepo({Event::looked(folderB, folderB)}), nothing, {}},
        {"a look finding no repository",
         withRepo({Event::looked(folderA, std::nullopt)}),
         [](RepoFlow& f) { f.root.reset(); },
         {}},
        {"a clone while a folder is chosen is set aside",
         withRepo({Event::cloneFinished(cloneC)}),
         [](RepoFlow& f) { f.unusedClone = cloneC; },
         {}},
        {"hidden again", withRepo({Event::hidden()}), [](RepoFlow& f) { f.shown = false; }, {}},
        {"a person action on a hidden screen", withRepo({Event::hidden(), Event::link("shop")}), nothing, {}},
        {"the chooser closes on a hidden screen",
         withRepo({Event::changeBoard(), Event::hidden(), Event::chooserClosed()}),
         [](RepoFlow& f) { f.choosing = false; },
         {}},
    });
}

// A link needs both a folder and a root. Each attempt takes the next ticket, and answers carrying
// an older ticket, or a second answer to one already accepted, are ignored. Person actions while
// linking change nothing.
TEST(FirstRunRepoFlow, LinkAttemptsAndTheirTickets) {
    auto linking = [](std::int64_t ticket, std::string board, bool overwrite = false) {
        return [=](RepoFlow& f) {
            f.ticket = ticket;
            f.step = Step::linking(folderA, board, overwrite);
            // Starting an attempt closes the chooser, disarms replace and drops any pending retry.
            f.choosing = f.replaceArmed = f.retryDue = false;
        };
    };
    check({
        {"link", withRepo({Event::link("shop")}), linking(1, "shop"), {Effect::link(1, folderA, rootA, "shop", false)}},
        {"link without a root", {Event::shown(), Event::folderChosen(folderA), Event::link("shop")}, nothing, {}},
        {"link without a folder", {Event::shown(), Event::link("shop")}, nothing, {}},
        {"the previous ticket's answer while a newer attempt links",
         withRepo({Event::link("shop"), Event::linkResult(1, unreachable), Event::link("shop"),
                   Event::linkResult(1, linked)}),
         nothing,
         {}},
        {"a second answer to an accepted attempt",
         withRepo({Event::link("shop"), Event::linkResult(1, unreachable), Event::linkResult(1, linked)}),
         nothing,
         {}},
        {"a board picked while linking", withRepo({Event::link("shop"), Event::boardPicked("else")}), nothing, {}},
        {"a folder chosen while linking", withRepo({Event::link("shop"), Event::folderChosen(folderB)}), nothing, {}},
        {"success records the link",
         withRepo({Event::boardPicked("shop"), Event::link("shop"), Event::linkResult(1, linked)}),
         [](RepoFlow& f) {
             // Success records the link under the root, not the folder, and clears the pick.
             f.step = Step::linked({folderA, "shop", linked});
             f.picked.reset();
         },
         {Effect::record(rootA, "shop")}},
        {"a failure keeps the overwrite flag",
         withRepo({Event::replace("shop"), Event::replace("shop"), Event::linkResult(1, fileConflict)}),
         [](RepoFlow& f) {
             // Two replace events link with overwrite, and the failure keeps that overwrite flag
             // in the failed step.
             f.step = Step::failed({folderA, "shop", fileConflict, false, true});
         },
         {}},
        {"signed out asks for the person again",
         withRepo({Event::link("shop"), Event::linkResult(1, signedOut)}),
         [](RepoFlow& f) {
             // A signed-out answer asks for the person again with `refreshMe`.
             f.step = Step::failed({folderA, "shop", signedOut});
         },
         {Effect::refreshMe()}},
        {"two replace in a row",
         withRepo({Event::replace("shop"), Event::replace("shop")}),
         linking(1, "shop", true),
         {Effect::link(1, folderA, rootA, "shop", true)}},
        {"replace, change board, replace only arms again",
         withRepo({Event::replace("shop"), Event::changeBoard(), Event::replace("shop")}),
         [](RepoFlow& f) { f.replaceArmed = true; },
         {}},
        {"replace without a root", {Event::shown(), Event::folderChosen(folderA), Event::replace("shop")}, nothing, {}},
        {"a board picked drops the outcome",
         withRepo({Event::link("shop"), Event::linkResult(1, unreachable), Event::boardPicked("else")}),
         [](RepoFlow& f) {
             // Picking a board after an outcome goes back to the folder step and forgets the
             // failure.
             f.step = Step::folder(folderA);
             f.picked = "else";
         },
         {}},
        // While linking, a look that finds no repository would strand the attempt's answer.
        {"a look without a root while linking",
         withRepo({Event::link("shop"), Event::looked(folderA, std::nullopt)}),
         nothing,
         {}},
    });

    // The look without a root was ignored while linking, so the answer can still record at
    // `rootA`. Once the attempt has ended, the same look does clear the root.
    auto mend =
        run(withRepo({Event::link("shop"), Event::looked(folderA, std::nullopt), Event::linkResult(1, linked)}));
    EXPECT_TRUE(mend.flow.step.as<RepoFlow::Linked>());
    EXPECT_FALSE(mend.flow.busy());
    EXPECT_EQ(mend.effects, (Effects{Effect::record(rootA, "shop")}));
    auto looked = run({Event::looked(folderA, std::nullopt)}, mend.flow);
    EXPECT_FALSE(looked.flow.root);
}

// Board reads follow the person's key. A read is asked for once per key, a change of key starts a
// read for the new key, and an answer is applied only when it is for the outstanding read.
TEST(FirstRunRepoFlow, BoardListReads) {
    auto k = key(1, {"a"});
    auto k2 = key(1, {"a", "b"});
    check({
        {"an unknown list is read",
         {Event::boardsChanged(k)},
         [&](RepoFlow& f) {
             // The first change sets the person's key and asks to read that key's boards.
             f.me = k;
             f.reading = k;
         },
         {Effect::readBoards(k)}},
        {"a second change before the answer", {Event::boardsChanged(k), Event::boardsChanged(k)}, nothing, {}},
        {"the answer",
         {Event::boardsChanged(k), Event::boardsRead(k, {{board("a")}})},
         [&](RepoFlow& f) {
             // The answer ends the read and makes the list known under that key.
             f.reading.reset();
             f.list = RepoFlow::List::known(k, {{board("a")}});
         },
         {}},
        {"a change to the known key",
         {Event::boardsChanged(k), Event::boardsRead(k, {{board("a")}}), Event::boardsChanged(k)},
         nothing,
         {}},
        {"an answer for another key",
         {Event::boardsChanged(k), Event::boardsChanged(k2), Event::boardsChanged(k), Event::boardsRead(k2, {})},
         nothing,
         {}},
        {"a change of key forgets the outstanding read",
         {Event::boardsChanged(k), Event::boardsChanged(k2)},
         [&](RepoFlow& f) {
             // The new key replaces the outstanding read, so a later answer for the old key is
             // ignored.
             f.me = k2;
             f.reading = k2;
         },
         {Effect::readBoards(k2)}},
        {"signed out",
         {Event::boardsChanged(k), Event::boardsRead(k, {}), Event::boardsChanged(std::nullopt)},
         [&](RepoFlow& f) {
             // Signing out (no key) clears the person and forgets the list.
             f.me.reset();
             f.list = RepoFlow::List::unknown();
         },
         {}},
        {"check again",
         {Event::shown(), Event::boardsChanged(k), Event::boardsRead(k, {}), Event::checkAgain()},
         [&](RepoFlow& f) { f.list = RepoFlow::List::unknown(); },
         {Effect::refreshMe()}},
        {"a folder while its boards are being read asks no second time",
         {Event::shown(), Event::boardsChanged(k), Event::folderChosen(folderA)},
         [](RepoFlow& f) { f.step = Step::folder(folderA); },
         {Effect::look(folderA)}},
    });

    // An answer for a key other than the person's leaves the list but ends a read of that key.
    RepoFlow other(1);
    // The list is known for `k` while a read of `k2` is outstanding, as after a key change and
    // back.
    other.me = k;
    other.list = RepoFlow::List::known(k, {{board("a")}});
    other.reading = k2;
    auto answered = RepoFlow::reduce(other, Event::boardsRead(k2, {}));
    EXPECT_FALSE(answered.flow.reading);
    EXPECT_EQ(answered.flow.list, other.list);

    // After changing back to `k`, the outstanding read is `k` again, so its answer ends the read
    // and fills the list.
    auto flow =
        run({Event::boardsChanged(k), Event::boardsChanged(k2), Event::boardsChanged(k), Event::boardsRead(k, {})});
    EXPECT_FALSE(flow.flow.reading);
    EXPECT_TRUE(flow.flow.boards());
}

// A success while hidden is only marked `recordDue`, and the record effect is sent on the next
// shown event, once. The recorded event stores which other projects were unlinked. It moves on
// only when shown, and only for some git states of the link file.
TEST(FirstRunRepoFlow, RecordingAndMovingOn) {
    auto linkedWhileHidden = withRepo({Event::link("shop"), Event::hidden(), Event::linkResult(1, linked)});
    auto linkedAs = [](GitKind git) { return withRepo({Event::link("shop"), Event::linkResult(1, linkedWith(git))}); };
    auto plus = [](std::vector<Event> events, std::vector<Event> more) {
        events.insert(events.end(), more.begin(), more.end());
        return events;
    };
    auto alsoUnlinked = [](std::vector<std::string> names) {
        return [=](RepoFlow& f) {
            // Assumes the step is already `Linked`. It copies that step, sets the names and puts
            // it back, leaving the other fields as they were.
            auto linked = *f.step.as<RepoFlow::Linked>();
            linked.alsoUnlinked = names;
            f.step = Step::linked(linked);
        };
    };
    std::vector<Case> cases{
        {"success while hidden",
         linkedWhileHidden,
         [](RepoFlow& f) {
             f.step = Step::linked({folderA, "shop", linked});
             // The link is not recorded while hidden. The flag keeps it for the next shown event.
             f.recordDue = true;
         },
         {}},
        {"shown records it",
         plus(linkedWhileHidden, {Event::shown()}),
         [](RepoFlow& f) {
             f.shown = true;
             f.recordDue = false;
         },
         {Effect::record(rootA, "shop")}},
        {"shown twice records once", plus(linkedWhileHidden, {Event::shown(), Event::shown()}), nothing, {}},
        {"recorded with other projects unlinked",
         plus(linkedAs(GitKind::committed), {Event::recorded({"Old"})}),
         alsoUnlinked({"Old"}),
         {}},
        {"recorded while hidden", plus(linkedWhileHidden, {Event::recorded({})}), alsoUnlinked({}), {}},
        {"shown after recorded while hidden",
         plus(linkedWhileHidden, {Event::recorded({}), Event::shown()}),
         [](RepoFlow& f) {
             f.shown = true;
             f.recordDue = false;
         },
         {Effect::record(rootA, "shop")}},
        {"recorded without a link", withRepo({Event::recorded({})}), nothing, {}},
        {"recorded after keeping the server's board",
         withRepo({Event::keep(RepoFlow::Keep::serverBoard("else", otherBoard)), Event::recorded({})}),
         alsoUnlinked({}),
         {}},
    };
    // A committed, absent or unknown link file moves on after recording. An untracked, modified,
    // staged or ignored one does not, so the screen stays.
    for (auto [git, movesOn] : std::vector<std::pair<GitKind, bool>>{{GitKind::committed, true},
                                                                     {GitKind::absent, true},
                                                                     {GitKind::unknown, true},
                                                                     {GitKind::untracked, false},
                                                                     {GitKind::modified, false},
                                                                     {GitKind::staged, false},
                                                                     {GitKind::ignored, false}})
        cases.push_back({"recorded with git state " + std::to_string(int(git)),
                         plus(linkedAs(git), {Event::recorded({})}), alsoUnlinked({}),
                         movesOn ? Effects{Effect::moveOn()} : Effects{}});
    check(cases);
}

// After a link-file conflict, the answer decides what happens. Keeping the server's board links to
// it and records it. Keeping the link made here links without recording and keeps the pick.
// Stopping turns the step back into a failure. Each answer is ignored outside a conflict, without
// a root, or while linking.
TEST(FirstRunRepoFlow, KeepingTheLinkFile) {
    auto conflicted = withRepo({Event::boardPicked("shop"), Event::link("shop"), Event::linkResult(1, fileConflict)});
    auto plus = [&](std::vector<Event> more) {
        auto events = conflicted;
        events.insert(events.end(), more.begin(), more.end());
        return events;
    };
    check({
        {"the server's board",
         plus({Event::keep(RepoFlow::Keep::serverBoard("else", otherBoard))}),
         [](RepoFlow& f) {
             // The linked step holds the conflict, not a link result, and names the board from the
             // file rather than the one picked.
             f.step = Step::linked({folderA, "else", fileConflict, true});
             f.picked.reset();
         },
         {Effect::record(rootA, "else")}},
        {"linked here keeps the pick",
         plus({Event::keep(RepoFlow::Keep::linkedHere("else", otherBoard))}),
         [](RepoFlow& f) {
             f.step = Step::linked({folderA, "else", fileConflict, true});
         },
         {}},
        {"stopped",
         plus({Event::replace("shop"), Event::keep(RepoFlow::Keep::stoppedLink())}),
         [](RepoFlow& f) {
             f.step = Step::failed({folderA, "shop", fileConflict, true});
             f.picked.reset();
             // Stopping also disarms the replace that was armed before it.
             f.replaceArmed = false;
         },
         {}},
        {"stopped twice",
         plus({Event::keep(RepoFlow::Keep::stoppedLink()), Event::keep(RepoFlow::Keep::stoppedLink())}),
         nothing,
         {}},
        {"stopped after another failure",
         withRepo({Event::link("shop"), Event::linkResult(1, unreachable), Event::keep(RepoFlow::Keep::stoppedLink())}),
         nothing,
         {}},
        {"the server's board without a root",
         {Event::shown(), Event::folderChosen(folderA), Event::keep(RepoFlow::Keep::serverBoard("else", otherBoard))},
         nothing,
         {}},
        {"keeping while linking",
         withRepo({Event::link("shop"), Event::keep(RepoFlow::Keep::linkedHere("else", otherBoard))}),
         nothing,
         {}},
    });
}

// A clone finished during a link waits in `queued`, and a later clone replaces it. When the
// attempt ends, the queued clone is set aside as `unusedClone` rather than used. A different
// sign-in starts a fresh flow, and the old attempt's answer is then ignored.
TEST(FirstRunRepoFlow, ClonesAndSignIns) {
    auto linking = withRepo({Event::link("shop"), Event::cloneFinished(cloneC)});
    auto plus = [&](std::vector<Event> more) {
        auto events = linking;
        events.insert(events.end(), more.begin(), more.end());
        return events;
    };
    check({
        {"a clone during a link is queued", linking, [](RepoFlow& f) { f.queued = cloneC; }, {}},
        {"a second clone replaces it",
         plus({Event::cloneFinished(cloneD)}),
         [](RepoFlow& f) { f.queued = cloneD; },
         {}},
        {"the accepted result sets it aside",
         plus({Event::linkResult(1, unreachable)}),
         [](RepoFlow& f) {
             f.queued.reset();
             f.unusedClone = cloneC;
             f.step = Step::failed({folderA, "shop", unreachable});
         },
         {}},
        {"another sign-in starts afresh",
         plus({Event::hidden(), Event::accountChanged(2)}),
         [](RepoFlow& f) {
             RepoFlow fresh(2);
             // The ticket moves past the abandoned attempt's, so its late answer with ticket 1 no
             // longer matches. The set-aside clone survives the reset.
             fresh.ticket = 2;
             fresh.unusedClone = cloneC;
             // The fresh flow is hidden here because the screen was hidden before the sign-in
             // changed.
             f = fresh;
         },
         {}},
        {"the old attempt's late answer", plus({Event::accountChanged(2), Event::linkResult(1, linked)}), nothing, {}},
        {"the same sign-in", plus({Event::accountChanged(1)}), nothing, {}},
        {"a clone queued behind a new board form becomes the folder",
         {Event::shown(), Event::boardsChanged(key(1, {})), Event::boardsRead(key(1, {}), {}), Event::newBoardStarted(),
          Event::cloneFinished(cloneC), Event::newBoardFailed()},
         [](RepoFlow& f) {
             // When the new-board form fails, the clone waiting behind it becomes the folder. It
             // is looked at and the boards are read again.
             f.creatingBoard = false;
             f.queued.reset();
             f.step = Step::folder(cloneC);
             f.reading = key(1, {});
         },
         {Effect::look(cloneC), Effect::readBoards(key(1, {}))}},
    });
    // Without hiding first, the reset keeps the screen shown.
    auto fresh = run(plus({Event::accountChanged(2)})).flow;
    EXPECT_TRUE(fresh.shown);
    EXPECT_EQ(fresh.ticket, 2);
}

// A made board is added to the list under the new key, picked, and linked at once when there is a
// folder and root. Retries go back to the made board. An answer from the service retries an
// unreachable failure only when the chooser is closed and the screen is shown. Otherwise
// `retryDue` holds the retry until both are true.
TEST(FirstRunRepoFlow, NewBoardsAndRetries) {
    auto k = key(1, {"a"});
    auto k2 = key(1, {"a", "new"});
    auto listed = std::vector<Event>{Event::boardsChanged(k), Event::boardsRead(k, {{board("a")}})};
    auto made = withRepo(listed);
    // The `true` flag marks a board new to the list, as the rows below show: it is appended and
    // linked. With `false` and an already-listed board, it is only picked.
    made.insert(made.end(), {Event::newBoardStarted(), Event::newBoardMade(board("new"), true, k2)});
    auto failedWith = [&](const Result& result) {
        auto events = made;
        events.push_back(Event::linkResult(1, result));
        return events;
    };
    auto plus = [](std::vector<Event> events, std::vector<Event> more) {
        events.insert(events.end(), more.begin(), more.end());
        return events;
    };
    check({
        {"a board made without the form starting",
         withRepo({Event::newBoardMade(board("new"), true, k2)}),
         nothing,
         {}},
        {"a board made links the folder to it",
         made,
         [&](RepoFlow& f) {
             f.creatingBoard = false;
             f.made = board("new");
             f.picked = "new";
             f.me = k2;
             // The list is re-keyed to the new key with the made board appended after the existing
             // ones.
             f.list = RepoFlow::List::known(k2, {{board("a")}, {board("new"), std::vector<std::string>{}}});
             f.ticket = 1;
             f.step = Step::linking(folderA, "new", false);
         },
         {Effect::link(1, folderA, rootA, "new", false)}},
        {"a board found, already listed, without a folder",
         plus({Event::shown()}, plus(listed, {Event::newBoardStarted(), Event::newBoardMade(board("a"), false, k)})),
         [&](RepoFlow& f) {
             f.creatingBoard = false;
             f.picked = "a";
         },
         {}},
        {"press for a new board",
         withRepo(plus(listed, {Event::newBoardPressed()})),
         nothing,
         {Effect::openNewBoard()}},
        {"press before the boards are known", withRepo({Event::newBoardPressed()}), nothing, {}},
        {"retry after repo taken", plus(failedWith(repoTaken), {Event::retryLink()}), nothing, {}},
        {"retry after unreachable",
         plus(failedWith(unreachable), {Event::boardPicked("a"), Event::retryLink()}),
         [](RepoFlow& f) {
             // The retry goes back to the made board "new", overriding the later pick of "a", and
             // takes ticket 2.
             f.picked = "new";
             f.ticket = 2;
             f.step = Step::linking(folderA, "new", false);
         },
         {Effect::link(2, folderA, rootA, "new", false)}},
        {"a success forgets the made board",
         plus(made, {Event::linkResult(1, linked)}),
         [](RepoFlow& f) {
             f.made.reset();
             f.picked.reset();
             f.step = Step::linked({folderA, "new", linked});
         },
         {Effect::record(rootA, "new")}},
        {"the service answers with the chooser open",
         plus(failedWith(unreachable), {Event::changeBoard(), Event::serverAnswered()}),
         nothing,
         {}},
        {"the service answers",
         plus(failedWith(unreachable), {Event::serverAnswered()}),
         [](RepoFlow& f) {
             f.ticket = 2;
             f.step = Step::linking(folderA, "new", false);
         },
         {Effect::link(2, folderA, rootA, "new", false)}},
        {"the service answers after another failure",
         plus(failedWith(Result{Result::Failed{"No."}}), {Event::serverAnswered()}),
         nothing,
         {}},
        {"the service answers while hidden with the chooser open",
         plus(failedWith(unreachable), {Event::changeBoard(), Event::hidden(), Event::serverAnswered()}),
         [](RepoFlow& f) { f.retryDue = true; },
         {}},
        {"shown with the chooser still open",
         plus(failedWith(unreachable),
              {Event::changeBoard(), Event::hidden(), Event::serverAnswered(), Event::shown()}),
         [](RepoFlow& f) { f.shown = true; },
         {}},
        {"shown once the chooser closed",
         plus(failedWith(unreachable),
              {Event::changeBoard(), Event::hidden(), Event::serverAnswered(), Event::chooserClosed(), Event::shown()}),
         [](RepoFlow& f) {
             // Shown with the chooser closed, the remembered retry links at once.
             f.shown = true;
             f.retryDue = false;
             f.ticket = 2;
             f.step = Step::linking(folderA, "new", false);
         },
         {Effect::link(2, folderA, rootA, "new", false)}},
    });
}

// Reopening with a folder jumps straight to a linked step and looks at that folder. If a folder is
// already chosen, the reopen keeps it, looks at it again and re-reads the boards. While linking,
// or with no folder, the reopen is ignored.
TEST(FirstRunRepoFlow, Reopening) {
    auto k = key(1, {"a"});
    check({
        {"the workbench's link",
         {Event::boardsChanged(k), Event::reopened(folderA, "shop")},
         [&](RepoFlow& f) {
             // This linked step carries no link result, only the folder and board.
             f.step = Step::linked({folderA, "shop"});
         },
         {Effect::look(folderA)}},
        {"with a folder already",
         withRepo({Event::boardsChanged(k), Event::boardsRead(k, {}), Event::reopened(folderB, "x")}),
         [&](RepoFlow& f) { f.reading = k; },
         {Effect::look(folderA), Effect::readBoards(k)}},
        {"while linking", withRepo({Event::link("shop"), Event::reopened(folderB, "x")}), nothing, {}},
        {"without a link", {Event::reopened(std::nullopt, "x")}, nothing, {}},
    });
}

// Random sequences from a fixed seed, checking what must hold after every step.
TEST(FirstRunRepoFlow, InvariantsHoldOverRandomSequences) {
    // A fixed seed makes any failing sequence repeat exactly from its traced sequence and step
    // numbers.
    std::mt19937_64 random(20261215);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::vector<Path> folders{folderA, folderB, cloneC};
    const std::vector<std::string> slugs{"shop", "else", "new"};
    const std::vector<Result> results{linked,      linkedWith(GitKind::untracked), unreachable, repoTaken, signedOut,
                                      fileConflict};
    // Half the keys list one board and half list two, so reads and answers often disagree on the
    // key.
    auto anyKey = [&](std::int64_t signIn) { return pick(2) ? key(signIn, {"shop"}) : key(signIn, {"shop", "new"}); };

    auto event = [&](const RepoFlow& flow) -> Event {
        // Cases 0 to 22 are listed, and the default takes only 23, splitting it between shown and
        // hidden.
        switch (pick(24)) {
        case 0: return Event::folderChosen(folders[pick(3)]);
        case 1: {
            // Looks mostly use the current folder so that they are not all late. Two in three find
            // a root at the folder itself.
            auto folder = flow.folder().value_or(folders[pick(3)]);
            return Event::looked(folder, pick(3) ? std::optional<Path>(folder) : std::nullopt);
        }
        case 2: return Event::boardPicked(slugs[pick(3)]);
        case 3: return Event::link(slugs[pick(3)]);
        case 4: return Event::replace(slugs[pick(3)]);
        case 5:
        // Link answers come from two cases, so they are drawn twice as often. The ticket falls
        // between one below and one above the current one, so stale, current and not-yet-issued
        // tickets all occur.
        case 6: return Event::linkResult(flow.ticket - 1 + std::int64_t(pick(3)), results[pick(results.size())]);
        case 7: return Event::recorded(pick(2) ? std::vector<std::string>{} : std::vector<std::string>{"Old"});
        case 8: {
            std::vector<RepoFlow::Keep> answers{RepoFlow::Keep::serverBoard("else", otherBoard),
                                                RepoFlow::Keep::linkedHere("else", otherBoard),
                                                RepoFlow::Keep::stoppedLink()};
            return Event::keep(answers[pick(3)]);
        }
        case 9: return Event::newBoardMade(board(slugs[pick(3)]), pick(2), anyKey(flow.signIn));
        case 10: return Event::cloneFinished(folders[pick(3)]);
        // One draw in five signs out, and the rest send a key for the current sign-in.
        case 11: return Event::boardsChanged(pick(5) ? std::optional<Key>(anyKey(flow.signIn)) : std::nullopt);
        case 12: return Event::boardsRead(anyKey(flow.signIn), {{board("shop")}});
        // Sign-in 1 or 2, so both a repeat and a real change of sign-in occur.
        case 13: return Event::accountChanged(1 + std::int64_t(pick(2)));
        case 14: return Event::reopened(folders[pick(3)], slugs[pick(3)]);
        case 15: return Event::changeBoard();
        case 16: return Event::chooserClosed();
        case 17: return Event::retryLink();
        case 18: return Event::newBoardPressed();
        case 19: return Event::newBoardStarted();
        case 20: return Event::newBoardFailed();
        case 21: return Event::checkAgain();
        case 22: return Event::serverAnswered();
        default: return pick(2) ? Event::shown() : Event::hidden();
        }
    };

    // 300 sequences of 60 steps, each from a fresh flow at sign-in 1.
    for (int sequence = 0; sequence < 300; ++sequence) {
        RepoFlow flow(1);
        for (int step = 0; step < 60; ++step) {
            Event e = event(flow);
            auto [next, effects] = RepoFlow::reduce(flow, e);
            SCOPED_TRACE("sequence " + std::to_string(sequence) + " step " + std::to_string(step));
            // Tickets never go backwards, so an answer older than the current ticket can never be
            // matched again.
            ASSERT_GE(next.ticket, flow.ticket);
            // A person action on a busy or hidden screen must leave the flow unchanged and ask for
            // nothing.
            if ((flow.busy() || !flow.shown) && e.isPersonAction()) {
                ASSERT_TRUE(next == flow);
                ASSERT_TRUE(effects.empty());
            }
            // A raised ticket means a new sign-in or a new attempt, so only steps that keep the
            // ticket are held to this rule.
            if (flow.linking() && next.ticket == flow.ticket) {
                bool answered = std::holds_alternative<Event::LinkResult>(e.value);
                ASSERT_TRUE(next.linking() || answered) << "only an answer or another sign-in ends an attempt";
                // The root must stay put while linking, or the answer would have nowhere to
                // record.
                if (next.linking()) { ASSERT_EQ(next.root, flow.root) << "the attempt's answer needs its root"; }
            }
            int links = 0;
            for (const auto& effect : effects) {
                // Each link effect must start the only attempt: the flow was not linking before
                // it, and the effect's folder, root and ticket match the new flow. Its ticket is
                // exactly one above the old one.
                if (auto link = std::get_if<Effect::Link>(&effect.value)) {
                    ++links;
                    ASSERT_FALSE(flow.linking()) << "one attempt at a time";
                    ASSERT_EQ(next.folder(), link->folder);
                    ASSERT_EQ(next.root, link->root);
                    ASSERT_EQ(link->ticket, next.ticket);
                    ASSERT_EQ(next.ticket, flow.ticket + 1);
                    ASSERT_TRUE(next.linking());
                }
                // A read effect must match the read the flow now marks as outstanding, or its
                // answer would be dropped.
                if (auto read = std::get_if<Effect::ReadBoards>(&effect.value)) { ASSERT_EQ(next.reading, read->key); }
            }
            ASSERT_LE(links, 1);
            flow = std::move(next);
        }
    }
}

}
}
