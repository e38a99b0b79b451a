/*
 * Tests how Recap scores a period's figures on six axes and how personaFor chooses a persona from
 * those axes, an hour-by-weekday grid, tag stats and the closed count. The helpers build a full
 * 40-hour week of figures, a profile whose axes score only what a case sets, and a seven-row grid
 * of seconds per hour. The persona wrapper fixes capacity at 40 hours and the week scope, so each
 * case varies only the profile, grid, tags, closed count, tracked time and weekdays. The axis
 * cases check each score with its figure and detail text, and the persona cases check thresholds
 * and tie-breaking order.
 */
#include "PennoakCore/Reports/Recap.h"

#include <gtest/gtest.h>

namespace {

using Kind = Recap::Axis::Kind;
using Scope = Recap::Scope;

// The find_if result is dereferenced unchecked, so `kind` must be in `profile`; every profile here
// comes from profileFor, which the first test shows yields all six kinds.
const Recap::Axis& axisOf(const std::vector<Recap::Axis>& profile, Kind kind) {
    return *std::find_if(profile.begin(), profile.end(), [&](const auto& axis) { return axis.kind == kind; });
}

// A full working week of 40 hours with nothing else.
Recap::ProfileFigures week() {
    // Capacity is 5 × 8 × 3600 = 144000 s, which is 40 h, matching workdayHours × weekdays; with
    // nothing tracked the hours axis starts at 0.
    return {.tracked = 0, .capacity = 5 * 8 * 3600.0, .workdayHours = 8, .weekdays = 5, .scope = Scope::week};
}

// A profile with the figures of a week with some focus and a plan, whose axes score 0 but as given.
std::vector<Recap::Axis> scored(std::initializer_list<std::pair<Kind, double>> values) {
    auto figures = week();
    figures.focus = 0.85;
    figures.planKept = 0.7;
    // Building through profileFor keeps the figures and details of focus 0.85 and plan 0.7, which
    // persona lines quote as "85%" and "70%".
    auto profile = Recap::profileFor(figures);
    // Zeroing every value first means only the kinds listed in `values` can win a persona.
    for (auto& axis : profile) axis.value = 0;
    for (auto [kind, value] : values)
        for (auto& axis : profile)
            if (axis.kind == kind) axis.value = value;
    return profile;
}

using Grid = std::vector<std::array<double, 24>>;

// Seven rows; `seconds` put at `hour` of row `row`, and a daytime hour on Monday for the rest.
Grid grid(std::initializer_list<std::tuple<int, int, double>> cells) {
    // Row 0 is Monday and rows 5 and 6 are read as the weekend by personaFor.
    Grid out(7);
    // The seconds are added, so two cells at the same row and hour sum rather than replace each
    // other.
    for (auto [row, hour, seconds] : cells) out[std::size_t(row)][std::size_t(hour)] += seconds;
    return out;
}

// The default tracked of 3600 s is why the plain lines read "1 hours tracked."; tracked is passed
// straight to personaFor, apart from the profile's own figures.
Recap::Persona persona(const std::vector<Recap::Axis>& profile, const Grid& hours, const std::vector<Recap::TagStat>& tags = {},
                       int closed = 0, double tracked = 3600, int weekdays = 5) {
    return Recap::personaFor(profile, hours, tags, closed, tracked, 40 * 3600.0, weekdays, Scope::week);
}

}

// Raw values are the lower-case case names, and fromRawValue does not accept a title: consistency
// is titled "Rhythm", so "Rhythm" parses to nothing. The table order checked last is the order
// persona ties fall back on.
TEST(RecapAxes, KindsReadOnlyTheirRawValuesAndKeepTheTableOrder) {
    EXPECT_EQ(fromRawValue<Kind>("consistency"), Kind::consistency);
    EXPECT_EQ(fromRawValue<Kind>("Rhythm"), std::nullopt);
    EXPECT_EQ(Recap::Axis::titleOf(Kind::consistency), "Rhythm");
    EXPECT_EQ(Recap::Axis::titleOf(Kind::variety), "Range");
    std::vector<Kind> kinds;
    for (const auto& axis : Recap::profileFor(week())) kinds.push_back(axis.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::hours, Kind::focus, Kind::output, Kind::consistency, Kind::plan, Kind::variety}));
}

// Each score traced: hours 30/40 = 0.75; focus as given, with 62.5% rounded to "63%"; output 12
// against a best of 14; consistency 4 of 5 weekdays = 0.8; plan 0.5; variety (2 projects + 1 tag)
// / 8 = 3/8. A profile built from figures alone carries no previous value.
TEST(RecapAxes, ScoresFiguresAndDetails) {
    auto figures = week();
    figures.tracked = 30 * 3600.0;
    figures.activeWeekdays = 4;
    figures.focus = 0.625;
    figures.closed = 12;
    figures.bestClosed = 14;
    figures.planKept = 0.5;
    figures.tagsTouched = 1;
    figures.projects = 2;
    auto profile = Recap::profileFor(figures);
    struct Row { Kind kind; double value; std::string_view figure, detail; };
    const Row rows[] = {
        {Kind::hours, 0.75, "30 h", "of 40 h: 5 weekdays at 8 h"},
        {Kind::focus, 0.625, "63%", "of tracked time in sessions of an hour or more"},
        {Kind::output, 12.0 / 14, "12 closed", "against your best week, 14"},
        {Kind::consistency, 0.8, "4 of 5", "weekdays with time tracked"},
        {Kind::plan, 0.5, "50%", "of planned time tracked on its project"},
        {Kind::variety, 3.0 / 8, "2 projects · 1 tag", "eight projects and tags together count as full"},
    };
    ASSERT_EQ(profile.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        // The trace names the failing row by its raw value.
        SCOPED_TRACE(rawValue(rows[i].kind));
        EXPECT_EQ(profile[i].kind, rows[i].kind);
        EXPECT_DOUBLE_EQ(profile[i].value, rows[i].value);
        EXPECT_EQ(profile[i].figure, rows[i].figure);
        EXPECT_EQ(profile[i].detail, rows[i].detail);
        EXPECT_EQ(profile[i].previous, std::nullopt);
    }
}

// With no best, the target is 10 closed a week or 40 a month: 5 closed scores 5/10 = 0.5 and 5/40
// = 0.125. A best of 3 against 7 closed, or 25 against the default of 10, is capped at 1. A best
// of 0 with 0 closed scores 0 instead of dividing by zero, and the detail still names the best.
TEST(RecapAxes, OutputTargets) {
    struct Case { Scope scope; std::optional<int> best; int closed; double value; std::string_view detail; };
    const Case cases[] = {
        {Scope::week, std::nullopt, 5, 0.5, "10 a week counts as full until there's history"},
        {Scope::month, std::nullopt, 5, 0.125, "40 a month counts as full until there's history"},
        {Scope::week, 3, 7, 1.0, "against your best week, 3"},
        {Scope::month, 0, 0, 0.0, "against your best month, 0"},
        {Scope::week, std::nullopt, 25, 1.0, "10 a week counts as full until there's history"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closed);
        auto figures = week();
        figures.scope = c.scope;
        figures.bestClosed = c.best;
        figures.closed = c.closed;
        auto profile = Recap::profileFor(figures);
        const auto& output = axisOf(profile, Kind::output);
        EXPECT_DOUBLE_EQ(output.value, c.value);
        EXPECT_EQ(output.detail, c.detail);
    }
}

// With no weekdays and no capacity the hours axis scores 0 and says so, while 1800 s still shows
// as "0.5 h". Focus and plan have no value to show and both get the same dash figure, and a single
// project takes the singular word.
TEST(RecapAxes, EmptyPeriodsAndAbsentFigures) {
    Recap::ProfileFigures figures{.tracked = 1800, .workdayHours = 8, .projects = 1};
    auto profile = Recap::profileFor(figures);
    EXPECT_EQ(axisOf(profile, Kind::hours).value, 0);
    EXPECT_EQ(axisOf(profile, Kind::hours).figure, "0.5 h");
    EXPECT_EQ(axisOf(profile, Kind::hours).detail, "No weekdays yet");
    EXPECT_EQ(axisOf(profile, Kind::consistency).value, 0);
    EXPECT_EQ(axisOf(profile, Kind::consistency).figure, "0 of 0");
    EXPECT_EQ(axisOf(profile, Kind::focus).value, 0);
    EXPECT_EQ(axisOf(profile, Kind::focus).figure, "\u2013");
    EXPECT_EQ(axisOf(profile, Kind::plan).figure, "\u2013");
    EXPECT_EQ(axisOf(profile, Kind::plan).detail, "Nothing planned on the calendar");
    EXPECT_EQ(axisOf(profile, Kind::variety).figure, "1 project · 0 tags");

    // One 8-hour weekday against 12 h tracked gives 12/8, capped at 1. Variety (3 projects + 6
    // tags) / 8 is also capped, and the detail switches to "1 weekday".
    figures = week();
    figures.weekdays = 1;
    figures.capacity = 8 * 3600.0;
    figures.tracked = 12 * 3600.0;
    figures.activeWeekdays = 3;  // more than the days on offer never scores above full
    figures.tagsTouched = 6;
    figures.projects = 3;
    profile = Recap::profileFor(figures);
    EXPECT_EQ(axisOf(profile, Kind::hours).value, 1);
    EXPECT_EQ(axisOf(profile, Kind::hours).detail, "of 8 h: 1 weekday at 8 h");
    EXPECT_EQ(axisOf(profile, Kind::consistency).value, 1);
    EXPECT_EQ(axisOf(profile, Kind::variety).value, 1);
}

// Only zero closed logs together with zero tracked time gives the fixed Quiet One persona.
TEST(RecapPersona, NothingTrackedOrClosedIsQuiet) {
    auto quiet = persona(scored({}), grid({}), {}, 0, 0);
    EXPECT_EQ(quiet, (Recap::Persona{"The Quiet One", "Nothing tracked or closed yet. Every streak starts with one timer.", "moon.zzz"}));
    // One closed log is enough to be somebody.
    auto one = persona(scored({}), grid({}), {}, 1, 0);
    // Every axis scores 0, so this falls through to the Builder, and its line prints tracked time
    // as a whole number of hours.
    EXPECT_EQ(one.title, "The Builder");
    EXPECT_EQ(one.line, "0 hours tracked.");
    EXPECT_EQ(one.symbol, "hammer");
}

// A flavour needs a quarter of tracked seconds late or early (900 of 3600) or a fifth on weekend
// rows (720 of 3600), and one second less leaves the plain Builder. When late and early both reach
// their share, as at 1800 s each, late is checked first. Weekend cases use rows 5 and 6, and both
// count.
TEST(RecapPersona, FlavoursAtTheirThresholds) {
    struct Case { std::string_view name; Grid hours; std::string_view title, line; };
    const Case cases[] = {
        {"late a quarter", grid({{0, 21, 900}, {0, 12, 2700}}), "The Night-shift Builder",
         "1 hours tracked, with 25% of your time after 8 pm."},
        {"late just under", grid({{0, 3, 899}, {0, 12, 2701}}), "The Builder", "1 hours tracked."},
        {"early a quarter", grid({{1, 8, 900}, {1, 12, 2700}}), "The Early-start Builder",
         "1 hours tracked, with 25% of your time before 9 am."},
        {"late before early", grid({{1, 4, 1800}, {1, 22, 1800}}), "The Night-shift Builder",
         "1 hours tracked, with 50% of your time after 8 pm."},
        {"weekend a fifth", grid({{6, 12, 720}, {0, 12, 2880}}), "The Weekend Builder",
         "1 hours tracked, with 20% of your time at the weekend."},
        {"weekend just under", grid({{5, 12, 719}, {0, 12, 2881}}), "The Builder", "1 hours tracked."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = persona(scored({}), c.hours);
        EXPECT_EQ(got.title, c.title);
        EXPECT_EQ(got.line, c.line);
    }
    // Without seven rows there is no telling which are the weekend.
    Grid six(6);
    six[5][12] = 3600;
    EXPECT_EQ(persona(scored({}), six).title, "The Builder");
}

// A tag decides only with at least three closed logs and a first tag closed on half or more of
// them: 2 of 3 and 3 of 5 qualify, while 2 of 5 and 2 of 2 do not. The tag outranks the axes, as
// the 0.9 focus shows, and the late flavour still prefixes the title. Other labels become "The
// <Label> Specialist" with the first letter capitalised.
TEST(RecapPersona, TheFirstTagDecidesWithHalfOfThreeClosedLogs) {
    std::vector<Recap::TagStat> hotfix{{"Hotfix", 2, 0, 0, 0}, {"ui", 1, 0, 0, 0}};
    auto hunter = persona(scored({{Kind::focus, 0.9}}), grid({{0, 22, 900}, {0, 12, 2700}}), hotfix, 3);
    EXPECT_EQ(hunter, (Recap::Persona{"The Night-shift Bug Hunter",
                                      "2 of 3 closed logs were tagged Hotfix, with 25% of your time after 8 pm.", "ladybug"}));

    auto specialist = persona(scored({}), grid({}), {{"design", 3, 0, 0, 0}}, 5);
    EXPECT_EQ(specialist, (Recap::Persona{"The Design Specialist", "3 of 5 closed logs were tagged design.", "tag"}));

    // Two closed logs, or a first tag with less than half of them, leave it to the axes.
    EXPECT_EQ(persona(scored({}), grid({}), {{"design", 2, 0, 0, 0}}, 2).title, "The Builder");
    EXPECT_EQ(persona(scored({}), grid({}), {{"design", 2, 0, 0, 0}}, 5).title, "The Builder");
    // These labels, in mixed case, also give the ladybug symbol.
    for (std::string_view label : {"Incident-review", "defects", "BUGS"})
        EXPECT_EQ(persona(scored({}), grid({}), {{std::string(label), 3, 0, 0, 0}}, 3).symbol, "ladybug") << label;
}

// The highest axis wins, and on equal scores the earlier kind in table order wins, so focus beats
// output at 0.8 each. An axis needs at least 0.6, since 0.599 falls back to Builder. Rhythm also
// needs at least three weekdays: 3 qualifies and 2 does not. Lines quote the profile's own
// figures, which is why the hours and rhythm lines show 0.
TEST(RecapPersona, TheStrongestAxisWinsAndTheEarlierRowOnEqualScores) {
    struct Case { std::string_view name; std::vector<Recap::Axis> profile; int weekdays; std::string_view title, line, symbol; };
    const Case cases[] = {
        {"focus before output", scored({{Kind::output, 0.8}, {Kind::focus, 0.8}}), 5, "The Deep Diver",
         "85% of your time came in hour-plus stretches.", "brain.head.profile"},
        {"higher wins", scored({{Kind::output, 0.9}, {Kind::focus, 0.8}}), 5, "The Closer",
         "3 logs closed, 10 a week counts as full until there's history.", "checkmark.seal"},
        {"hours", scored({{Kind::hours, 0.6}}), 5, "The Marathoner", "0 h tracked against a 40 h working week.", "figure.run"},
        {"plan", scored({{Kind::plan, 0.7}}), 5, "The Planner", "70% of your plan kept.", "calendar.badge.checkmark"},
        {"rhythm", scored({{Kind::consistency, 1}}), 3, "The Metronome", "Time tracked on 0 of 5 weekdays.", "metronome"},
        {"rhythm of two days", scored({{Kind::consistency, 1}}), 2, "The Builder", "1 hours tracked.", "hammer"},
        {"variety", scored({{Kind::variety, 0.75}}), 5, "The Explorer", "0 projects · 0 tags on the go.", "safari"},
        {"just under", scored({{Kind::hours, 0.599}}), 5, "The Builder", "1 hours tracked.", "hammer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A single Monday-noon hour triggers no flavour, and with no tags the axes decide; the 3
        // closed logs feed the Closer line.
        auto got = persona(c.profile, grid({{0, 12, 3600}}), {}, 3, 3600, c.weekdays);
        EXPECT_EQ(got.title, c.title);
        EXPECT_EQ(got.line, c.line);
        EXPECT_EQ(got.symbol, c.symbol);
    }
}
