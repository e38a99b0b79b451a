#pragma once
// Calendars in real zones and small records for the time-tracking tests.
#include "PennoakCore/Time/Project.h"
#include "PennoakCore/Time/TimeEntry.h"
#include "Support/Calendars.h"

#include <sys/stat.h>

#include <filesystem>
#include <ostream>

namespace TimeSamples {

// What tells one write of a file from another: a new file renamed into place has a new inode, and
// the modification time catches a write in place.
struct Written {
    ino_t inode = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const Written&) const = default;
};
inline Written written(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {info.st_ino, std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

inline Date at(std::string_view text) { return *Iso8601::parse(text); }

// Two projects' ids.
inline const std::string projectA = "AAAAAAAA-0000-4000-8000-000000000000";
inline const std::string projectB = "BBBBBBBB-0000-4000-8000-000000000000";

inline Calendar inZone(const char* zone, int firstWeekday = UCAL_MONDAY) {
    return TestSupport::calendarIn(zone, firstWeekday);
}

inline Project project(std::string id, std::string_view rate = "0", DayRounding rounding = DayRounding::exact) {
    Project out;
    out.id = std::move(id);
    out.dayRate = *Decimal::parse(rate);
    out.rounding = rounding;
    return out;
}

inline TimeEntry entry(std::string projectId, std::string_view start, std::optional<std::string_view> end,
                       std::string note = "") {
    TimeEntry out;
    out.id = "00000000-0000-4000-8000-000000000000";
    out.projectId = std::move(projectId);
    out.start = at(start);
    if (end) out.end = at(*end);
    out.note = std::move(note);
    return out;
}

}
