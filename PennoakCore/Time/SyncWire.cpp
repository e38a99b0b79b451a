/*
 * Turns the sync endpoint's JSON into pull pages and push answers, and writes push bodies. A pull
 * page goes on past records it can't decode, counting them in `skipped`, but fails on a missing or
 * unreadable cursor, a list of the wrong type or a bad deleted id. A push body is written from
 * normalised copies of the records, and the service's words for kinds are matched by their start.
 */
#include "PennoakCore/Time/SyncWire.h"

#include "PennoakCore/Time/Store.h"
#include "Platform/Json.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// A cursor sent as a number: whole ones within 64 bits as their digits, any other as the shortest
// text of its double. Nothing for a value that is neither a number nor a text.
std::optional<std::string> cursorText(const Json::Value& value) {
    // Signed integers, and unsigned ones up to INT64_MAX, keep their exact digits; a larger
    // unsigned value falls through to the double path below.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer() && !value.is_number_unsigned()) return std::to_string(value.get<std::int64_t>());
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(INT64_MAX))
        return std::to_string(value.get<std::uint64_t>());
    // A value that is neither a number nor the library's exact number text gives no cursor, and
    // each caller decides whether that fails.
    if (!value.is_number() && !Json::exactNumberText(value)) return std::nullopt;
    double number = Json::decode<double>(value);
    // Within the signed 64-bit range a double's whole number converts exactly; 2^63 itself is beyond.
    if (std::trunc(number) == number && number >= -0x1p63 && number < 0x1p63)
        return std::to_string(static_cast<std::int64_t>(number));
    // A double's shortest text fits well within 32 characters. For example, 2.5 becomes "2.5",
    // while 7.0 has already taken the whole-number branch as "7".
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, end);
}

// A list of records; one that doesn't read is counted in `skipped` and left out.
template <class R>
std::vector<R> records(const Json::Value& object, std::string_view key, int& skipped) {
    // If one item of three fails to decode, two are returned and `skipped` rises by one. A present
    // value that isn't an array fails the whole read instead.
    std::vector<R> out;
    const Json::Value* found = Json::member(object, key);
    if (!found || found->is_null()) return out;
    // typeMismatch throws, and the error is raised again with `key` in its path so the message
    // names the field.
    if (!found->is_array()) {
        try {
            Json::typeMismatch(*found, "an array");
        } catch (const Json::DecodeError& e) { throw e.within(key); }
    }
    out.reserve(found->size());
    for (const auto& item : *found) {
        try {
            out.push_back(Json::decode<R>(item));
        } catch (const Json::DecodeError&) { ++skipped; }
    }
    return out;
}

// Unlike `records`, a single bad id fails the read, with its path built as the key and then "[i]".
std::vector<std::string> ids(const Json::Value& object, std::string_view key) {
    auto set = Json::optional<std::vector<Json::Value>>(object, key).value_or(std::vector<Json::Value>{});
    std::vector<std::string> out;
    out.reserve(set.size());
    for (std::size_t i = 0; i < set.size(); ++i) {
        try {
            out.push_back(TimeJSON::uuid(set[i]));
        } catch (const Json::DecodeError& e) { throw e.within("[" + std::to_string(i) + "]").within(key); }
    }
    return out;
}

// Each record is taken by value, so `normalise` changes a copy and the caller's list is left as it
// was; dates are written in wire form.
template <class R>
Json::Value wireList(const std::vector<R>& list, auto normalise) {
    Json::Value out = Json::Value::array();
    for (R record : list) {
        normalise(record);
        out.push_back(record.toJson(TimeJSON::Dates::wire));
    }
    return out;
}

// A record never stamped by change tracking is sent as of Store::legacyStamp rather than without a
// date.
template <class R>
void stampIfNever(R& record) {
    if (!record.updatedAt) record.updatedAt = Store::legacyStamp;
}

Json::Value tombstones(const std::vector<Tombstone>& list) {
    Json::Value out = Json::Value::array();
    for (const auto& tombstone : list) out.push_back(tombstone.toJson(TimeJSON::Dates::wire));
    return out;
}

}

SyncKind SyncKinds::fromWire(std::string_view word) {
    std::string lower = Text::lowercased(word);
    auto starts = [&](std::string_view prefix) { return lower.starts_with(prefix); };
    if (starts("project")) return SyncKind::project;
    // "entr" covers both "entry" and "entries", and "time" covers words such as "timeentry".
    if (starts("entr") || starts("time")) return SyncKind::entry;
    if (starts("invoice")) return SyncKind::invoice;
    if (starts("business")) return SyncKind::business;
    return SyncKind::unknown;
}

SyncPull::Deleted SyncPull::Deleted::fromJson(const Json::Value& value) {
    return {ids(value, "projects"), ids(value, "entries"), ids(value, "invoices")};
}

SyncPull SyncPull::fromJson(const Json::Value& value) {
    SyncPull out;
    const Json::Value* cursor = Json::member(value, "cursor");
    // A null cursor counts as missing.
    if (!cursor || cursor->is_null()) throw Json::DecodeError("cursor", "no value");
    auto text = cursorText(*cursor);
    // The code depends on typeMismatch throwing here, with "cursor" added to its path, so *text
    // below is read only when it is set.
    if (!text) {
        try {
            Json::typeMismatch(*cursor, "a text or a number");
        } catch (const Json::DecodeError& e) { throw e.within("cursor"); }
    }
    out.cursor = std::move(*text);
    out.projects = records<Project>(value, "projects", out.skipped);
    out.entries = records<TimeEntry>(value, "entries", out.skipped);
    out.invoices = records<Invoice>(value, "invoices", out.skipped);
    // A business record that fails to decode is counted in `skipped` like the lists, so it does
    // not fail the page.
    const Json::Value* business = Json::member(value, "business");
    if (business && !business->is_null()) {
        try {
            out.business = BusinessDetails::fromJson(*business);
        } catch (const Json::DecodeError&) { ++out.skipped; }
    }
    // Deleted ids, by contrast, fail the whole page when one doesn't read.
    out.deleted = Json::optional<Deleted>(value, "deleted").value_or(Deleted{});
    out.more = Json::valueOr(value, "more", false);
    return out;
}

bool SyncPush::isEmpty() const {
    return projects.empty() && entries.empty() && invoices.empty() && !business && deleted.projects.empty() &&
           deleted.entries.empty() && deleted.invoices.empty();
}

Json::Value SyncPush::toJson() const {
    Json::Value out = {{"projects", wireList(projects, stampIfNever<Project>)},
                       {"entries", wireList(entries,
                                            [](TimeEntry& entry) {
                                                // The app activity never goes out. An end earlier
                                                // than its start is clamped: start 10:00, end 9:30
                                                // is sent with end 10:00, and an entry with no end
                                                // stays open.
                                                entry.activity.reset();
                                                if (entry.end && *entry.end < entry.start) entry.end = entry.start;
                                                stampIfNever(entry);
                                            })},
                       {"invoices", wireList(invoices, stampIfNever<Invoice>)},
                       {"deleted",
                        {{"projects", tombstones(deleted.projects)},
                         {"entries", tombstones(deleted.entries)},
                         {"invoices", tombstones(deleted.invoices)}}}};
    // The "business" key appears only when there is something to send, and it is stamped on a
    // copy.
    if (business) {
        BusinessDetails normalised = *business;
        stampIfNever(normalised);
        out["business"] = normalised.toJson(TimeJSON::Dates::wire);
    }
    return out;
}

std::string SyncPush::encoded() const { return Json::compact(toJson()); }

// A missing "kind" reads as the empty word, which is unknown. An id that Uuid::lowercased rejects
// stays none, and a valid one is upper-cased to match the store's ids.
SyncPushResult::Rejection SyncPushResult::Rejection::fromJson(const Json::Value& value) {
    Rejection out;
    out.kind = SyncKinds::fromWire(Json::valueOr<std::string>(value, "kind", ""));
    if (const Json::Value* id = Json::member(value, "id"); id && id->is_string())
        if (auto lower = Uuid::lowercased(id->get<std::string>())) out.id = Text::uppercased(*lower);
    out.reason = Json::valueOr<std::string>(value, "reason", "rejected");
    return out;
}

// The cursor is read leniently: a value cursorText can't read gives none instead of failing,
// unlike in SyncPull.
SyncPushResult SyncPushResult::fromJson(const Json::Value& value) {
    SyncPushResult out;
    if (const Json::Value* cursor = Json::member(value, "cursor")) out.cursor = cursorText(*cursor);
    out.rejected = Json::optional<std::vector<Rejection>>(value, "rejected").value_or(std::vector<Rejection>{});
    return out;
}
