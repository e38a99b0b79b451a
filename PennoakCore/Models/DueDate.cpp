/*
 * Turns the service's plain day texts into instants of the person's calendar and back, judges how
 * near a due day is, and plans the calendar mirror. Day arithmetic runs on clones of the caller's
 * ICU calendar, made lenient by `workingCopy`. A day is found with `startOf`, which sets the
 * fields and reads them back to refuse days that roll over. `DueMirror` builds one wanted event
 * per open log with a due day, keyed "slug#number", and matches those keys against the events
 * found in the calendar.
 */
#include "PennoakCore/Models/DueDate.h"

#include "Platform/Calendar.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace DueDate {

namespace {

// UDate holds milliseconds since the epoch in a double; `fromUDate` drops any fraction.
UDate toUDate(Date date) { return UDate(date.time_since_epoch().count()); }
Date fromUDate(UDate date) { return Date{std::chrono::milliseconds{std::int64_t(date)}}; }

struct Day {
    std::int64_t year, month, day;
};

Day dayOf(icu::Calendar& calendar, UDate at) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(at, status);
    // ICU months count from 0, so one is added to give 1 to 12.
    return {calendar.get(UCAL_YEAR, status), calendar.get(UCAL_MONTH, status) + 1, calendar.get(UCAL_DATE, status)};
}

// Midnight (or the day's first moment, where midnight is skipped) of a real day of `calendar`;
// leaves `calendar` set to it. Nothing for a day that would roll over into another.
std::optional<UDate> startOf(icu::Calendar& calendar, Day day) {
    // ICU fields are int32; refusing larger numbers here keeps the casts below from wrapping.
    constexpr auto limit = std::numeric_limits<std::int32_t>::max();
    if (std::abs(day.year) > limit || std::abs(day.month) > limit || std::abs(day.day) > limit) return std::nullopt;
    // `clear` drops any time of day left from earlier use, so the result is the day's first
    // moment.
    calendar.clear();
    calendar.set(int32_t(day.year), int32_t(day.month - 1), int32_t(day.day));
    UErrorCode status = U_ZERO_ERROR;
    UDate at = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    // A lenient calendar rolls 2026-02-30 over to 2 March. Reading the fields back then gives
    // month 3, not 2, and the day is refused; month 13 fails the same way.
    Day back = dayOf(calendar, at);
    if (back.year != day.year || back.month != day.month || back.day != day.day) return std::nullopt;
    return at;
}

std::optional<Day> readDay(std::string_view text) {
    std::vector<std::int64_t> numbers;
    size_t start = 0;
    // Splits on '-'. A piece that is empty, or that `Text::wholeNumber` does not read, is passed
    // over, and the text counts only when exactly three numbers are found, taken as year, month,
    // day.
    while (start <= text.size()) {
        size_t end = std::min(text.find('-', start), text.size());
        if (end > start)
            if (auto n = Text::wholeNumber(text.substr(start, end - start))) numbers.push_back(*n);
        start = end + 1;
    }
    if (numbers.size() != 3) return std::nullopt;
    return Day{numbers[0], numbers[1], numbers[2]};
}

// A copy of the caller's calendar to compute with. It is lenient whatever the caller set: a
// strict calendar refuses a midnight that a clock change skips, where the day still starts (an
// hour later), and whether a day is real is judged by reading it back instead.
std::unique_ptr<icu::Calendar> workingCopy(const icu::Calendar& calendar) {
    std::unique_ptr<icu::Calendar> copy(calendar.clone());
    copy->setLenient(true);
    return copy;
}

std::optional<UDate> startOf(std::string_view text, icu::Calendar& calendar) {
    auto day = readDay(text);
    if (!day) return std::nullopt;
    return startOf(calendar, *day);
}

}

std::optional<Date> date(std::string_view text, const icu::Calendar& calendar) {
    auto cal = workingCopy(calendar);
    auto at = startOf(text, *cal);
    if (!at) return std::nullopt;
    return fromUDate(*at);
}

std::string string(Date date, const icu::Calendar& calendar) {
    std::unique_ptr<icu::Calendar> cal(calendar.clone());
    Day day = dayOf(*cal, toUDate(date));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", int(day.year), int(day.month), int(day.day));
    return buffer;
}

std::string formatted(Date date, const char* pattern, const icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    // The locale is fixed at en_GB whatever the calendar's own is; only the time zone comes from
    // the calendar.
    icu::SimpleDateFormat format(icu::UnicodeString(pattern), icu::Locale("en_GB"), status);
    if (U_FAILURE(status)) return "";
    format.setTimeZone(calendar.getTimeZone());
    icu::UnicodeString text;
    format.format(toUDate(date), text);
    std::string out;
    return text.toUTF8String(out);
}

Date startOfDay(Date date, const icu::Calendar& calendar) {
    // When the platform calendar gives no start, the instant itself is returned.
    return Calendar(calendar).startOfDay(date).value_or(date);
}

std::optional<Date> addingDays(Date date, std::int32_t days, const icu::Calendar& calendar) {
    auto cal = workingCopy(calendar);
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(date), status);
    // UCAL_DATE moves whole calendar days and keeps the wall-clock time, so one step is 23 or 25
    // hours across a clock change.
    cal->add(UCAL_DATE, days, status);
    UDate moved = cal->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(moved);
}

std::optional<State> state(const Pennoak::Item& item, Date now, const icu::Calendar& calendar) {
    if (item.status == Pennoak::Status::done || !item.dueOn) return std::nullopt;
    auto cal = workingCopy(calendar);
    auto due = startOf(*item.dueOn, *cal);
    if (!due) return std::nullopt;
    // Finding today's start also leaves `cal` set to it, and the addition below counts from there.
    auto today = startOf(*cal, dayOf(*cal, toUDate(now)));
    if (!today) return State::later;
    if (*due < *today) return State::overdue;
    UErrorCode status = U_ZERO_ERROR;
    // Two days after today's start is the first moment of the day after tomorrow. With now on
    // 2026-03-07, a due day of 03-06 is overdue, 03-07 and 03-08 are soon, and 03-09 is later.
    cal->add(UCAL_DATE, 2, status);
    UDate limit = cal->getTime(status);
    if (U_FAILURE(status)) return State::later;
    return *due < limit ? State::soon : State::later;
}

}

namespace DueMirror {

namespace {
constexpr std::string_view scheme = "pennoak-mac";
constexpr std::string_view linkHost = "log";
// Characters a path segment may hold as they are.
constexpr std::string_view segmentCharacters = "-._~!$&'()*+,;=:@";
}

// Only slug and number make the key, so a changed title or due day updates the same event instead
// of naming a new one.
Desired Desired::forItem(const Pennoak::Item& item) {
    return {item.project.slug + "#" + std::to_string(item.number), item.dueOn.value_or(""),
            "Due: " + item.ref + " " + item.title, logUrl(item.project.slug, item.number)};
}

Url Desired::logUrl(std::string_view slug, std::int64_t number) {
    std::string slugPart = Percent::encode(slug, segmentCharacters);
    return *Url::parse(std::string(scheme) + "://" + std::string(linkHost) + "/" + slugPart + "/" +
                       std::to_string(number));
}

std::optional<std::string> key(const std::optional<Url>& url) {
    // Only links with this application's scheme and host count; any other link gives no key.
    if (!url || url->scheme != scheme || url->host != linkHost) return std::nullopt;
    auto parts = url->pathParts();
    if (parts.size() != 2 || !Text::wholeNumber(parts[1])) return std::nullopt;
    return parts[0] + "#" + parts[1];
}

std::optional<std::string> key(const std::optional<Url>& url, const std::optional<std::string>& notes) {
    if (auto found = key(url)) return found;
    if (!notes) return std::nullopt;
    // The match runs up to the first whitespace, and only the first match in the notes is tried;
    // if it does not read as a key, later links are not looked at.
    static const Regex::Pattern link = *Regex::Pattern::compile("pennoak-mac://log/[^\\s]+");
    auto matches = link.allMatches(*notes);
    if (matches.empty()) return std::nullopt;
    return key(Url::parse(matches.front().front()));
}

Plan plan(const std::vector<Pennoak::Item>& items, const std::vector<Existing>& existing) {
    // Done logs and logs without a due day want no event. When two logs share a key, `try_emplace`
    // keeps the first.
    std::map<std::string, Desired> wanted;
    for (const auto& item : items) {
        if (item.status == Pennoak::Status::done || !item.dueOn) continue;
        auto desired = Desired::forItem(item);
        wanted.try_emplace(desired.key, desired);
    }
    std::vector<const Existing*> events;
    for (const auto& event : existing) events.push_back(&event);
    // Sorting by id makes the event kept for a key independent of the order the calendar listed
    // them in; events with equal ids keep their listed order.
    std::stable_sort(events.begin(), events.end(), [](auto a, auto b) { return a->id < b->id; });

    Plan plan;
    std::set<std::string> handled;
    // Example: events b and a both keyed alpha#1 and c keyed alpha#2, with alpha#1 and alpha#3
    // wanted. Event a is kept (and updated if it differs), b and c are removed, and alpha#3 is
    // created.
    for (const Existing* event : events) {
        auto found = wanted.find(event->key);
        // `handled.insert` succeeds only for the first event of a key, so a second event with that
        // key goes to `remove`, as does every event whose key is not wanted.
        if (found != wanted.end() && handled.insert(event->key).second) {
            // Only day and title are compared; a kept event is updated in place, not removed and
            // created again.
            if (found->second.day != event->day || found->second.title != event->title)
                plan.update.emplace_back(event->id, found->second);
        } else {
            plan.remove.push_back(event->id);
        }
    }
    for (const auto& [key, desired] : wanted)  // a map walks its keys in ascending order
        if (!handled.contains(key)) plan.create.push_back(desired);
    return plan;
}

}
