/*
 * project and item build fresh JSON objects on each call, so a test may change its copy freely; at
 * reads a fixed instant, and calendarIn builds an ICU calendar for a named zone.
 */
#pragma once
// Valid service JSON and calendars shared by the model tests.
#include "Platform/Iso8601.h"
#include "Platform/Json.h"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <memory>

namespace ModelSamples {

// The instant an ISO 8601 time names.
inline Date at(const char* text) { return *Iso8601::parse(text); }

inline Json::Value project() {
    return Json::parse(R"({"id":"p1","slug":"alpha","name":"Alpha","orgId":"o1","orgName":"Acme",
                           "personal":false,"accent":"#ff8800"})");
}

// Fills every optional key, so removing one changes the decoded value, as ModelCases' optional and
// best-effort checks require.
inline Json::Value item() {
    Json::Value v = Json::parse(R"({
        "id":"i12","ref":"KEP-12","number":12,"title":"Fix login","status":"in_progress","priority":"high",
        "kind":"log","labels":["auth","web"],"assignees":[{"id":"u1","name":"Ada"}],"sortOrder":1.5,
        "createdAt":"2026-03-01T09:00:00Z","updatedAt":"2026-03-02T10:30:00.250Z",
        "doneAt":"2026-03-03T11:00:00Z","url":"https://pennoak.example/b/alpha/12","dueOn":"2026-03-07",
        "epic":7,"progress":{"backlog":1,"in_progress":2,"done":3,"stuck":0,"total":6},"createdBy":"Ada"})");
    v["project"] = project();
    return v;
}

// A Gregorian calendar in the time zone named `zone`.
inline std::unique_ptr<icu::Calendar> calendarIn(const char* zone) {
    UErrorCode status = U_ZERO_ERROR;
    // createInstance adopts the TimeZone it is given, and the unique_ptr owns the returned
    // calendar.
    return std::unique_ptr<icu::Calendar>(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), icu::Locale("en_US"), status));
}

}
