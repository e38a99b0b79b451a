#pragma once
// The local calendar mirror of the planner's blocks: which blocks are mirrored, the event each
// should have, which block an event stands for, and the plan (events to create, change and remove)
// that brings a calendar in line. Reading the calendar and applying the plan are the caller's
// business; everything here is pure.
//
// An event is tied to its block by the block link ("pennoak-mac://block/<id>", with the project and
// billable flag as query items) in its URL field, repeated as the first line of its notes. The
// plan touches only the mirror's own events: those whose URL field holds a block link or whose
// notes begin with that line. A person's event that merely mentions a block link in its notes is
// handed over like any other (its block is still read, for `GoogleCopy::standsIn`), but is never
// changed or removed.
#include "PennoakCore/Models/Schedule.h"
#include "PennoakCore/Models/MirrorPlan.h"
#include "Platform/Iso8601.h"
#include "Platform/Url.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace BlockMirror {

// The first line of a mirrored event's notes, before the block link.
inline constexpr std::string_view notesPrefix = "Pennoak block \u00B7 ";

// The event one mirrored block should have.
struct Desired {
    std::string blockId;
    Date start;
    Date end;
    std::string title;
    Url url;  // the block link
    std::string notes;

    // The title is the block's without surrounding spaces and tabs, else `fallbackTitle` as it is,
    // else "Pennoak block". The notes are the link line and, for a block with logs, an empty line
    // and one "<ref> <title>" line per log.
    static Desired forBlock(const Schedule::Block& block, const std::optional<std::string>& projectId,
                            const std::optional<std::string>& fallbackTitle);
    bool operator==(const Desired&) const = default;
};

// An event found in the calendar for a block.
struct Existing {
    std::string id;       // the calendar's own identifier, opaque
    std::string blockId;  // read from the event with `blockId(url, notes)`
    Date start;
    Date end;
    std::string title;
    std::string notes;
    std::optional<Url> url = std::nullopt;
    bool operator==(const Existing&) const = default;
};

using Plan = MirrorPlan<Desired>;

// The blocks to mirror, in order: neither pending (an id starting with `pendingPrefix`; an empty
// prefix keeps nothing) nor already copied to Google Calendar.
std::vector<Schedule::Block> mirrorable(const std::vector<Schedule::Block>& blocks, std::string_view pendingPrefix);

// "pennoak-mac://block/<id>" with "project=<UPPER-UUID>" when a project is given and "billable=0"
// when the block is not billable. Characters a path segment cannot hold, "/" among them, are
// percent-encoded, so every id reads back whole.
Url url(std::string_view blockId, const std::optional<std::string>& projectId, bool billable);

// The id a block link names; none for no URL or any other URL.
std::optional<std::string> blockId(const std::optional<Url>& url);
// The block of an event: from its URL field, else from the first block link in its notes.
std::optional<std::string> blockId(const std::optional<Url>& url, const std::optional<std::string>& notes);
// The project (upper-case UUID) of the event's block link: the URL field's, else the notes' link's.
std::optional<std::string> projectId(const std::optional<Url>& url, const std::optional<std::string>& notes);

// Whether the event is one the mirror made: a block link in its URL field, or notes that begin
// with the mirror's link line.
bool isMirrorEvent(const Existing& event);

// Of the desired events, the first of each block counts. The mirror's own events are walked in
// ascending id order: the first of a wanted block stays (and is updated unless its start, end,
// title, notes and any URL are already right), every other is removed; wanted blocks without an
// event are created, by start and then block id. Events that are not the mirror's are left alone.
Plan plan(const std::vector<Desired>& desired, const std::vector<Existing>& existing);

}
