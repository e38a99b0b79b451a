/*
 * Tests the record of logs assigned to the person. It is kept per key "project#number" with who
 * assigned the log, when it was seen, when it was learned and one more optional time. connect
 * takes the first feed page as already seen; later pages go through receive, which adds new
 * entries once and returns them. newOn, recent and prune match entries against a board for the
 * owner, trim bounds the record by age and by count, and toJson and fromJson round-trip it.
 * Helpers build assignment feed events, items with assignees and one-column boards.
 */
#include "QuillmarshCore/Boards/AssignedLogs.h"

#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const Date t0 = *Iso8601::parse("2025-03-05T12:00:00Z");

// The message reads "<by> assigned you N", which assignsYou recognises, and the project slug fills
// both fields.
Pennoak::FeedEvent assigned(std::int64_t number, Date at, std::string by = "Ana", std::string slug = "web") {
    Pennoak::FeedEvent event;
    event.id = "e" + std::to_string(number);
    event.type = "assigned";
    event.message = by + " assigned you " + std::to_string(number);
    event.actor = by;
    event.createdAt = at;
    event.project = {slug, slug};
    event.item = Pennoak::FeedEvent::ItemLite{number, "KEP-" + std::to_string(number), "Fix"};
    return event;
}

Pennoak::Item item(std::int64_t number, std::vector<std::string> assignees,
                   Pennoak::Status status = Pennoak::Status::inProgress, std::string id = "") {
    Pennoak::Item log;
    // An explicit id lets a test give an item a pending id.
    log.id = id.empty() ? "i" + std::to_string(number) : id;
    log.number = number;
    log.status = status;
    for (auto& who : assignees) log.assignees.push_back(Pennoak::Person::make(who, who));
    return log;
}

Pennoak::Board board(std::vector<Pennoak::Item> items, std::string slug = "web") {
    Pennoak::Board b;
    b.project.slug = slug;
    // A single inProgress column holds every item, whatever each item's own status.
    b.columns.push_back({Pennoak::Status::inProgress, std::move(items)});
    return b;
}

TEST(FeedEventAssignsYou, OnlyAnAssignmentOfThePerson) {
    auto event = assigned(1, t0);
    EXPECT_TRUE(event.assignsYou());
    auto other = event;
    other.message = "Ana assigned Bob";
    EXPECT_FALSE(other.assignsYou());
    other = event;
    // The phrase must match in case, and a message event or another type never counts.
    other.message = "Ana Assigned You";
    EXPECT_FALSE(other.assignsYou());
    other = event;
    other.isMessage = true;
    EXPECT_FALSE(other.assignsYou());
    other = event;
    other.type = "comment";
    EXPECT_FALSE(other.assignsYou());
}

TEST(AssignedLogs, FirstPageIsSeenLaterPagesAreNewOnce) {
    AssignedLogs record;
    // belong returns true when the owner changes, here from none.
    EXPECT_TRUE(record.belong("me"));
    record.connect("c1", {assigned(1, t0)}, t0 + 1s);
    EXPECT_TRUE(record.connected());
    // The first page is taken as already seen, at the event's own time.
    EXPECT_EQ(record.logs.at("web#1").seen, t0);
    const auto b = board({item(1, {"me"}), item(2, {"me"}), item(3, {"me"}), item(4, {"me"}, Pennoak::Status::done),
                          item(5, {"me"}, Pennoak::Status::inProgress, "pending-x"), item(6, {"bob"})});
    EXPECT_TRUE(record.newOn(b, "me").empty());

    const auto page = std::vector{assigned(2, t0 + 10s), assigned(4, t0 + 5s), assigned(5, t0 + 5s),
                                  assigned(6, t0 + 5s), assigned(3, t0 + 2s)};
    // receive doesn't consult the board, so all five events come back, sorted by event time; each
    // entry is learned at the `now` given.
    const auto arrived = record.receive(page, "c2", std::nullopt, t0 + 20s);
    ASSERT_EQ(arrived.size(), 5u);
    EXPECT_EQ(arrived.front().item->number, 3);  // oldest first
    EXPECT_EQ(arrived.back().item->number, 2);
    EXPECT_EQ(record.cursor, "c2");
    EXPECT_EQ(record.logs.at("web#2"), (AssignedLogs::Entry{"Ana", t0 + 10s, std::nullopt, t0 + 20s}));
    // Done, placeholder and other people's logs are not the person's.
    auto fresh = record.newOn(b, "me");
    EXPECT_EQ((std::set<std::int64_t>{fresh.begin()->first, std::next(fresh.begin())->first}),
              (std::set<std::int64_t>{2, 3}));
    EXPECT_EQ(fresh.size(), 2u);
    EXPECT_TRUE(record.newOn(b, std::nullopt).empty());

    // The same page again adds nothing and leaves the learned time as it was.
    EXPECT_TRUE(record.receive(page, "c3", std::nullopt, t0 + 30s).empty());  // taken in twice
    EXPECT_EQ(record.logs.at("web#2").learned, t0 + 20s);
}

TEST(AssignedLogs, OpenLogsAndReassignments) {
    AssignedLogs record;
    record.connect("c1", {}, t0);
    // An assignment of the log passed as held is recorded as not new.
    EXPECT_TRUE(record.receive({assigned(7, t0 + 1s)}, "c2", "web#7", t0 + 2s).empty());
    EXPECT_FALSE(record.logs.at("web#7").isNew());

    record.receive({assigned(8, t0 + 1s)}, "c3", std::nullopt, t0 + 2s);
    EXPECT_FALSE(record.open("web#9"));
    // open is true only the first time for a new entry, and false for an unknown key.
    EXPECT_TRUE(record.open("web#8"));
    EXPECT_FALSE(record.open("web#8"));
    EXPECT_EQ(record.logs.at("web#8").seen, t0 + 1s);

    // A later assignment by someone else makes the entry new again but keeps the first sighting.
    const auto again = record.receive({assigned(8, t0 + 60s, "Bo")}, "c4", std::nullopt, t0 + 61s);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(record.logs.at("web#8").isNew());
    EXPECT_EQ(record.logs.at("web#8").seen, t0 + 1s);  // the earlier sighting stays
    EXPECT_EQ(AssignedLogs::announcement({{"Ana", "KEP-12", "Fix the login"}}),
              "Ana assigned you KEP-12, Fix the login");
    // One assignment names its assigner, ref and title; more than one gives a count; none gives
    // nothing.
    EXPECT_EQ(AssignedLogs::announcement({{"Ana", "K-1", "a"}, {"Bo", "K-2", "b"}}), "2 logs were assigned to you");
    EXPECT_EQ(AssignedLogs::announcement({}), std::nullopt);
}

TEST(AssignedLogs, EqualWholeMillisecondsAreTheSameTime) {
    // Times come rounded to whole milliseconds from the wire, so 0.4 ms later is the same instant.
    const Date at = *Iso8601::parse("2025-03-05T12:00:00.0001Z");
    const Date same = *Iso8601::parse("2025-03-05T12:00:00.0004Z");
    ASSERT_EQ(at, same);
    AssignedLogs record;
    record.connect("c", {assigned(1, at)}, t0);
    // The same instant counts as a duplicate, so the first assigner stays.
    EXPECT_TRUE(record.receive({assigned(1, same, "Bo")}, "d", std::nullopt, t0).empty());
    EXPECT_EQ(record.logs.at("web#1").by, "Ana");
}

TEST(AssignedLogs, TrimKeepsThirtyDaysAndTheNewestThreeHundred) {
    const Date now = t0 + 60 * 24h;
    AssignedLogs record;
    record.logs["web#1"] = {"a", now - 30 * 24h};
    record.logs["web#2"] = {"a", now - 30 * 24h - 1ms};
    // Entries exactly 30 days old stay; one millisecond older goes.
    record.trim(now);
    EXPECT_TRUE(record.logs.contains("web#1"));
    EXPECT_FALSE(record.logs.contains("web#2"));

    record.logs.clear();
    for (int i = 0; i < 299; ++i) record.logs[AssignedLogs::key("web", i + 100)] = {"a", now - std::chrono::minutes(i)};
    // With these two there are 301 entries, one over the cap, and the oldest goes.
    record.logs["web#b"] = {"a", now - 24h};
    record.logs["web#a"] = {"a", now - 24h};  // the smaller key of the two oldest goes
    record.trim(now);
    EXPECT_EQ(record.logs.size(), AssignedLogs::cap);
    EXPECT_FALSE(record.logs.contains("web#a"));
    EXPECT_TRUE(record.logs.contains("web#b"));
}

TEST(AssignedLogs, PruneForgetsLogsNoLongerThePersons) {
    const Date readAt = t0 + 1h;
    AssignedLogs record;
    const auto learnedAt = [&](Date learned) { return AssignedLogs::Entry{"a", t0, t0, learned}; };
    for (std::string k : {"web#1", "web#2", "web#3", "web#4", "web", "app#1"}) record.logs[k] = learnedAt(t0);
    record.logs["web#5"] = learnedAt(readAt);  // learned after the read began
    record.logs["web#6"] = {"a", t0};          // learned at no known time
    const auto b = board({item(1, {"me"}), item(2, {"me"}, Pennoak::Status::done), item(3, {"bob"}), item(5, {"bob"}),
                          item(6, {"bob"})});
    // Only entries for this board's project with a numeric key are judged. Such an entry is
    // dropped unless its item is the owner's and not done, or it was learned at or after the read
    // began. An entry with no learned time has no such protection.
    record.prune(b, readAt, "me", t0 + 2h);
    std::vector<std::string> kept;
    for (const auto& [k, entry] : record.logs) kept.push_back(k);
    EXPECT_EQ(kept, (std::vector<std::string>{"app#1", "web", "web#1", "web#5"}));
}

TEST(AssignedLogs, OwnerRecentHeldAndKeys) {
    AssignedLogs record;
    record.belong("me");
    record.connect("c", {assigned(1, t0)}, t0);
    // The same owner again returns false and keeps the record.
    EXPECT_FALSE(record.belong("me"));
    EXPECT_EQ(record.logs.size(), 1u);
    record.logs["web#2"] = {"a", t0 - 1ms};
    const auto b = board({item(1, {"me"}), item(2, {"me"})});
    // The entry one millisecond older than 7 days is left out.
    EXPECT_EQ(record.recent(b, "me", t0 + 7 * 24h), (std::set<std::int64_t>{1}));  // exactly 7 days counts
    EXPECT_TRUE(record.belong("you"));
    // A new owner clears the cursor and every entry.
    EXPECT_EQ(record, (AssignedLogs{"you", std::nullopt, {}}));

    // Returns the key when it is in the set or equals the third argument, else nothing.
    EXPECT_EQ(AssignedLogs::held("k", {"k"}, std::nullopt), "k");
    EXPECT_EQ(AssignedLogs::held("k", {}, "k"), "k");
    EXPECT_EQ(AssignedLogs::held("k", {"j"}, "j"), std::nullopt);

    // Splits at the last '#', and the number may be negative.
    EXPECT_EQ(AssignedLogs::split("a#b#7"), (std::pair<std::string, std::int64_t>{"a#b", 7}));
    EXPECT_EQ(AssignedLogs::split("web#-3"), (std::pair<std::string, std::int64_t>{"web", -3}));
    // A missing or non-numeric number gives nothing.
    for (const char* bad : {"web#", "web#x", "web"}) EXPECT_EQ(AssignedLogs::split(bad), std::nullopt) << bad;
}

TEST(AssignedLogs, TextsCarryTheAge) {
    EXPECT_EQ(AssignedLogs::line("Ana"), "Assigned to you by Ana");
    EXPECT_EQ(AssignedLogs::meta(t0, t0 + 30s), "now");
    EXPECT_EQ(AssignedLogs::meta(t0, t0 + 2h), "2h ago");
    EXPECT_EQ(AssignedLogs::help("Ana", t0, t0 + 2h, true),
              "Ana assigned you this epic 2 hours ago. Open it to clear the highlight.");
    EXPECT_EQ(AssignedLogs::spoken("Ana", t0, t0 + 1s), "New. Assigned to you by Ana, just now.");
}

TEST(AssignedLogs, StoredRecordWithABadEntryKeepsOwnerAndCursor) {
    AssignedLogs record{"me", "c9", {{"web#1", {"Ana", t0, t0 + 1ms, std::nullopt}}}};
    EXPECT_EQ(AssignedLogs::fromJson(record.toJson()), record);
    auto json = record.toJson();
    json["logs"]["web#2"] = Json::Value{{"by", "Bo"}};
    // One entry without its times drops every entry, while the owner and cursor survive.
    EXPECT_EQ(AssignedLogs::fromJson(json), (AssignedLogs{"me", "c9", {}}));
}

}
