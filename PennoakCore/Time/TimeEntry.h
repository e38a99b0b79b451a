#pragma once
// One stretch of tracked time on one project: the person's own, or one recorded for Tollgrave.
#include "PennoakCore/Time/EntryActivity.h"
#include "PennoakCore/Time/TimeJSON.h"

#include <cstdint>
#include <optional>
#include <string>

enum class EntryKind { person, tollgrave };

template <>
struct EnumWords<EntryKind> {
    static constexpr std::pair<EntryKind, std::string_view> cases[] = {{EntryKind::person, "person"},
                                                                      {EntryKind::tollgrave, "tollgrave"}};
};

// The log the time was spent on.
struct LogLink {
    std::string slug;  // the board's
    std::int64_t number = 0;
    std::string ref;   // as the service shows it
    std::string title;

    static LogLink fromJson(const Json::Value& value);  // all four keys required
    Json::Value toJson() const;
    bool operator==(const LogLink&) const = default;
};

struct TimeEntry {
    std::string id;         // a UUID, upper case
    std::string projectId;  // likewise
    Date start;
    std::optional<Date> end;  // none while running
    std::string note;
    std::optional<EntryActivity> activity;
    std::optional<LogLink> log;
    std::optional<Date> updatedAt;  // set by change tracking only
    EntryKind kind = EntryKind::person;

    bool isRunning() const { return !end; }
    bool isTollgrave() const { return kind == EntryKind::tollgrave; }
    // Seconds from start to end, or to `now` while running; never negative.
    double duration(Date now) const;

    // "id", "projectId", "start" and "note" are required; "kind" absent or null is `person`, an
    // unknown word fails the record.
    static TimeEntry fromJson(const Json::Value& value);
    // A `person` entry is written without "kind". Throws `TimeJSON::NotFinite` for activity seconds
    // JSON can't carry.
    Json::Value toJson(TimeJSON::Dates dates = TimeJSON::Dates::store) const;
    bool operator==(const TimeEntry&) const = default;
};
