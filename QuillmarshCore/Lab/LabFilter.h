#pragma once
// The ideation lab's filter for one project: an optional kind of idea and a standing.
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

struct LabFilter {
    enum class Standing { all, active, filed };

    std::optional<std::string> kind;  // a kind text as drafts write it; none means every kind
    Standing standing = Standing::all;

    bool operator==(const LabFilter&) const = default;

    // "standing" must be one of "all", "active", "filed"; "kind" a text when present.
    static LabFilter fromJson(const Json::Value& value);
    Json::Value toJson() const;
};
