// What the person reads of a wrap-up: its short facts, the headline and the plain text to copy.
// Numbers print the same in every locale; only the date names follow the calendar's.
#include "PennoakCore/Reports/Wrapup.h"

#include "PennoakCore/Reports/WorkReport.h"
#include "Platform/NumberText.h"
#include "Platform/Text.h"
#include "Platform/TextPhrases.h"

#include <cmath>
#include <cstdio>

namespace {

// A fraction as a whole percentage, halves away from zero: 0.125 is "13%".
std::string percent(double fraction) { return std::to_string(std::lround(fraction * 100)) + "%"; }

// The hour of the day with the most time over the whole week; the earliest of equals.
std::optional<int> powerHour(const Wrapup::HourGrid& grid) {
    double all = 0;
    int best = 0;
    double bestSeconds = 0;
    for (int hour = 0; hour < 24; ++hour) {
        double seconds = 0;
        for (const auto& row : grid) seconds += row[hour];
        all += seconds;
        if (seconds > bestSeconds) {
            best = hour;
            bestSeconds = seconds;
        }
    }
    if (!(all > 0)) return std::nullopt;
    return best;
}

// Lower-cases the first character when it is a letter, to follow ": " in the middle of a sentence.
std::string continuing(const std::string& detail) {
    auto characters = Text::characters(detail);
    if (characters.empty() || !Text::isLetter(characters.front())) return detail;
    return Text::lowercased(characters.front()) + detail.substr(characters.front().size());
}

}

std::vector<Wrapup::Fact> Wrapup::factsFor(const Wrapup& wrapup, const Calendar& calendar) {
    std::vector<Fact> out;
    double s = wrapup.seconds;
    if (s >= 14'400) {
        double films = s / 7'200;
        out.push_back({"films", "In films", Text::fixed(films, films >= 10 ? 0 : 1),
                       "feature films back to back, at two hours each"});
    }
    if (s > 0 && !wrapup.closed.empty())
        out.push_back({"pace", "Pace", clock(s / double(wrapup.closed.size())), "tracked per log closed, on average"});
    if (wrapup.sessions > 0)
        out.push_back({"session", "Usual session", clock(s / wrapup.sessions),
                       "average across " + Text::counted(wrapup.sessions, "session", "sessions")});
    if (!wrapup.apps.empty() && wrapup.apps.front().share > 0)
        out.push_back({"app", "Front and centre", percent(wrapup.apps.front().share),
                       "of recorded time in " + wrapup.apps.front().name});
    if (!wrapup.topLogs.empty()) {
        const LogTime& top = wrapup.topLogs.front();
        out.push_back({"log", "Most time on one log", clock(top.seconds), top.ref + " " + top.title});
    }
    if (wrapup.usualWeek && s > 0) {
        double difference = s - *wrapup.usualWeek;
        if (std::fabs(difference) >= 1'800)
            out.push_back({"usual", "Against usual", (difference > 0 ? "+" : "\u2212") + clock(std::fabs(difference)),
                           "versus your average of the last four weeks, " + clock(*wrapup.usualWeek)});
    }
    if (wrapup.earliest && wrapup.latest)
        out.push_back({"span", "Working hours", time24(*wrapup.earliest, calendar) + "\u2013" + time24(*wrapup.latest, calendar),
                       "earliest start to latest finish, read on a day that ends at 04:00"});
    if (auto hour = powerHour(wrapup.hours)) {
        char figure[16];
        std::snprintf(figure, sizeof figure, "%02d:00", *hour);
        out.push_back({"hour", "Power hour", figure, "the hour you tracked most, across the week"});
    }
    return out;
}

std::string Wrapup::headline() const {
    if (seconds == 0 && closed.empty()) return "A quiet week: nothing tracked or closed.";
    std::string text = WorkReport::hours(seconds, 1) + " hours";
    if (shares.size() > 1) text += " across " + std::to_string(shares.size()) + " projects";
    if (!closed.empty()) text += ", " + Text::counted(closed.size(), "log", "logs") + " closed";
    if (!records.empty())
        text += ". " + records.front().title;
    else if (!badges.empty())
        text += ". " + badges.front().title + ": " + continuing(badges.front().detail);
    return text + ".";
}

std::string Wrapup::plainText(const ProjectNames& names, const Calendar& calendar) const {
    constexpr std::size_t listed = 12;
    std::vector<std::string> lines{"Week of " + WorkReport::dayMonth(calendar).format(week.start), headline(), ""};
    for (const auto& share : shares) lines.push_back("• " + names(share.projectId) + ": " + clock(share.seconds));
    if (!closed.empty()) {
        lines.push_back("");
        lines.push_back("Closed:");
        for (std::size_t i = 0; i < std::min(listed, closed.size()); ++i)
            lines.push_back("• " + closed[i].ref + " " + closed[i].title);
        if (closed.size() > listed) lines.push_back("• and " + std::to_string(closed.size() - listed) + " more");
    }
    if (!badges.empty()) {
        std::vector<std::string> titles;
        for (const auto& badge : badges) titles.push_back(badge.title);
        lines.push_back("");
        lines.push_back("Badges: " + Text::joined(titles, ", "));
    }
    return Text::joined(lines, "\n");
}
