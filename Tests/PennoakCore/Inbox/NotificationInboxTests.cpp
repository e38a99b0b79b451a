/*
 * Tests NotificationInbox as a plain value: every call takes the instants it needs as arguments,
 * and whole inboxes are compared with == to show that a call changed nothing.
 */
#include "PennoakCore/Inbox/NotificationInbox.h"
#include "Tests/PennoakCore/Inbox/InboxSamples.h"
#include "Tests/PennoakCore/ModelSamples.h"

#include <gtest/gtest.h>

using namespace Pennoak;
using namespace std::chrono_literals;
using InboxSamples::at;

namespace {

FeedEvent eventAt(std::string id, Date createdAt) { return InboxSamples::event(std::move(id), "note_added", "", "Ann", createdAt); }

std::vector<std::string> ids(const std::vector<InboxEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.id());
    return out;
}

const Date now = at("2026-03-05T12:00:00Z");

}

TEST(NotificationInboxReceive, TakesEachIdOnceNewestFirstAndLeavesARepeatedPageAlone) {
    NotificationInbox inbox;
    // a appears twice and c shares b's instant, so duplicate ids and equal-time ordering are
    // tested together.
    auto page = std::vector{eventAt("a", now - 2h), eventAt("b", now - 1h), eventAt("a", now), eventAt("c", now - 1h)};
    auto fresh = inbox.receive(page, std::nullopt, now);
    // fresh keeps the page order of first appearance, while entries are sorted newest first.
    EXPECT_EQ(ids(fresh), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ids(inbox.entries), (std::vector<std::string>{"c", "b", "a"}));  // equal instants: greater id first
    EXPECT_EQ(inbox.entries[2].event.createdAt, now - 2h);                     // the first "a" counts

    inbox.markRead({"b"}, now);
    auto before = inbox;
    auto changed = page;
    changed[1].message = "edited";
    // changed only edits b's message, so no id is new; the third argument is 90 days on.
    EXPECT_TRUE(inbox.receive(changed, now, now + 90 * 24h).empty());  // not even pruned
    EXPECT_EQ(inbox, before);
    EXPECT_EQ(inbox.unreadCount(), 2u);
}

TEST(NotificationInboxReceive, KeepsSixtyDaysAndTheFiveHundredNewest) {
    NotificationInbox inbox;
    // edge is exactly retention old and is kept; old is one second older and is dropped.
    auto fresh = inbox.receive({eventAt("edge", now - NotificationInbox::retention),
                                eventAt("old", now - NotificationInbox::retention - 1s)},
                               now, now);
    EXPECT_EQ(ids(fresh), std::vector<std::string>{"edge"});
    EXPECT_EQ(inbox.entries.front().readAt, now);
    inbox.prune(now + 1s);
    EXPECT_TRUE(inbox.entries.empty());

    std::vector<FeedEvent> page;
    // 503 events, e1000 to e1502, each a minute older than the last; only the 500 newest, e1000 to
    // e1499, are kept and reported.
    for (int i = 0; i < 503; ++i) page.push_back(eventAt("e" + std::to_string(1000 + i), now - std::chrono::minutes(i)));
    fresh = inbox.receive(page, std::nullopt, now);
    EXPECT_EQ(inbox.entries.size(), 500u);
    EXPECT_EQ(fresh.size(), 500u);
    EXPECT_EQ(inbox.entries.back().id(), "e1499");
}

TEST(NotificationInboxMarks, ReadMarksKeepTheirFirstInstantAndClearRestoreRoundTrips) {
    NotificationInbox inbox;
    inbox.receive({eventAt("a", now - 3h), eventAt("b", now - 2h), eventAt("c", now - 1h)}, std::nullopt, now);
    auto yesterday = now - 24h;
    inbox.markRead({"a", "nobody"}, yesterday);
    inbox.markRead({"a", "b"}, now);
    // Entries run newest first, so index 2 is a and index 1 is b; a keeps yesterday's mark despite
    // the second markRead.
    EXPECT_EQ(inbox.entries[2].readAt, yesterday);
    EXPECT_EQ(inbox.entries[1].readAt, now);
    inbox.markUnread({"a"});
    inbox.markAllRead(now + 1h);
    EXPECT_EQ(inbox.entries[2].readAt, now + 1h);
    EXPECT_EQ(inbox.entries[1].readAt, now);

    auto before = inbox;
    auto removed = inbox.clear({"a", "c", "zzz"});
    // Removed entries come back newest first; the unknown zzz is skipped.
    EXPECT_EQ(ids(removed), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(ids(inbox.entries), std::vector<std::string>{"b"});
    inbox.restore(removed);
    EXPECT_EQ(inbox, before);
    // A second restore of the same entries adds no duplicates.
    inbox.restore(removed);
    EXPECT_EQ(inbox, before);
    EXPECT_TRUE(inbox.clear({"zzz"}).empty());
    EXPECT_EQ(inbox, before);
}

TEST(NotificationInboxDays, GroupsByTheCalendarsDayNewestFirst) {
    Calendar calendar(*ModelSamples::calendarIn("America/New_York"));
    auto late = eventAt("late", at("2026-03-06T04:59:00Z"));   // 23:59 on the 5th in New York
    auto early = eventAt("early", at("2026-03-06T05:01:00Z"));  // 00:01 on the 6th
    auto days = NotificationInbox::days({InboxEntry{late}, InboxEntry{early}, InboxEntry{eventAt("noon", at("2026-03-05T17:00:00Z"))}}, calendar);
    ASSERT_EQ(days.size(), 2u);
    // A day is keyed by its local midnight, which in New York at UTC-5 is 05:00Z.
    EXPECT_EQ(days[0].day, at("2026-03-06T05:00:00Z"));
    EXPECT_EQ(ids(days[0].entries), std::vector<std::string>{"early"});
    EXPECT_EQ(ids(days[1].entries), (std::vector<std::string>{"late", "noon"}));
    EXPECT_TRUE(NotificationInbox::days({}, calendar).empty());
}
