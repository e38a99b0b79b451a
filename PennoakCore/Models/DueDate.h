#pragma once
// Due days of logs, and the calendar mirror's plan.
//
// The service sends a due day as a plain day text ("2026-03-07") with no time or zone. `DueDate`
// reads it as a day of the person's calendar (midnight in its time zone), writes days back in the
// same form and tells how urgent a due day is. Days come from the calendar, never from adding
// 24 hours, so days around a daylight-saving change (23 or 25 hours long) count as one day.
//
// `DueMirror` plans the calendar mirror: one event per open log with a due day, on that day.
// From the current logs and the events found it decides what to create, change and remove;
// reading and writing the calendar itself is the caller's business.
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Models/MirrorPlan.h"
#include "Platform/Iso8601.h"
#include "Platform/Url.h"

#include <unicode/calendar.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DueDate {

enum class State { overdue, soon, later };

// The start of the day `text` names ("2026-03-07", also "2026-3-7"); nothing when it is not three
// numbers or not a real day of the calendar (2026-02-30, 2026-13-01).
std::optional<Date> date(std::string_view text, const icu::Calendar& calendar);

// The day of `date` in the calendar, "%04d-%02d-%02d": the form `date` reads back.
std::string string(Date date, const icu::Calendar& calendar);

// `date` written with an ICU pattern ("EEE d MMM") in "en_GB" and the calendar's time zone; empty
// when the pattern does not build.
std::string formatted(Date date, const char* pattern, const icu::Calendar& calendar);

// The first moment of the calendar day that holds `date`, in the calendar's time zone (a day
// whose midnight a clock change skips starts when the clock resumes).
Date startOfDay(Date date, const icu::Calendar& calendar);

// `date` moved by `days` calendar days in the calendar's time zone, the wall-clock time kept (so
// midnight stays midnight across a clock change); nothing when the calendar cannot move it.
std::optional<Date> addingDays(Date date, std::int32_t days, const icu::Calendar& calendar);

// Overdue before today, soon today or tomorrow, later after; nothing for a done log, a log
// without a due day or an unreadable one.
std::optional<State> state(const Pennoak::Item& item, Date now, const icu::Calendar& calendar);

}

namespace DueMirror {

// The event a log should have.
struct Desired {
    std::string key;    // "alpha#12": board slug, "#", number
    std::string day;    // the item's dueOn as sent; empty when it has none
    std::string title;  // "Due: KEP-12 Fix login"
    Url url;            // pennoak-mac://log/alpha/12

    static Desired forItem(const Pennoak::Item& item);
    // The application's link of a log. A slug character that cannot stand in a link is
    // percent-escaped, and `key(from:)` decodes it again, so keys still match.
    static Url logUrl(std::string_view slug, std::int64_t number);
    bool operator==(const Desired&) const = default;
};

// An event found in the calendar.
struct Existing {
    std::string id;   // the calendar's own identifier
    std::string key;  // read from the event with `key(url, notes)`
    std::string day;  // in the form of `DueDate::string`
    std::string title;
    bool operator==(const Existing&) const = default;
};

using Plan = MirrorPlan<Desired>;

// The mirror key a link names: scheme "pennoak-mac", host "log", path "/<slug>/<number>".
std::optional<std::string> key(const std::optional<Url>& url);
// The key of an event: from its link, else from the first application link in its notes.
std::optional<std::string> key(const std::optional<Url>& url, const std::optional<std::string>& notes);

// Existing events are walked in ascending id order: the first event of a wanted key stays (and is
// updated when its day or title differ), every other event is removed; wanted keys without an
// event are created, in ascending key order.
Plan plan(const std::vector<Pennoak::Item>& items, const std::vector<Existing>& existing);

}
