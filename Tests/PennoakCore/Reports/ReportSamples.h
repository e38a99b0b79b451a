#pragma once
// Entries and calendars for the report tests.
#include "../Time/TimeSamples.h"

namespace ReportSamples {

using TimeSamples::at;
using TimeSamples::inZone;

// London with weeks from Monday, its dates written as `locale` writes them.
inline Calendar london(const char* locale = "en_GB") {
    return TestSupport::calendarIn("Europe/London", UCAL_MONDAY, locale);
}

// The project the work reports are made for.
inline const std::string mine = "P-MINE";

inline TimeEntry entry(std::string projectId, std::string_view start, std::optional<std::string_view> end,
                       std::optional<LogLink> log = std::nullopt) {
    TimeEntry out;
    out.id = "E-" + std::string(start);
    out.projectId = std::move(projectId);
    out.start = at(start);
    if (end) out.end = at(*end);
    out.log = std::move(log);
    return out;
}

// An entry of `projectId` (mine unless named) with its note.
inline TimeEntry noted(std::string_view start, std::string_view end, std::string note, std::string projectId = mine) {
    TimeEntry out = entry(std::move(projectId), start, end);
    out.note = std::move(note);
    return out;
}

// An entry of mine spent on log `number` of the web board.
inline TimeEntry onLog(std::string_view start, std::optional<std::string_view> end, std::int64_t number,
                       std::string title) {
    return entry(mine, start, end, LogLink{"web", number, "KEP-" + std::to_string(number), std::move(title)});
}

inline DateInterval span(std::string_view from, std::string_view to) { return DateInterval::between(at(from), at(to)); }

}
