#pragma once
// Google's copies of the planner's blocks. When the planner is linked to Google Calendar, the
// service keeps each block as a Google event; an event read from a calendar may be such a copy,
// one of the local mirror's events (`BlockMirror`) or a person's own event. A copy is known by the
// block's web address ("https://<host>/open/block/<id>") in its URL field or notes, or by notes that
// begin with the marker "Planned in Pennoak." together with a title and times that agree with a
// block's. All pure; nothing here fails.
#include "PennoakCore/Models/Schedule.h"
#include "Platform/Iso8601.h"
#include "Platform/Url.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace GoogleCopy {

// The marker at the very start of a copy's notes.
inline constexpr std::string_view descriptionPrefix = "Planned in Pennoak.";

// The block an open-block link names: in the URL field (http or https, a path of exactly "open",
// "block" and the id), else the first such link in the notes (an id of ASCII letters, digits, "_"
// and "-").
std::optional<std::string> blockId(const std::optional<Url>& url, const std::optional<std::string>& notes);

// Whether the event is a copy of some block: it names one, or its notes begin with the marker.
bool isCopy(const std::optional<Url>& url, const std::optional<std::string>& notes);

// The block in `blocks` the event copies: the one it names, else (for marker notes) the first
// block with a Google copy whose title agrees (both trimmed of spaces and tabs) and whose start and
// end each lie less than a minute from the event's.
std::optional<std::string> match(const std::optional<Url>& url, const std::optional<std::string>& notes,
                                 std::string_view title, Date start, Date end,
                                 const std::vector<Schedule::Block>& blocks);

// Whether the event stands for a planner block: a mirror event, a copy naming its block (shown or
// not), or a copy of one of the blocks shown.
bool standsIn(const std::optional<Url>& url, const std::optional<std::string>& notes, std::string_view title,
              Date start, Date end, const std::vector<Schedule::Block>& shown);

}
