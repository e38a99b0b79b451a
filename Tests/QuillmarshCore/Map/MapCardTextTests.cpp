/*
 * Checks MapCardText, which lays out a node card's title, context line, summary and chips inside a
 * given width and reports the height of the rows it keeps. It also builds a node's chip and
 * context text from a MapSystem. The layout cases work in the fixed widths of `measure`; the chip
 * and context cases build small systems with the fixture helpers.
 */
#include "QuillmarshCore/Map/MapCardText.h"

#include "MapFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace MapFixtures;

// Characters 7.2 wide in `cardTitle`, 6.3 in `summary`, 5.7 in `chip`.
using MapFixtures::measure;

using MapFixtures::key;

// Passes 0 as the flags width, so the title gets the card's full text room.
MapCardText layout(const std::string& title, std::optional<std::string> context, const std::string& summary,
                   std::vector<std::string> chips, double width = 200) {
    return MapCardText::layout(title, context, summary, chips, width, 0, measure);
}

// Wraps to two lines of 21 and 10 characters in `cardTitle` and `summary` at a 200-wide card.
const std::string twoLines = "aaaaaaaaaa bbbbbbbbbb cccccccccc";

TEST(MapCardTextLayout, HeightsAddUpTheRowsShown) {
    struct Case {
        std::string name;
        MapCardText text;
        double height;
        std::size_t titleLines;
        std::size_t summaryLines;
    };
    // An empty title still costs the 30 of one title row. A context line leaves room for only one
    // summary line, and so does a two-line title: 7 + 29 + 3 + 13.5 + 7 = 59.5.
    const std::vector<Case> cases = {
        {"title only", layout("Api", std::nullopt, "", {}), 30, 1, 0},
        {"empty title", layout("", std::nullopt, "", {}), 30, 0, 0},
        {"two-line summary", layout("Api", std::nullopt, twoLines, {}), 60, 1, 2},
        {"context keeps one summary line", layout("Api", "in Billing", twoLines, {}), 7 + 16 + 13 + 3 + 13.5 + 7, 1, 1},
        {"everything", layout(twoLines, "in Billing", twoLines, {"→ Auth"}), 89.5, 2, 1},
        {"two-line title keeps one summary line", layout(twoLines, std::nullopt, twoLines, {}), 7 + 29 + 3 + 13.5 + 7, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text.height, c.height);
        EXPECT_EQ(c.text.title.size(), c.titleLines);
        EXPECT_EQ(c.text.summary.size(), c.summaryLines);
    }
    auto clipped = layout("Api", "in Billing", twoLines, {});
    // The kept summary line ends in an ellipsis to show that the rest was cut.
    EXPECT_EQ(clipped.summary, std::vector<std::string>{"aaaaaaaaaa bbbbbbbbbb…"});
    EXPECT_EQ(clipped.context, "in Billing");
}

TEST(MapCardTextLayout, ClipsTheTitleToTwoLinesThatFit) {
    // The title width is 200 − 18 − 12 − 6 = 164: 22 characters fit, 23 do not.
    auto three = layout("aaaaaaaaaaa bbbbbbbbbb ccccccccccc dddddddddd eeee", std::nullopt, "", {});
    // The second line is cut to 21 characters plus "…", 22 in all, the most that fit.
    EXPECT_EQ(three.title, (std::vector<std::string>{"aaaaaaaaaaa bbbbbbbbbb", "ccccccccccc ddddddddd…"}));
    std::string word(40, 'x');
    // A single word of 40 characters stays whole on one line, neither broken nor clipped.
    EXPECT_EQ(layout(word, std::nullopt, "", {}).title, std::vector<std::string>{word});
    // Flags narrow the title: 164 − 20 leaves room for 20 characters.
    auto flagged = MapCardText::layout("aaaaaaaaaaa bbbbbbbbbb", std::nullopt, "", {}, 200, 20, measure);
    EXPECT_EQ(flagged.title, (std::vector<std::string>{"aaaaaaaaaaa", "bbbbbbbbbb"}));
    // Two title rows and nothing else: 7 + 29 + 7 = 43.
    EXPECT_EQ(flagged.height, 7 + 29 + 7);
    // However narrow the card, the title keeps 20 points: "a b" is 18 wide at half a point size.
    EXPECT_EQ(MapCardText::layout("a b", std::nullopt, "", {}, 30, 0, MapText::fixedWidth(0.5)).title,
              std::vector<std::string>{"a b"});
    // Asked for one line out of two, clip keeps only "…"; given a line for each, both lines stay
    // unchanged.
    EXPECT_EQ(MapCardText::clip({"abc", "defgh"}, 1, MapTextStyle::cardTitle, 0, measure), std::vector<std::string>{"…"});
    EXPECT_EQ(MapCardText::clip({"abc", "defgh"}, 2, MapTextStyle::cardTitle, 0, measure), (std::vector<std::string>{"abc", "defgh"}));
}

TEST(MapCardTextLayout, ShowsTheChipsThatFitBesideTheReserveForTheRest) {
    // "aaaa" takes 22.8 + 8 = 30.8; the reserve for "+n" 11.4 + 8 + 4 = 23.4.
    struct Case {
        std::string name;
        double inner;
        int count;
        std::size_t shown;
        int more;
    };
    const std::vector<Case> cases = {
        {"second does not fit beside +2", 80, 4, 1, 3},   // 34.8 + 30.8 + 23.4 > 80
        {"last needs no reserve", 70, 2, 2, 0},           // 34.8 + 30.8 ≤ 70
        {"none fits", 20, 3, 0, 3},
        {"all fit", 200, 4, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> chips(std::size_t(c.count), "aaaa");
        auto text = layout("A", std::nullopt, "", chips, c.inner + 18);
        EXPECT_EQ(text.chips.size(), c.shown);
        EXPECT_EQ(text.moreChips, c.more);
        // The chip row adds 24 whenever chips are given, even when none of them fits.
        EXPECT_EQ(text.height, 7 + 16 + 24);
    }
}

TEST(MapCardTextLayout, FlagsWidthMeasuresRiskAndChildren) {
    EXPECT_EQ(MapCardText::flagsWidth(0, 0, measure), 0);
    // One flag costs 2 chip characters plus 6, and a first argument of 3 costs the same as 1. A
    // second argument of 12 adds 4 characters and 14 more.
    EXPECT_NEAR(MapCardText::flagsWidth(3, 0, measure), 2 * 5.7 + 6, 1e-9);
    EXPECT_NEAR(MapCardText::flagsWidth(1, 12, measure), 2 * 5.7 + 6 + 4 * 5.7 + 14, 1e-9);
}

MapNode inFeature(const std::string& id, const std::string& title, std::optional<std::string> feature, std::vector<MapEdge> uses = {}) {
    auto made = node(id, std::move(uses));
    made.title = title;
    made.feature = std::move(feature);
    return made;
}

TEST(MapCardTextChips, NameHubsShortly) {
    auto auth = inFeature("auth", "Auth and billing", "core");
    auth.shared = true;
    auto long_ = inFeature("long", "Abcdefghijklmnopq", "core", {use("web")});
    long_.shared = true;
    MapSystem system(mapOf(manifest("App", std::nullopt, std::vector<MapFeature>{{"core", "Core"}, {"web", "Web"}}),
                           {auth, long_, inFeature("web", "Web", "web", {use("auth")})}));
    auto hubs = MapFacts::hubs(system, MapFacts::hubAreaThreshold);
    // auth is used by web alone, in the web area. long's own use of web is not counted, so long
    // has 0 users.
    EXPECT_EQ(MapCardText::chipsOf(key(0, "auth"), system, hubs), std::vector<std::string>{"shared · 1 user in 1 area"});
    EXPECT_EQ(MapCardText::chipsOf(key(0, "long"), system, hubs), std::vector<std::string>{"shared · 0 users in 0 areas"});
    // In the order of the system's edges: long → web comes before web → auth.
    EXPECT_EQ(MapCardText::chipsOf(key(0, "web"), system, hubs), (std::vector<std::string>{"← Abcdefghijklmno…", "→ Auth"}));

    std::map<MapNodeKey, MapHub> ghost{{key(0, "Pay & ship, fast"), {}}};
    MapSystem caller(mapOf(manifest("App"), {inFeature("web", "Web", "web", {use("Pay & ship, fast")})}));
    MapSystemEdge toGhost;
    toGhost.from = key(0, "web");
    toGhost.to = key(0, "Pay & ship, fast");
    // The edge is added by hand because no node "Pay & ship, fast" exists; the chip takes the
    // first word of the key's id.
    caller.edges.push_back(toGhost);
    EXPECT_EQ(MapCardText::chipsOf(key(0, "web"), caller, ghost), std::vector<std::string>{"→ Pay"});
}

TEST(MapCardTextContext, SaysWhatTheCardStandsForOrSitsIn) {
    MapSystem system(std::vector<LoadedMap>{
        mapOf(manifest("Web", "acme/web"), {node("top"), node("kid"), service("billing-svc", "acme/billing"),
                                            service("ledger", "acme/ledger")}),
        mapOf(manifest("Billing", "acme/billing"), {node("charge")})});
    system.nodes.at(key(0, "kid")).node.parent = "top";
    system.nodes.at(key(0, "billing-svc")).node.parent = "top";
    // A service whose repository is loaded stands for that map's title, even with a parent set. A
    // service whose repository is not loaded says so.
    EXPECT_EQ(MapCardText::contextOf(key(0, "billing-svc"), system, true), "stands for Billing");
    EXPECT_EQ(MapCardText::contextOf(key(0, "ledger"), system, false), "another repo, not loaded");
    EXPECT_EQ(MapCardText::contextOf(key(0, "kid"), system, false), "in top");
    // A child names its parent only when the third argument is false; a top-level node and an
    // unknown key get no context.
    EXPECT_EQ(MapCardText::contextOf(key(0, "kid"), system, true), std::nullopt);
    EXPECT_EQ(MapCardText::contextOf(key(0, "top"), system, false), std::nullopt);
    EXPECT_EQ(MapCardText::contextOf(key(0, "ghost"), system, false), std::nullopt);
}

}  // namespace
