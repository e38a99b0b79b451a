/*
 * Keeps the person's assigned-logs record current and reads it against a board. Entries are keyed
 * "slug#number" and stored with millisecond times. `connect` loads history, `receive` takes new
 * feed pages, `prune` checks entries against a freshly read board, and `trim` applies age and size
 * limits after each of them. `belong` clears the cursor and every entry when the user changes.
 * `newOn` and `recent` pick the person's live logs on a board that have entries, and the text
 * helpers word an assignment for rows, help text, speech and announcements.
 */
#include "QuillmarshCore/Boards/AssignedLogs.h"

#include "Platform/LenientFields.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Boards/LogAge.h"
#include "Platform/TarnJSON.h"

#include <algorithm>

#include <cstdint>

namespace {

Date fromMilliseconds(std::int64_t ms) { return Date{std::chrono::milliseconds(ms)}; }
std::int64_t milliseconds(Date date) { return date.time_since_epoch().count(); }

}

AssignedLogs::Entry AssignedLogs::Entry::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "an assignment");
    Entry entry;
    entry.by = Json::required<std::string>(value, "by");
    entry.at = fromMilliseconds(Json::required<std::int64_t>(value, "at"));
    // A missing or non-integer "seen" or "learned" is left empty instead of failing the entry.
    if (auto seen = JsonFields::lenient(value, "seen", JsonFields::as<std::int64_t>)) entry.seen = fromMilliseconds(*seen);
    if (auto learned = JsonFields::lenient(value, "learned", JsonFields::as<std::int64_t>))
        entry.learned = fromMilliseconds(*learned);
    return entry;
}

Json::Value AssignedLogs::Entry::toJson() const {
    Json::Value out = Json::Value::object();
    out["by"] = by;
    out["at"] = milliseconds(at);
    if (seen) out["seen"] = milliseconds(*seen);
    if (learned) out["learned"] = milliseconds(*learned);
    return out;
}

AssignedLogs AssignedLogs::fromJson(const Json::Value& value) {
    using JsonFields::as;
    JsonFields::requireObject(value, "an assigned-logs record");
    AssignedLogs record;
    record.user = JsonFields::lenient(value, "user", as<std::string>);
    record.cursor = JsonFields::lenient(value, "cursor", as<std::string>);
    // An unreadable "logs" value reads as no entries, keeping user and cursor.
    record.logs =
        JsonFields::lenient(value, "logs", as<std::map<std::string, Entry>>).value_or(std::map<std::string, Entry>{});
    return record;
}

Json::Value AssignedLogs::toJson() const {
    Json::Value out = Json::Value::object();
    Json::put(out, "user", user);
    Json::put(out, "cursor", cursor);
    out["logs"] = Json::encode(logs);
    return out;
}

namespace {

// Only events that assign the person and carry an item are recorded; every feed call skips the
// rest.
bool qualifies(const Pennoak::FeedEvent& event) { return event.assignsYou() && event.item.has_value(); }

// The stable sort keeps feed order among equal times; because an event no newer than the entry is
// skipped, the first of several equal-time events wins.
std::vector<Pennoak::FeedEvent> oldestFirst(std::vector<Pennoak::FeedEvent> events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.createdAt < b.createdAt; });
    return events;
}

// The items of all columns by number; the first of a repeated number counts.
std::map<std::int64_t, const Pennoak::Item*> itemsByNumber(const Pennoak::Board& board) {
    std::map<std::int64_t, const Pennoak::Item*> items;
    // `emplace` ignores a repeated number, which is what makes the first one count; the pointers
    // are only valid while `board` lives.
    for (const auto& column : board.columns)
        for (const auto& item : column.items) items.emplace(item.number, &item);
    return items;
}

bool isAssigned(const Pennoak::Item& item, const std::string& me) {
    // Matched by person id, not by name.
    return std::ranges::any_of(item.assignees, [&](const auto& person) { return person.id == me; });
}

}

// Returns true only when the record was reset for a different user; calling it with the current
// user changes nothing.
bool AssignedLogs::belong(const std::string& id) {
    if (user == id) return false;
    user = id;
    cursor.reset();
    logs.clear();
    return true;
}

void AssignedLogs::connect(const std::string& pageCursor, const std::vector<Pennoak::FeedEvent>& history, Date now) {
    cursor = pageCursor;
    for (const auto& event : oldestFirst(history)) {
        if (!qualifies(event)) continue;
        const std::string k = key(event.project.slug, event.item->number);
        // An entry at least as new as the event is kept; a newer event replaces the whole entry.
        if (auto found = logs.find(k); found != logs.end() && found->second.at >= event.createdAt) continue;
        // History is stored with `seen` equal to the assignment time, and `learned` records when
        // this record found out about it.
        logs[k] = Entry{event.actor, event.createdAt, event.createdAt, now};
    }
    trim(now);
}

std::vector<Pennoak::FeedEvent> AssignedLogs::receive(const std::vector<Pennoak::FeedEvent>& events,
                                                      const std::string& pageCursor,
                                                      const std::optional<std::string>& openKey, Date now) {
    cursor = pageCursor;
    std::vector<Pennoak::FeedEvent> arrived;
    for (const auto& event : oldestFirst(events)) {
        if (!qualifies(event)) continue;
        const std::string k = key(event.project.slug, event.item->number);
        // A reassignment carries over the previous `seen` time rather than clearing it.
        std::optional<Date> seen;
        if (auto found = logs.find(k); found != logs.end()) {
            if (found->second.at >= event.createdAt) continue;
            seen = found->second.seen;
        }
        // The log open on screen is marked seen at the event's time and is not returned as an
        // arrival.
        const bool isOpen = openKey == k;
        if (isOpen) seen = event.createdAt;
        logs[k] = Entry{event.actor, event.createdAt, seen, now};
        if (!isOpen) arrived.push_back(event);
    }
    trim(now);
    return arrived;
}

void AssignedLogs::trim(Date now) {
    // 2,592,000 seconds is 30 days; older assignments go before the cap is applied.
    const Date oldest = now - std::chrono::seconds(2'592'000);
    std::erase_if(logs, [&](const auto& pair) { return pair.second.at < oldest; });
    // Beyond `cap`, the newest entries stay: sorted by assignment time descending, with ties
    // broken by the composed form of the key, descending, so the choice does not depend on map
    // order.
    if (logs.size() <= cap) return;
    std::vector<std::pair<std::string, std::string>> order;  // (composed key, key)
    for (const auto& [k, entry] : logs) order.emplace_back(Text::composed(k), k);
    std::ranges::sort(order, [&](const auto& a, const auto& b) {
        const Date atA = logs.at(a.second).at, atB = logs.at(b.second).at;
        if (atA != atB) return atA > atB;
        return a.first > b.first;
    });
    // Entries are erased by their stored key, since the composed form may differ from it.
    for (std::size_t i = cap; i < order.size(); ++i) logs.erase(order[i].second);
}

// Only an entry that is new can be opened; its `seen` becomes its assignment time, and the result
// says whether anything changed.
bool AssignedLogs::open(const std::string& k) {
    auto found = logs.find(k);
    if (found == logs.end() || !found->second.isNew()) return false;
    found->second.seen = found->second.at;
    return true;
}

void AssignedLogs::prune(const Pennoak::Board& board, Date readAt, const std::string& me, Date now) {
    const auto items = itemsByNumber(board);
    std::erase_if(logs, [&](const auto& pair) {
        const auto& [k, entry] = pair;
        // Entries learned at or after the board was read are kept, because the board may predate
        // that assignment.
        if (entry.learned && *entry.learned >= readAt) return false;
        const auto parts = split(k);
        // Keys that do not parse, or that belong to another project, are left untouched.
        if (!parts || parts->first != board.project.slug) return false;
        const auto item = items.find(parts->second);
        // Removed when the log is missing from the board, done, or no longer assigned to `me`.
        return item == items.end() || item->second->status == Pennoak::Status::done || !isAssigned(*item->second, me);
    });
    trim(now);
}

namespace {

// The person's logs on the board that have an entry, in column order.
template <typename Visit>
void forYours(const AssignedLogs& record, const Pennoak::Board& board, const std::string& me, Visit visit) {
    for (const auto& column : board.columns)
        for (const auto& item : column.items) {
            // Done logs, logs still being filed and logs not assigned to `me` are skipped, so
            // entries for them are never reported.
            if (item.status == Pennoak::Status::done || item.id.starts_with(Pennoak::Item::pendingPrefix) ||
                !isAssigned(item, me))
                continue;
            const auto found = record.logs.find(AssignedLogs::key(board.project.slug, item.number));
            if (found != record.logs.end()) visit(item, found->second);
        }
}

}

std::map<std::int64_t, AssignedLogs::Entry> AssignedLogs::newOn(const Pennoak::Board& board,
                                                                const std::optional<std::string>& me) const {
    std::map<std::int64_t, Entry> found;
    // Without a known person, nothing is found.
    if (!me) return found;
    forYours(*this, board, *me, [&](const Pennoak::Item& item, const Entry& entry) {
        if (entry.isNew()) found.emplace(item.number, entry);
    });
    return found;
}

std::set<std::int64_t> AssignedLogs::recent(const Pennoak::Board& board, const std::optional<std::string>& me,
                                            Date now) const {
    std::set<std::int64_t> found;
    if (!me) return found;
    // 604,800 seconds is seven days; logs assigned within the last week count as recent, whether
    // seen or not.
    const Date since = now - std::chrono::seconds(604'800);
    forYours(*this, board, *me, [&](const Pennoak::Item& item, const Entry& entry) {
        if (entry.at >= since) found.insert(item.number);
    });
    return found;
}

std::optional<std::string> AssignedLogs::held(const std::optional<std::string>& shown,
                                              const std::set<std::string>& opened,
                                              const std::optional<std::string>& before) {
    // A shown log is held if the person opened it or it was already the one held before; otherwise
    // nothing is held.
    if (shown && (opened.contains(*shown) || shown == before)) return shown;
    return std::nullopt;
}

std::string AssignedLogs::key(const std::string& slug, std::int64_t number) {
    // Example: slug web and number 42 give "web#42".
    return slug + "#" + std::to_string(number);
}

std::optional<std::pair<std::string, std::int64_t>> AssignedLogs::split(const std::string& k) {
    // Splitting at the last "#" keeps a slug that contains "#": "a#b#7" gives "a#b" and 7.
    const auto hash = k.rfind('#');
    if (hash == std::string::npos) return std::nullopt;
    // A suffix that is not a whole number makes the key unparseable.
    const auto number = Text::wholeNumber(std::string_view(k).substr(hash + 1));
    if (!number) return std::nullopt;
    return std::pair{k.substr(0, hash), *number};
}

std::string AssignedLogs::line(const std::string& by) { return "Assigned to you by " + by; }

std::string AssignedLogs::meta(Date at, Date now) {
    const std::string age = LogAge::shortText(at, now);
    // "now" stands alone, and any other age gets " ago" appended.
    return age == "now" ? age : age + " ago";
}

std::string AssignedLogs::help(const std::string& by, Date at, Date now, bool epic) {
    return by + " assigned you this " + (epic ? "epic" : "log") + " " + LogAge::spoken(at, now) +
           ". Open it to clear the highlight.";
}

std::string AssignedLogs::spoken(const std::string& by, Date at, Date now) {
    return "New. Assigned to you by " + by + ", " + LogAge::spoken(at, now) + ".";
}

std::optional<std::string> AssignedLogs::announcement(const std::vector<Arrival>& arrivals) {
    if (arrivals.empty()) return std::nullopt;
    // One arrival is named with who assigned it, its ref and its title; two or more are only
    // counted, such as "3 logs were assigned to you".
    if (arrivals.size() == 1) return arrivals[0].by + " assigned you " + arrivals[0].ref + ", " + arrivals[0].title;
    return std::to_string(arrivals.size()) + " logs were assigned to you";
}
