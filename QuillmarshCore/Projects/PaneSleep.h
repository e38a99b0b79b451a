#pragma once
// The small record a pane keeps while it is asleep. Reading never fails on a single key: a
// missing or unreadable "since" is the 1970 epoch, an empty or unreadable "title" is absent, and
// "fresh" holds only when the file says true. Only a value that is not an object fails.
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

struct PaneSleep {
    Date since{};                      // when the pane went to sleep
    std::optional<std::string> title;  // the agent session's title at that moment
    std::optional<bool> fresh;         // true or absent, never false: the session need not have left a file

    // `fresh` false is stored as absent.
    static PaneSleep make(Date since, std::optional<std::string> title, bool fresh) {
        return {since, std::move(title), fresh ? std::optional<bool>(true) : std::nullopt};
    }

    bool operator==(const PaneSleep&) const = default;

    static PaneSleep fromJson(const Json::Value& value);
    Json::Value toJson() const;  // "since" always; "title" and "fresh" when present
};
