/*
 * Tests HarnessLoopLayout, which puts ring stages at equal angles on a circle around a core inside
 * given bounds, hangs custom stages off them as satellites, places their labels and draws tethers
 * back to their hosts. The tests pin the radius limits, label alignment in regular and compact
 * modes, and satellite angles. They also cover hit testing order, points along the ring, and
 * blending two layouts through between.
 */
#include "QuillmarshCore/Harness/HarnessLoopLayout.h"

#include "HarnessSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using Geometry::Point;
using Geometry::Rect;
using Geometry::Size;

using namespace HarnessSamples;
using Align = HarnessLoopLayout::Align;

namespace {

constexpr double pi = std::numbers::pi;
// Spans −500…500 by −400…400.
const Rect large{-500, -400, 1000, 800};  // centred on the origin, so distances are exact

// Four ring stages, then any custom stages after them. The second BoardHarness argument is left
// empty.
BoardHarness fourStages(std::vector<Pennoak::HarnessStage> custom = {}) {
    std::vector<Pennoak::HarnessStage> all{stage("plan"), stage("design"), stage("build"), stage("review")};
    all.insert(all.end(), custom.begin(), custom.end());
    return BoardHarness(all, {});
}

}

TEST(HarnessLoopLayout, TheRingRadiusTakesTheTightestLimit) {
    HarnessLoopLayout plain(fourStages(), large, false);
    // In this 1000 × 800 box the ring radius is 240 and the core radius is 81.6.
    EXPECT_DOUBLE_EQ(plain.radius, 240);
    EXPECT_DOUBLE_EQ(plain.coreRadius, 81.6);
    EXPECT_EQ(plain.centre, (Point{0, 0}));
    std::vector<double> angles;
    for (const auto& n : plain.nodes) angles.push_back(n.angle);
    ASSERT_EQ(angles.size(), 4u);
    // Angles run i·π/2 − π/2, so the first stage sits at the top. Since y grows downward (plan's
    // label lies at negative y), the order runs clockwise on screen.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(angles[i], double(i) * pi / 2 - pi / 2);
    EXPECT_NEAR(plain.nodes[1].centre.x, 240, 1e-9);

    HarnessLoopLayout spread(fourStages({custom("qa", {"build"})}), large, false);
    // Adding a satellite shrinks the ring so the satellites fit: with 400 − 56 = 344 available,
    // the radius is 344 / 1.55 ≈ 221.9, and qa then sits exactly 344 from the centre.
    EXPECT_NEAR(spread.radius, 344.0 / 1.55, 1e-9);  // (800 / 2 − 56) / 1.55
    auto qa = spread.node("qa");
    ASSERT_TRUE(qa);
    EXPECT_NEAR(std::hypot(qa->centre.x, qa->centre.y), 344, 1e-9);

    // The last argument selects compact mode. The centre is the middle of the bounds, (50, 50).
    HarnessLoopLayout tiny(fourStages(), {0, 0, 100, 100}, true);
    EXPECT_DOUBLE_EQ(tiny.radius, 28);
    EXPECT_DOUBLE_EQ(tiny.coreRadius, 8.4);
    EXPECT_EQ(tiny.centre, (Point{50, 50}));

    // A single ring stage still starts at the top.
    HarnessLoopLayout lone(BoardHarness({stage("build"), custom("qa", {"build"})}, {}), large, false);
    EXPECT_DOUBLE_EQ(lone.nodes.at(0).angle, -pi / 2);
    // A custom stage with nothing to attach to, and no ring stages, produces no nodes and no
    // tethers.
    HarnessLoopLayout none(BoardHarness({custom("qa", {})}, {}), large, false);
    EXPECT_TRUE(none.nodes.empty());
    EXPECT_TRUE(none.tethers.empty());
}

TEST(HarnessLoopLayout, LabelsSitBesideAboveOrBelowTheirNodes) {
    HarnessLoopLayout regular(fourStages(), large, false);
    const auto& plan = regular.nodes[0];    // −π/2: above, centred
    const auto& design = regular.nodes[1];  // 0: to the right
    const auto& review = regular.nodes[3];  // π: to the left
    Size size = HarnessLoopLayout::estimate("DESIGN", "00 rules · 00 docs");
    EXPECT_DOUBLE_EQ(size.width, 17 * 6.6 + 4);
    EXPECT_EQ(size.height, 30);
    EXPECT_EQ(plan.align, Align::centre);
    // The label's bottom sits 10 + 14 = 24 beyond the node centre, at −264, with its height of 30
    // above that.
    EXPECT_DOUBLE_EQ(plan.label.y, -240 - 10 - 14 - 30);
    EXPECT_NEAR(plan.label.x, -size.width / 2, 1e-9);
    EXPECT_EQ(design.align, Align::leading);
    // Leading labels start 24 right of the node and are centred vertically: −15 is half of 30.
    EXPECT_EQ(design.label, (Rect{240 + 10 + 14, -15, size.width, 30}));
    EXPECT_EQ(review.align, Align::trailing);
    EXPECT_NEAR(review.label.maxX(), -240 - 10 - 14, 1e-9);

    // An injected measure replaces the built-in estimate for label sizes.
    auto measure = [](std::string_view, bool) { return Size{20, 10}; };
    HarnessLoopLayout compact(fourStages(), large, true, measure);
    EXPECT_EQ(compact.nodes[1].align, Align::centre);
    // In compact mode every label is centred on its node. At angle 0 the label goes below, 6 + 6 =
    // 12 under the centre.
    EXPECT_NEAR(compact.nodes[1].label.y, 0 + 6 + 6, 1e-9) << "below at angle 0";
    EXPECT_LT(compact.nodes[0].label.y, compact.nodes[0].centre.y) << "above at −π/2";
    // Without a measure, compact labels are 14 high.
    EXPECT_EQ(HarnessLoopLayout(fourStages(), large, true).nodes[1].label.height, 14);
}

TEST(HarnessLoopLayout, SatellitesFaceTheStagesTheyAttachTo) {
    // Ring: plan −π/2, design 0, build π/2, review π.
    HarnessLoopLayout layout(
        fourStages({custom("one", {"build"}, 0), custom("two", {"build"}, 1), custom("both", {"plan", "design"}, 2),
                    custom("opposite", {"design", "review"}, 3), custom("stray", {"elsewhere"}, 4)}),
        large, false);
    // Satellites on one host step out from it: 0.5 past the host for the first, plus 0.42 for each
    // further one.
    auto angle = [&](std::string_view key) { return layout.node(key)->angle; };
    EXPECT_DOUBLE_EQ(angle("one"), pi / 2 + 0.5);
    EXPECT_DOUBLE_EQ(angle("two"), pi / 2 + 0.5 + 0.42);
    // A satellite on two neighbouring hosts sits midway between them: −π/2 and 0 give −π/4.
    EXPECT_NEAR(angle("both"), -pi / 4, 1e-12);
    EXPECT_DOUBLE_EQ(angle("opposite"), 0 + 0.5);            // hangs from design, the first it names on the ring
    EXPECT_DOUBLE_EQ(angle("stray"), -pi / 2 + 0.5 + 0.42);  // the second satellite of plan
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& t : layout.tethers) lines.emplace_back(t.satellite, t.host);
    // Tethers run in ring order of their hosts, one per named host. The stray satellite is
    // tethered to plan, although the host it names is not on the board.
    EXPECT_EQ(lines, (decltype(lines){{"both", "plan"},
                                      {"both", "design"},
                                      {"stray", "plan"},
                                      {"opposite", "design"},
                                      {"opposite", "review"},
                                      {"one", "build"},
                                      {"two", "build"}}));
    // Tethers run from the satellite's centre to the host's centre.
    EXPECT_EQ(layout.tethers[0].to, layout.node("plan")->centre);
    EXPECT_EQ(layout.tethers[0].from, layout.node("both")->centre);
}

TEST(HarnessLoopLayout, HitsFindSatellitesFirstThenRingNodesThenTheCore) {
    HarnessLoopLayout plain(fourStages(), large, false);
    // The core answers 4 past its radius along x. A point 4.001 past it along y misses.
    EXPECT_EQ(plain.hit({plain.coreRadius + 4, 0}), "@core");
    EXPECT_EQ(plain.hit({0, -(plain.coreRadius + 4.001)}), std::nullopt);
    // A node answers within 16 of its centre on each side, the lower edge included, and across its
    // label too.
    EXPECT_EQ(plain.hit({240, 0}), "design");
    EXPECT_EQ(plain.hit({240 + 16, 0}), "design") << "the label, past the dot's box";
    EXPECT_EQ(plain.hit({240 - 16, -16}), "design") << "the minimum edge is inside";
    EXPECT_EQ(plain.hit({240 - 16.001, -16}), std::nullopt);

    // A satellite whose label covers the whole view wins over the ring node under the point.
    auto measure = [](std::string_view key, bool) { return key == "qa" ? Size{5000, 5000} : Size{20, 10}; };
    // Only qa gets a huge label, so it covers review's centre. The hit must still return the
    // satellite.
    HarnessLoopLayout covered(fourStages({custom("qa", {"build"})}), large, false, measure);
    ASSERT_TRUE(covered.node("qa")->label.contains(covered.node("review")->centre));
    EXPECT_EQ(covered.hit(covered.node("review")->centre), "qa");

    // point takes turns around the ring from the top. It repeats every 1, so 1.25 lands where 0.25
    // does, and −0.25 lands at the left, (−240, 0).
    EXPECT_NEAR(plain.point(1.25).x, plain.point(0.25).x, 1e-9);
    EXPECT_NEAR(plain.point(1.25).y, plain.point(0.25).y, 1e-9);
    EXPECT_NEAR(plain.point(0).y, -240, 1e-9);
    EXPECT_NEAR(plain.point(-0.25).x, -240, 1e-9);
}

TEST(HarnessLoopLayout, BetweenTwoLayoutsTakesTheNearerStructure) {
    HarnessLoopLayout a(fourStages(), large, false);
    HarnessLoopLayout b(fourStages({custom("qa", {"build"})}), {0, 0, 500, 400}, false);
    // t outside 0…1 returns an endpoint unchanged.
    EXPECT_EQ(HarnessLoopLayout::between(a, b, -1), a);
    EXPECT_EQ(HarnessLoopLayout::between(a, b, 2), b);
    auto early = HarnessLoopLayout::between(a, b, 0.25);
    // At t = 0.25 the node set is a's. At 0.5 it is already b's, so the tie goes to the second
    // layout.
    EXPECT_EQ(early.nodes.size(), 4u);
    auto half = HarnessLoopLayout::between(a, b, 0.5);
    ASSERT_EQ(half.nodes.size(), 5u);
    // A node that only b has is copied from b rather than blended.
    EXPECT_EQ(*half.node("qa"), *b.node("qa"));
    EXPECT_DOUBLE_EQ(half.radius, (a.radius + b.radius) / 2);
    // Bounds blend field by field: x (−500 + 0) / 2 = −250, y (−400 + 0) / 2 = −200, width (1000 +
    // 500) / 2 = 750, height (800 + 400) / 2 = 600.
    EXPECT_EQ(half.bounds, (Rect{-250, -200, 750, 600}));
    auto plan = half.node("plan");
    EXPECT_DOUBLE_EQ(plan->centre.x, (a.node("plan")->centre.x + b.node("plan")->centre.x) / 2);
    ASSERT_EQ(half.tethers.size(), 1u);
    // The tether is rebuilt from the blended node centres, not taken from b.
    EXPECT_EQ(half.tethers[0].to, half.node("build")->centre);
}
