#pragma once
// Entries and calendars for the report tests.
#include "../Time/TimeSamples.h"

namespace ReportSamples {

using TimeSamples::at;
using TimeSamples::inZone;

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

inline DateInterval span(std::string_view from, std::string_view to) { return DateInterval::between(at(from), at(to)); }

}
