#pragma once
// One person's inbox as a value: its entries newest first with their read marks, and whether it
// was ever seeded. Owns every rule of the inbox (taking pages in without duplicates, keeping 60
// days and 500 entries, marking, clearing, restoring, grouping by day); does no input or output.
#include "PennoakCore/Inbox/InboxEntry.h"
#include "Platform/Calendar.h"

#include <chrono>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace Pennoak {

using InboxIds = std::set<std::string>;

struct NotificationInbox {
    static constexpr std::size_t capacity = 500;
    static constexpr std::chrono::seconds retention{5'184'000};  // 60 days

    std::vector<InboxEntry> entries;
    bool seeded = false;

    NotificationInbox() = default;
    // Sorts `entries` into inbox order; keeps duplicates and old entries.
    NotificationInbox(std::vector<InboxEntry> entries, bool seeded);

    // Takes in the events whose ids are not held yet (the first of a repeated id), read at `read`
    // when given; then sorts and prunes. Returns the new entries still held, in the events' order.
    // A page with nothing new leaves the inbox exactly as it was.
    std::vector<InboxEntry> receive(const std::vector<FeedEvent>& events, std::optional<Date> read, Date now);
    // Drops entries older than the retention window, then all but the newest `capacity`.
    void prune(Date now);

    void markRead(const InboxIds& ids, Date at);  // an entry already read keeps its instant
    void markAllRead(Date at);
    void markUnread(const InboxIds& ids);
    // Removes those entries and returns them in their former order, for `restore`.
    std::vector<InboxEntry> clear(const InboxIds& ids);
    // Puts back the entries whose ids are not held; sorts, without pruning.
    void restore(const std::vector<InboxEntry>& removed);

    std::size_t unreadCount() const;

    struct Day {
        Date day;  // the start of the day in the calendar
        std::vector<InboxEntry> entries;
        bool operator==(const Day&) const = default;
    };
    // The entries grouped by the day they happened on, newest day first, in inbox order.
    static std::vector<Day> days(std::vector<InboxEntry> entries, const Calendar& calendar);

    // Newest first; equal instants by id, greater first.
    static bool comesBefore(const InboxEntry& a, const InboxEntry& b);

    bool operator==(const NotificationInbox&) const = default;
};

}
