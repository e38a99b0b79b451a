/*
 * Holds the inbox entries in inbox order, newest first, and applies every edit to them. receive
 * merges new events by id, then prune applies the retention window and the capacity; marking,
 * clearing and restoring act on ids; days groups a list by calendar day. receive and restore sort
 * again after adding, while clear and marking keep the existing order.
 */
#include "PennoakCore/Inbox/NotificationInbox.h"

#include <algorithm>
#include <unordered_set>

namespace Pennoak {

namespace {

void sortIntoInboxOrder(std::vector<InboxEntry>& entries) {
    std::ranges::stable_sort(entries, NotificationInbox::comesBefore);
}

std::unordered_set<std::string> idsOf(const std::vector<InboxEntry>& entries) {
    std::unordered_set<std::string> ids;
    for (const auto& entry : entries) ids.insert(entry.id());
    return ids;
}

}

// Newest first; entries with equal times put the larger id first, which makes the order total for
// distinct ids, so stable_sort always gives the same result.
bool NotificationInbox::comesBefore(const InboxEntry& a, const InboxEntry& b) {
    if (a.event.createdAt != b.event.createdAt) return a.event.createdAt > b.event.createdAt;
    return a.id() > b.id();  // bytewise UTF-8 order is code-point order
}

NotificationInbox::NotificationInbox(std::vector<InboxEntry> given, bool seeded)
    : entries(std::move(given)), seeded(seeded) {
    sortIntoInboxOrder(entries);
}

std::vector<InboxEntry> NotificationInbox::receive(const std::vector<FeedEvent>& events, std::optional<Date> read,
                                                   Date now) {
    // seen also takes the ids added from this batch, so an id repeated within events is added
    // once, from its first occurrence.
    auto seen = idsOf(entries);
    std::vector<InboxEntry> fresh;
    for (const auto& event : events)
        if (seen.insert(event.id).second) fresh.push_back({event, read});
    if (fresh.empty()) return {};
    entries.insert(entries.end(), fresh.begin(), fresh.end());
    sortIntoInboxOrder(entries);
    // Pruning after the sort means the capacity cut keeps the newest entries.
    prune(now);
    auto kept = idsOf(entries);
    // A new event that fell outside the window or past the capacity is not reported as fresh.
    std::erase_if(fresh, [&](const InboxEntry& entry) { return !kept.contains(entry.id()); });
    return fresh;
}

void NotificationInbox::prune(Date now) {
    // Entries exactly at the cutoff are kept; only older ones are removed.
    auto cutoff = now - retention;
    std::erase_if(entries, [&](const InboxEntry& entry) { return entry.event.createdAt < cutoff; });
    if (entries.size() > capacity) entries.resize(capacity);
}

void NotificationInbox::markRead(const InboxIds& ids, Date at) {
    // Entries already read keep their original readAt.
    for (auto& entry : entries)
        if (!entry.readAt && ids.contains(entry.id())) entry.readAt = at;
}

void NotificationInbox::markAllRead(Date at) {
    for (auto& entry : entries)
        if (!entry.readAt) entry.readAt = at;
}

void NotificationInbox::markUnread(const InboxIds& ids) {
    for (auto& entry : entries)
        if (ids.contains(entry.id())) entry.readAt.reset();
}

std::vector<InboxEntry> NotificationInbox::clear(const InboxIds& ids) {
    std::vector<InboxEntry> removed, kept;
    // Every entry is moved out, and both parts keep their relative order, so entries stays sorted.
    for (auto& entry : entries) (ids.contains(entry.id()) ? removed : kept).push_back(std::move(entry));
    entries = std::move(kept);
    return removed;
}

void NotificationInbox::restore(const std::vector<InboxEntry>& removed) {
    auto held = idsOf(entries);
    for (const auto& entry : removed)
        if (!held.contains(entry.id())) entries.push_back(entry);
    sortIntoInboxOrder(entries);
}

std::size_t NotificationInbox::unreadCount() const {
    return std::ranges::count_if(entries, [](const InboxEntry& entry) { return !entry.isRead(); });
}

std::vector<NotificationInbox::Day> NotificationInbox::days(std::vector<InboxEntry> given, const Calendar& calendar) {
    sortIntoInboxOrder(given);
    std::vector<Day> out;
    for (auto& entry : given) {
        // When startOfDay gives none, the entry's own time becomes its day key; days appear in the
        // order of their first entry, newest first, because given was just sorted.
        auto day = calendar.startOfDay(entry.event.createdAt).value_or(entry.event.createdAt);
        auto found = std::ranges::find(out, day, &Day::day);
        if (found == out.end()) found = out.insert(out.end(), Day{day, {}});
        found->entries.push_back(std::move(entry));
    }
    return out;
}

}
