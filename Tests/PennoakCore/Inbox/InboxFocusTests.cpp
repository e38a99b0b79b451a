/*
 * Tests the InboxFocus helpers that choose what the inbox points at: the starting entry, a move by
 * a number of places, the entry to focus after a clear, the member an actor name names, and the
 * note a comment event quotes. Each helper takes plain vectors and optionals, so the tests build
 * their inputs inline.
 */
#include "PennoakCore/Inbox/InboxFocus.h"
#include "Tests/PennoakCore/Inbox/InboxSamples.h"

#include <gtest/gtest.h>

using namespace Pennoak;
using namespace std::chrono_literals;
using InboxSamples::at;
using InboxSamples::event;

namespace {

std::vector<InboxEntry> four(bool read) {
    std::vector<InboxEntry> out;
    // Four entries, a to d, all read at one instant or all unread.
    for (auto id : {"a", "b", "c", "d"}) out.push_back({event(id), read ? std::optional(at("2026-03-05T00:00:00Z")) : std::nullopt});
    return out;
}

}

TEST(InboxFocus, InitialAndStepStayWithinTheList) {
    auto entries = four(true);
    // With everything read, initial falls back to the first entry; once c is unread, c is chosen.
    EXPECT_EQ(InboxFocus::initial(entries)->id(), "a");
    entries[2].readAt.reset();
    EXPECT_EQ(InboxFocus::initial(entries)->id(), "c");
    EXPECT_EQ(InboxFocus::initial({}), std::nullopt);

    struct Case {
        std::optional<std::string> current;
        long by;
        std::optional<std::string> expected;
    };
    // Steps clamp at both ends; an unknown id or no id lands on a for the steps of 1 and 0 shown,
    // and on d for the negative ones.
    const Case cases[] = {
        {"d", 1, "d"}, {"a", -1, "a"}, {"b", 5, "d"}, {"b", 1, "c"}, {"c", 0, "c"},
        {"gone", 1, "a"}, {"gone", -1, "d"}, {std::nullopt, 0, "a"}, {std::nullopt, -2, "d"},
    };
    for (const auto& c : cases) EXPECT_EQ(InboxFocus::step(c.current, entries, c.by), c.expected) << c.current.value_or("-") << c.by;
    EXPECT_EQ(InboxFocus::step("a", {}, 1), std::nullopt);
}

TEST(InboxFocus, AfterClearingGoesToTheNextSurvivorElseTheNearestEarlierOne) {
    auto entries = four(false);
    // c and d go and nothing survives after c, so focus falls back to b, the nearest earlier one.
    EXPECT_EQ(InboxFocus::afterClearing({"c", "d"}, "c", entries), "b");
    EXPECT_EQ(InboxFocus::afterClearing({"b", "c"}, "b", entries), "d");
    EXPECT_EQ(InboxFocus::afterClearing({"c"}, "a", entries), "a");
    EXPECT_EQ(InboxFocus::afterClearing({"a", "b", "c", "d"}, "b", entries), std::nullopt);
    EXPECT_EQ(InboxFocus::afterClearing({"c"}, std::nullopt, entries), std::nullopt);
    EXPECT_EQ(InboxFocus::afterClearing({"x"}, "x", entries), std::nullopt);
}

TEST(InboxFocus, PersonIsTheOneMemberOfThatName) {
    std::vector<Person> members{{"1", "Ann Lee"}, {"2", "Bob"}};
    EXPECT_EQ(InboxFocus::person("ann lee ", members), (Person{"1", "Ann Lee"}));
    EXPECT_EQ(InboxFocus::person("ann lee", members, "1"), std::nullopt);
    // This actor name matches no one, not even a member whose name is exactly the same.
    EXPECT_EQ(InboxFocus::person("builder-bot (Ann)", {{"3", "builder-bot (Ann)"}}), std::nullopt);
    members.push_back({"3", "ANN LEE"});
    // Two members now match up to case, so the answer is ambiguous and empty; excluding id 3
    // leaves one.
    EXPECT_EQ(InboxFocus::person("Ann Lee", members), std::nullopt);
    EXPECT_EQ(InboxFocus::person("Ann Lee", members, "3"), (Person{"1", "Ann Lee"}));
}

TEST(InboxFocus, NoteContinuesTheQuotedStemByTheSameActorNearestInTime) {
    auto when = at("2026-03-05T14:07:09Z");
    InboxEntry comment{event("e", "note_added", "commented: \"Looks good, but the…\"", "Ann", when)};
    std::vector<Note> notes{
        {"other", "Bob", "Looks good, but the tests fail", when},
        {"far", "Ann", "Looks good, but the build is red", when - 1h},
        {"near", "Ann", "\n  Looks good, but the tests fail", when + 1min},
        {"tie", "Ann", "Looks good, but the docs", when - 1min},
        {"stem", "Ann", "Looks good, but th", when},
    };
    // near and tie are a minute either side of the event; far matches too but is an hour off, stem
    // is shorter than the quoted text, and other is Bob's.
    EXPECT_EQ(InboxFocus::note(comment, notes)->id, "near");
    notes.erase(notes.begin() + 2);
    EXPECT_EQ(InboxFocus::note(comment, notes)->id, "tie");
    EXPECT_EQ(InboxFocus::note(comment, {notes[0]}), std::nullopt);

    InboxEntry task{event("t", "task_assigned", "gave \"Looks good, but the…\"", "Ann", when)};
    EXPECT_EQ(InboxFocus::note(task, notes), std::nullopt);
    InboxEntry onlyEllipsis{event("o", "note_added", "said \"…\"", "Ann", when)};
    EXPECT_EQ(InboxFocus::note(onlyEllipsis, notes), std::nullopt);
}
