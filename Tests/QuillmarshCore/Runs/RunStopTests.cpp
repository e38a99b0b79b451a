/*
 * Checks how RunStop turns selected items and a board of run badges into stop offers, and how it
 * words those offers as labels and notes. It also checks which runs `chosen` picks under the two
 * toggles and how `due` splits a PendingStop as logs start. A separate case checks
 * LogRun::cancelDetail's text for each run status. The helpers `log`, `badge` and `board` build
 * the inputs, so every expected offer here can be traced back to one badge in `board`.
 */
#include "QuillmarshCore/Runs/RunStop.h"

#include "PennoakCore/Runs/MadeRuns.h"

#include <gtest/gtest.h>

namespace {

using LogRun::Stage;
using Pennoak::RunStatus;
using Refs = std::vector<std::string>;

// Builds an item whose ref is "WEB-" plus the number, in project slug "web". So log(3) yields
// "WEB-3", the ref the offer for board key "web#3" carries.
Pennoak::Item log(std::int64_t number, std::string kind = "log") {
    Pennoak::Item made;
    made.ref = "WEB-" + std::to_string(number);
    made.number = number;
    made.kind = std::move(kind);
    made.project.slug = "web";
    return made;
}

// Fills LogRun::Status by position: run name, stage, a fixed 1 and empty value, the logs count, an
// optional 4 only when `pull` is set, an optional 1800.0 only when `stalled` is set, and
// `canStop`.
LogRun::Status badge(std::string run, Stage stage, std::int64_t logs = 1, bool stalled = false, bool pull = false,
                     bool canStop = true) {
    return {std::move(run),
            stage,
            1,
            std::nullopt,
            logs,
            pull ? std::optional<std::int64_t>(4) : std::nullopt,
            stalled ? std::optional(1800.0) : std::nullopt,
            canStop};
}

// web#1 and web#2 in one stalled group run over five logs; web#3 waits on the person with a pull
// request; web#4 builds; web#5 is approved; web#6 was left out; web#7 ended; web#8 stalled while queued.
LogRuns board() {
    // The second map holds the only entry under "epic:web#1". web#5 is the only badge with canStop
    // false. web#9 is ready for review and not stalled, and no test here selects it.
    return LogRuns(true,
                   {{"web#1", badge("group", Stage::building, 5, true)},
                    {"web#2", badge("group", Stage::building, 5, true)},
                    {"web#3", badge("asks", Stage::waitingOnYou, 1, false, true)},
                    {"web#4", badge("busy", Stage::building)},
                    {"web#5", badge("approved", Stage::approved, 1, false, false, false)},
                    {"web#6", badge("left", Stage::leftOut)},
                    {"web#7", badge("ended", Stage::merged, 1, true)},
                    {"web#8", badge("queued", Stage::queued, 2, true)},
                    {"web#9", badge("ready", Stage::readyForReview, 1)}},
                   {{"epic:web#1", badge("group", Stage::building, 5, true)}});
}

// Expected exclusions: web#4 builds without stalling, web#5 is approved and cannot stop, web#6 is
// left out, and web#7 has ended even though it is stalled. WEB-10 has no badge at all.
TEST(RunStop, OffersOnlyStalledRunsAndRunsWaitingOnThePerson) {
    const auto runs = board();
    std::vector<Pennoak::Item> items;
    // The order is mixed so that the offers' order is shown to follow the first item of each run.
    // WEB-1 opens "group" before WEB-3 opens "asks", and WEB-2 joins "group" instead of making a
    // second offer.
    for (int n : {1, 4, 3, 2, 5, 6, 7, 10}) items.push_back(log(n));
    // The epic item with the same number is looked up apart from the plain log and adds no ref to
    // the "group" offer.
    items.push_back(log(1, "epic"));
    const auto offers = RunStop::offers(items, runs);
    // Each offer holds the run name, the refs of the selected logs in that run, the run's log
    // count, whether it is stalled, and whether it has a pull request.
    EXPECT_EQ(offers, (std::vector<RunStop>{{"group", {"WEB-1", "WEB-2"}, 5, true, false},
                                            {"asks", {"WEB-3"}, 1, false, true}}));
    // "their" follows from the two refs in this one offer. "(all 5 logs)" appears because a single
    // run holds more than one log.
    EXPECT_EQ(RunStop::label({offers[0]}), "Stop their Tollgrave run (all 5 logs)");
    EXPECT_EQ(RunStop::label({offers[1]}), "Stop its Tollgrave run");
    // The same single-run wording with one ref reads "its". The logs count comes from the offer,
    // not from the board.
    EXPECT_EQ(RunStop::label({{"q", {"WEB-8"}, 3, true, false}}), "Stop its Tollgrave run (all 3 logs)");
    // Worked count: 2 refs and 2 + 1 = 3 logs give 3 - 2 = 1 more log, in singular.
    EXPECT_EQ(RunStop::label({{"a", {"WEB-1"}, 2, true, false}, {"b", {"WEB-3"}, 1, false, false}}),
              "Stop their 2 Tollgrave runs (and 1 more log in them)");
    // 3 refs against 5 + 1 = 6 logs leaves 3 more.
    EXPECT_EQ(RunStop::label(offers), "Stop their 2 Tollgrave runs (and 3 more logs in them)");
    // When the logs equal the refs (1 + 1 = 2), the parenthesis is dropped.
    EXPECT_EQ(RunStop::label({{"a", {"WEB-1"}, 1, true, false}, {"b", {"WEB-3"}, 1, false, false}}),
              "Stop their 2 Tollgrave runs");
    EXPECT_EQ(RunStop::label({}), "");

    // The first flag picks the stalled offers and the second picks the rest, the ones waiting on
    // the person. The result keeps the offers' order.
    EXPECT_EQ(RunStop::chosen(offers, true, false), Refs{"group"});
    EXPECT_EQ(RunStop::chosen(offers, false, true), Refs{"asks"});
    EXPECT_EQ(RunStop::chosen(offers, true, true), (Refs{"group", "asks"}));
    EXPECT_EQ(RunStop::chosen(offers, false, false), Refs{});
}

// Each RunStop here lists name, refs, logs count, stalled and pull request. The note's wording
// turns on whether the list holds a waiting, non-stalled offer, and on how many of the offers have
// pull requests.
TEST(RunStop, Notes) {
    const RunStop waiting{"w", {"A"}, 1, false, true}, waitingBare{"v", {"B"}, 1, false, false},
        stalled{"s", {"C"}, 1, true, false}, stalledPull{"t", {"D"}, 1, true, true};
    struct Case {
        std::vector<RunStop> offers;
        std::string_view note;
    };
    const Case cases[] = {
        {{waiting}, "It waits on you: stopping it ends the run and its review. Its pull request stays on GitHub."},
        {{waitingBare}, "It waits on you: stopping it ends the run and its review."},
        {{waiting, stalledPull},
         "They wait on you: stopping them ends the runs and their reviews. Their pull requests stay on GitHub."},
        {{waiting, stalled},
         "They wait on you: stopping them ends the runs and their reviews. Those with a pull request keep it on "
         "GitHub."},
        {{stalledPull},
         "Nothing has started on it for over 30 minutes. Stopping it means no agent starts beside you "
         "later."},
        {{stalled, stalledPull},
         "Nothing has started on them for over 30 minutes. Stopping them means no agent starts beside you later."},
        {{}, "Nothing has started on them for over 30 minutes. Stopping them means no agent starts beside you later."},
    };
    // On failure, the list size is streamed to show which case broke.
    for (const auto& c : cases) EXPECT_EQ(RunStop::note(c.offers), c.note) << c.offers.size();
}

// `due` takes a pending stop, the refs just started and a fresh board. It returns the runs to stop
// now and the pending stop left over, which is empty once nothing can stop.
TEST(RunStop, DueStopsOnlyRunsStillOfferedAsChosen) {
    const auto items = std::vector<Pennoak::Item>{log(1), log(3), log(8)};
    const auto offers = RunStop::offers(items, board());
    ASSERT_EQ(offers.size(), 3u);
    // The fields are items, offers, the stalled choice and the waiting choice, in the order
    // `chosen` takes its two flags.
    const PendingStop pending{items, offers, true, true};
    EXPECT_TRUE(pending.stopsAny());

    // Nothing started yet (or only logs that are not pending): nothing to stop, the same pending stop.
    const auto none = RunStop::due(pending, {"WEB-99"}, board());
    EXPECT_EQ(none.stop, Refs{});
    EXPECT_EQ(none.left, pending);

    // Both started refs match their offers, so both runs stop, and their items and offers leave
    // the pending stop.
    const auto first = RunStop::due(pending, {"WEB-1", "WEB-3"}, board());
    EXPECT_EQ(first.stop, (Refs{"group", "asks"}));
    ASSERT_TRUE(first.left);
    EXPECT_EQ(first.left->items, std::vector<Pennoak::Item>{log(8)});
    EXPECT_EQ(first.left->offers, std::vector<RunStop>{offers[2]});
    const auto last = RunStop::due(*first.left, {"WEB-8"}, board());
    EXPECT_EQ(last.stop, Refs{"queued"});
    EXPECT_EQ(last.left, std::nullopt);

    // The stalled run has since turned to wait on the person: starting its log stops nothing, and
    // its offer goes from what is left.
    auto changed = board();
    // In the fresh board, "group" is waiting on the person rather than stalled. It no longer
    // matches its stalled offer.
    changed = LogRuns(true,
                      {{"web#1", badge("group", Stage::waitingOnYou, 5)},
                       {"web#3", badge("asks", Stage::waitingOnYou, 1, false, true)},
                       {"web#8", badge("queued", Stage::queued, 2, true)}},
                      {});
    // Starting WEB-1 still removes the "group" offer, but it stops nothing, because the run no
    // longer stands as it was offered.
    const auto turned = RunStop::due(pending, {"WEB-1"}, changed);
    EXPECT_EQ(turned.stop, Refs{});
    ASSERT_TRUE(turned.left);
    EXPECT_EQ(turned.left->offers, (std::vector<RunStop>{offers[1], offers[2]}));

    // With both choices off, the first start drops the pending stop.
    const PendingStop neither{items, offers, false, false};
    EXPECT_FALSE(neither.stopsAny());
    const auto dropped = RunStop::due(neither, {"WEB-3"}, board());
    EXPECT_EQ(dropped.stop, Refs{});
    EXPECT_EQ(dropped.left, std::nullopt);
    // Only the waiting choice, and the waiting run's log started: the stalled offers left still stop
    // nothing, so nothing is kept.
    const auto waitingOnly = RunStop::due({items, offers, false, true}, {"WEB-3"}, board());
    EXPECT_EQ(waitingOnly.stop, Refs{"asks"});
    EXPECT_EQ(waitingOnly.left, std::nullopt);
}

// Each case builds a summary with run id "r". Phase `{}` means no progress line; "-" means a
// progress line with no phase. `pr` attaches a pull request, and `group` adds one pending member,
// which turns the closing sentence plural ("Its logs").
TEST(RunStop, CancelDetail) {
    auto run = [](RunStatus status, std::int64_t round, std::optional<std::string> phase, bool pr, bool group) {
        auto r = MadeRuns::run("r", status, 1, round);
        if (phase)
            r.progress = Pennoak::RunSummary::ProgressLine{*phase == "-" ? std::nullopt : phase, {}, r.updatedAt};
        if (pr) r.pr = Pennoak::RunSummary::PullRequest{*Url::parse("https://gh/p/1"), "o/web", 1};
        if (group) r.group = Pennoak::RunGroup{{}, {}, {MadeRuns::member(2, Pennoak::MemberStatus::pending)}};
        return r;
    };
    const std::string log = "The log can be sent to Tollgrave again.";
    const std::string tail = " What earlier rounds built stays on its branch and pull request on GitHub.";
    struct Case {
        Pennoak::RunSummary run;
        std::string text;
    };
    const Case cases[] = {
        {run(RunStatus::queued, 1, {}, false, false), "It comes off the queue before an agent picks it up. " + log},
        {run(RunStatus::queued, 2, {}, true, true),
         "The run ends before its fix starts." + tail + " Its logs can be sent to Tollgrave again."},
        {run(RunStatus::building, 1, "setup", false, false),
         "No agent has started on it yet: the run ends before one does. " + log},
        {run(RunStatus::building, 1, "building", true, false), "The agent building it stops. " + log},
        {run(RunStatus::building, 2, "-", true, false),
         "No agent has started on its fix yet: the run ends before one does." + tail + " " + log},
        {run(RunStatus::building, 2, "reading", false, false), "The agent building it stops. " + log},
        {run(RunStatus::reviewing, 1, {}, false, false), "The agent reviewing it stops. " + log},
        {run(RunStatus::awaitingReview, 1, {}, true, false),
         "No agent is working on it now: the run and its review end. Its pull request stays on GitHub. " + log},
        {run(RunStatus::cancelled, 1, {}, false, false),
         "No agent is working on it now: the run and its review end. " + log},
        {run(RunStatus::unknown, 1, {}, true, true), "Its logs can be sent to Tollgrave again."},
    };
    // The raw status is streamed so that a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(LogRun::cancelDetail(c.run), c.text) << ::rawValue(c.run.status);
}

}
