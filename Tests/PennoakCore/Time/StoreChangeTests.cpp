/*
 * Exercises Store's change tracking through the shared StoreFixture, whose `store`, `clock`,
 * `trace` and `open()` the tests drive directly. An edit that really changes a record stamps it
 * with a millisecond date past the stamp it was last known with, queues its id in `sync().outbox`
 * and adds a line to `trace`. Timer tests check how starting, stopping and discarding away time
 * end or split entries. Edit tests check kinds, caps, invoice numbering and query order. Comparing
 * `fileWritten()` around a call shows whether it wrote the file, and reopening with `open()` shows
 * what a save kept.
 */
#include "PennoakCore/Time/Store.h"

#include "Platform/Async/Executor.h"
#include "Platform/Json.h"
#include "Platform/Uuid.h"
#include "StoreFixture.h"
#include "Support/TestSupport.h"
#include "TimeSamples.h"

#include <gtest/gtest.h>

#include <type_traits>

using TimeSamples::at;

namespace {

using TimeSamples::projectA;
using TimeSamples::projectB;
// One fixed entry id, so a delete, a re-add or an edit in the same test all reach the same record.
const std::string logCall = "11111111-0000-4000-8000-000000000000";

using StoreChanges = StoreFixture;
using StoreTimers = StoreFixture;
using StoreEdits = StoreFixture;

// What would let a caller drop an edit from sync: taking the records as known before they are
// tracked, or changing one through the model kit's publishing beside the store's own, from a
// class built on the store.
template <class S>
concept TakesABaselineFromOutside = requires(S& store) { store.rebaseline(); };

}

// Checked only at compile time: `rebaseline()` can't be called from outside, and `final` stops a
// subclass from giving itself a way to call it.
TEST(StoreInternals, NoCallerCanDropAnEditFromSync) {
    static_assert(!TakesABaselineFromOutside<Store>);
    static_assert(std::is_final_v<Store>);
}

// `stamp(last, now)` rounds `now` down to the millisecond and, if that is not after `last`, uses
// `last` plus one millisecond. Before 1970 it floors rather than truncating toward zero: 23:59:59
// plus 1.5 ms is −998.5 ms from the epoch, which floors to −999 ms, or .001, where truncation
// would give .002.
TEST(StoreStamp, KeepsMillisecondsAndAlwaysMovesOn) {
    using namespace std::chrono;
    // Builds a microsecond instant with sub-millisecond digits that `stamp` must drop.
    auto micro = [](std::string_view text, int extraMicroseconds) {
        return time_point_cast<microseconds>(at(text)) + microseconds(extraMicroseconds);
    };
    EXPECT_EQ(Store::stamp(std::nullopt, micro("2026-03-02T09:15:00.750Z", 900)), at("2026-03-02T09:15:00.750Z"));
    // Now rounds to .750, which is not after the last .750, so the result moves on to .751.
    EXPECT_EQ(Store::stamp(at("2026-03-02T09:15:00.750Z"), micro("2026-03-02T09:15:00.750Z", 0)), at("2026-03-02T09:15:00.751Z"));
    EXPECT_EQ(Store::stamp(at("2026-03-02T10:15:00Z"), micro("2026-03-02T09:15:00Z", 0)), at("2026-03-02T10:15:00.001Z"));
    // Now is already after the last stamp, so it is used as it stands.
    EXPECT_EQ(Store::stamp(at("2026-03-02T09:00:00Z"), micro("2026-03-02T09:15:00Z", 0)), at("2026-03-02T09:15:00Z"));
    EXPECT_EQ(Store::stamp(std::nullopt, micro("1969-12-31T23:59:59Z", 1500)), at("1969-12-31T23:59:59.001Z"));
}

TEST_F(StoreChanges, StampsAndQueuesNewAndChangedRecords) {
    clock = at("2026-03-02T09:15:00.501Z");
    store->addProject(TimeSamples::project(projectA));
    EXPECT_EQ(store->projects()[0].updatedAt, clock);
    EXPECT_EQ(store->sync().outbox.projects, (std::set<std::string>{projectA}));
    EXPECT_EQ(trace, (std::vector<std::string>{"local false"}));
    EXPECT_EQ(open()->projects()[0].updatedAt, at("2026-03-02T09:15:00.501Z"));  // the milliseconds survive the file
    // Two edits in one millisecond are a millisecond apart.
    auto renamed = store->projects()[0];
    renamed.name = "Acme";
    store->updateProject(renamed);
    // The clock still reads .501, but the last stamp is .501, so the rename gets .502.
    EXPECT_EQ(store->projects()[0].updatedAt, at("2026-03-02T09:15:00.502Z"));
    // An edit that changes nothing but the stamp is no change.
    auto same = store->projects()[0];
    // Differs only in its stamp, so the update counts as no change: nothing reaches `trace`, and
    // the given stamp is kept.
    same.updatedAt = at("2020-01-01T00:00:00Z");
    trace.clear();
    store->updateProject(same);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(store->projects()[0].updatedAt, at("2020-01-01T00:00:00Z"));  // kept as given: nothing to stamp
    // The milliseconds survive the file.
    auto reopened = open();
    EXPECT_EQ(reopened->projects()[0].updatedAt, at("2020-01-01T00:00:00Z"));
    // The earlier add is still queued after a reopen; a no-change update neither adds nor clears
    // it.
    EXPECT_EQ(open()->sync().outbox.projects, (std::set<std::string>{projectA}));
    renamed.name = "Acme Corp";
    store->updateProject(renamed);  // after the stamp it was last known with, now from 2020
    // The stamp last known is now 2020, so the clock's .501 is after it and used as it is, even
    // though the record once carried .502.
    EXPECT_EQ(open()->projects()[0].updatedAt, at("2026-03-02T09:15:00.501Z"));
}

// The clock gives 09:15:00.750900; both the entry's stamp and the moment passed to
// `runningWillChange` come out as .750.
TEST_F(StoreChanges, TheClockIsReadToTheMicrosecondAndEveryDateTakenFromItRoundedDown) {
    using namespace std::chrono;
    Store::Instant fine = time_point_cast<microseconds>(at("2026-03-02T09:15:00.750Z")) + 900us;
    auto precise = Store::make(main, dir / "precise.json", [&] { return fine; });
    std::vector<Date> moments;
    precise->runningWillChange = [&](const std::vector<std::string>&, Date when) { moments.push_back(when); };
    precise->start(projectA, "", std::nullopt, at("2026-03-02T09:00:00Z"));
    EXPECT_EQ(precise->entries()[0].updatedAt, at("2026-03-02T09:15:00.750Z"));
    moments.clear();
    precise->deleteEntry(precise->entries()[0].id);  // a running timer goes at the clock's moment
    EXPECT_EQ(moments, std::vector<Date>{at("2026-03-02T09:15:00.750Z")});
}

TEST_F(StoreChanges, ABaselineAheadOfTheClockIsFollowedByAMillisecond) {
    clock = at("2026-03-02T10:15:00Z");
    store->addProject(TimeSamples::project(projectA));
    clock = at("2026-03-02T09:15:00Z");  // the clock was set back an hour
    auto renamed = store->projects()[0];
    renamed.name = "Acme";
    store->updateProject(renamed);
    // The last stamp, 10:15, is ahead of the clock's 09:15, so the edit gets 10:15:00.001.
    EXPECT_EQ(store->projects()[0].updatedAt, at("2026-03-02T10:15:00.001Z"));
}

// Recording activity updates the entry and the file but is not a change to sync: no trace line, no
// new stamp, no outbox entry.
TEST_F(StoreChanges, ActivityAloneIsNoChange) {
    store->start(projectA, "", std::nullopt, at("2026-03-02T09:00:00Z"));
    auto stamped = store->entries()[0].updatedAt;
    auto before = store->sync();
    trace.clear();
    store->recordActivity({{{"com.example.a", "A", 30}}, 5}, store->entries()[0].id);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(store->entries()[0].updatedAt, stamped);
    EXPECT_EQ(store->entries()[0].activity->activeSeconds(), 30);
    EXPECT_EQ(store->sync(), before);
    // `nullopt` here means there is nothing for sync to push.
    EXPECT_EQ(store->trackLocalChanges(clock), std::nullopt);
    EXPECT_EQ(open()->entries()[0].activity->awaySeconds, 5);  // written all the same
    // Activity that JSON can't carry changes nothing, so no later save fails.
    auto written = fileWritten();
    // An infinite second count can't be written as JSON, so the call leaves the file as it was.
    store->recordActivity({{{"com.example.a", "A", HUGE_VAL}}, 0}, store->entries()[0].id);
    EXPECT_EQ(fileWritten(), written);
    // An entry with a NaN away time and a project with a NaN `hoursPerDay` are both refused; only
    // the running entry stays and the project list stays empty.
    auto entry = finished(logCall, "2026-03-02T08:00:00Z", "2026-03-02T09:00:00Z");
    entry.activity = EntryActivity{{}, std::nan("")};
    store->addEntry(entry);
    EXPECT_EQ(store->entries().size(), 1u);
    auto project = TimeSamples::project(projectA);
    project.hoursPerDay = std::nan("");
    store->addProject(project);
    EXPECT_TRUE(store->projects().empty());
    EXPECT_EQ(fileWritten(), written);
    // Refusing these sets no save error, so a later save can't fail on them.
    EXPECT_EQ(store->loadError(), std::nullopt);
}

TEST_F(StoreChanges, ADeleteLeavesOneTombstoneAfterTheDeletedVersion) {
    clock = at("2026-03-02T09:15:00.200Z");
    store->addEntry(finished(logCall, "2026-03-02T08:00:00Z", "2026-03-02T09:00:00Z"));
    // The delete has to stamp its tombstone after the entry's .200, not at the earlier clock.
    clock = at("2026-03-02T09:15:00.100Z");  // behind the entry's stamp
    store->deleteEntry(logCall);
    EXPECT_TRUE(store->sync().outbox.entries.empty());
    // The entry leaves the outbox and only its tombstone remains, stamped .201.
    EXPECT_EQ(store->sync().outbox.deletedEntries, (std::vector<Tombstone>{{logCall, at("2026-03-02T09:15:00.201Z")}}));
    // It comes back: no longer deleted.
    store->addEntry(finished(logCall, "2026-03-02T08:00:00Z", "2026-03-02T09:00:00Z"));
    EXPECT_TRUE(store->sync().outbox.deletedEntries.empty());
    EXPECT_EQ(store->sync().outbox.entries, (std::set<std::string>{logCall}));
    // The outbox and tombstones survive a reopen unchanged.
    EXPECT_EQ(open()->sync(), store->sync());
}

TEST_F(StoreChanges, TheBusinessIsStampedAfterItsBaseline) {
    auto details = store->business();
    details.name = "Quill & Co";
    // Only the stored details' stamp is the baseline, so the fixture clock, which is later, is
    // used and the far-future value is overwritten.
    details.updatedAt = at("2030-01-01T00:00:00Z");  // its own stamp is not consulted
    store->updateBusiness(details);
    EXPECT_EQ(store->business().updatedAt, clock);
    EXPECT_TRUE(store->sync().outbox.business);
    EXPECT_EQ(trace, (std::vector<std::string>{"local false"}));
}

// A final `true` starts a timer beside the ones already running; without it, starting ends every
// running one at the new start.
TEST_F(StoreTimers, StartingEndsTheOthersInOrder) {
    store->start(projectA, "first", std::nullopt, at("2026-03-02T08:00:00Z"), true);
    store->start(projectB, "second", std::nullopt, at("2026-03-02T08:30:00Z"), true);
    auto first = store->entries()[0].id, second = store->entries()[1].id;
    trace.clear();
    store->start(projectA, "third", std::nullopt, at("2026-03-02T09:00:00Z"));
    // The trace shows one will-change notice at the new start, one local report with a timer
    // running, then one "ended" line per stopped entry in list order.
    EXPECT_EQ(trace, (std::vector<std::string>{"will 2 2026-03-02T09:00:00Z", "local true", "ended " + first + " by start",
                                               "ended " + second + " by start"}));
    EXPECT_EQ(store->runningEntry()->note, "third");
    // The first entry is closed at the third one's start time.
    EXPECT_EQ(store->entries()[0].end, at("2026-03-02T09:00:00Z"));

    trace.clear();
    // Started alongside, it ends nothing, even though it starts before the running entry: only the
    // notice and the local report appear, and two timers run.
    store->start(projectB, "alongside", std::nullopt, at("2026-03-02T08:00:00Z"), true);  // before no one's start
    EXPECT_EQ(trace, (std::vector<std::string>{"will 1 2026-03-02T08:00:00Z", "local true"}));
    EXPECT_EQ(store->runningEntries().size(), 2u);
    trace.clear();
    // Stopping with two timers running gives four trace lines; the third ends in " stopped".
    store->stop(at("2026-03-02T10:00:00Z"));
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_TRUE(trace[2].ends_with(" stopped"));
    auto written = fileWritten();
    trace.clear();
    // With nothing running, a plain stop and a stop of an entry that has already ended are both
    // silent and write nothing.
    store->stop(at("2026-03-02T11:00:00Z"));
    store->stop(first, at("2026-03-02T11:00:00Z"));
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(fileWritten(), written);
}

// `discardAway(period, id, keepRunning)` cuts the away period out of an entry. Traced over a
// 10:00–10:20 period for an entry from 09:00: a running entry ends at 10:00, and if it is kept, a
// new running piece starts at 10:20; a finished one ending at 11:00 splits into 09:00–10:00 and
// 10:20–11:00; one ending at 10:10 is simply cut to 10:00.
TEST_F(StoreTimers, DiscardAwayCutsRunningAndFinishedEntries) {
    auto away = DateInterval::between(at("2026-03-02T10:00:00Z"), at("2026-03-02T10:20:00Z"));
    struct Case {
        const char* name;
        std::optional<std::string_view> end;
        bool keepRunning;
        std::vector<std::pair<std::string, std::optional<std::string>>> after;  // starts and ends
    } cases[] = {
        {"running, kept", std::nullopt, true, {{"2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z"}, {"2026-03-02T10:20:00Z", {}}}},
        {"running, stopped", std::nullopt, false, {{"2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z"}}},
        {"finished after it", "2026-03-02T11:00:00Z", false,
         {{"2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z"}, {"2026-03-02T10:20:00Z", "2026-03-02T11:00:00Z"}}},
        {"finished inside it", "2026-03-02T10:10:00Z", true, {{"2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder;
        // Each case gets its own folder and store, so the cases can't see each other's entries.
        auto fresh = Store::make(main, folder / "store.json", [this] { return clock; });
        std::vector<std::string> calls;
        fresh->runningWillChange = [&](const std::vector<std::string>&, Date when) { calls.push_back(Iso8601::format(when)); };
        auto listening = fresh->observeLocalChanges([&](bool running) { calls.push_back(running ? "true" : "false"); });
        auto entry = finished(logCall, "2026-03-02T09:00:00Z", c.end.value_or("2026-03-02T09:00:00Z"));
        // A missing `end` makes the entry a running timer.
        if (!c.end) entry.end.reset();
        entry.activity = EntryActivity{{}, 300};
        fresh->addEntry(entry);
        calls.clear();
        fresh->discardAway(away, logCall, c.keepRunning);
        std::vector<std::pair<std::string, std::optional<std::string>>> after;
        for (const auto& e : fresh->entries())
            after.push_back({Iso8601::format(e.start), e.end ? std::optional(Iso8601::format(*e.end)) : std::nullopt});
        EXPECT_EQ(after, c.after);
        // The 300 away seconds less the 1,200 discarded would be negative, so they stop at zero.
        EXPECT_EQ(fresh->entries()[0].activity->awaySeconds, 0);  // 300 less 1,200: never negative
        if (after.size() == 2) {
            // The piece after the period is a separate record with a fresh id; the away activity
            // stays with the first piece.
            EXPECT_NE(fresh->entries()[1].id, logCall);
            EXPECT_EQ(fresh->entries()[1].note, "work");
            EXPECT_FALSE(fresh->entries()[1].activity);
        }
        // The last local report is true in both running cases, including the one that is stopped,
        // and false for the finished ones; for a running entry, will-change is first reported at
        // 10:20.
        EXPECT_EQ(calls.back(), c.end ? "false" : "true");
        if (!c.end) {
            EXPECT_EQ(calls.front(), "2026-03-02T10:20:00Z");
        }
    }
    // A period that only touches the entry does nothing.
    store->addEntry(finished(logCall, "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z"));
    auto written = fileWritten();
    store->discardAway(DateInterval::between(at("2026-03-02T10:00:00Z"), at("2026-03-02T10:30:00Z")), logCall, true);
    store->discardAway(DateInterval::between(at("2026-03-02T08:00:00Z"), at("2026-03-02T09:00:00Z")), logCall, true);
    store->discardAway(away, "99999999-0000-4000-8000-000000000000", true);
    EXPECT_EQ(fileWritten(), written);
    EXPECT_EQ(store->entries().size(), 1u);
}

// An edit can't turn a person entry into a tollgrave one, and an update for an unknown id is
// ignored; neither writes nor traces.
TEST_F(StoreEdits, EntryEditsKeepKindsApart) {
    store->start(projectA, "running", std::nullopt, at("2026-03-02T09:00:00Z"));
    auto running = store->entries()[0];
    auto written = fileWritten();
    trace.clear();
    running.kind = EntryKind::tollgrave;
    store->updateEntry(running);
    store->updateEntry(finished("99999999-0000-4000-8000-000000000000", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z"));
    EXPECT_EQ(fileWritten(), written);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(store->entries()[0].kind, EntryKind::person);

    auto robot = finished(logCall, "2026-03-02T07:00:00Z", "2026-03-02T08:00:00Z");
    robot.kind = EntryKind::tollgrave;
    robot.note = "Tollgrave \u00B7 Fix the login page";
    robot.activity = EntryActivity{{}, 12};
    store->addEntry(robot);
    auto edited = robot;
    edited.activity.reset();
    store->updateEntry(edited);
    // The edit dropped the activity, but the stored activity is kept.
    EXPECT_EQ(store->tollgraveEntries()[0].activity->awaySeconds, 12);  // activity is never edited by hand
    // `countAsMine` moves the entry into the person list, swaps the note's leading "Tollgrave" for
    // "From logs" and keeps its activity.
    store->countAsMine(logCall);
    EXPECT_TRUE(store->tollgraveEntries().empty());
    EXPECT_EQ(store->entries().back().note, "From logs \u00B7 Fix the login page");
    EXPECT_EQ(store->entries().back().kind, EntryKind::person);
    EXPECT_EQ(store->entries().back().activity->awaySeconds, 12);

    auto unstarted = robot;
    unstarted.id = "22222222-0000-4000-8000-000000000000";
    unstarted.end.reset();
    store->addEntry(unstarted);
    // A tollgrave entry added without an end is closed at its own start.
    EXPECT_EQ(store->tollgraveEntries()[0].end, unstarted.start);
    written = fileWritten();
    // Returns false and writes nothing; with no capped project, `uncapDays` has nothing to clear
    // and returns zero.
    EXPECT_FALSE(store->deleteProject(projectA));
    EXPECT_EQ(store->uncapDays(), 0);
    EXPECT_EQ(fileWritten(), written);

    trace.clear();
    written = fileWritten();
    store->deleteEntry("99999999-0000-4000-8000-000000000000");
    // Deleting an unknown id still rewrites the file but reports nothing.
    EXPECT_NE(fileWritten(), written);  // rewritten all the same
    EXPECT_TRUE(trace.empty());
    store->deleteEntry(running.id);
    // Deleting the running entry reports a will-change at the fixture clock's time and a local
    // change with a timer running.
    EXPECT_EQ(trace, (std::vector<std::string>{"will 1 2026-03-02T09:15:00Z", "local true"}));
}

TEST_F(StoreEdits, ProjectsAndTheirCaps) {
    auto capped = TimeSamples::project(projectA);
    capped.capAtOneDay = true;
    store->addProject(capped);
    store->addProject(TimeSamples::project(projectB));
    auto written = fileWritten();
    // Updating an unknown project is ignored and not written.
    store->updateProject(TimeSamples::project("99999999-0000-4000-8000-000000000000"));
    EXPECT_EQ(fileWritten(), written);
    // `uncapDays` clears the cap on each capped project and returns how many it cleared, here one.
    EXPECT_EQ(store->uncapDays(), 1);
    EXPECT_FALSE(store->projects()[0].capAtOneDay);
    EXPECT_TRUE(store->deleteProject(projectB));
    EXPECT_EQ(store->projects().size(), 1u);
    // The delete leaves one project tombstone in the outbox.
    EXPECT_EQ(store->sync().outbox.deletedProjects.size(), 1u);
}

// Two invoices are written straight into the file and read back with `open()`. The next number
// continues from INV-0007 rather than from the business's 1 or from OLD-0100. The due date is 30
// days after issue, 31 January to 2 March. Issuing moves `nextInvoiceNumber` to 9, and voiding
// doesn't give the number back.
TEST_F(StoreEdits, InvoicesNumberOnAndFallDue) {
    auto details = store->business();
    details.nextInvoiceNumber = 1;
    store->updateBusiness(details);
    for (const char* number : {"INV-0007", "OLD-0100"}) {
        Invoice old;
        old.id = Uuid::make();
        old.number = number;
        old.projectId = projectA;
        old.period = DateInterval::between(at("2026-01-01T00:00:00Z"), at("2026-01-15T00:00:00Z"));
        old.issued = old.due = at("2026-01-15T00:00:00Z");
        old.currency = "GBP";
        // Each pass reads, extends and rewrites the whole document, so the second invoice is added
        // to the first.
        Json::Value document = Json::parse(TestSupport::readFile(dir / "store.json"));
        document["invoices"].push_back(old.toJson());
        TestSupport::writeFile(dir / "store.json", Json::pretty(document));
    }
    store = open();
    ASSERT_EQ(store->invoices().size(), 2u);
    auto london = TimeSamples::inZone("Europe/London");
    auto project = TimeSamples::project(projectA, "500");
    auto draft = InvoiceDraft(project, {TimeSamples::entry(projectA, "2026-01-20T09:00:00Z", "2026-01-20T17:00:00Z")},
                              DateInterval::between(at("2026-01-19T00:00:00Z"), at("2026-02-02T00:00:00Z")), Decimal(20),
                              london, clock);
    auto invoice = store->issueInvoice(draft, at("2026-01-31T10:00:00Z"), london);
    EXPECT_EQ(invoice.number, "INV-0008");
    EXPECT_EQ(invoice.due, at("2026-03-02T10:00:00Z"));
    EXPECT_EQ(invoice.total.text(), "600");
    EXPECT_EQ(store->business().nextInvoiceNumber, 9);
    EXPECT_TRUE(store->sync().outbox.business);
    EXPECT_TRUE(store->sync().outbox.invoices.contains(invoice.id));
    // Only invoices whose period overlaps are counted: 15–19 January just touches the old period's
    // end and the new one's start, so it finds none, while 14–20 January finds all three.
    EXPECT_EQ(store->invoices(projectA, DateInterval::between(at("2026-01-15T00:00:00Z"), at("2026-01-19T00:00:00Z"))).size(), 0u);
    EXPECT_EQ(store->invoices(projectA, DateInterval::between(at("2026-01-14T00:00:00Z"), at("2026-01-20T00:00:00Z"))).size(), 3u);
    store->voidInvoice(invoice.id);
    EXPECT_EQ(store->nextInvoiceNumber(), 9);
    EXPECT_EQ(store->business().nextInvoiceNumber, 9);
}

TEST_F(StoreEdits, AnAmountJsonCannotCarryIsNeverWrittenAsNull) {
    store->addProject(TimeSamples::project(projectA, "1"));
    const auto before = TestSupport::readFile(dir / "store.json");
    auto utc = TimeSamples::inZone("UTC");
    // A day rate of 1e400 is beyond what a JSON number can carry.
    auto draft = InvoiceDraft(TimeSamples::project(projectA, "1e400"),
                              {TimeSamples::entry(projectA, "2026-03-02T09:00:00Z", "2026-03-02T17:00:00Z")},
                              DateInterval::between(at("2026-03-01T00:00:00Z"), at("2026-04-01T00:00:00Z")), Decimal(),
                              utc, clock);
    store->issueInvoice(draft, clock, utc);
    // The failed save shows as the store's error, and the file stays as it was before the invoice.
    EXPECT_EQ(store->loadError(), "Couldn't save: An amount is too large to write.");
    EXPECT_EQ(TestSupport::readFile(dir / "store.json"), before);
    // Because the invoice was never saved, a fresh open finds nothing wrong.
    EXPECT_EQ(open()->loadError(), std::nullopt);
}

TEST_F(StoreEdits, QueriesReadTheListsInStoredOrder) {
    auto archived = TimeSamples::project(projectA);
    archived.archived = true;
    archived.pennoakOrgId = "org";
    archived.boards = std::vector<std::string>{"alpha"};
    auto active = archived;
    active.id = projectB;
    active.archived = false;
    store->addProject(archived);
    store->addProject(active);
    // Both projects share the board and the org, and only the active one is returned for either.
    EXPECT_EQ(store->projectForBoard("alpha")->id, projectB);
    EXPECT_EQ(store->projectForPennoakOrg("org")->id, projectB);
    EXPECT_EQ(store->project(projectA)->id, projectA);
    EXPECT_EQ(store->activeProjects().size(), 1u);

    auto a = finished("0000000B-0000-4000-8000-000000000000", "2026-03-02T09:00:00Z", "2026-03-02T09:00:00Z");
    auto b = finished("0000000A-0000-4000-8000-000000000000", "2026-03-02T09:00:00Z", "2026-03-02T09:00:00Z");
    a.end.reset();
    b.end.reset();
    a.log = LogLink{"alpha", 3, "ALP-3", "Fix"};
    store->addEntry(a);
    store->addEntry(b);
    // Both running entries start at 09:00; the one whose id sorts last ("B" after "A") counts as
    // the running one.
    EXPECT_EQ(store->runningEntry()->id, a.id);  // equal starts: the id text that sorts last
    EXPECT_EQ(store->runningEntry("alpha", 3)->id, a.id);
    EXPECT_EQ(store->runningEntry("alpha", 4), std::nullopt);
    auto interval = DateInterval::between(at("2026-03-02T09:30:00Z"), at("2026-03-02T10:00:00Z"));
    // Running entries count up to the given moment, 09:45, so both overlap 09:30–10:00.
    EXPECT_EQ(store->entries(interval, at("2026-03-02T09:45:00Z")).size(), 2u);
    store->addEntry(finished("0000000C-0000-4000-8000-000000000000", "2026-03-02T09:00:00Z", "2026-03-02T09:30:00Z"));
    store->addEntry(finished("0000000D-0000-4000-8000-000000000000", "2026-03-02T10:00:00Z", "2026-03-02T11:00:00Z"));
    // The entry ending at 09:30 and the one starting at 10:00 only touch the interval and are not
    // counted.
    EXPECT_EQ(store->entries(interval, at("2026-03-02T09:45:00Z")).size(), 2u);
    auto robot = finished("0000000E-0000-4000-8000-000000000000", "2026-03-02T09:30:00Z", "2026-03-02T09:30:00Z");
    robot.kind = EntryKind::tollgrave;
    store->addEntry(robot);
    // A zero-length entry at the interval's start is not inside it.
    EXPECT_TRUE(store->tollgraveEntries(interval).empty());
}
