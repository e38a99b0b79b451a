/*
 * Checks how the planner tells that a Google Calendar event is a copy of one of its blocks.
 * blockId reads an id from an https /open/block/ link in the event's URL or notes. isCopy also
 * accepts notes that begin with the marker sentence. match finds the shown copied block a marked
 * event stands for by title and times, and standsIn says whether the event stands in for any
 * block, also accepting pennoak-mac block links. The rows pin the link shape, the marker's place
 * and the time tolerance.
 */
#include "QuillmarshCore/Planner/GoogleCopy.h"

#include "PlannerSamples.h"

#include <gtest/gtest.h>

namespace {

using PlannerSamples::at;

// Runs from 10:00 to 11:00 UTC; when copied it carries a GoogleEvent whose id is g- plus the block
// id, and only such blocks can be matched by title.
Schedule::Block titledBlock(std::string id, std::string title, bool copied = true) {
    Schedule::Block b;
    b.id = std::move(id);
    b.title = std::move(title);
    b.start = at("2025-03-04T10:00:00Z");
    b.end = at("2025-03-04T11:00:00Z");
    if (copied) b.google = Schedule::GoogleEvent{"g-" + b.id, std::nullopt, std::nullopt};
    return b;
}

// Counts only as the very start of the notes, in exactly this letter case.
const std::string marker = "Planned in Pennoak.";

}

TEST(GoogleCopy, ReadsTheOpenBlockLinkFromTheUrlOrTheNotes) {
    // The path must be exactly /open/block/<id>, optionally with a trailing slash, and the id is
    // percent-decoded; scheme and path are matched with case. When the URL gives nothing the notes
    // are searched. There the first link wins, a trailing dot is dropped while - and _ stay, and a
    // host containing < gives no match.
    const struct {
        const char* url;
        std::optional<std::string> notes;
        std::optional<std::string> id;
    } cases[] = {
        {"https://svc.example/open/block/b1", std::nullopt, "b1"},
        {"http://svc.example/open/block/b1/", std::nullopt, "b1"},
        {"https://svc.example/open/block/a%20b", std::nullopt, "a b"},
        {"https://svc.example/x/open/block/b1", std::nullopt, std::nullopt},
        {"https://svc.example/x/open/block/b1", "see https://svc.example/open/block/b2", "b2"},
        {"https://svc.example/Open/block/b1", std::nullopt, std::nullopt},
        {"HTTPS://svc.example/open/block/b1", std::nullopt, std::nullopt},
        {"pennoak-mac://block/b1", std::nullopt, std::nullopt},
        {"", marker + "\nhttps://svc.example/open/block/b-1_X.", "b-1_X"},
        {"", "https://svc.example/open/block/b1 https://svc.example/open/block/b2", "b1"},
        {"", "http://svc.example/a/open/block/b1", std::nullopt},
        {"", "https://svc.example/open/block/", std::nullopt},
        {"", "https://sv<c/open/block/b1", std::nullopt},
    };
    for (const auto& c : cases) {
        // Empty text means no URL; Url::parse is not called for it.
        auto url = *c.url ? Url::parse(c.url) : std::nullopt;
        EXPECT_EQ(GoogleCopy::blockId(url, c.notes), c.id) << c.url << " " << c.notes.value_or("");
    }
}

TEST(GoogleCopy, KnowsACopyByItsLinkOrItsMarker) {
    const std::string notes = marker + "\nOpen: https://svc.example/open/block/b1";
    const Date start = at("2025-03-04T10:00:00Z"), end = at("2025-03-04T11:00:00Z");
    EXPECT_EQ(GoogleCopy::blockId(std::nullopt, notes), "b1");
    EXPECT_TRUE(GoogleCopy::isCopy(std::nullopt, notes));
    EXPECT_TRUE(GoogleCopy::standsIn(std::nullopt, notes, "Other", start, end, {}));
    // match follows the link's id: b1 is found despite another title. With only b2 shown the link
    // gives nothing, even though b2's title and times would match.
    EXPECT_EQ(GoogleCopy::match(std::nullopt, notes, "Standup", start, end, {titledBlock("b1", "x")}), "b1");
    EXPECT_EQ(GoogleCopy::match(std::nullopt, notes, "Standup", start, end, {titledBlock("b2", "Standup")}), std::nullopt);

    EXPECT_TRUE(GoogleCopy::isCopy(std::nullopt, marker));
    for (const std::string& late : {"\n" + marker, " " + marker, "Notes. " + marker, std::string("planned in pennoak.")})
        EXPECT_FALSE(GoogleCopy::isCopy(std::nullopt, late)) << late;
    // isCopy ignores a pennoak-mac block link, but standsIn accepts one in the URL or in the
    // notes.
    EXPECT_FALSE(GoogleCopy::isCopy(Url::parse("pennoak-mac://block/b1"), std::nullopt));
    EXPECT_TRUE(GoogleCopy::standsIn(Url::parse("pennoak-mac://block/b1"), std::nullopt, "x", start, end, {}));
    EXPECT_TRUE(GoogleCopy::standsIn(std::nullopt, "Pennoak block \u00B7 pennoak-mac://block/b1", "x", start, end, {}));
    EXPECT_FALSE(GoogleCopy::standsIn(std::nullopt, "Lunch", "Standup", start, end, {titledBlock("b1", "Standup")}));
}

TEST(GoogleCopy, MatchesMarkedCopiesByTitleAndTimes) {
    const std::vector<Schedule::Block> shown{titledBlock("plain", "Standup", false), titledBlock("b1", "Standup"),
                                             titledBlock("b2", "Standup"), titledBlock("b3", "Review")};
    const struct {
        const char* name;
        std::string notes;
        const char* title;
        const char* start;
        const char* end;
        std::optional<std::string> id;
    } cases[] = {
        {"spaces around the title, start 30 s off", marker, " Standup ", "2025-03-04T10:00:30Z", "2025-03-04T11:00:00Z", "b1"},
        {"59.999 s off", marker, "Standup", "2025-03-04T09:59:00.001Z", "2025-03-04T11:00:59.999Z", "b1"},
        {"start a minute off", marker, "Standup", "2025-03-04T10:01:00Z", "2025-03-04T11:00:00Z", std::nullopt},
        {"end a minute off", marker, "Standup", "2025-03-04T10:00:00Z", "2025-03-04T10:59:00Z", std::nullopt},
        {"letter case", marker, "standup", "2025-03-04T10:00:00Z", "2025-03-04T11:00:00Z", std::nullopt},
        {"another title", marker + " More.", "Review", "2025-03-04T10:00:00Z", "2025-03-04T11:00:00Z", "b3"},
        {"no marker", "Standup notes", "Standup", "2025-03-04T10:00:00Z", "2025-03-04T11:00:00Z", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GoogleCopy::match(std::nullopt, c.notes, c.title, at(c.start), at(c.end), shown), c.id);
        // For every marked row standsIn is true exactly when match finds an id.
        EXPECT_EQ(GoogleCopy::standsIn(std::nullopt, c.notes, c.title, at(c.start), at(c.end), shown), c.id.has_value());
    }
    // A block without a Google copy is never matched by its title.
    EXPECT_EQ(GoogleCopy::match(std::nullopt, marker, "Standup", at("2025-03-04T10:00:00Z"), at("2025-03-04T11:00:00Z"),
                                {shown[0]}),
              std::nullopt);
}
