#pragma once
// The Markdown brief every agent started on a log is handed: built from the log's detail alone,
// in one fixed layout (title line, links, facts, problem, description, resolution, tasks, the
// epic's logs, related logs, links and the most recent notes). It reads no file, calls no
// service and cannot fail; `now` and the calendar only judge the due day and date the notes.
#include "PennoakCore/Models/ItemDetail.h"
#include "Platform/Iso8601.h"

#include <unicode/calendar.h>

#include <string>

namespace LogPrompt {

// The most notes the prompt quotes.
inline constexpr size_t recentNotes = 5;

// The whole prompt, ending with exactly one line feed.
std::string make(const Pennoak::ItemDetail& detail, Date now, const icu::Calendar& calendar);

}
