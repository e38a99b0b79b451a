#pragma once
// The ideation lab's filter for one project: an optional kind of idea and a standing.
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <vector>

struct LabSession;

struct LabFilter {
    enum class Standing { all, active, filed };

    std::optional<std::string> kind;  // a kind text as drafts write it; none means every kind
    Standing standing = Standing::all;

    bool operator==(const LabFilter&) const = default;

    static std::string title(Standing standing);  // "All", "Active", "Filed"

    // A kind admits only sessions whose draft has that kind; `active` admits what is not filed
    // (an unreadable draft included), `filed` only filed drafts.
    bool admits(const LabSession& session) const;
    // This filter with its kind dropped once no listed session has that kind.
    LabFilter on(const std::vector<LabSession>& sessions) const;
    bool isNarrowed() const { return kind.has_value() || standing != Standing::all; }

    // Fails only when `value` is no object: a kind or standing that does not read is no kind and
    // `all`, so one odd value never costs the person the whole workbench.
    static LabFilter fromJson(const Json::Value& value);
    Json::Value toJson() const;
};
