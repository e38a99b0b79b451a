/*
 * Checks, against fixed tables, how the planner builds and reads pennoak-mac links and how it
 * places overlapping blocks. BlockLink writes project and event links, then reads back an event
 * kind, a billable flag, a block id and the project a block belongs to. The billable flag comes
 * from the link or from a link quoted in the notes, and the project comes from a link id or from
 * the title. LaneLayout::assign turns time intervals into side-by-side slots. Each row streams its
 * input into the failure message, so a failing row can be found.
 */
#include "QuillmarshCore/Planner/Blocks.h"

#include "PlannerSamples.h"

#include <gtest/gtest.h>

namespace {

// Upper-case spelling of the id; BlockLink::url is expected to produce it from the lower-case
// spelling.
const std::string acmeId = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// Only id, name and archived are set; archived defaults to false, so rows describe live projects
// unless they say otherwise.
Project project(std::string id, std::string name, bool archived = false) {
    Project p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.archived = archived;
    return p;
}

// Returns whatever Url::parse gives, so a row can pass no link at all when its text does not
// parse.
std::optional<Url> link(const char* text) { return Url::parse(text); }

using PlannerSamples::at;

}

TEST(BlockLink, BuildsLinksAndReadsKindsAndBillableFlags) {
    // A billable project gets the bare link; only a non-billable one gains the ?billable=0 query.
    EXPECT_EQ(BlockLink::url("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", true), "pennoak-mac://project/" + acmeId);
    EXPECT_EQ(BlockLink::url(acmeId, false), "pennoak-mac://project/" + acmeId + "?billable=0");
    EXPECT_EQ(BlockLink::url(EventKind::personal), "pennoak-mac://event?kind=personal");
    EXPECT_EQ(BlockLink::eventKind("Personal"), std::nullopt);

    // The scheme must be lower case and the host must be event. A missing, valueless or unknown
    // kind gives EventKind::event, because kind values are matched with case. Any other host gives
    // nullopt.
    const std::pair<const char*, std::optional<EventKind>> kinds[] = {
        {"pennoak-mac://event?kind=personal", EventKind::personal},
        {"pennoak-mac://event", EventKind::event},
        {"pennoak-mac://event?kind=Personal", EventKind::event},
        {"pennoak-mac://event?kind", EventKind::event},
        {"PENNOAK-MAC://event?kind=personal", std::nullopt},
        {"pennoak-mac://project/x", std::nullopt},
        {"pennoak-mac://google?kind=personal", std::nullopt},
    };
    for (auto [text, expected] : kinds) EXPECT_EQ(BlockLink::kind(link(text)), expected) << text;
    EXPECT_EQ(BlockLink::kind(std::nullopt), std::nullopt);

    struct Case {
        const char* url;
        std::optional<std::string> notes;
        bool billable;
    };
    // A link that carries billable decides with its first value: 1, empty or bare keeps billing
    // on, while FALSE or no turns it off. A block link decides alone even without the query.
    // Otherwise a block link in the notes is read, with a trailing comma cut off, and an event
    // link in the notes is ignored. With nothing to read the block is billable.
    const Case cases[] = {
        {"pennoak-mac://project/x?billable=FALSE", std::nullopt, false},
        {"pennoak-mac://project/x?billable=1", std::nullopt, true},
        {"pennoak-mac://project/x?billable=", std::nullopt, true},
        {"pennoak-mac://project/x?billable", std::nullopt, true},
        {"pennoak-mac://project/x?billable=1&billable=0", std::nullopt, true},
        {"pennoak-mac://block?billable=no", std::nullopt, false},
        {"pennoak-mac://block/B1", "pennoak-mac://block/B1?billable=0", true},
        {"pennoak-mac://event?kind=event", "see pennoak-mac://block/B1?billable=0 here", false},
        {"", "Planned: pennoak-mac://block/B1?billable=0, thanks", false},
        {"", "Planned: pennoak-mac://block/B1?billable=0", false},
        {"", "pennoak-mac://event?billable=0", true},
        {"", std::nullopt, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlockLink::billable(link(c.url), c.notes), c.billable) << c.url << " " << c.notes.value_or("");
}

TEST(BlockLink, ReadsBlockIdsFromLinksAndNotes) {
    // The single path part is percent-decoded, and a trailing slash is allowed; no path, two parts
    // or a Block host in another case give nullopt.
    const std::pair<const char*, std::optional<std::string>> ids[] = {
        {"pennoak-mac://block/B1", "B1"},        {"pennoak-mac://block/B1/?billable=0", "B1"},
        {"pennoak-mac://block/a%2Fb", "a/b"},    {"pennoak-mac://block", std::nullopt},
        {"pennoak-mac://block/A/B", std::nullopt}, {"pennoak-mac://Block/B1", std::nullopt},
    };
    for (auto [text, expected] : ids) EXPECT_EQ(BlockLink::blockId(*Url::parse(text)), expected) << text;
    // The link is cut before the trailing ".)", so the id read back is just B1.
    auto fromNotes = BlockLink::inNotes("Open pennoak-mac://block/B1.) Then lunch.", false);
    ASSERT_TRUE(fromNotes);
    EXPECT_EQ(BlockLink::blockId(*fromNotes), "B1");
    // Notes holding only a project link, or no link, give no block link.
    EXPECT_FALSE(BlockLink::inNotes("pennoak-mac://project/x", false));
    EXPECT_FALSE(BlockLink::inNotes("no link", true));
}

TEST(BlockLink, FindsTheProjectByLinkOrByTitle) {
    const std::vector<Project> projects{project(acmeId, "Acme"), project("1A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "Acme Corp"),
                                        project("2A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "Old", true)};
    // The title must start with a project name, compared without case after leading spaces. The
    // name must end the title or be followed by a character that is neither letter nor digit, so
    // Acme2 and Acmeville miss. The longer name wins where both fit. The archived project is not
    // found by title.
    const std::pair<const char*, std::optional<std::string>> titles[] = {
        {"  acme corp: weekly", "Acme Corp"}, {"Acme-site review", "Acme"}, {"Acme", "Acme"},
        {"Acme2 launch", std::nullopt},       {"Acmeville", std::nullopt},  {"Old times", std::nullopt},
    };
    for (auto [title, expected] : titles) {
        auto found = BlockLink::project(title, std::nullopt, projects);
        EXPECT_EQ(found ? std::optional(found->name) : std::nullopt, expected) << title;
    }
    // A project link is matched by id without case and wins over the title, even for an archived
    // project.
    auto old = BlockLink::project("Acme", link("pennoak-mac://project/2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), projects);
    EXPECT_EQ(old ? old->name : "", "Old");
    // A link to an unknown id falls back to the title.
    auto stranger = BlockLink::project("Acme", link("pennoak-mac://project/3A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"), projects);
    EXPECT_EQ(stranger ? stranger->name : "", "Acme");
    // A link that isn't a project link gives no project, not even by title.
    EXPECT_FALSE(BlockLink::project("Acme", link("pennoak-mac://event?kind=event"), projects));
}

TEST(LaneLayout, PlacesOverlappingBlocksSideBySide) {
    using LaneLayout::Slot;
    auto span = [](const char* from, const char* to) {
        return DateInterval::between(at((std::string("2025-03-04T") + from + ":00Z").c_str()),
                                     at((std::string("2025-03-04T") + to + ":00Z").c_str()));
    };
    EXPECT_TRUE(LaneLayout::assign({}).empty());
    // 09:00-10:00 takes lane 0, and 09:30-11:00 overlaps it, so it takes lane 1. 10:00-10:30
    // starts where the first ends, so lane 0 is free again. All three form one group of two lanes,
    // so each slot's second number is 2.
    EXPECT_EQ(LaneLayout::assign({span("09:00", "10:00"), span("09:30", "11:00"), span("10:00", "10:30")}),
              (std::vector<Slot>{{0, 2}, {1, 2}, {0, 2}}));
    // Touching ends do not overlap: both keep lane 0 in a one-lane group.
    EXPECT_EQ(LaneLayout::assign({span("09:00", "10:00"), span("10:00", "11:00")}), (std::vector<Slot>{{0, 1}, {0, 1}}));
    // With equal starts the longer block gets lane 0 whichever comes first in the input, and slots
    // stay in input order.
    EXPECT_EQ(LaneLayout::assign({span("09:00", "09:30"), span("09:00", "11:00")}), (std::vector<Slot>{{1, 2}, {0, 2}}));
    EXPECT_EQ(LaneLayout::assign({span("09:00", "11:00"), span("09:00", "09:30")}), (std::vector<Slot>{{0, 2}, {1, 2}}));
}
