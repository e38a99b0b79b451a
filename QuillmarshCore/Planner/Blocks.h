#pragma once
// The planner's own links ("pennoak-mac" block, project and event links) that calendar events
// carry in their URL field or notes, read by one grammar: the scheme and host compared exactly, the
// first query item of a name wins, UUIDs in canonical form of either case. From them an event's
// kind, billable flag and project; and the lanes of overlapping blocks of one day.
#include "PennoakCore/Time/Project.h"
#include "Platform/DateInterval.h"
#include "Platform/Url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class EventKind { event, personal };

namespace BlockLink {

inline constexpr std::string_view scheme = "pennoak-mac";

std::string_view rawValue(EventKind kind);
std::optional<EventKind> eventKind(std::string_view rawValue);

// Whether `url` has the scheme and the host `host`, both exactly.
bool hasHost(const Url& url, std::string_view host);
// The value of the first query item named `name`: nothing without one, an empty value for an item
// without "=".
std::optional<std::string> firstQueryValue(const Url& url, std::string_view name);
// The id of a block link: its one non-empty path component, percent-decoded.
std::optional<std::string> blockId(const Url& url);
// The first link in `notes` of a block (or, with `projects`, also of a project), read up to the next
// white space less the punctuation that ends a sentence after it.
std::optional<Url> inNotes(std::string_view notes, bool projects);

// "pennoak-mac://project/<UUID upper case>", with "?billable=0" when not billable.
std::string url(std::string_view projectId, bool billable);
// "pennoak-mac://event?kind=<kind>".
std::string url(EventKind kind);

std::optional<EventKind> kind(const std::optional<Url>& url);
// Billable unless a block or project link (the URL's, else the first in the notes) says "0",
// "false" or "no".
bool billable(const std::optional<Url>& url, const std::optional<std::string>& notes);
// The project of the URL's project link, else the unarchived project whose name the title starts
// with as a whole word (the longest name wins); never one for an event link.
std::optional<Project> project(std::string_view title, const std::optional<Url>& url,
                               const std::vector<Project>& projects);

}

namespace LaneLayout {

struct Slot {
    std::int64_t lane = 0;
    std::int64_t lanes = 1;
    bool operator==(const Slot&) const = default;
};

// One slot per interval, in input order: overlapping intervals share a cluster and take the first
// free lane, the earlier (and of equal starts, the longer) first.
std::vector<Slot> assign(const std::vector<DateInterval>& intervals);

}
