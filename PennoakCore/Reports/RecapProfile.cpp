// The period scored against the person's own history, and the persona the scores point to.
#include "PennoakCore/Reports/Recap.h"

#include "PennoakCore/Reports/RecapWords.h"
#include "PennoakCore/Reports/WorkReport.h"
#include "Platform/Text.h"
#include "Platform/TextPhrases.h"

#include <algorithm>

namespace {

using Kind = Recap::Axis::Kind;

// Without an earlier period to beat, this many closed logs count as a full period.
int defaultTarget(Recap::Scope scope) { return scope == Recap::Scope::week ? 10 : 40; }

// Tags and projects together that count as full range.
constexpr double fullVariety = 8;

// A persona candidate needs this score at least.
constexpr double standsOut = 0.6;

// `previous` starts empty; the constructor fills it from the earlier span's scores.
Recap::Axis axis(Kind kind, double value, std::string figure, std::string detail) {
    return {kind, value, std::nullopt, std::move(figure), std::move(detail)};
}

struct Flavour {
    std::string word;
    std::string clause;
};

// When the period leans to the evening, the early morning or the weekend.
std::optional<Flavour> flavourOf(std::span<const std::array<double, 24>> hours) {
    double sum = 0;
    std::array<double, 24> byHour{};
    for (const auto& row : hours)
        for (int hour = 0; hour < 24; ++hour) {
            byHour[hour] += row[hour];
            sum += row[hour];
        }
    if (!(sum > 0)) return std::nullopt;
    double weekend = 0;
    if (hours.size() == 7)
        for (std::size_t row = 5; row < 7; ++row)
            for (double seconds : hours[row]) weekend += seconds;
    auto share = [&](std::initializer_list<int> chosen) {
        double total = 0;
        for (int hour : chosen) total += byHour[hour];
        return total / sum;
    };
    double late = share({20, 21, 22, 23, 0, 1, 2, 3});
    double early = share({4, 5, 6, 7, 8});
    double weekendShare = weekend / sum;
    if (late >= 0.25) return Flavour{"Night-shift", "with " + RecapWords::percent(late) + " of your time after 8 pm"};
    if (early >= 0.25) return Flavour{"Early-start", "with " + RecapWords::percent(early) + " of your time before 9 am"};
    if (weekendShare >= 0.2)
        return Flavour{"Weekend", "with " + RecapWords::percent(weekendShare) + " of your time at the weekend"};
    return std::nullopt;
}

struct Character {
    std::string noun;
    std::string symbol;
    std::string line;  // the main line, before its first letter is raised
};

// The first tag decides when it carries at least half of three or more closed logs.
std::optional<Character> byTag(const std::vector<Recap::TagStat>& tags, int closed) {
    int tagged = 0;
    for (const auto& tag : tags) tagged += tag.closed;
    if (closed < 3 || tagged < 1 || tags.empty() || double(tags.front().closed) / closed < 0.5) return std::nullopt;
    const auto& label = tags.front().label;
    std::string line = std::to_string(tags.front().closed) + " of " + std::to_string(closed) + " closed logs were tagged " + label;
    std::string lower = Text::lowercased(label);
    for (std::string_view fix : {"bug", "fix", "defect", "incident"})
        if (lower.find(fix) != std::string::npos) return Character{"Bug Hunter", "ladybug", line};
    return Character{Text::withFirstUpper(label) + " Specialist", "tag", line};
}

struct AxisPersona {
    Kind kind;
    std::string_view noun;
    std::string_view symbol;
};

// In the order that settles equal scores.
constexpr AxisPersona axisPersonas[] = {
    {Kind::focus, "Deep Diver", "brain.head.profile"},  {Kind::output, "Closer", "checkmark.seal"},
    {Kind::plan, "Planner", "calendar.badge.checkmark"}, {Kind::hours, "Marathoner", "figure.run"},
    {Kind::consistency, "Metronome", "metronome"},      {Kind::variety, "Explorer", "safari"},
};

// The text joins `figure` and `detail` exactly as `profileFor` built them.
std::string axisLine(const Recap::Axis& axis, int closed, double capacity, Recap::Scope scope) {
    switch (axis.kind) {
    case Kind::hours:
        return axis.figure + " tracked against a " + WorkReport::hours(capacity, 1) + " h working " +
               std::string(RecapWords::scopeWord(scope));
    case Kind::focus: return axis.figure + " of your time came in hour-plus stretches";
    case Kind::output: return std::to_string(closed) + " logs closed, " + axis.detail;
    case Kind::consistency: return "time tracked on " + axis.figure + " weekdays";
    case Kind::plan: return axis.figure + " of your plan kept";
    case Kind::variety: return axis.figure + " on the go";
    }
    return axis.figure;
}

std::optional<Character> byAxes(const std::vector<Recap::Axis>& profile, int closed, double capacity, int weekdays,
                                Recap::Scope scope) {
    const AxisPersona* best = nullptr;
    const Recap::Axis* bestAxis = nullptr;
    for (const auto& row : axisPersonas) {
        auto found = std::find_if(profile.begin(), profile.end(), [&](const auto& axis) { return axis.kind == row.kind; });
        if (found == profile.end() || !(found->value >= standsOut)) continue;
        if (row.kind == Kind::consistency && weekdays <= 2) continue;
        if (!bestAxis || found->value > bestAxis->value) {
            best = &row;
            bestAxis = &*found;
        }
    }
    if (!best) return std::nullopt;
    return Character{std::string(best->noun), std::string(best->symbol), axisLine(*bestAxis, closed, capacity, scope)};
}

}

std::string_view Recap::Axis::titleOf(Kind kind) {
    switch (kind) {
    case Kind::hours: return "Hours";
    case Kind::focus: return "Focus";
    case Kind::output: return "Output";
    case Kind::consistency: return "Rhythm";
    case Kind::plan: return "Plan";
    case Kind::variety: return "Range";
    }
    // A kind outside the switch gets an empty title.
    return "";
}

// Always returns six axes, in the order hours, focus, output, consistency, plan, variety. Each
// score lies between 0 and 1.
std::vector<Recap::Axis> Recap::profileFor(const ProfileFigures& f) {
    using RecapWords::dash;
    using RecapWords::percent;
    std::string_view scope = RecapWords::scopeWord(f.scope);
    std::vector<Axis> out;

    // 30 h tracked against 40 h of capacity scores 0.75; anything beyond capacity scores 1.
    if (f.capacity > 0)
        out.push_back(axis(Kind::hours, std::min(f.tracked / f.capacity, 1.0), WorkReport::hours(f.tracked, 1) + " h",
                           "of " + WorkReport::hours(f.capacity, 1) + " h: " +
                               Text::counted(f.weekdays, "weekday", "weekdays") + " at " +
                               WorkReport::hours(f.workdayHours * 3600, 1) + " h"));
    else
        out.push_back(axis(Kind::hours, 0, WorkReport::hours(f.tracked, 1) + " h", "No weekdays yet"));

    out.push_back(axis(Kind::focus, f.focus.value_or(0), f.focus ? percent(*f.focus) : std::string(dash),
                       "of tracked time in sessions of an hour or more"));

    // With a best on record, the target is the largest of this period's count, that best and 1, so
    // matching the best scores 1: 6 closed against a best of 12 scores 0.5. Without a record, the
    // target is 10 for a week and 40 otherwise.
    int target = f.bestClosed ? std::max({f.closed, *f.bestClosed, 1}) : defaultTarget(f.scope);
    out.push_back(axis(Kind::output, std::min(double(f.closed) / target, 1.0), std::to_string(f.closed) + " closed",
                       f.bestClosed ? "against your best " + std::string(scope) + ", " + std::to_string(*f.bestClosed)
                                    : std::to_string(target) + " a " + std::string(scope) +
                                          " counts as full until there's history"));

    // A period with no weekdays scores 0 rather than dividing by zero.
    out.push_back(axis(Kind::consistency,
                       f.weekdays >= 1 ? std::min(double(f.activeWeekdays) / f.weekdays, 1.0) : 0,
                       std::to_string(f.activeWeekdays) + " of " + std::to_string(f.weekdays), "weekdays with time tracked"));

    // With no plan, the axis scores 0 and shows a dash.
    out.push_back(axis(Kind::plan, f.planKept.value_or(0), f.planKept ? percent(*f.planKept) : std::string(dash),
                       f.planKept ? "of planned time tracked on its project" : "Nothing planned on the calendar"));

    // For example, 3 projects and 2 tags give 5 / 8 = 0.625.
    out.push_back(axis(Kind::variety, std::min((f.tagsTouched + f.projects) / fullVariety, 1.0),
                       Text::counted(f.projects, "project", "projects") + " \u00B7 " +
                           Text::counted(f.tagsTouched, "tag", "tags"),
                       "eight projects and tags together count as full"));
    return out;
}

Recap::Persona Recap::personaFor(const std::vector<Axis>& profile, std::span<const std::array<double, 24>> hours,
                                 const std::vector<TagStat>& tags, int closed, double tracked, double capacity,
                                 int weekdays, Scope scope) {
    // "The Quiet One" applies only when nothing was tracked and nothing closed; any time or any
    // closed log moves on to the checks below.
    if (tracked <= 0 && closed < 1)
        return {"The Quiet One", "Nothing tracked or closed yet. Every streak starts with one timer.", "moon.zzz"};
    auto flavour = flavourOf(hours);
    auto character = byTag(tags, closed);
    // A tag character wins over an axis character, and "Builder" is the last resort, so a
    // character is always found.
    if (!character) character = byAxes(profile, closed, capacity, weekdays, scope);
    if (!character) character = Character{"Builder", "hammer", WorkReport::hours(tracked, 1) + " hours tracked"};

    Persona out;
    // For example, a late-leaning period with a leading focus axis gives "The Night-shift Deep
    // Diver".
    out.title = "The " + (flavour ? flavour->word + " " : "") + character->noun;
    out.line = Text::withFirstUpper(character->line) + (flavour ? ", " + flavour->clause : "") + ".";
    out.symbol = character->symbol;
    return out;
}
