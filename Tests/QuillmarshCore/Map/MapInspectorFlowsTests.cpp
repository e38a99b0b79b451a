/*
 * Checks MapFlowRow::rows, which turns every flow of every map into a row. Each row carries the
 * map index, the flow as stored and the titles of the areas its steps reach. The rows are then
 * narrowed by map index and search text. flowSystem gives the web map a loop through four nodes, a
 * flow whose steps name no node, and an area titled like the billing map, so the tests can show
 * that an area is listed once even when several nodes or titles lead to it.
 */
#include "QuillmarshCore/Map/MapInspectorFlows.h"

#include "MapInspectorFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace MapInspectorFixtures;

MapFlow flow(const std::string& id, const std::string& title, const std::string& actor,
             const std::vector<std::pair<std::string, std::string>>& hops) {
    MapFlow made{id, title, actor, {}};
    // Each hop becomes a step described as "from to to"; the other step fields keep fixed values
    // that the tests never examine.
    for (const auto& [from, to] : hops) made.steps.push_back({false, from, to, from + " to " + to, std::nullopt});
    return made;
}

// A web map whose invoices area carries the title of the billing map, which its stand-in "pay"
// leads to.
MapSystem flowSystem(const TestSupport::TempDir& dir) {
    auto web = mapOf(manifest("Web", "acme/web", std::vector<MapFeature>{{"checkout", "Checkout"}, {"invoices", "Billing"}}),
                     {placed("cart", "Cart", "checkout", {}), placed("inv", "Invoices", "invoices", {}),
                      service("pay", "acme/billing"), placed("misc", "Misc", std::nullopt, {})});
    web.flows = {{"buy", flow("buy", "Buy Things", "Shopper", {{"cart", "inv"}, {"inv", "pay"}, {"pay", "misc"}, {"misc", "cart"}})},
                 {"Refund", flow("Refund", "Money back", "clerk", {{"ghost", "phantom"}})}};
    auto billing = mapOf(manifest("Billing", "acme/billing"),
                         {placed("ledger", "Ledger", std::nullopt, {}), placed("audit", "Audit", "compliance", {})});
    billing.flows = {{"settle", flow("settle", "Settle up", "ledger clerk", {{"ledger", "audit"}})}};
    return MapSystem(std::vector<LoadedMap>{throughFiles(dir, "web", web), throughFiles(dir, "billing", billing)});
}

std::vector<std::string> ids(const std::vector<MapFlowRow>& rows) {
    std::vector<std::string> all;
    for (const auto& row : rows) all.push_back(row.id());
    return all;
}

TEST(MapFlowRows, ListTheAreasEachFlowReachesOnce) {
    TestSupport::TempDir dir;
    auto system = flowSystem(dir);
    auto rows = MapFlowRow::rows(system, std::nullopt, "");
    // Rows come map by map and, within a map, in flow key order; "Refund" sorts before "buy"
    // because capital letters come first in byte order.
    ASSERT_EQ(ids(rows), (std::vector<std::string>{"0/Refund", "0/buy", "1/settle"}));
    EXPECT_TRUE(rows[0].areas.empty());  // its steps name no node of the map
    // The invoices area and the billing map share a title; the stand-in gives the map's title.
    EXPECT_EQ(rows[1].areas, (std::vector<std::string>{"Checkout", "Billing", "No area yet"}));
    EXPECT_EQ(rows[1].flow, system.maps[0].flows.at("buy"));
    EXPECT_EQ(rows[2].map, 1);
    EXPECT_EQ(rows[2].areas, (std::vector<std::string>{"Billing", "compliance"}));
}

TEST(MapFlowRows, FilterByMapAndSearchText) {
    TestSupport::TempDir dir;
    auto system = flowSystem(dir);
    struct Case {
        const char* name;
        std::optional<int> repo;
        const char* query;
        std::vector<std::string> rows;
    };
    // The cases expect the query to be trimmed and lower-cased, then matched as a substring of the
    // lower-cased title and actor and of the id as written, so capitals in an id can never be
    // matched. Areas and step text are not searched, and a map index out of range simply gives no
    // rows.
    const Case cases[] = {
        {"blank query", std::nullopt, " \n\t", {"0/Refund", "0/buy", "1/settle"}},
        {"capitals find a lower-cased title", std::nullopt, "BUY", {"0/buy"}},
        {"actor", std::nullopt, "shopper", {"0/buy"}},
        {"a capitalised id is not found by its capitals", std::nullopt, "Refund", {}},
        {"id as written", std::nullopt, "fund", {"0/Refund"}},
        {"several maps", std::nullopt, "clerk", {"0/Refund", "1/settle"}},
        {"areas are not searched", std::nullopt, "checkout", {}},
        {"steps are not searched", std::nullopt, "phantom", {}},
        {"one map", 1, "", {"1/settle"}},
        {"one map and a query", 0, "clerk", {"0/Refund"}},
        {"a map the system lacks", 7, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(MapFlowRow::rows(system, c.repo, c.query)), c.rows);
    }
}

}
