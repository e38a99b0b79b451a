#pragma once
// The person's record of logs recently assigned to them, kept in the workbench document under
// "assigned". Times are stored as whole milliseconds since 1970.
#include "Platform/Json.h"

#include <map>
#include <optional>
#include <string>

struct AssignedLogs {
    struct Entry {
        std::string by;  // who made the assignment
        Date at{};       // when it happened
        std::optional<Date> seen;
        std::optional<Date> learned;

        bool operator==(const Entry&) const = default;

        // "by" and "at" are required; "seen" and "learned" that are not integers read as absent.
        static Entry fromJson(const Json::Value& value);
        Json::Value toJson() const;
    };

    std::optional<std::string> user;    // the person the record belongs to
    std::optional<std::string> cursor;  // the feed cursor; present means connected
    std::map<std::string, Entry> logs;  // by log key ("web#42")

    bool operator==(const AssignedLogs&) const = default;

    // Fails only when the value is not an object; "logs" with any unreadable part is empty.
    static AssignedLogs fromJson(const Json::Value& value);
    Json::Value toJson() const;
};
