#pragma once
// The open tabs of one workspace's code view: repository-relative paths in tab order and the
// active one. No path occurs twice; `active` names one of the paths, or none when there are none.
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <vector>

struct CodeTabs {
    std::vector<std::string> paths;
    std::optional<std::string> active;

    // Keeps the first occurrence of each path; an `active` that is not among them becomes the
    // first path (none without paths).
    static CodeTabs make(std::vector<std::string> paths, std::optional<std::string> active);

    bool operator==(const CodeTabs&) const = default;

    // Fails only when the value is not an object; unreadable "paths" or "active" read as empty.
    static CodeTabs fromJson(const Json::Value& value);
    Json::Value toJson() const;
};
