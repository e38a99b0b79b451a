/*
 * Reads and writes the planner's pennoak-mac links, and lays out overlapping blocks in lanes.
 * Every reader goes through hasHost and firstQueryValue, so a link counts only with the exact
 * scheme and host. inNotes finds links written in free text. LaneLayout::assign sweeps intervals
 * by start and groups the ones that overlap into clusters.
 */
#include "QuillmarshCore/Planner/Blocks.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"

#include <algorithm>
#include <numeric>

namespace BlockLink {

namespace {

bool isBlockOrProjectLink(const Url& url) { return hasHost(url, "block") || hasHost(url, "project"); }

bool billableFlag(const Url& url) {
    auto value = firstQueryValue(url, "billable");
    // An item without "=" reads as empty and so stays billable, while "FALSE" or "No" is not
    // billable.
    if (!value) return true;
    auto lower = Text::lowercased(*value);
    return lower != "0" && lower != "false" && lower != "no";
}

const Regex::Pattern& notesPattern(bool projects) {
    // Compiled once on first use; each match runs to the next white space, and inNotes trims
    // whatever follows the link.
    static const Regex::Pattern blocks = *Regex::Pattern::compile("pennoak-mac://block/[^\\s]+");
    static const Regex::Pattern both = *Regex::Pattern::compile("pennoak-mac://(block|project)/[^\\s]+");
    return projects ? both : blocks;
}

}

std::string_view rawValue(EventKind kind) { return kind == EventKind::personal ? "personal" : "event"; }

std::optional<EventKind> eventKind(std::string_view rawValue) {
    if (rawValue == "event") return EventKind::event;
    if (rawValue == "personal") return EventKind::personal;
    return std::nullopt;
}

bool hasHost(const Url& url, std::string_view host) { return url.scheme == scheme && url.host == host; }

std::optional<std::string> firstQueryValue(const Url& url, std::string_view name) {
    auto items = url.queryItems();
    if (!items) return std::nullopt;
    for (const auto& item : *items)
        if (item.name == name) return item.value.value_or("");
    return std::nullopt;
}

std::optional<std::string> blockId(const Url& url) {
    if (!hasHost(url, "block")) return std::nullopt;
    auto parts = url.pathParts();
    if (parts.size() != 1 || parts[0].empty()) return std::nullopt;
    return parts[0];
}

std::optional<Url> inNotes(std::string_view notes, bool projects) {
    auto found = notesPattern(projects).matches(notes);
    // Only the first match is read; if it fails to parse, later links in the notes are not tried.
    if (found.empty() || !found[0].groups[0]) return std::nullopt;
    std::string_view link = notes.substr(found[0].groups[0]->offset, found[0].groups[0]->length);
    // A link typed in prose is followed by the sentence's punctuation, which no link ends with.
    while (!link.empty() && std::string_view(".,;:!?)]>'\"").find(link.back()) != std::string_view::npos)
        link.remove_suffix(1);
    return Url::parse(link);
}

std::string url(std::string_view projectId, bool billable) {
    auto id = Uuid::lowercased(projectId).value_or(std::string(projectId));
    return "pennoak-mac://project/" + Text::uppercased(id) + (billable ? "" : "?billable=0");
}

std::string url(EventKind kind) { return "pennoak-mac://event?kind=" + std::string(rawValue(kind)); }

std::optional<EventKind> kind(const std::optional<Url>& url) {
    if (!url || !hasHost(*url, "event")) return std::nullopt;
    // An event link whose kind is missing or anything but "personal" counts as an event.
    return firstQueryValue(*url, "kind") == "personal" ? EventKind::personal : EventKind::event;
}

bool billable(const std::optional<Url>& url, const std::optional<std::string>& notes) {
    // The URL field decides only when it is a block or project link; any other URL, such as an
    // event link, leaves the decision to the first block or project link in the notes.
    if (url && isBlockOrProjectLink(*url)) return billableFlag(*url);
    if (notes)
        if (auto link = inNotes(*notes, true); link && isBlockOrProjectLink(*link)) return billableFlag(*link);
    return true;
}

std::optional<Project> project(std::string_view title, const std::optional<Url>& url,
                               const std::vector<Project>& projects) {
    if (kind(url)) return std::nullopt;
    if (url && hasHost(*url, "project")) {
        auto parts = url->pathParts();
        // The link's last component is compared as a UUID ignoring case; this path does not skip
        // archived projects, and an id that matches none falls back to the title.
        if (auto id = parts.empty() ? std::nullopt : Uuid::lowercased(parts.back()))
            for (const auto& p : projects)
                if (Uuid::lowercased(p.id) == id) return p;
    }
    std::string t = Text::lowercased(Text::trimmedSpaces(title));
    const Project* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& p : projects) {
        std::string n = Text::lowercased(p.name);
        if (p.archived || n.empty() || !t.starts_with(n)) continue;
        auto rest = Text::characters(std::string_view(t).substr(n.size()));
        // A name must end at a word boundary: "Acme" matches "Acme: review" but not "Acmeville".
        // Of several matching names the longest in characters wins, and the earlier project stays
        // on a tie.
        if (!rest.empty() && (Text::isLetter(rest[0]) || Text::isNumber(rest[0]))) continue;
        std::size_t length = Text::characterCount(p.name);
        if (!best || length > bestLength) best = &p, bestLength = length;
    }
    if (!best) return std::nullopt;
    return *best;
}

}

namespace LaneLayout {

std::vector<Slot> assign(const std::vector<DateInterval>& intervals) {
    std::vector<std::size_t> order(intervals.size());
    std::iota(order.begin(), order.end(), 0);
    // Of equal starts the longer interval goes first and takes the lower lane; stable_sort keeps
    // input order for full ties.
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        if (intervals[a].start != intervals[b].start) return intervals[a].start < intervals[b].start;
        return intervals[a].duration > intervals[b].duration;
    });
    std::vector<Slot> slots(intervals.size());
    Date clusterEnd = Date::min();
    std::vector<Date> laneEnds;
    std::vector<std::size_t> members;
    auto close = [&] {
        for (auto m : members) slots[m].lanes = std::max<std::int64_t>(std::int64_t(laneEnds.size()), 1);
        members.clear();
        laneEnds.clear();
    };
    for (auto index : order) {
        Date s = intervals[index].start, e = intervals[index].end();
        // A start at or after every end seen so far opens a new cluster; for the first interval
        // this closes an empty one.
        if (s >= clusterEnd) close();
        // A lane is reused once its last interval has ended by this start, so touching intervals
        // share a lane.
        auto free = std::ranges::find_if(laneEnds, [&](Date end) { return end <= s; });
        if (free != laneEnds.end()) {
            *free = e;
            slots[index].lane = free - laneEnds.begin();
        } else {
            laneEnds.push_back(e);
            slots[index].lane = std::int64_t(laneEnds.size()) - 1;
        }
        members.push_back(index);
        clusterEnd = std::max(clusterEnd, e);
    }
    // Example: 9–10, 9:30–11 and 10–10:30 take lanes 0, 1 and 0, each with 2 lanes; a later 11–12
    // starts a new cluster with lane 0 of 1.
    close();
    return slots;
}

}
