#pragma once
// The person's work session bound to a terminal pane, kept in the pane's record.
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

struct PaneSession {
    std::string item;  // the log the session works on
    std::string id;    // the session's id
    std::optional<Date> expiresAt;

    bool operator==(const PaneSession&) const = default;

    static PaneSession fromJson(const Json::Value& value);  // "item" and "id" required
    Json::Value toJson() const;
};
