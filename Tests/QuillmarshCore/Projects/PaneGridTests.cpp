/*
 * Checks the arithmetic for laying out panes as single, columns or grid. Shapes and the set of
 * shown panes come first. Weights, recorded and reloaded per arrangement by PaneSizes, are carried
 * over by fit and fitted when the shown panes change. extents and Frames then turn them into
 * whole-point sizes and rectangles. Divider drags come back through allowed, dragged and weights,
 * and PaneDrop decides where a dragged tab lands.
 */
#include "QuillmarshCore/Projects/PaneGrid.h"

#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>

using Geometry::Point;
using Geometry::Rect;

namespace {

using Arr = PaneArrangement;
using Ids = std::vector<std::string>;
using Weights = std::vector<double>;

TEST(PaneGridShape, CountsAndShapesPerArrangement) {
    struct Case {
        int count;
        Arr arrangement;
        int visible;
        PaneGrid::Shape shape;
    };
    // Shape is rows then columns: a grid takes columns as the ceiling of the square root and as
    // many rows as needed (5 gives 2×3, 10 gives 3×4), and shows at most 12. Columns shows at most
    // 4 in one row and single shows 1.
    const Case cases[] = {
        {0, Arr::single, 0, {0, 0}},  {0, Arr::grid, 0, {0, 0}},   {7, Arr::single, 1, {1, 1}},
        {5, Arr::columns, 4, {1, 4}}, {1, Arr::grid, 1, {1, 1}},   {2, Arr::grid, 2, {1, 2}},
        {3, Arr::grid, 3, {2, 2}},    {5, Arr::grid, 5, {2, 3}},   {7, Arr::grid, 7, {3, 3}},
        {9, Arr::grid, 9, {3, 3}},    {10, Arr::grid, 10, {3, 4}}, {13, Arr::grid, 12, {3, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PaneGrid::visible(c.count, c.arrangement), c.visible) << c.count;
        EXPECT_EQ(PaneGrid::shape(c.count, c.arrangement), c.shape) << c.count;
    }
}

TEST(PaneGridShown, KeepsTheSelectedPaneOnScreen) {
    const Ids six{"1", "2", "3", "4", "5", "6"};
    struct Case {
        std::optional<std::string> selected;
        Arr arrangement;
        bool maximised;
        Ids shown;
    };
    // Columns shows the first four, but a selection past them takes the last slot. Maximised shows
    // the selection alone, and an unknown selection is ignored. Single shows the selection or the
    // first pane.
    const Case cases[] = {
        {"6", Arr::columns, false, {"1", "2", "3", "6"}},
        {"2", Arr::columns, false, {"1", "2", "3", "4"}},
        {"6", Arr::columns, true, {"6"}},
        {"x", Arr::columns, false, {"1", "2", "3", "4"}},
        {"x", Arr::single, false, {"1"}},
        {"3", Arr::single, false, {"3"}},
        {std::nullopt, Arr::grid, false, six},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaneGrid::shown(six, c.selected, c.arrangement, c.maximised), c.shown) << c.selected.value_or("-");
    EXPECT_TRUE(PaneGrid::shown(Ids{}, std::optional<std::string>("a"), Arr::single, false).empty());
}

TEST(PaneGridExtents, ShareRoomInWholePointsWithMinimums) {
    struct Case {
        Weights weights;
        int count;
        double available, spacing, minimum;
        Weights extents;
    };
    // Room is available minus the gaps: 1000 − 2·8 = 984, three of 328. When the minimums can't
    // all fit, shares are equal and rounding spreads the spare point (584 gives 195, 194, 195).
    // Otherwise panes under the minimum are raised to it and the rest is shared by weight (8:1:1
    // of 1200 gives 720, 240, 240). A single pane takes all the room.
    const Case cases[] = {
        {{1, 1, 1}, 3, 1000, 8, 240, {328, 328, 328}},
        {{1, 1, 1}, 3, 600, 8, 240, {195, 194, 195}},  // below the minimums: equal shares
        {{8, 1, 1}, 3, 1200, 0, 240, {720, 240, 240}},
        {{1, 2}, 3, 900, 0, 100, {300, 300, 300}},      // weights of the wrong length count as equal
        {{1, -1, 1}, 3, 900, 0, 100, {300, 300, 300}},  // unusable weights too
        {{1}, 1, 10, 50, 100, {10}},
        {{1, 1}, 2, 5, 10, 0, {0, 0}},  // spacing larger than the room
        {{}, 0, 1000, 8, 240, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaneGrid::extents(c.weights, c.count, c.available, c.spacing, c.minimum), c.extents) << c.available;
}

TEST(PaneGridExtents, AlwaysAddUpToTheRoomRounded) {
    // Fixed seed; 500 random cases, many with rooms below the 132 minimum, check that whole-point
    // extents always sum to the rounded room.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> weight(0.01, 10), width(0, 3000);
    for (int run = 0; run < 500; ++run) {
        int count = 1 + int(random() % 12);
        Weights weights(static_cast<size_t>(count));
        for (auto& w : weights) w = weight(random);
        double available = width(random), spacing = double(random() % 10);
        auto extents = PaneGrid::extents(weights, count, available, spacing, 132);
        // Never negative, even when the gaps are wider than the room.
        double room = std::max(0.0, available - (count - 1) * spacing);
        EXPECT_EQ(std::accumulate(extents.begin(), extents.end(), 0.0), std::round(room));
        for (double e : extents) EXPECT_EQ(e, std::round(e));
    }
}

TEST(PaneGridFit, CarriesWeightsOverToChangedPanes) {
    // The first and last slots keep 0.5 and 0.2, and the new x gets their mean, (0.5 + 0.2) / 2 =
    // 0.35.
    EXPECT_EQ(PaneGrid::fit(Weights{0.5, 0.3, 0.2}, Ids{"a", "b", "c"}, Ids{"c", "x", "a"}), (Weights{0.5, 0.35, 0.2}));
    // No pane in common, or weights of another length than the old ids, give no weights.
    EXPECT_EQ(PaneGrid::fit(Weights{0.5, 0.5}, Ids{"a", "b"}, Ids{"x", "y"}), Weights{});
    EXPECT_EQ(PaneGrid::fit(Weights{0.5, 0.5}, Ids{"a"}, Ids{"a", "b"}), Weights{});
    // By count: added slots take the mean of the existing weights, (1 + 3) / 2 = 2, extra ones are
    // cut, and one pane needs none.
    EXPECT_EQ(PaneGrid::fit(Weights{1, 3}, 4), (Weights{1, 3, 2, 2}));
    EXPECT_EQ(PaneGrid::fit(Weights{1, 3, 5}, 2), (Weights{1, 3}));
    EXPECT_EQ(PaneGrid::fit(Weights{1, 3}, 1), Weights{});
}

TEST(PaneSizesFitted, FollowsThePanesShownInColumns) {
    PaneSizes recorded;
    recorded.columns = {0.5, 0.3, 0.2};
    recorded.columnPanes = {"a", "b", "c"};
    struct Case {
        Ids shown;
        Weights columns;
    };
    // Dropped panes take their weights with them, and an added pane gets the mean of the three
    // recorded. Fewer than two panes leave no weights, and the pane ids are recorded only when
    // weights are.
    const Case cases[] = {
        {{"a", "c"}, {0.5, 0.2}},
        {{"a", "b", "c", "d"}, {0.5, 0.3, 0.2, (0.5 + 0.3 + 0.2) / 3}},
        {{"a", "d", "c"}, {0.5, 0.3, 0.2}},  // d stands where b stood
        {{"c", "b", "a"}, {0.5, 0.3, 0.2}},  // the same panes in another order keep positions
        {{"a"}, {}},
    };
    for (const auto& c : cases) {
        auto fitted = recorded.fitted(c.shown, Arr::columns);
        EXPECT_EQ(fitted.columns, c.columns) << c.shown.size();
        EXPECT_EQ(fitted.columnPanes, c.columns.empty() ? Ids{} : c.shown);
    }
    // The single arrangement leaves the record as it was.
    EXPECT_EQ(recorded.fitted({"a"}, Arr::single), recorded);

    PaneSizes grid;
    grid.gridColumns = {1, 2, 3};
    // Four panes make two grid columns, so the third weight goes; ten make four, so the mean 2 is
    // added.
    EXPECT_EQ(grid.fitted({"1", "2", "3", "4"}, Arr::grid).gridColumns, (Weights{1, 2}));
    EXPECT_EQ(grid.fitted(Ids(10, "p"), Arr::grid).gridColumns, (Weights{1, 2, 3, 2}));
}

TEST(PaneSizesSet, RecordsUsableWeightsRounded) {
    PaneSizes sizes;
    // Weights are rounded to four decimals and stored with the panes they belong to.
    sizes.set({0.333333, 0.666667}, PaneAxis::columns, Arr::columns, {"a", "b"});
    EXPECT_EQ(sizes.columns, (Weights{0.3333, 0.6667}));
    EXPECT_EQ(sizes.columnPanes, (Ids{"a", "b"}));
    // One zero, infinite or NaN weight clears both lists.
    for (double bad : {0.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        sizes.set({0.5, bad}, PaneAxis::columns, Arr::columns, {"a", "b"});
        EXPECT_TRUE(sizes.columns.empty());
        EXPECT_TRUE(sizes.columnPanes.empty());
    }
    // Row weights are kept for the grid; the columns arrangement reads no row weights.
    sizes.set({1, 2}, PaneAxis::rows, Arr::grid, {});
    EXPECT_EQ(sizes.weights(PaneAxis::rows, Arr::grid), (Weights{1, 2}));
    EXPECT_TRUE(sizes.weights(PaneAxis::rows, Arr::columns).empty());
}

TEST(PaneSizesJson, EachListReadsOnItsOwn) {
    // Each key decodes on its own: a string for columns or numbers in columnPanes give empty lists
    // without failing the rest, but a top level that isn't an object throws.
    auto sizes = PaneSizes::fromJson(Json::parse(R"({"columns": "x", "gridRows": [1, 2], "columnPanes": [3]})"));
    EXPECT_EQ(sizes, (PaneSizes{{}, {}, {}, {1, 2}}));
    // All four keys are written, empty ones included.
    EXPECT_EQ(sizes.toJson(),
              Json::parse(R"({"columns": [], "columnPanes": [], "gridColumns": [], "gridRows": [1.0, 2.0]})"));
    EXPECT_THROW(PaneSizes::fromJson(Json::parse("[]")), Json::DecodeError);
}

TEST(PaneGridDividers, NeverShrinkACellBelowTheMinimum) {
    // A move of 100 at the divider between two 300s is cut to 60 in either direction, so neither
    // side drops under 240. A divider index off the list allows nothing.
    EXPECT_EQ(PaneGrid::allowed(100, 0, {300, 300}, 240), 60);
    EXPECT_EQ(PaneGrid::allowed(-100, 0, {300, 300}, 240), -60);
    EXPECT_EQ(PaneGrid::allowed(10, 1, {300, 300}, 240), 0);
    EXPECT_EQ(PaneGrid::allowed(10, -1, {300, 300}, 240), 0);
    EXPECT_EQ(PaneGrid::allowed(-10, 0, {200, 300}, 240), 0);  // already below: cannot shrink, may grow
    EXPECT_EQ(PaneGrid::allowed(10, 0, {200, 300}, 240), 10);
    // The allowed move is applied: +100 becomes +60, giving 360 and 240.
    EXPECT_EQ(PaneGrid::dragged({300, 300}, 0, 100, 240), (Weights{360, 240}));
    // Sizes become fractions of their sum; a zero size gives no weights.
    EXPECT_EQ(PaneGrid::weights({100, 300}), (Weights{0.25, 0.75}));
    EXPECT_EQ(PaneGrid::weights({100, 0}), Weights{});
}

TEST(PaneGridFrames, PlacePanesRowByRow) {
    // Empty weights mean equal shares: 620 wide with two 10-point gaps gives three columns of 200,
    // and 270 high with one gap gives two rows of 130. Frames go row by row, so pane 4 sits at row
    // 1, column 1, at (210, 140).
    auto frames = PaneGrid::Frames::make({2, 3}, {}, {}, {620, 270}, 10, 100, 100);
    EXPECT_EQ(frames.columns, (Weights{200, 200, 200}));
    EXPECT_EQ(frames.rows, (Weights{130, 130}));
    EXPECT_EQ(frames.frame(0), (Rect{0, 0, 200, 130}));
    EXPECT_EQ(frames.frame(4), (Rect{210, 140, 200, 130}));
    EXPECT_EQ(frames.frame(7), (Rect{210, 140, 200, 130}));  // past the last row: overlays it
    // Column 1 ends at 210 + 200 = 410.
    EXPECT_EQ(frames.edge(1, PaneAxis::columns), 410);
    EXPECT_EQ(PaneGrid::Frames{}.frame(0), Rect{});
}

TEST(PaneDropTarget, TabBandGivesPlacesAndCellsGiveSwaps) {
    using Drop = PaneDrop<std::string>;
    std::vector<std::pair<std::string, Rect>> tabs{
        {"a", {0, 0, 100, 20}}, {"b", {100, 0, 100, 20}}, {"c", {200, 0, 100, 20}}};
    std::vector<std::pair<std::string, Rect>> cells{{"a", {0, 30, 150, 100}}, {"b", {150, 30, 150, 100}}};
    struct Case {
        std::string dragging;
        Point point;
        std::optional<Drop> target;
    };
    // Points in the tab band become a place index, and a point over another pane's cell becomes a
    // swap with it. The dragged pane's own cell, a point outside every cell, and an id with no tab
    // give no target.
    const Case cases[] = {
        {"b", {10, 10}, Drop::at(0)},    {"b", {400, 20}, Drop::at(2)},  // the band's lower edge belongs to it
        {"a", {160, 5}, Drop::at(1)},    {"a", {200, 50}, Drop::swap("b")},
        {"a", {20, 50}, std::nullopt},    // its own cell
        {"a", {150, 130}, std::nullopt},  // a cell's far edge is outside it
        {"x", {200, 50}, std::nullopt},   // not a tab
    };
    for (const auto& c : cases)
        EXPECT_EQ(Drop::target(c.dragging, c.point, tabs, cells), c.target) << c.point.x << "," << c.point.y;
}

}
