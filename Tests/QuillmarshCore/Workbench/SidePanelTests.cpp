/*
 * Tests side panel widths and the window layout. SidePanel clamps its width, and SidePanels reads
 * and writes per-centre panels as JSON and supplies defaults and legacy sets. Drag arithmetic is
 * tested for both the side panel and the sidebar. WindowRoom's static functions share the window's
 * width among sidebar, centre and side panel. SidePanel values are compared whole, so each
 * equality checks both the open flag and the width.
 */
#include "QuillmarshCore/Workbench/SidePanel.h"
#include "Platform/Json.h"
#include "QuillmarshCore/Workbench/WindowRoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Serves both as an invalid width and as an unbounded available size.
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(SidePanelWidth, EverySetterHoldsItBetween300And640) {
    struct Case {
        double given, kept;
    };
    // Widths below 300 or above 640 are pulled to the nearer bound. NaN and both infinities fall
    // back to 360 instead of being clamped. The constructor, setWidth and fromJson all apply this
    // rule.
    const Case cases[] = {{299.9, 300}, {640.1, 640}, {std::nan(""), 360}, {inf, 360}, {-inf, 360}, {500, 500}};
    for (const auto& c : cases) {
        EXPECT_EQ(SidePanel(true, c.given).width(), c.kept) << c.given;
        SidePanel panel;
        panel.setWidth(c.given);
        EXPECT_EQ(panel.width(), c.kept) << c.given;
    }
    EXPECT_EQ(SidePanel::fromJson(Json::parse(R"({"width": 299.9})")).width(), 300);
    EXPECT_EQ(SidePanel::fromJson(Json::parse(R"({"width": 640.1})")).width(), 640);
}

TEST(SidePanelsJson, ReadsEntriesLenientlyAndKeepsUnknownKeys) {
    // Each centre entry is read on its own. A width that is not a number falls back to 360, and
    // open defaults to true. An entry that is not an object is dropped, so lab gets its standard
    // panel. An unknown key like mystery survives into toJson with its width filled in. A
    // top-level array yields no entries at all.
    auto panels = SidePanels::fromJson(Json::parse(
        R"({"code": {"open": false, "width": 420}, "map": {"width": "x"}, "lab": 3, "board": {}, "mystery": {"open": false}})"));
    EXPECT_EQ(panels[TarnCentre::code], SidePanel(false, 420));
    EXPECT_EQ(panels[TarnCentre::map], SidePanel(true, 360));
    EXPECT_EQ(panels[TarnCentre::lab], SidePanel(false, 360));  // dropped: the standard panel
    EXPECT_EQ(panels[TarnCentre::board], SidePanel(true, 360));
    EXPECT_EQ(panels.toJson()["mystery"], Json::parse(R"({"open": false, "width": 360.0})"));
    EXPECT_FALSE(panels.toJson().contains("lab"));
    EXPECT_TRUE(SidePanels::fromJson(Json::parse("[1]")).byCentre.empty());
}

TEST(SidePanels, StandardAndLegacyPanels) {
    SidePanels none;
    // Without a stored entry, code opens at 320, lab is closed at 360, and other centres such as
    // harness open at 360. legacy(true) stores nothing. legacy(false) stores four closed panels
    // and leaves code at its default.
    EXPECT_EQ(none[TarnCentre::code], SidePanel(true, 320));
    EXPECT_EQ(none[TarnCentre::lab], SidePanel(false, 360));
    EXPECT_EQ(none[TarnCentre::harness], SidePanel(true, 360));
    EXPECT_TRUE(SidePanels::legacy(true).byCentre.empty());
    auto closed = SidePanels::legacy(false);
    EXPECT_EQ(closed.byCentre.size(), 4u);
    for (auto centre : {TarnCentre::terminals, TarnCentre::board, TarnCentre::pullRequests, TarnCentre::tollgrave})
        EXPECT_EQ(closed[centre], SidePanel(false, 360));
    EXPECT_EQ(closed[TarnCentre::code], SidePanel(true, 320));
}

TEST(SidePanelDrag, SmallDragsChangeNothingAndWideningNeverShrinks) {
    SidePanel panel(true, 400);
    // Deltas of 1.5 or less change nothing, and a positive delta narrows: 400 − 2 = 398. Widening
    // never goes below the stored width: 350 + 10 = 360 is under 400, so 400 is kept. 400 − 500
    // falls below the minimum and is clamped to 300.
    EXPECT_EQ(panel.resized(1.5, 400), 400);
    EXPECT_EQ(panel.resized(-1.5, 400), 400);
    EXPECT_EQ(panel.resized(2, 400), 398);
    EXPECT_EQ(panel.resized(-10, 350), 400);  // drawn narrower than stored: widening keeps the stored width
    EXPECT_EQ(panel.resized(500, 400), 300);
    EXPECT_EQ(panel.drawnWidth(1000, 800), 300);
    EXPECT_EQ(panel.drawnWidth(inf, 800), 400);

    // For the sidebar the sign is reversed, so a positive delta widens: 320 + 2 = 322. Widening
    // from a narrower drawing keeps the stored 350, because 300 + 5 is less. Narrowing starts from
    // the drawn width: 300 − 5 = 295.
    EXPECT_EQ(WindowRoom::sidebarResized(320, 320, 1.5, 400), 320);
    EXPECT_EQ(WindowRoom::sidebarResized(320, 320, 2, 400), 322);
    EXPECT_EQ(WindowRoom::sidebarResized(350, 300, 5, 400), 350);  // widening from a narrower drawing
    EXPECT_EQ(WindowRoom::sidebarResized(350, 300, -5, 400), 295);
    EXPECT_EQ(WindowRoom::sidebarLanding(300, 500, std::nan("")), 272);
    EXPECT_EQ(WindowRoom::startingSidebarWidth(std::nullopt), 320);
    EXPECT_EQ(WindowRoom::startingSidebarWidth(1000), 400);
}

TEST(WindowRoomPlan, SharesTheWindow) {
    const SidePanel panel(true, 360);
    // For code with 300, the centre minimum is 781 and the floor is 100 lower at 681. At a total
    // of 1000 the panel is squeezed from 360 to its 300 minimum. At 1200, with code's minimum and
    // stepsAside set, the first field turns false and the panel keeps 360. A zero total gives the
    // same room as a wide window. A missing panel leaves the width nullopt.
    double code = WindowRoom::centreMinimum(TarnCentre::code, 300),
           floor = WindowRoom::centreFloor(TarnCentre::code, 300);
    EXPECT_EQ(code, 781);
    EXPECT_EQ(floor, 681);
    struct Case {
        double total;
        std::optional<double> sidebar;
        double minimum;
        std::optional<SidePanel> panel;
        bool stepsAside;
        std::optional<double> floor;
        WindowRoom room;
    };
    const Case cases[] = {
        {1400, 320, 440, panel, false, std::nullopt, {true, 360}},
        {1000, 320, 440, panel, false, std::nullopt, {true, 300}},
        {1200, 320, code, panel, true, floor, {false, 360}},
        {0, 320, 440, panel, false, std::nullopt, {true, 360}},
        {600, std::nullopt, 440, panel, false, std::nullopt, {false, 300}},
        {1400, 320, 440, std::nullopt, false, std::nullopt, {true, std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowRoom::plan(c.total, c.sidebar, c.minimum, c.panel, c.stepsAside, c.floor), c.room) << c.total;
    // A room whose first field is false counts as the sidebar having stepped aside when the flag
    // is set.
    EXPECT_TRUE(WindowRoom::sidebarSteppedAside({false, 360}, true));
    EXPECT_EQ(WindowRoom::sidebarCap(1000, 440, true), 272);
    EXPECT_EQ(WindowRoom::codeExplorerCap(1500, 320, true), 398);
}

}
