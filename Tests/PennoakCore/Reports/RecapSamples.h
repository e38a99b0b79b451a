#pragma once
// Recaps for the tests of its texts and cards: built from nothing, then given the figures a case needs.
#include "PennoakCore/Reports/Recap.h"
#include "ReportSamples.h"

#include "../../Support/Calendars.h"

namespace RecapSamples {

using ReportSamples::london;

// A recap of `period` with nothing in it, seen at `now`.
inline Recap blank(Recap::Scope scope, DateInterval period, Date now, const Calendar& calendar = london()) {
    return Recap(scope, period, {}, {}, {}, {}, {}, {}, {}, 8, calendar, now);
}

// The week of 9 March 2026, long past.
inline Recap pastWeek() {
    return blank(Recap::Scope::week, ReportSamples::span("2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z"),
                 ReportSamples::at("2026-06-01T12:00:00Z"));
}

// Holds the process's default locale, which the headline's money follows, for one test and puts
// the old one back.
struct DefaultLocale {
    icu::Locale saved = icu::Locale::getDefault();
    explicit DefaultLocale(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~DefaultLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved, status);
    }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;
};

inline Recap::Closed closedLog(std::int64_t number, std::string_view at, std::vector<std::string> labels = {},
                               std::optional<std::string_view> filed = std::nullopt) {
    Recap::Closed out;
    out.board = "web";
    out.boardName = "Web";
    out.number = number;
    out.ref = "WEB-" + std::to_string(number);
    out.title = "Log " + std::to_string(number);
    out.at = ReportSamples::at(at);
    if (filed) out.createdAt = ReportSamples::at(*filed);
    out.labels = std::move(labels);
    return out;
}

}
