/*
 * Exercises DueDate and DueMirror. DueDate reads yyyy-mm-dd text as the instant a day starts in a
 * calendar's zone, writes an instant back as that zone's day, and grades an item's due day against
 * a current instant. DueMirror derives one desired calendar event per dated log and plans which
 * existing events to create, update or remove. Calendars come from calendarIn and instants from
 * at, both from ModelSamples. Most tests are table-driven and stream the row's text into each
 * failure, so a failing row names itself.
 */
#include "PennoakCore/Models/DueDate.h"

#include "PennoakCore/ModelSamples.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Pennoak;
using namespace std::chrono_literals;

using ModelSamples::at;
using ModelSamples::calendarIn;

// Only real days parse. Impossible month or day numbers, too few or too many parts, a time suffix,
// an out-of-range year and empty text are all refused. Unpadded fields, a leading plus and a
// doubled dash are accepted and give the same start as the plain form.
TEST(DueDate, ReadsRealDaysOnly) {
    auto calendar = calendarIn("Europe/Berlin");
    struct Case {
        const char* text;
        // This is the expected start of the day written in UTC, or nullopt where the text must be
        // refused. Berlin is one hour ahead of UTC in winter and two in summer, so local midnight
        // falls at 23:00 or 22:00 UTC on the day before.
        std::optional<const char*> midnight;
    };
    const Case cases[] = {
        {"2026-03-07", "2026-03-06T23:00:00Z"},
        {"2026-3-7", "2026-03-06T23:00:00Z"},
        {"+2026-03-07", "2026-03-06T23:00:00Z"},
        {"2026--03-07", "2026-03-06T23:00:00Z"},
        {"2026-06-30", "2026-06-29T22:00:00Z"},
        {"2026-02-30", std::nullopt},
        {"2026-06-31", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-00-10", std::nullopt},
        {"2026-03", std::nullopt},
        {"2026-03-07-01", std::nullopt},
        {"2026-03-07T10:00:00Z", std::nullopt},
        {"99999999999-01-01", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto date = DueDate::date(c.text, *calendar);
        // ASSERT returns from the whole test when presence differs, so the dereference below never
        // touches an empty date.
        ASSERT_EQ(date.has_value(), c.midnight.has_value()) << c.text;
        if (date) { EXPECT_EQ(Iso8601::format(*date), *c.midnight) << c.text; }
    }
}

// Day starts are found per local calendar day, not by adding 24 hours. In New York the
// spring-forward day lasts 23 hours, the fall-back day 25, and an ordinary month boundary 24.
TEST(DueDate, DaysAroundDaylightSavingChangesAreCalendarDays) {
    auto newYork = calendarIn("America/New_York");
    // Subtracts the two day-start instants and truncates to whole hours. Both texts must parse,
    // because the optionals are dereferenced unchecked.
    auto hoursBetween = [&](const char* a, const char* b) {
        return std::chrono::duration_cast<std::chrono::hours>(*DueDate::date(b, *newYork) - *DueDate::date(a, *newYork))
            .count();
    };
    EXPECT_EQ(hoursBetween("2026-03-08", "2026-03-09"), 23);
    EXPECT_EQ(hoursBetween("2026-11-01", "2026-11-02"), 25);
    EXPECT_EQ(hoursBetween("2026-03-31", "2026-04-01"), 24);

    // Midnight did not exist in São Paulo on 2018-11-04: the day starts at 01:00.
    auto saoPaulo = calendarIn("America/Sao_Paulo");
    // The clocks jumped from 00:00 to 01:00 here, so the day begins at the first local time that
    // exists. That is 01:00 at UTC-2, which is 03:00 UTC, and writing it back still names the same
    // day.
    auto start = DueDate::date("2018-11-04", *saoPaulo);
    ASSERT_TRUE(start);
    EXPECT_EQ(Iso8601::format(*start), "2018-11-04T03:00:00Z");
    EXPECT_EQ(DueDate::string(*start, *saoPaulo), "2018-11-04");

    // A calendar its owner made strict reads the same days: whether a day is real is judged by
    // reading it back, not by the calendar refusing it.
    saoPaulo->setLenient(false);
    // The strict calendar must return the identical start instant and must still refuse a day that
    // does not exist.
    EXPECT_EQ(DueDate::date("2018-11-04", *saoPaulo), start);
    EXPECT_EQ(DueDate::date("2018-02-30", *saoPaulo), std::nullopt);
    // Urgency is judged against the local day of now. Noon UTC is 10:00 in São Paulo, so a due day
    // one day ahead is soon and one day behind is overdue.
    Item item;
    item.status = Status::backlog;
    item.dueOn = "2018-11-05";
    EXPECT_EQ(DueDate::state(item, at("2018-11-04T12:00:00Z"), *saoPaulo), DueDate::State::soon);
    item.dueOn = "2018-11-03";
    EXPECT_EQ(DueDate::state(item, at("2018-11-04T12:00:00Z"), *saoPaulo), DueDate::State::overdue);
}

// Each instant is written as its day in that zone, and a day read and then written comes back
// unchanged. Tokyo at UTC+9 puts 23:30 UTC on the next day, while Los Angeles at UTC-7 keeps it on
// the same day. London in summer time rolls over at exactly 23:00 UTC, so one millisecond earlier
// is still the earlier day. Kiritimati at UTC+14 reaches the next day at 10:00 UTC.
TEST(DueDate, WritesTheDayOfTheCalendarsZone) {
    struct Case {
        const char* zone;
        const char* instant;
        const char* day;
    };
    const Case cases[] = {
        {"Asia/Tokyo", "2026-03-31T23:30:00Z", "2026-04-01"},
        {"America/Los_Angeles", "2026-03-31T23:30:00Z", "2026-03-31"},
        {"Europe/London", "2026-03-31T23:30:00Z", "2026-04-01"},
        {"Europe/London", "2026-03-31T22:59:59.999Z", "2026-03-31"},
        {"UTC", "2026-12-31T23:59:59.999Z", "2026-12-31"},
        {"Pacific/Kiritimati", "2026-12-31T10:00:00Z", "2027-01-01"},
    };
    for (const auto& c : cases) {
        auto calendar = calendarIn(c.zone);
        EXPECT_EQ(DueDate::string(at(c.instant), *calendar), c.day) << c.zone << " " << c.instant;
        // Reading the day as its start instant and writing it back must not shift it by the zone's
        // offset.
        EXPECT_EQ(DueDate::string(*DueDate::date(c.day, *calendar), *calendar), c.day) << c.zone;
    }
}

// The state is chosen from the person's local today. In these rows a due day before today is
// overdue, today or tomorrow is soon, and two or more days ahead is later, for backlog,
// in-progress and stuck items alike. A done item and unreadable due text give no state.
TEST(DueDate, UrgencyInThePersonsZone) {
    using State = DueDate::State;
    struct Case {
        const char* zone;
        const char* now;
        const char* due;
        Status status;
        // nullopt means no urgency is shown at all.
        std::optional<State> state;
    };
    const Case cases[] = {
        // One instant at a month end: the last of March in Los Angeles, the first of April in Tokyo and London
        // (a few days after London's change to summer time).
        {"America/Los_Angeles", "2026-03-31T23:30:00Z", "2026-03-30", Status::backlog, State::overdue},
        {"America/Los_Angeles", "2026-03-31T23:30:00Z", "2026-03-31", Status::backlog, State::soon},
        {"America/Los_Angeles", "2026-03-31T23:30:00Z", "2026-04-01", Status::backlog, State::soon},
        {"America/Los_Angeles", "2026-03-31T23:30:00Z", "2026-04-02", Status::backlog, State::later},
        {"Asia/Tokyo", "2026-03-31T23:30:00Z", "2026-03-31", Status::inProgress, State::overdue},
        {"Asia/Tokyo", "2026-03-31T23:30:00Z", "2026-04-02", Status::inProgress, State::soon},
        {"Asia/Tokyo", "2026-03-31T23:30:00Z", "2026-04-03", Status::inProgress, State::later},
        {"Europe/London", "2026-03-31T23:30:00Z", "2026-03-31", Status::stuck, State::overdue},
        {"Europe/London", "2026-03-31T23:30:00Z", "2026-04-01", Status::stuck, State::soon},
        // Across New York's 23-hour day: two days after the 7th start at midnight on the 9th, 47 hours on.
        {"America/New_York", "2026-03-07T17:00:00Z", "2026-03-08", Status::backlog, State::soon},
        {"America/New_York", "2026-03-07T17:00:00Z", "2026-03-09", Status::backlog, State::later},
        {"America/New_York", "2026-03-08T07:30:00Z", "2026-03-07", Status::backlog, State::overdue},
        {"America/New_York", "2026-03-08T07:30:00Z", "2026-03-09", Status::backlog, State::soon},
        // The 25-hour day in autumn: the last millisecond of the 1st is still the 1st.
        {"America/New_York", "2026-11-02T04:59:59.999Z", "2026-11-01", Status::backlog, State::soon},
        {"America/New_York", "2026-11-02T05:00:00Z", "2026-11-01", Status::backlog, State::overdue},
        // No state.
        {"America/New_York", "2026-03-08T07:30:00Z", "2026-03-01", Status::done, std::nullopt},
        {"America/New_York", "2026-03-08T07:30:00Z", "2026-02-30", Status::backlog, std::nullopt},
    };
    // The calendar returned by calendarIn is dereferenced in place; the temporary lives until the
    // end of the full expression, which covers the state call.
    for (const auto& c : cases) {
        Item item;
        item.status = c.status;
        item.dueOn = c.due;
        EXPECT_EQ(DueDate::state(item, at(c.now), *calendarIn(c.zone)), c.state) << c.zone << " " << c.due;
    }
    // An open item with no due day still gets no state.
    Item undated;
    undated.status = Status::backlog;
    EXPECT_EQ(DueDate::state(undated, at("2026-03-08T07:30:00Z"), *calendarIn("UTC")), std::nullopt);
}

// Builds a log in a project, deriving the ref from the number (12 gives KEP-12). Status defaults
// to backlog, so only rows that need another status pass one.
Item log(const char* slug, std::int64_t number, const char* title, std::optional<std::string> due,
         Status status = Status::backlog) {
    Item item;
    item.project.slug = slug;
    item.number = number;
    item.ref = "KEP-" + std::to_string(number);
    item.title = title;
    item.dueOn = due;
    item.status = status;
    return item;
}

// A desired event is keyed by slug and number joined with '#'. It carries the due text as its day,
// a title prefixed with the ref, and an app link to the log. An undated log yields an empty day.
TEST(DueMirror, DesiredEventOfALog) {
    auto desired = DueMirror::Desired::forItem(log("alpha", 12, "Fix login", "2026-03-07"));
    EXPECT_EQ(desired.key, "alpha#12");
    EXPECT_EQ(desired.day, "2026-03-07");
    EXPECT_EQ(desired.title, "Due: KEP-12 Fix login");
    EXPECT_EQ(desired.url.text, "pennoak-mac://log/alpha/12");
    EXPECT_EQ(DueMirror::Desired::forItem(log("alpha", 1, "T", std::nullopt)).day, "");
    // A slug that could not stand in a link still gives back its own key.
    auto odd = DueMirror::Desired::logUrl("my board/2", 3);
    // A space becomes %20 and the slash %2F, so the slash inside the slug cannot be mistaken for
    // the separator before the number.
    EXPECT_EQ(odd.text, "pennoak-mac://log/my%20board%2F2/3");
    EXPECT_EQ(DueMirror::key(odd), "my board/2#3");
}

// The key comes from the event's link when that is a well-formed log link: lower-case scheme and
// host, exactly a slug and a number, digits only, with leading zeros kept as written. Otherwise
// the notes are searched for a log link standing as its own whitespace-delimited word; trailing
// punctuation spoils it. When both the link and the notes hold one, the link wins.
TEST(DueMirror, KeysFromLinksAndNotes) {
    struct Case {
        std::optional<const char*> url;
        std::optional<const char*> notes;
        std::optional<const char*> key;
    };
    const Case cases[] = {
        {"pennoak-mac://log/alpha/12", std::nullopt, "alpha#12"},
        {"pennoak-mac://log/alpha/012", std::nullopt, "alpha#012"},
        {"pennoak-mac://log/alpha/12/extra", std::nullopt, std::nullopt},
        {"pennoak-mac://log/alpha/x", std::nullopt, std::nullopt},
        {"pennoak-mac://log/alpha", std::nullopt, std::nullopt},
        {"Pennoak-Mac://log/alpha/12", std::nullopt, std::nullopt},
        {"pennoak-mac://LOG/alpha/12", std::nullopt, std::nullopt},
        {"https://log/alpha/12", std::nullopt, std::nullopt},
        {std::nullopt, "Open pennoak-mac://log/alpha/12 in the app", "alpha#12"},
        {"https://elsewhere/", "see\tpennoak-mac://log/beta/3\nthanks", "beta#3"},
        {"pennoak-mac://log/alpha/12", "pennoak-mac://log/beta/3", "alpha#12"},
        {std::nullopt, "pennoak-mac://log/alpha/12. Done", std::nullopt},
        {std::nullopt, "PENNOAK-MAC://log/alpha/12", std::nullopt},
        {std::nullopt, "nothing here", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<Url> url = c.url ? Url::parse(*c.url) : std::nullopt;
        // Absent columns stay nullopt, so key sees a missing link or missing notes rather than
        // empty text.
        std::optional<std::string> notes = c.notes ? std::optional<std::string>(*c.notes) : std::nullopt;
        std::optional<std::string> expected = c.key ? std::optional<std::string>(*c.key) : std::nullopt;
        EXPECT_EQ(DueMirror::key(url, notes), expected) << c.url.value_or("-") << " / " << c.notes.value_or("-");
    }
}

// A plan lists events to create, events to update by id together with their new desired state, and
// ids to remove. An event whose day and title already match is left alone. Events are removed when
// their log is done, undated or absent from the items, and when they duplicate another event's
// key. For the duplicated key, e1 is expected to be kept and moved while e9 is removed, even
// though e9 already has the right day.
TEST(DueMirror, PlanKeepsOneEventPerOpenLog) {
    std::vector<Item> items = {
        log("alpha", 12, "Fix login", "2026-03-07"),
        log("alpha", 12, "A second copy of the same log", "2026-04-01"),  // the first wins
        log("alpha", 13, "Moved", "2026-03-09"),
        log("alpha", 14, "Unchanged", "2026-03-10"),
        log("alpha", 15, "Finished", "2026-03-11", Status::done),
        log("alpha", 16, "Undated", std::nullopt),
        log("beta", 2, "Nothing yet", "not a day"),
        log("alpha", 3, "New too", "2026-03-12"),
    };
    std::vector<DueMirror::Existing> existing = {
        {"e9", "alpha#12", "2026-03-07", "Due: KEP-12 Fix login"},  // duplicate of e1: removed
        {"e1", "alpha#12", "2026-03-06", "Due: KEP-12 Fix login"},  // kept, moved to the 7th
        {"e5", "alpha#15", "2026-03-11", "Due: KEP-15 Finished"},   // log done: removed
        {"e2", "alpha#13", "2026-03-09", "Due: KEP-13 Old title"},  // retitled
        {"e3", "alpha#14", "2026-03-10", "Due: KEP-14 Unchanged"},  // left alone
        {"e0", "gamma#1", "2026-03-10", "Due: KEP-1 Gone"},         // no such log: removed
        {"e4", "alpha#16", "2026-03-10", "Due: KEP-16 Undated"},    // no due day any more: removed
    };
    auto plan = DueMirror::plan(items, existing);
    // want rebuilds the desired event from the same item, so the expected plan cannot drift from
    // what forItem produces.
    auto want = [&](size_t i) { return DueMirror::Desired::forItem(items[i]); };
    // Creates, updates and removals are compared in the order listed here; creates come out as
    // alpha#3 before beta#2, not in item order.
    DueMirror::Plan expected{
        {want(7), want(6)},
        {{"e1", want(0)}, {"e2", want(2)}},
        {"e0", "e4", "e5", "e9"},
    };
    EXPECT_EQ(plan, expected);
    EXPECT_FALSE(plan.isEmpty());

    // An event that already matches its only open log yields an empty plan, and so do no items
    // with no events.
    std::vector<DueMirror::Existing> settled = {{"x", "alpha#14", "2026-03-10", "Due: KEP-14 Unchanged"}};
    EXPECT_TRUE(DueMirror::plan({items[3]}, settled).isEmpty());
    EXPECT_TRUE(DueMirror::plan({}, {}).isEmpty());
}

}
