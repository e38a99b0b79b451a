/*
 * Tests how planner blocks are mirrored into a calendar. Each block yields a desired event whose
 * title, notes and block link are derived from it. Links and notes can be read back to block and
 * project ids. Planning compares the desired events with the calendar's existing ones and lists
 * what to create, update and remove. MemoryCalendar applies such plans with ids of its own, so the
 * last test can check that planning again after applying yields nothing to do.
 */
#include "QuillmarshCore/Planner/BlockMirror.h"

#include "PlannerSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using BlockMirror::Desired;
using BlockMirror::Existing;
using BlockMirror::Plan;

namespace {

// The same project id in both cases; links and read-back project ids always use the upper-case
// form, whichever case is passed in.
const std::string projectUpper = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
const std::string projectLower = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

using PlannerSamples::at;

// A block with a default one-hour slot and title, so tests only spell out what they vary.
Schedule::Block block(std::string id, const char* start = "2025-03-04T09:00:00Z",
                      const char* end = "2025-03-04T10:00:00Z", std::string title = "Plan") {
    Schedule::Block b;
    b.id = std::move(id);
    b.start = at(start);
    b.end = at(end);
    b.title = std::move(title);
    return b;
}

// Only the start varies; the end stays at the default 10:00 even when the start is later, as with
// the event a below.
Desired desired(std::string id, const char* start = "2025-03-04T09:00:00Z") {
    return Desired::forBlock(block(std::move(id), start), std::nullopt, std::nullopt);
}

// The event a desired one becomes once applied, under the calendar's id `id`.
Existing existing(std::string id, const Desired& d) {
    return {std::move(id), d.blockId, d.start, d.end, d.title, d.notes, d.url};
}

// A calendar that holds events the way the application's calendar store does: its own ids, and
// nothing but what a plan applies to it.
struct MemoryCalendar {
    struct Event {
        std::string id;
        Date start, end;
        std::string title, notes;
        std::optional<Url> url;
    };
    std::vector<Event> events;
    // Counts created events, so the ids the calendar assigns run ev0001, ev0002, … in creation
    // order.
    int made = 0;

    // Every event that names a block, as the caller lists them for the plan.
    std::vector<Existing> existing() const {
        std::vector<Existing> out;
        for (const auto& e : events)
            if (auto id = BlockMirror::blockId(e.url, e.notes))
                out.push_back({e.id, *id, e.start, e.end, e.title, e.notes, e.url});
        return out;
    }

    // Creations come first, then updates matched by event id, then removals, so an event that is
    // both updated and removed ends up gone.
    void apply(const Plan& plan) {
        for (const auto& d : plan.create) {
            char id[16];
            std::snprintf(id, sizeof id, "ev%04d", ++made);
            events.push_back({id, d.start, d.end, d.title, d.notes, d.url});
        }
        for (const auto& [id, d] : plan.update)
            for (auto& e : events)
                if (e.id == id) e = {id, d.start, d.end, d.title, d.notes, d.url};
        std::erase_if(events, [&](const Event& e) { return std::ranges::find(plan.remove, e.id) != plan.remove.end(); });
    }
};

// Turns blocks into desired events the way the application would, skipping the pending- blocks and
// those already copied to Google.
std::vector<Desired> mirrored(const std::vector<Schedule::Block>& blocks) {
    std::vector<Desired> out;
    for (const auto& b : BlockMirror::mirrorable(blocks, "pending-")) out.push_back(Desired::forBlock(b, std::nullopt, std::nullopt));
    return out;
}

}

TEST(BlockMirror, DescribesEachBlocksEvent) {
    // Leading and trailing whitespace, including tabs and the ideographic space, is trimmed from
    // the title; the notes hold a fixed label and the block link, and a non-billable block adds
    // billable=0 after the project.
    auto b1 = block("B1", "2025-03-04T09:00:00Z", "2025-03-04T10:00:00Z", " \tReview\u3000 ");
    b1.billable = false;
    Desired d = Desired::forBlock(b1, projectLower, std::nullopt);
    EXPECT_EQ(d.notes, "Pennoak block \u00B7 pennoak-mac://block/B1?project=" + projectUpper + "&billable=0");
    EXPECT_EQ(d.url.text, "pennoak-mac://block/B1?project=" + projectUpper + "&billable=0");
    EXPECT_EQ(d.title, "Review");
    EXPECT_EQ(d.start, b1.start);
    EXPECT_EQ(d.end, b1.end);

    auto b2 = block("B2", "2025-03-04T09:00:00Z", "2025-03-04T10:00:00Z", "  ");
    b2.items = {Schedule::BlockItem::make("web", 12, "WEB-12", "Fix login "),
                Schedule::BlockItem::make("web", 13, "WEB-13", "")};
    Desired two = Desired::forBlock(b2, std::nullopt, std::nullopt);
    // A blank title falls back to the fixed label; item lines follow after a blank line, each one
    // the key and its trimmed title, or the key alone when the title is empty.
    EXPECT_EQ(two.notes, "Pennoak block \u00B7 pennoak-mac://block/B2\n\nWEB-12 Fix login\nWEB-13");
    EXPECT_EQ(two.title, "Pennoak block");
    // A title override is used as given, without trimming.
    EXPECT_EQ(Desired::forBlock(b2, std::nullopt, "  Standup").title, "  Standup");
}

TEST(BlockMirror, BuildsBlockLinksThatReadBack) {
    const std::pair<const char*, const char*> links[] = {
        {"B1", "pennoak-mac://block/B1"},
        {"a/b", "pennoak-mac://block/a%2Fb"},
        {"a b?c#d%e", "pennoak-mac://block/a%20b%3Fc%23d%25e"},
        {"ñ.1", "pennoak-mac://block/%C3%B1.1"},
    };
    // Block ids are percent-encoded in the path, including '/', '?', '#', '%' and the bytes of
    // UTF-8, and blockId decodes them back both from the link and from notes that quote it.
    for (auto [id, text] : links) {
        Url link = BlockMirror::url(id, std::nullopt, true);
        EXPECT_EQ(link.text, text);
        EXPECT_EQ(BlockMirror::blockId(link), id) << text;
        EXPECT_EQ(BlockMirror::blockId(std::nullopt, "Pennoak block \u00B7 " + link.text), id) << text;
    }
    EXPECT_EQ(BlockMirror::url("B1", std::nullopt, false).text, "pennoak-mac://block/B1?billable=0");

    // Only the block host with a single path segment reads back; a query or a trailing slash is
    // allowed, but another scheme, host or a second segment is not.
    const std::pair<const char*, std::optional<std::string>> reads[] = {
        {"pennoak-mac://block/B1?project=x", "B1"}, {"pennoak-mac://block/B1/", "B1"},
        {"pennoak-mac://project/B1", std::nullopt}, {"other://block/B1", std::nullopt},
        {"pennoak-mac://block", std::nullopt},      {"pennoak-mac://block/A/B", std::nullopt},
    };
    for (auto [text, id] : reads) EXPECT_EQ(BlockMirror::blockId(Url::parse(text)), id) << text;
    EXPECT_EQ(BlockMirror::blockId(std::nullopt, std::nullopt), std::nullopt);
    // When the URL is no block link, the id comes from a block link inside the notes.
    EXPECT_EQ(BlockMirror::blockId(Url::parse("https://x.example"), "see pennoak-mac://block/B9 soon"), "B9");
}

TEST(BlockMirror, ReadsTheProjectFromTheLinkOrItsNotes) {
    auto withProject = Url::parse("pennoak-mac://block/B1?project=" + projectLower);
    auto withoutProject = Url::parse("pennoak-mac://block/B1");
    EXPECT_EQ(BlockMirror::projectId(withProject, std::nullopt), projectUpper);
    // Only a UUID-shaped value counts as a project; a non-UUID, a key without a value or another
    // host gives nullopt, and the notes serve when the URL carries no project.
    EXPECT_EQ(BlockMirror::projectId(Url::parse("pennoak-mac://block/B1?project=nope"), std::nullopt), std::nullopt);
    EXPECT_EQ(BlockMirror::projectId(Url::parse("pennoak-mac://block/B1?project"), std::nullopt), std::nullopt);
    EXPECT_EQ(BlockMirror::projectId(Url::parse("pennoak-mac://project/" + projectUpper), std::nullopt), std::nullopt);
    EXPECT_EQ(BlockMirror::projectId(withoutProject, "Pennoak block \u00B7 " + withProject->text), projectUpper);
    EXPECT_EQ(BlockMirror::projectId(std::nullopt, "no link"), std::nullopt);
}

TEST(BlockMirror, MirrorsBlocksThatAreNeitherPendingNorCopiedToGoogle) {
    auto copied = block("b2");
    copied.google = Schedule::GoogleEvent{"e1", std::nullopt, std::nullopt};
    const std::vector<Schedule::Block> blocks{block("b1"), copied, block("pending-3"), block("b4")};
    std::vector<std::string> ids;
    for (const auto& b : BlockMirror::mirrorable(blocks, "pending-")) ids.push_back(b.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"b1", "b4"}));
    // An empty prefix matches every id, so no block is mirrorable.
    EXPECT_TRUE(BlockMirror::mirrorable(blocks, "").empty());
}

TEST(BlockMirror, PlansCreationsUpdatesAndDeletions) {
    // a starts at 11:00, after b and c at 09:00, which is why creations come out as b, c, a.
    const Desired a = desired("a", "2025-03-04T11:00:00Z"), b = desired("b"), c = desired("c");
    Desired aMoved = a;
    aMoved.start += std::chrono::milliseconds(1);
    Desired aOtherLink = a;
    aOtherLink.url = *Url::parse("pennoak-mac://block/a?billable=0");
    Existing aWithoutUrl = existing("e1", a);
    aWithoutUrl.url.reset();

    const struct {
        const char* name;
        std::vector<Desired> desired;
        std::vector<Existing> existing;
        Plan plan;
    } cases[] = {
        {"nothing there yet: by start, then id", {a, c, b}, {}, {{b, c, a}, {}, {}}},
        {"the first of two desired events of a block", {a, aMoved}, {}, {{a}, {}, {}}},
        {"the smaller of two unchanged events stays", {a}, {existing("e2", a), existing("e1", a)}, {{}, {}, {"e2"}}},
        {"a millisecond is a change", {aMoved}, {existing("e1", a)}, {{}, {{"e1", aMoved}}, {}}},
        {"no URL on the event is no change", {a}, {aWithoutUrl}, {}},
        {"another URL is", {aOtherLink}, {existing("e1", a)}, {{}, {{"e1", aOtherLink}}, {}}},
        {"an event for no wanted block goes", {b}, {existing("e9", a), existing("e1", b)}, {{}, {}, {"e9"}}},
    };
    // Of two desired events for one block the first is kept, and of two matching events the one
    // with the smaller id stays while the other is removed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Plan plan = BlockMirror::plan(c.desired, c.existing);
        EXPECT_EQ(plan, c.plan);
        EXPECT_EQ(plan.isEmpty(), c.plan.create.empty() && c.plan.update.empty() && c.plan.remove.empty());
    }
    EXPECT_TRUE(BlockMirror::plan({}, {}).isEmpty());
    // Plan equality compares updates in order, so the same updates listed differently are unequal.
    EXPECT_NE((Plan{{}, {{"e1", a}, {"e2", b}}, {}}), (Plan{{}, {{"e2", b}, {"e1", a}}, {}}));
}

TEST(BlockMirror, LeavesEventsItDidNotMakeAlone) {
    const Desired b9 = desired("B9");
    // A person's own event that mentions the block, and an event whose link sits only in its notes'
    // first line, both listed because their notes name the block.
    Existing mention{"e0", "B9", b9.start, b9.end, "Lunch", "Ask about pennoak-mac://block/B9 today"};
    Existing mirrorWithoutUrl{"e5", "B9", b9.start, b9.end, b9.title, b9.notes};
    // Both events name B9, but only the one with the mirror's own title and notes counts as a
    // mirror.
    EXPECT_FALSE(BlockMirror::isMirrorEvent(mention));
    EXPECT_TRUE(BlockMirror::isMirrorEvent(mirrorWithoutUrl));

    // plan never updates or removes the mention: it creates B9 next to it, matches the real mirror
    // when there is one, and removes only that mirror once B9 is no longer wanted.
    EXPECT_EQ(BlockMirror::plan({}, {mention}), Plan{});
    EXPECT_EQ(BlockMirror::plan({b9}, {mention}), (Plan{{b9}, {}, {}}));
    EXPECT_EQ(BlockMirror::plan({b9}, {mention, mirrorWithoutUrl}), Plan{});
    EXPECT_EQ(BlockMirror::plan({}, {mention, mirrorWithoutUrl}), (Plan{{}, {}, {"e5"}}));
}

TEST(BlockMirror, BringsACalendarInLineAndThenLeavesItBe) {
    MemoryCalendar calendar;
    // A person's own event that only mentions b1, which must survive every plan.
    calendar.events.push_back({"mine", at("2025-03-04T12:00:00Z"), at("2025-03-04T13:00:00Z"), "Lunch",
                               "Moved from pennoak-mac://block/b1", std::nullopt});
    auto copied = block("g1");
    copied.google = Schedule::GoogleEvent{"e1", std::nullopt, std::nullopt};
    std::vector<Schedule::Block> blocks{block("b1"), block("a/b", "2025-03-05T09:00:00Z", "2025-03-05T09:30:00Z"),
                                        copied, block("pending-1")};

    calendar.apply(BlockMirror::plan(mirrored(blocks), calendar.existing()));
    // Only b1 and a/b are created beside the own event, since g1 is on Google and pending-1 is
    // pending, and planning again finds nothing to do.
    ASSERT_EQ(calendar.events.size(), 3u);
    EXPECT_TRUE(BlockMirror::plan(mirrored(blocks), calendar.existing()).isEmpty());

    // Retitling b1 and dropping a/b should yield one update and one removal, after which the
    // calendar is stable again with the own event still first.
    blocks[0].title = "Plan v2";
    blocks.erase(blocks.begin() + 1);
    Plan next = BlockMirror::plan(mirrored(blocks), calendar.existing());
    EXPECT_EQ(next.update.size(), 1u);
    EXPECT_EQ(next.remove.size(), 1u);
    EXPECT_TRUE(next.create.empty());
    calendar.apply(next);
    EXPECT_TRUE(BlockMirror::plan(mirrored(blocks), calendar.existing()).isEmpty());
    ASSERT_EQ(calendar.events.size(), 2u);
    EXPECT_EQ(calendar.events[0].title, "Lunch");
    EXPECT_EQ(calendar.events[1].title, "Plan v2");
}
