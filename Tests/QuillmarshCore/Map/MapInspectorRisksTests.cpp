/*
 * Checks MapRiskList over riskySystem. Risks are grouped by level and then by area, and each
 * risk's id is built from the repository, the node, and either the risk's own id or "#" plus its
 * place in the node's list. Filters narrow what is shown while total keeps counting every risk.
 * MapRiskSelection keeps ticked ids in tick order and turns them back into items from whatever
 * list is passed in.
 */
#include "QuillmarshCore/Map/MapInspectorRisks.h"

#include "MapInspectorFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace MapInspectorFixtures;

std::vector<std::string> ids(const std::vector<MapRiskItem>& risks) {
    std::vector<std::string> all;
    for (const auto& risk : risks) all.push_back(risk.id);
    return all;
}

// "high: 0/checkout Checkout [a, b] | ..." one line per level group.
std::string dump(const MapRiskList& list) {
    std::string out;
    for (const auto& group : list.groups) {
        out += group.id() + " (" + std::to_string(group.count()) + "):";
        for (const auto& area : group.areas) {
            out += " " + area.id() + " " + area.title + " [";
            // Comparing each risk's address with the last risk's leaves out the separator after
            // the final id.
            for (const auto& risk : area.risks) out += risk.id + (&risk == &area.risks.back() ? "" : ", ");
            out += "]";
        }
        out += "\n";
    }
    return out;
}

TEST(MapRiskList, GroupsByLevelThenAreasInTheViewsOrderWithUndrawnAreasLast) {
    TestSupport::TempDir dir;
    MapRiskList list(riskySystem(dir));
    // In the high group, checkout and search follow the web manifest's order; the areas the test
    // name calls undrawn, zz and pay's featureless one, come after billing's area.
    EXPECT_EQ(dump(list),
              "high (5): 0/checkout Checkout [acme/web/cart/r-17] 0/search Search [acme/web/Api/r1]"
              " 1/- Billing [acme/billing/ledger/L1] 0/zz zz [acme/web/mail/#0] 0/- No area yet [acme/web/pay/#0]\n"
              "watch (2): 0/checkout Checkout [acme/web/cart/#0] 1/compliance compliance [acme/billing/audit/#0]\n"
              "info (1): 0/search Search [acme/web/find/#0]\n");
    EXPECT_EQ(list.total, 8);
    EXPECT_EQ(list.shown(), 8);
    // risks() flattens the groups in display order, so the first item is cart's high risk and the
    // last is the info risk.
    EXPECT_EQ(ids(list.risks()).front(), "acme/web/cart/r-17");
    EXPECT_EQ(ids(list.risks()).back(), "acme/web/find/#0");
    EXPECT_EQ(list.risks().size(), 8u);
}

// Empty braces name no field, so they must not pass for a filter; the named setters do.
template <class Filter>
concept FilterFromEmptyBraces = requires { Filter({}); };
static_assert(!FilterFromEmptyBraces<MapRiskList::Filter>);

TEST(MapRiskList, Filters) {
    TestSupport::TempDir dir;
    auto system = riskySystem(dir);
    using Level = MapRiskLevel;
    using Filter = MapRiskList::Filter;
    // Each filter starts from the default, which shows everything, and adds one constraint per
    // named setter.
    auto query = [](const char* text) { return Filter().matching(text); };
    auto area = [](std::optional<std::string> feature) { return Filter().inArea(MapAreaID{0, std::move(feature)}); };
    struct Case {
        const char* name;
        Filter filter;
        std::vector<std::string> shown;
    };
    const std::vector<std::string> all = ids(MapRiskList(system).risks());
    // The cases expect the query to be trimmed and lower-cased, then matched against lower-cased
    // notes and node titles and against node and risk ids as written, so "R-17" finds r-17 while
    // "L1" and "Api" find nothing. An area belongs to one map, so pairing it with another map
    // shows nothing.
    const Case cases[] = {
        {"no levels", Filter().withLevels({}), {}},
        {"watch only", Filter().withLevels({Level::watch}), {"acme/web/cart/#0", "acme/billing/audit/#0"}},
        {"blank query", query(" \n\t \n"), all},
        {"capitals find lower-case notes", query("Slow"), {"acme/web/Api/r1", "acme/billing/audit/#0"}},
        {"a capitalised node id is not found by its capitals", query("Api"), {}},
        {"found through the node's title", query(" GATE "), {"acme/web/Api/r1"}},
        {"node id as written", query("ledger"), {"acme/billing/ledger/L1"}},
        {"risk id as written", query("R-17"), {"acme/web/cart/r-17"}},
        {"a capitalised risk id is not found", query("L1"), {}},
        {"one map", Filter().onMap(1), {"acme/billing/ledger/L1", "acme/billing/audit/#0"}},
        {"a map the system lacks", Filter().onMap(5), {}},
        {"the area without a feature", area(std::nullopt), {"acme/web/pay/#0"}},
        {"a named area", area("checkout"), {"acme/web/cart/r-17", "acme/web/cart/#0"}},
        {"area and map disagree", area(std::nullopt).onMap(1), {}},
        {"all at once", Filter().withLevels({Level::high}).inArea(MapAreaID{0, "search"}).onMap(0).matching("load"),
         {"acme/web/Api/r1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapRiskList list(system, c.filter);
        EXPECT_EQ(ids(list.risks()), c.shown);
        EXPECT_EQ(list.shown(), int(c.shown.size()));
        // Groups exist only while something is shown, and total stays at all eight risks whatever
        // the filter.
        EXPECT_EQ(list.groups.empty(), c.shown.empty());
        EXPECT_EQ(list.total, 8);
    }
}

TEST(MapRiskSelection, TicksOneOrAWholeGroup) {
    MapRiskSelection selection;
    EXPECT_TRUE(selection.isEmpty());
    selection.toggle("a");
    selection.toggle("b");
    selection.toggle("a");
    EXPECT_EQ(selection.ids(), (std::vector<std::string>{"b"}));
    selection.toggle("a");
    selection.toggle("c");
    // Ticking a removed id again appends it, so the order is that of the latest ticks.
    EXPECT_EQ(selection.ids(), (std::vector<std::string>{"b", "a", "c"}));

    selection.toggleAll({});
    EXPECT_EQ(selection.count(), 3);
    // An empty list is never all ticked, and toggling it changes nothing.
    EXPECT_FALSE(selection.allTicked({}));

    // Not all ticked: the missing ones come once each, in the list's order.
    selection.toggleAll({"a", "e", "d", "e"});
    EXPECT_EQ(selection.ids(), (std::vector<std::string>{"b", "a", "c", "e", "d"}));
    EXPECT_TRUE(selection.allTicked({"a", "e", "d", "e"}));
    // All ticked: exactly those go, the rest keep their order.
    selection.toggleAll({"e", "a", "d"});
    EXPECT_EQ(selection.ids(), (std::vector<std::string>{"b", "c"}));

    MapRiskSelection twice({"x", "y", "x"});
    twice.toggle("x");
    // With x given twice, one toggle still leaves an x, now after y; remove then takes that x out.
    EXPECT_EQ(twice.ids(), (std::vector<std::string>{"y", "x"}));
    twice.remove("x");
    EXPECT_EQ(twice.ids(), (std::vector<std::string>{"y"}));
    EXPECT_TRUE(twice.contains("y"));
    twice.clear();
    EXPECT_TRUE(twice.isEmpty());
}

TEST(MapRiskSelection, GivesTheTickedItemsInTickOrderAndKeepsVanishedTicks) {
    TestSupport::TempDir dir;
    auto items = MapRiskList(riskySystem(dir)).risks();
    auto shadow = items[3];
    shadow.note = "a second item under the same id";
    items.push_back(shadow);

    MapRiskSelection selection({"acme/web/find/#0", "gone/away/#0", items[3].id, "acme/web/cart/r-17"});
    auto ticked = selection.risks(items);
    EXPECT_EQ(ids(ticked), (std::vector<std::string>{"acme/web/find/#0", items[3].id, "acme/web/cart/r-17"}));
    // Ids come back in tick order, and ids that no item has are skipped. When two items share an
    // id, the earlier one wins. The selection still counts and holds the vanished id.
    EXPECT_EQ(ticked[1], items[3]);
    EXPECT_EQ(selection.count(), 4);
    EXPECT_TRUE(selection.contains("gone/away/#0"));
}

}
