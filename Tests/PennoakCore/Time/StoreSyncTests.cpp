/*
 * Tests how the store merges pages pulled from the sync service, and how it builds and settles the
 * bodies it pushes back. Most tests use the StoreSync fixture, whose pulled() applies a seed page
 * and clears the callback trace, so later expectations see only the step under test. Others write
 * a store.json with a chosen outbox and reopen it, so a test can start from a given set of dirty
 * marks and tombstones. The last test reads pages through SyncEndpoints from a loopback server, so
 * the values it checks come from the real JSON reader rather than from records built in code.
 */
#include "PennoakCore/Time/Store.h"

#include "PennoakCore/Time/SyncEndpoints.h"
#include "Platform/Async/Executor.h"
#include "Platform/CurlHTTPSession.h"
#include "Platform/Json.h"
#include "StoreFixture.h"
#include "Support/LoopbackServer.h"
#include "Support/TestSupport.h"
#include "TimeSamples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using TimeSamples::at;

namespace {

using TimeSamples::projectA;
using TimeSamples::projectB;

// Formats n as eight uppercase hex digits before a fixed tail: uuid(1) is
// "00000001-0000-4000-8000-000000000000" and uuid(0x10000) is "00010000-…". The ranges the tests
// use (0–5999, 0x10000+i, 0x20000+i) never overlap, so entry, project and tombstone ids stay
// distinct.
std::string uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-0000-4000-8000-000000000000", n);
    return text;
}

// Tests name entries by number and find them again through uuid(n). A std::nullopt end gives a
// running entry, as the running-timer tests use.
TimeEntry entry(int n, std::string_view start, std::optional<std::string_view> end, std::string project = projectA) {
    auto out = TimeSamples::entry(std::move(project), start, end, "work");
    out.id = uuid(n);
    return out;
}

// A missing stamp leaves updatedAt empty, which gives the undated versions the merge table
// compares.
template <class R>
R dated(R record, std::optional<std::string_view> stamp) {
    record.updatedAt = stamp ? std::optional<Date>(at(*stamp)) : std::nullopt;
    return record;
}

// Adds a seeding helper and outbox access to the shared fixture.
struct StoreSync : StoreFixture {
    // Records the service sent: in the store and not dirty.
    void pulled(SyncPull page) {
        // The page is applied at the fixture's own clock.
        store->applyRemote(page, clock);
        // Drops the callbacks the seed page caused, so each test's trace shows only its own steps.
        trace.clear();
    }
    // The ids the store has marked to be pushed, and its unsent tombstones.
    const SyncOutbox& outbox() const { return store->sync().outbox; }
};

}

// Each case sets up a local version of project A, or a local tombstone in its place, and pulls the
// service's version. The table shows the rules: between two versions a tie goes to the service,
// and an undated one loses to a dated one. Between a tombstone and a version, the deletion wins a
// tie. A local version that survives is marked dirty even when it was clean, so it is sent back.
TEST_F(StoreSync, MergesByStampTheServiceWinningATie) {
    struct Case {
        const char* name;
        std::optional<std::string_view> local;   // the local project's stamp
        bool localDirty;
        std::optional<std::string_view> tomb;    // a local deletion's stamp instead of the record
        std::optional<std::string_view> pulled;  // the pulled version's stamp
        bool pulledWins;
        bool dirtyAfter;
        bool tombAfter;
    };
    // Worked case "earlier tombstone gives way": the tombstone is at 10:00:00.000 and the pulled
    // version at 10:00:00.001, so the millisecond decides it. The record returns and the tombstone
    // leaves the outbox.
    const Case cases[] = {
        {"tie goes to the service", "2026-03-01T10:00:00Z", true, {}, "2026-03-01T10:00:00Z", true, false, false},
        {"later pulled wins", "2026-03-01T10:00:00Z", true, {}, "2026-03-01T11:00:00Z", true, false, false},
        {"later local stays and is sent back", "2026-03-01T10:00:00Z", false, {}, "2026-03-01T09:00:00Z", false, true, false},
        {"undated pulled loses to dated local", "2026-03-01T10:00:00Z", false, {}, {}, false, true, false},
        {"undated ties undated", {}, true, {}, {}, true, false, false},
        {"tombstone of the same stamp wins", {}, false, "2026-03-01T10:00:00Z", "2026-03-01T10:00:00Z", false, false, true},
        {"later tombstone wins", {}, false, "2026-03-01T10:00:00Z", "2026-03-01T09:00:00Z", false, false, true},
        {"earlier tombstone gives way", {}, false, "2026-03-01T10:00:00Z", "2026-03-01T10:00:00.001Z", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case keeps earlier merges out of the next case's file.
        TestSupport::TempDir folder;
        Json::Value projects = Json::Value::array();
        SyncOutbox marks;
        auto mine = dated(TimeSamples::project(projectA, "100"), c.local);
        mine.name = "mine";
        // A tombstone case has no local record, so only the deletion can compete with the pulled
        // version.
        if (!c.tomb) projects.push_back(mine.toJson());
        if (c.localDirty) marks.projects.insert(projectA);
        if (c.tomb) marks.deletedProjects.push_back({projectA, at(*c.tomb)});
        // A version-2 file whose sync state carries the case's outbox, so the store loads with the
        // marks already set.
        TestSupport::writeFile(folder / "store.json",
                               Json::compact({{"version", 2}, {"projects", projects}, {"entries", Json::Value::array()},
                                              {"sync", SyncState{{}, {}, marks, {}}.toJson()}}));
        // This store is opened without the fixture's callbacks, so the trace is not touched.
        auto local = Store::make(main, folder / "store.json", [this] { return clock; });
        auto theirs = dated(TimeSamples::project(projectA, "200"), c.pulled);
        theirs.name = "theirs";
        local->applyRemote({.cursor = "c", .projects = {theirs}}, clock);
        if (c.pulledWins) {
            EXPECT_EQ(local->projects(), std::vector<Project>{theirs});
        } else if (c.tomb) {
            EXPECT_TRUE(local->projects().empty());
        } else {
            EXPECT_EQ(local->projects(), std::vector<Project>{mine});
        }
        EXPECT_EQ(local->sync().outbox.projects.contains(projectA), c.dirtyAfter);
        EXPECT_EQ(local->sync().outbox.deletedProjects.size(), c.tombAfter ? 1u : 0u);
        // Reopening the file shows the merge result was saved, not only held in memory.
        EXPECT_EQ(Store::make(main, folder / "store.json")->projects(), local->projects());  // written
    }
}

// Checks that activity is kept locally and does not come from pages, and that an entry moves
// between the lists when a page changes its kind.
TEST_F(StoreSync, EntriesKeepTheirActivityAndLandInTheListTheirKindNames) {
    auto withActivity = entry(1, "2026-03-01T09:00:00Z", "2026-03-01T10:00:00Z");
    withActivity.activity = EntryActivity{};
    withActivity.activity->awaySeconds = 60;
    pulled({.cursor = "c", .entries = {dated(withActivity, "2026-03-01T10:00:00Z")}});
    // The entry is new here, so it gets no activity even though the page carried some.
    EXPECT_EQ(store->entries().at(0).activity, std::nullopt);  // new here: none, whatever the page carried

    // Stores activity locally for uuid(1), for the later page to keep.
    store->recordActivity(*withActivity.activity, uuid(1));
    // This version's stamp is later than the seeded one, so it wins the merge.
    auto tollgrave = dated(entry(1, "2026-03-01T09:00:00Z", "2026-03-01T11:00:00Z"), "2026-03-02T09:00:00Z");
    tollgrave.kind = EntryKind::tollgrave;
    tollgrave.activity.reset();
    store->applyRemote({.cursor = "c", .entries = {tollgrave}}, clock);
    EXPECT_TRUE(store->entries().empty());
    ASSERT_EQ(store->tollgraveEntries().size(), 1u);
    EXPECT_EQ(store->tollgraveEntries()[0].end, at("2026-03-01T11:00:00Z"));
    EXPECT_EQ(store->tollgraveEntries()[0].activity, withActivity.activity);
    // The pulled version won, so the entry is not marked to go back.
    EXPECT_FALSE(outbox().entries.contains(uuid(1)));
}

// Entry 1 is dirty after its edit and entry 2 is clean. Project A is used by both entries, and
// project B by none.
TEST_F(StoreSync, RemoteDeletionsSpareWhatHasUnsentChangesOrIsInUse) {
    pulled({.cursor = "c",
            .projects = {dated(TimeSamples::project(projectA), "2026-03-01T10:00:00Z"),
                         dated(TimeSamples::project(projectB), "2026-03-01T10:00:00Z")},
            .entries = {dated(entry(1, "2026-03-01T09:00:00Z", "2026-03-01T10:00:00Z"), "2026-03-01T10:00:00Z"),
                        dated(entry(2, "2026-03-01T09:00:00Z", "2026-03-01T10:00:00Z"), "2026-03-01T10:00:00Z")}});
    auto edited = store->entries()[0];
    edited.note = "edited";
    store->updateEntry(edited);
    trace.clear();
    std::string third = uuid(99);
    // The deletion lists are projects, entries and a third, empty list. uuid(99) is not in the
    // store, so deleting it has no effect.
    store->applyRemote({.cursor = "c", .deleted = {{projectA, projectB, third}, {uuid(1), uuid(2)}, {}}}, clock);
    // The edited entry stays and is remembered; the clean one goes.
    ASSERT_EQ(store->entries().size(), 1u);
    EXPECT_EQ(store->entries()[0].note, "edited");
    // The spared entry's id is remembered as deleted by the service.
    EXPECT_EQ(store->sync().remoteDeleted, std::set<std::string>{uuid(1)});
    // A project entries use stays, restamped later and marked; one no entry uses goes.
    ASSERT_EQ(store->projects().size(), 1u);
    EXPECT_EQ(store->projects()[0].id, projectA);
    // The kept project gets a newer stamp than the deleted version, and a dirty mark, so the
    // service receives it again.
    EXPECT_GT(store->projects()[0].updatedAt, at("2026-03-01T10:00:00Z"));
    EXPECT_TRUE(outbox().projects.contains(projectA));
    // The restamp is announced once to listeners, as a change that leaves the running state alone.
    EXPECT_EQ(trace, std::vector<std::string>{"local false"});
    // The restamp is not seen again as an edit.
    EXPECT_EQ(store->trackLocalChanges(clock), std::nullopt);
    EXPECT_EQ(Store::make(main, dir / "store.json")->projects(), store->projects());
}

// Two timers run, one per project. Then a page brings a newer running entry for project A.
TEST_F(StoreSync, ARunningTimerFromTheServiceEndsTheOlderOneOfItsProject) {
    store->start(projectA, "here", std::nullopt, at("2026-03-02T09:00:00Z"));
    store->start(projectB, "other", std::nullopt, at("2026-03-02T09:30:00Z"), true);
    auto older = store->runningEntry(projectA)->id;
    trace.clear();
    clock = at("2026-03-02T10:05:00Z");
    store->applyRemote({.cursor = "c", .entries = {dated(entry(7, "2026-03-02T10:00:00Z", std::nullopt), "2026-03-02T10:00:00Z")}},
                       at("2026-03-02T10:01:00Z"));
    // Expected order: a notice with two ids at the apply time, a notice with three ids at the new
    // entry's start, then one local change that touches the running state.
    EXPECT_EQ(trace, (std::vector<std::string>{"will 2 2026-03-02T10:01:00Z", "will 3 2026-03-02T10:00:00Z", "local true"}));
    auto ended = std::ranges::find(store->entries(), older, &TimeEntry::id);
    // The older timer ends when the pulled one started (10:00), not at 10:01 or 10:05.
    EXPECT_EQ(ended->end, at("2026-03-02T10:00:00Z"));
    // Ending it is a local edit, so the ended entry is marked to be pushed.
    EXPECT_TRUE(outbox().entries.contains(older));
    EXPECT_EQ(store->runningIds().size(), 2u);  // the new one and project B's
    EXPECT_TRUE(store->runningEntry(projectB).has_value());
}

// An empty page fires no callbacks and leaves the sync state equal, yet the file is written again,
// so written() differs.
TEST_F(StoreSync, AnEmptyPageIsWrittenAndChangesNothing) {
    store->addProject(TimeSamples::project(projectA));
    auto before = TimeSamples::written(dir / "store.json");
    auto sync = store->sync();
    trace.clear();
    store->applyRemote({.cursor = "c"}, clock);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(store->sync(), sync);
    EXPECT_NE(TimeSamples::written(dir / "store.json"), before);
}

// The outbox holds business, 3 projects, 6000 entries and 10 entry tombstones. With a budget of
// 5000, the first body takes the business (1), the projects (3) and 4996 entries: 1 + 3 + 4996 =
// 5000. The second takes the remaining 1004 entries and the 10 tombstones.
TEST_F(StoreSync, PushesInBoundedBodiesAndSettlesWhatWentUnchanged) {
    Json::Value projects = Json::Value::array(), entries = Json::Value::array();
    SyncOutbox marks;
    marks.business = true;
    for (int i = 0; i < 3; ++i) {
        projects.push_back(TimeSamples::project(uuid(0x10000 + i)).toJson());
        marks.projects.insert(uuid(0x10000 + i));
    }
    for (int i = 0; i < 6000; ++i) {
        entries.push_back(entry(i, "2026-03-01T09:00:00Z", "2026-03-01T10:00:00Z", uuid(0x10000)).toJson());
        marks.entries.insert(uuid(i));
    }
    // Tombstones one second apart, so each stamp is distinct.
    for (int i = 0; i < 10; ++i) marks.deletedEntries.push_back({uuid(0x20000 + i), at("2026-03-01T10:00:00Z") + std::chrono::seconds(i)});
    TestSupport::writeFile(dir / "store.json", Json::compact({{"version", 2}, {"projects", projects}, {"entries", entries},
                                                              {"sync", SyncState{{}, {}, marks, {}}.toJson()}}));
    // Reopens so the store loads the file written above, with the fixture's callbacks attached.
    store = open();
    auto first = store->outboxPayload(5000);
    EXPECT_TRUE(first.business.has_value());
    EXPECT_EQ(first.projects.size(), 3u);
    EXPECT_EQ(first.entries.size(), 4996u);
    EXPECT_EQ(first.entries.front().id, uuid(0));  // in stored order
    // Tombstones come after records, so none fit in the first body.
    EXPECT_TRUE(first.deleted.entries.empty());
    // An empty result acknowledges everything sent. The marks of records that did not change
    // meanwhile are cleared.
    store->acknowledge(first, {});
    auto second = store->outboxPayload(5000);
    EXPECT_FALSE(second.business.has_value());
    EXPECT_TRUE(second.projects.empty());
    EXPECT_EQ(second.entries.size(), 1004u);
    EXPECT_EQ(second.deleted.entries, marks.deletedEntries);
    store->acknowledge(second, {});
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_TRUE(store->outboxPayload(5000).isEmpty());
    // A reopened store has the same sync state, so the acknowledgements were saved.
    EXPECT_EQ(Store::make(main, dir / "store.json")->sync(), store->sync());
}

TEST_F(StoreSync, SmallBodiesShareTheBudgetByKind) {
    BusinessDetails mine;
    mine.name = "Me";
    store->updateBusiness(mine);
    store->addProject(TimeSamples::project(projectA));
    // Even with a budget of 0, the body carries the business details and nothing else.
    EXPECT_EQ(store->outboxPayload(0), (SyncPush{.business = store->business()}));
    // With a budget of 2 the single project fits.
    EXPECT_EQ(store->outboxPayload(2).projects, std::vector<Project>{store->projects()[0]});
    // Two tombstones of one id: the later goes; the record back in the store keeps its own.
    SyncOutbox marks;
    marks.deletedEntries = {{uuid(1), at("2026-03-01T10:00:00Z")}, {uuid(1), at("2026-03-01T11:00:00Z")}, {uuid(2), at("2026-03-01T09:00:00Z")}};
    TestSupport::writeFile(dir / "store.json", Json::compact({{"version", 2}, {"projects", Json::Value::array()},
                                                              {"entries", Json::Value::array({entry(2, "2026-03-01T08:00:00Z", "2026-03-01T09:00:00Z").toJson()})},
                                                              {"sync", SyncState{{}, {}, marks, {}}.toJson()}}));
    store = open();
    auto body = store->outboxPayload(5000);
    // Only the later tombstone of uuid(1) is sent. uuid(2) is not sent, because its record is
    // present.
    EXPECT_EQ(body.deleted.entries, (std::vector<Tombstone>{{uuid(1), at("2026-03-01T11:00:00Z")}}));
    store->acknowledge(body, {});
    // Acknowledging removes only the tombstone that went. The earlier one of uuid(1) and the one
    // of uuid(2) stay.
    EXPECT_EQ(outbox().deletedEntries,
              (std::vector<Tombstone>{{uuid(1), at("2026-03-01T10:00:00Z")}, {uuid(2), at("2026-03-01T09:00:00Z")}}));
}

// All three entries are edited, so all are dirty. Then the service deletes 1 and 2, which are
// spared because they are dirty and are remembered.
TEST_F(StoreSync, AnEditMadeWhileThePushWasOutStaysDirtyAndStaleRemoteDeletionsGo) {
    pulled({.cursor = "c",
            .projects = {dated(TimeSamples::project(projectA), "2026-03-01T10:00:00Z")},
            .entries = {dated(entry(1, "2026-03-01T09:00:00Z", "2026-03-01T10:00:00Z"), "2026-03-01T10:00:00Z"),
                        dated(entry(2, "2026-03-01T09:00:00Z", std::nullopt), "2026-03-01T10:00:00Z"),
                        dated(entry(3, "2026-03-01T09:00:00Z", "2026-03-01T10:00:00Z"), "2026-03-01T10:00:00Z")}});
    for (int n : {1, 2, 3}) {
        auto edited = *std::ranges::find(store->entries(), uuid(n), &TimeEntry::id);
        edited.note = "edited";
        store->updateEntry(edited);
    }
    store->applyRemote({.cursor = "c", .deleted = {{}, {uuid(1), uuid(2)}, {}}}, clock);
    ASSERT_EQ(store->sync().remoteDeleted, (std::set<std::string>{uuid(1), uuid(2)}));
    auto body = store->outboxPayload(5000);
    ASSERT_EQ(body.entries.size(), 3u);
    // Moves the clock, so the edit made while the body is out is stamped later than the version
    // the body carries.
    clock += std::chrono::seconds(1);
    auto again = *std::ranges::find(store->entries(), uuid(3), &TimeEntry::id);
    again.note = "again";
    store->updateEntry(again);
    using Rejection = SyncPushResult::Rejection;
    // Every entry comes back rejected as stale. Entry 1 is finished and deleted by the service, so
    // it goes. Entry 2 is running and stays. Entry 3 changed after the body was built, so it stays
    // dirty.
    store->acknowledge(body, {std::nullopt,
                              {Rejection{SyncKind::entry, uuid(1), "stale"}, Rejection{SyncKind::entry, uuid(2), "stale"},
                               Rejection{SyncKind::entry, uuid(3), "stale"}}});
    // The finished one the service deleted goes; the running one stays; the one edited meanwhile stays dirty.
    std::vector<std::string> left;
    for (const auto& e : store->entries()) left.push_back(e.id);
    EXPECT_EQ(left, (std::vector<std::string>{uuid(2), uuid(3)}));
    EXPECT_EQ(outbox().entries, std::set<std::string>{uuid(3)});
    // The remembered remote deletions are settled by the acknowledgement.
    EXPECT_TRUE(store->sync().remoteDeleted.empty());
    EXPECT_EQ(store->trackLocalChanges(clock), std::nullopt);  // the removal is no local deletion
    EXPECT_TRUE(outbox().deletedEntries.empty());
}

// A project with an unreadable rounding value is skipped, and the page counts the skip. The page's
// two entries still land.
TEST_F(StoreSync, APageWithAnUnreadableRecordStillLands) {
    auto page = SyncPull::fromJson(Json::parse(std::string(R"({"cursor":"c9","projects":[{"id":")") + projectA +
                                               R"(","rounding":"weekly"}],"entries":[)" +
                                               entry(1, "2026-03-01T09:00:00Z", "2026-03-01T10:00:00Z").toJson().dump() + "," +
                                               entry(2, "2026-03-01T10:00:00Z", "2026-03-01T11:00:00Z").toJson().dump() + "]}"));
    EXPECT_EQ(page.skipped, 1);
    store->applyRemote(page, clock);
    EXPECT_EQ(store->entries().size(), 2u);
    EXPECT_TRUE(store->projects().empty());
}

// Pages merge into the lists in place and only what they wrote joins the baseline, so what comes
// after them must still see exactly the changes made since: none at first, then each edit alone.
TEST_F(StoreSync, PagesLeaveChangeTrackingInStepWithWhatTheyWrote) {
    // Turns any entry into a tollgrave one, which belongs in the store's second list.
    auto tollgrave = [](TimeEntry entry) {
        entry.kind = EntryKind::tollgrave;
        return entry;
    };
    auto noted = [](TimeEntry entry, std::string note) {
        entry.note = std::move(note);
        return entry;
    };
    // t0 < t1 < t2, one hour apart, used as page stamps.
    const auto t0 = "2026-03-01T10:00:00Z", t1 = "2026-03-01T11:00:00Z", t2 = "2026-03-01T12:00:00Z";
    pulled({.cursor = "c",
            .projects = {dated(TimeSamples::project(projectA), t0)},
            .entries = {dated(entry(1, "2026-03-01T08:00:00Z", "2026-03-01T09:00:00Z"), t0),
                        dated(entry(2, "2026-03-01T09:00:00Z", "2026-03-01T10:00:00Z"), t0),
                        dated(tollgrave(entry(3, "2026-03-01T09:00:00Z", "2026-03-01T10:00:00Z")), t0),
                        dated(entry(4, "2026-03-01T10:00:00Z", "2026-03-01T11:00:00Z"), t0)}});
    // Right after a page there is nothing to track.
    EXPECT_EQ(store->trackLocalChanges(clock), std::nullopt);
    // Edits uuid(2) locally. Its new stamp comes from the clock (March 2), later than every page
    // stamp.
    store->updateEntry(noted(store->entries()[1], "mine"));
    auto mine = store->entries()[1];

    // A newer version replaces in place, an older one leaves the local edit to be sent back, new
    // entries go to the end of their list, and a repeated id keeps its first place.
    pulled({.cursor = "c",
            .entries = {dated(noted(entry(1, "2026-03-01T08:00:00Z", "2026-03-01T09:00:00Z"), "theirs"), t1),
                        dated(noted(entry(2, "2026-03-01T09:00:00Z", "2026-03-01T10:00:00Z"), "older"), t0),
                        dated(entry(5, "2026-03-01T11:00:00Z", "2026-03-01T12:00:00Z"), t1),
                        dated(tollgrave(entry(6, "2026-03-01T12:00:00Z", "2026-03-01T13:00:00Z")), t1),
                        dated(noted(entry(5, "2026-03-01T11:00:00Z", "2026-03-01T12:00:00Z"), "again"), t2)}});
    auto ids = [](const std::vector<TimeEntry>& list) {
        std::vector<std::string> out;
        for (const auto& entry : list) out.push_back(entry.id);
        return out;
    };
    // uuid(1) keeps its place; uuid(5) joins the end once despite its repeat. uuid(6) goes to the
    // tollgrave list instead.
    EXPECT_EQ(ids(store->entries()), (std::vector<std::string>{uuid(1), uuid(2), uuid(4), uuid(5)}));
    EXPECT_EQ(ids(store->tollgraveEntries()), (std::vector<std::string>{uuid(3), uuid(6)}));
    EXPECT_EQ(store->entries()[0].note, "theirs");
    // The page's older version of uuid(2) left the local edit untouched.
    EXPECT_EQ(store->entries()[1], mine);
    // The repeated id keeps its first place but takes the later version's content.
    EXPECT_EQ(store->entries()[3].note, "again");
    // Only the local edit that beat the page stays dirty.
    EXPECT_EQ(outbox().entries, std::set<std::string>{uuid(2)});
    EXPECT_EQ(store->trackLocalChanges(clock), std::nullopt);
    EXPECT_EQ(Store::make(main, dir / "store.json")->entries(), store->entries());

    // Each later edit is the only change found: pulled entries are not stamped again.
    clock += std::chrono::minutes(1);
    // entries()[3] is uuid(5) here.
    store->updateEntry(noted(store->entries()[3], "edited"));
    EXPECT_EQ(outbox().entries, (std::set<std::string>{uuid(2), uuid(5)}));
    // Page entries keep the stamps the service gave them.
    EXPECT_EQ(store->entries()[0].updatedAt, at(t1));
    // tollgraveEntries()[1] is uuid(6), the second tollgrave from the page.
    EXPECT_EQ(store->tollgraveEntries()[1].updatedAt, at(t1));
    store->deleteEntry(uuid(4));
    // A local deletion records a tombstone at the store's clock.
    EXPECT_EQ(outbox().deletedEntries, (std::vector<Tombstone>{{uuid(4), clock}}));

    // A page that takes entries out moves the places of the rest; tracking still finds nothing.
    pulled({.cursor = "c",
            .entries = {dated(noted(entry(7, "2026-03-01T13:00:00Z", "2026-03-01T14:00:00Z"), "new"), t2)},
            .deleted = {{}, {uuid(1)}, {}}});
    // uuid(1) was clean, so the page's deletion removes it. uuid(4) was deleted locally, and the
    // new uuid(7) joins the end.
    EXPECT_EQ(ids(store->entries()), (std::vector<std::string>{uuid(2), uuid(5), uuid(7)}));
    EXPECT_EQ(store->trackLocalChanges(clock), std::nullopt);
    store->deleteEntry(uuid(7));
    // The new tombstone is appended after the earlier one.
    EXPECT_EQ(outbox().deletedEntries, (std::vector<Tombstone>{{uuid(4), clock}, {uuid(7), clock}}));
}

namespace {

// A JSON object from raw member texts, `changed` replacing or adding to `base`.
std::string object(std::map<std::string, std::string> base, const std::map<std::string, std::string>& changed) {
    // std::map keeps members sorted by key. For example, object({{"id","\"x\""}}, {{"days","1"}})
    // gives {"days":1,"id":"x"}.
    for (const auto& [key, value] : changed) base[key] = value;
    std::string out;
    // Values are pasted in raw, so each must already be JSON text.
    for (const auto& [key, value] : base) out += (out.empty() ? "{\"" : ",\"") + key + "\":" + value;
    return out + "}";
}

// Adds quotes without escaping, so the text must contain no quote or backslash.
std::string jsonText(std::string_view text) { return "\"" + std::string(text) + "\""; }

}

// Whatever a page keeps, the store writes and reads back as it was; whatever the store could not
// write, the page skips and counts, so no save fails after it.
TEST(StoreSyncValues, WhatAPageKeepsIsWrittenAndReadsBackEqual) {
    // Selects which record a case changes and which list of the page it is sent in.
    enum class Kind { project, entry, invoice, business };
    struct Case {
        const char* name;
        Kind kind;
        std::string key, value;  // the one member changed from a plain record
        // kept false means the page drops the record and adds one to skipped.
        bool kept;
    };
    // 160,000 zeros after "450." give a very long decimal text.
    const std::string zeros(160'000, '0');
    const std::string longRun = "123456789012345678901234567890.123456789012345678901234567890";
    // An unfinished log object. Each case closes it by appending its number and a brace.
    const std::string log = R"({"slug":"b","ref":"b#1","title":"t","number":)";
    const Case cases[] = {
        // Amounts, as numbers and as texts, at the bounds of a double and of a decimal's exponent.
        {"the largest double", Kind::project, "dayRate", "1.7976931348623157e308", true},
        {"digits that round to the largest double", Kind::project, "dayRate", "1.797693134862315807e308", true},
        {"the same as text", Kind::project, "dayRate", jsonText("1.797693134862315807e308"), true},
        {"digits that round past it, as text", Kind::project, "dayRate", jsonText("1.797693134862315808e308"), false},
        {"beyond a double", Kind::project, "dayRate", "1e309", false},
        {"beyond a double, as text", Kind::project, "dayRate", jsonText("1e400"), false},
        {"the largest exponent a decimal takes, as text", Kind::project, "dayRate", jsonText("1e3999"), false},
        {"the smallest exponent a decimal takes", Kind::project, "dayRate", "1e-4000", true},
        {"the smallest decimal, as text", Kind::project, "dayRate", jsonText("-0.1e-4000"), true},
        {"below it, as text", Kind::project, "dayRate", jsonText("1e-4001"), false},
        {"an exponent that wraps around", Kind::project, "dayRate", jsonText("0.1e-9223372036854775808"), false},
        {"an exponent with two signs", Kind::project, "dayRate", jsonText("1e+-5"), false},
        {"a long digit run", Kind::project, "dayRate", longRun, true},
        {"a long digit run, as text", Kind::project, "dayRate", jsonText("-" + longRun), true},
        {"a long run of zeros, as text", Kind::project, "dayRate", jsonText("450." + zeros), true},
        {"a whole number past 64 bits", Kind::project, "dayRate", "18446744073709551616", true},
        {"a whole number past 63 bits, as text", Kind::project, "dayRate", jsonText("9223372036854775808"), true},
        {"the smallest 64-bit number", Kind::project, "dayRate", "-9223372036854775808", true},
        {"a plain text", Kind::project, "dayRate", jsonText("450.50"), true},
        {"a tax rate beyond a double, as text", Kind::business, "taxRate", jsonText("1e400"), false},
        {"the smallest tax rate, as text", Kind::business, "taxRate", jsonText("1e-4000"), true},
        {"an invoice total beyond a double, as text", Kind::invoice, "total", jsonText("1e309"), false},
        {"the smallest invoice tax", Kind::invoice, "tax", "1e-4000", true},
        // Other numbers at their limits.
        {"the largest day length", Kind::project, "hoursPerDay", "1.7976931348623157e308", true},
        {"the smallest day length", Kind::project, "hoursPerDay", "4.9e-324", true},
        {"a day length below the smallest double", Kind::project, "hoursPerDay", "1e-400", true},
        {"a day length of many digits", Kind::project, "hoursPerDay", "8.000000000000000000000000001", true},
        {"a day length beyond a double", Kind::project, "hoursPerDay", "1e309", false},
        {"a day length as text", Kind::project, "hoursPerDay", jsonText("8"), false},
        {"the largest invoice days", Kind::invoice, "days", "1.7976931348623157e308", true},
        {"the largest log number", Kind::entry, "log", log + "9223372036854775807}", true},
        {"a log number past 64 bits", Kind::entry, "log", log + "9223372036854775808}", false},
        {"the largest invoice number", Kind::business, "nextInvoiceNumber", "9223372036854775807", true},
        {"the longest period", Kind::invoice, "period", R"({"start":"2026-03-01T00:00:00Z","duration":16000000000000})", true},
        {"a longer period", Kind::invoice, "period", R"({"start":"2026-03-01T00:00:00Z","duration":16000000000001})", false},
        // Dates at their limits.
        {"the first start", Kind::entry, "start", jsonText("0000-01-01T00:00:00Z"), true},
        {"the last end", Kind::entry, "end", jsonText("9999-12-31T23:59:59Z"), true},
        {"the last stamp", Kind::entry, "updatedAt", jsonText("9999-12-31T23:59:59.999Z"), true},
        {"the first stamp", Kind::project, "updatedAt", jsonText("0000-01-01T00:00:00.001Z"), true},
        {"a year past the last", Kind::entry, "start", jsonText("10000-01-01T00:00:00Z"), false},
        {"a day no calendar has", Kind::entry, "start", jsonText("2025-02-29T00:00:00Z"), false},
        {"the first issue date", Kind::invoice, "issued", jsonText("0000-01-01T00:00:00Z"), true},
        {"the last due date", Kind::invoice, "due", jsonText("9999-12-31T23:59:59Z"), true},
        {"the last period start", Kind::invoice, "period", R"({"start":"9999-12-31T23:59:59Z","duration":16000000000000})", true},
        {"the last cycle start", Kind::project, "client", R"({"cycle":"month","cycleStart":"9999-12-31T23:59:59Z"})", true},
    };
    // The project id that the entries and the invoice point at.
    const std::string project = "AAAAAAAA-0000-4000-8000-000000000000";
    const std::map<std::string, std::string> projectBase = {{"id", jsonText(project)}};
    // The smallest entry the page takes as readable: id, project, note, start and end.
    const std::map<std::string, std::string> entryBase = {{"id", jsonText("11111111-0000-4000-8000-000000000000")},
                                                          {"projectId", jsonText(project)},
                                                          {"note", jsonText("")},
                                                          {"start", jsonText("2026-03-01T09:00:00Z")},
                                                          {"end", jsonText("2026-03-01T10:00:00Z")}};
    const std::map<std::string, std::string> invoiceBase = {
        {"id", jsonText("22222222-0000-4000-8000-000000000000")},
        {"number", jsonText("INV-0001")},
        {"projectId", jsonText(project)},
        {"period", R"({"start":"2026-03-01T00:00:00Z","duration":86400})"},
        {"issued", jsonText("2026-03-02T00:00:00Z")},
        {"due", jsonText("2026-04-01T00:00:00Z")},
        {"days", "1"},
        {"subtotal", "100"},
        {"tax", "0"},
        {"total", "100"},
        {"currency", jsonText("GBP")}};

    // One server for all cases, each answer set just before its pull.
    TestSupport::LoopbackServer server;
    PennoakClient client{server.url(), "tok", std::make_shared<CurlHTTPSession>()};
    auto main = std::make_shared<Async::ManualExecutor>();
    const Date now = at("2026-03-02T09:15:00Z");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's member replaces the base's member of that key, or is added to it.
        const std::map<std::string, std::string> changed = {{c.key, c.value}};
        std::string records;
        switch (c.kind) {
        case Kind::project: records = R"("projects":[)" + object(projectBase, changed) + "]"; break;
        case Kind::entry: records = R"("entries":[)" + object(entryBase, changed) + "]"; break;
        case Kind::invoice: records = R"("invoices":[)" + object(invoiceBase, changed) + "]"; break;
        // Business is sent as a single object, not an array.
        case Kind::business: records = R"("business":)" + object({}, changed); break;
        }
        server.answer(TestSupport::Reply{200, R"({"cursor":"c",)" + records + "}"});
        // Pulls from the start, with no cursor.
        auto page = SyncEndpoints::pull(client, std::nullopt);
        EXPECT_EQ(page.skipped, c.kept ? 0 : 1);
        // Counts what the page kept across all kinds. It is 1 when the case is kept and 0
        // otherwise.
        std::size_t held = page.projects.size() + page.entries.size() + page.invoices.size() + (page.business ? 1 : 0);
        EXPECT_EQ(held, c.kept ? 1u : 0u);

        TestSupport::TempDir folder;
        // A fresh folder, so each case starts from an empty store.
        auto store = Store::make(main, folder / "store.json", [&] { return now; });
        store->applyRemote(page, now);
        // No load or save error was recorded, so applying the page saved without failing.
        EXPECT_EQ(store->loadError(), std::nullopt);
        EXPECT_EQ(store->projects(), page.projects);
        EXPECT_EQ(store->entries(), page.entries);
        EXPECT_EQ(store->invoices(), page.invoices);
        if (page.business) {
            EXPECT_EQ(store->business(), *page.business);
        }
        // A store opened on the written file must read the same values back.
        auto again = Store::make(main, folder / "store.json", [&] { return now; });
        EXPECT_EQ(again->loadError(), std::nullopt);
        EXPECT_EQ(again->projects(), store->projects());
        EXPECT_EQ(again->entries(), store->entries());
        EXPECT_EQ(again->invoices(), store->invoices());
        EXPECT_EQ(again->business(), store->business());
    }
}
