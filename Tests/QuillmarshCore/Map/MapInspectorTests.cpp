#include "QuillmarshCore/Map/MapInspectorDrafts.h"
#include "QuillmarshCore/Map/MapInspectorFlows.h"
#include "QuillmarshCore/Map/MapInspectorRisks.h"

#include "MapFixtures.h"
#include "Platform/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using namespace MapFixtures;

// Like the fixture header's placed, but this one also sets the paths the node claims, which the
// drafts list.
MapNode placed(const std::string& id, const std::string& title, std::optional<std::string> feature,
               std::vector<MapRisk> risks, std::vector<std::string> paths = {}) {
    auto made = node(id);
    made.title = title;
    made.feature = std::move(feature);
    made.risks = std::move(risks);
    made.paths = std::move(paths);
    return made;
}

// Builds a service node for the repository repo, then gives it a feature and risks.
MapNode standIn(const std::string& id, const std::string& repo, std::optional<std::string> feature,
                std::vector<MapRisk> risks) {
    auto made = service(id, repo);
    made.feature = std::move(feature);
    made.risks = std::move(risks);
    return made;
}

MapFlow flow(std::string id, std::string title, std::string actor, std::vector<std::pair<std::string, std::string>> hops) {
    std::vector<MapFlowStep> steps;
    // Every step shares the description "step"; only the from and to nodes matter to these tests.
    for (auto& [from, to] : hops) steps.push_back({false, from, to, "step", std::nullopt});
    return {std::move(id), std::move(title), std::move(actor), std::move(steps)};
}

LoadedMap withFlows(std::optional<MapManifest> manifest, const std::vector<MapNode>& nodes, const std::vector<MapFlow>& flows) {
    auto map = mapOf(std::move(manifest), nodes);
    // emplace leaves an existing key alone, so a repeated flow id would keep its first flow.
    for (const auto& f : flows) map.flows.emplace(f.id, f);
    return map;
}

// Two repositories' maps, each with a node standing for the other, read back through the loader.
//   map 0 "Web" (acme/web), features Billing and Search: api (billing, contract), Api (search),
//     loose (no feature), billing-svc (stands for map 1, in an area the view never draws)
//   map 1 "Billing" (acme/billing), no declared features: ledger (money), web-svc (stands for map 0)
MapSystem inspected(const TestSupport::TempDir& dir) {
    using L = MapRiskLevel;
    auto api = placed("api", "Payments API", "billing",
                      {{"r1", L::high, "slow refunds"}, {std::nullopt, L::watch, "retry storms"}},
                      {"web/api/**", "web/pay.ts"});
    api.contract = true;
    auto web = withFlows(
        manifest("Web", "acme/web", std::vector<MapFeature>{{"billing", "Billing"}, {"search", "Search"}}),
        {api, placed("Api", "Gateway", "search", {{std::nullopt, L::high, "cache misses"}}),
         placed("loose", "Loose", std::nullopt, {{std::nullopt, L::info, "orphan"}}),
         standIn("billing-svc", "acme/billing", "gateway", {{std::nullopt, L::high, "stand-in risk"}})},
        {flow("pay", "Pay an order", "Shopper", {{"api", "billing-svc"}}),
         flow("Refund-Flow", "Money back", "Clerk", {{"api", "loose"}}), flow("empty", "Nothing", "Nobody", {})});
    auto billing = withFlows(manifest("Billing", "acme/billing"),
                             {placed("ledger", "Ledger", "money", {{"l1", L::watch, "drift"}}),
                              standIn("web-svc", "acme/web", std::nullopt, {{std::nullopt, L::high, "callback"}})},
                             {flow("sync", "Sync", "Job", {{"ledger", "web-svc"}})});
    return MapSystem(std::vector<LoadedMap>{throughFiles(dir, "web", web), throughFiles(dir, "billing", billing)});
}

std::vector<std::string> ids(const std::vector<MapRiskItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.id);
    return out;
}

MapRiskList::Filter everything() { return MapRiskList::Filter(); }
MapRiskList::Filter levels(std::set<MapRiskLevel> levels) { return MapRiskList::Filter(std::move(levels)); }
MapRiskList::Filter area(MapAreaID area) { return MapRiskList::Filter(MapRiskList::Filter::allLevels(), area); }
// Each builder opens every slot before the one it sets, using allLevels for levels and nullopt for
// area and map.
MapRiskList::Filter repo(int repo) { return MapRiskList::Filter(MapRiskList::Filter::allLevels(), std::nullopt, repo); }
MapRiskList::Filter query(std::string query) {
    return MapRiskList::Filter(MapRiskList::Filter::allLevels(), std::nullopt, std::nullopt, std::move(query));
}

}

TEST(MapRiskList, GroupsByLevelThenAreaInTheViewsOrder) {
    TestSupport::TempDir dir;
    auto system = inspected(dir);
    MapRiskList list(system, everything());
    // There are seven risks: two on api and one each on Api, loose, billing-svc, ledger and
    // web-svc; four are high, two are watch and one is info.
    EXPECT_EQ(list.total, 7u);
    EXPECT_EQ(list.shown(), 7u);
    ASSERT_EQ(list.groups.size(), 3u);
    EXPECT_EQ(list.groups[0].id(), "high");
    EXPECT_EQ(list.groups[1].id(), "watch");
    EXPECT_EQ(list.groups[2].id(), "info");
    std::vector<std::string> titles, areaIDs;
    for (const auto& area : list.groups[0].areas) {
        titles.push_back(area.title);
        areaIDs.push_back(area.id());
    }
    // Areas the view draws come first in its order; the stand-ins' areas follow, by map then feature.
    EXPECT_EQ(titles, (std::vector<std::string>{"Billing", "Search", "gateway", "No area yet"}));
    // A featureless area's id shows "-" where the feature would be.
    EXPECT_EQ(areaIDs, (std::vector<std::string>{"0/billing", "0/search", "0/gateway", "1/-"}));
    EXPECT_EQ(list.groups[0].count(), 4u);
    // The watch group lists api's unnamed second risk, #1 by its place, before ledger's l1,
    // because map 0's area comes first.
    EXPECT_EQ(ids(list.groups[1].risks()), (std::vector<std::string>{"acme/web/api/#1", "acme/billing/ledger/l1"}));
    EXPECT_EQ(ids(list.risks()).front(), "acme/web/api/r1");
}

TEST(MapRiskList, Filters) {
    TestSupport::TempDir dir;
    auto system = inspected(dir);
    struct Case {
        const char* name;
        MapRiskList::Filter filter;
        std::vector<std::string> shown;
    };
    const std::vector<std::string> apiRisks{"acme/web/api/r1", "acme/web/api/#1"};
    // Queries are matched lower-cased, so "Api" finds api's risks through the node id api and the
    // title Payments API, but never node Api, whose id keeps its capital. One map's risks keep the
    // level order, so web-svc's high risk comes before ledger's watch risk.
    const Case cases[] = {
        {"no levels", levels({}), {}},
        {"only info", levels({MapRiskLevel::info}), {"acme/web/loose/#0"}},
        {"a blank query", query("  \n\t "), ids(MapRiskList(system, everything()).risks())},
        {"capitals find a lower-case note", query("Slow"), {"acme/web/api/r1"}},
        {"a node's title", query("payments"), apiRisks},
        {"an id with capitals is never found by them", query("Api"), apiRisks},
        {"a risk id as written", query(" l1 "), {"acme/billing/ledger/l1"}},
        {"one area", area({0, "billing"}), apiRisks},
        {"an area without a feature", area({1, std::nullopt}), {"acme/billing/web-svc/#0"}},
        {"one map", repo(1), {"acme/billing/web-svc/#0", "acme/billing/ledger/l1"}},
        {"a map the system lacks", repo(7), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapRiskList list(system, c.filter);
        EXPECT_EQ(ids(list.risks()), c.shown);
        EXPECT_EQ(list.shown(), c.shown.size());
        EXPECT_EQ(list.total, 7u);
        if (c.shown.empty()) {
            // An empty result leaves no empty groups behind.
            EXPECT_TRUE(list.groups.empty());
        }
    }
}

TEST(MapRiskSelection, TicksLikeATickList) {
    MapRiskSelection s;
    EXPECT_FALSE(s.allTicked({}));
    s.toggleAll({});
    // An empty list is never all ticked, and toggleAll on it adds nothing.
    EXPECT_TRUE(s.isEmpty());

    s.toggle("a");
    s.toggle("b");
    s.toggle("a");  // unticked
    s.toggle("a");  // ticked again, now last
    EXPECT_EQ(s.ids(), (std::vector<std::string>{"b", "a"}));

    s.toggleAll({"c", "b", "d", "c"});  // not all ticked: the missing ones once each, in list order
    EXPECT_EQ(s.ids(), (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_TRUE(s.allTicked({"c", "b", "d"}));
    s.toggleAll({"c", "b", "d"});  // all ticked: exactly those go
    EXPECT_EQ(s.ids(), (std::vector<std::string>{"a"}));

    MapRiskSelection repeated({"x", "y", "x"});
    // With x listed twice, one toggle leaves a single x at the end, after y.
    repeated.toggle("x");
    EXPECT_EQ(repeated.ids(), (std::vector<std::string>{"y", "x"}));
    repeated.toggle("z");
    repeated.remove("x");
    EXPECT_EQ(repeated.ids(), (std::vector<std::string>{"y", "z"}));
    EXPECT_EQ(repeated.count(), 2u);
    repeated.clear();
    EXPECT_TRUE(repeated.isEmpty());
}

TEST(MapRiskSelection, TurnsTicksBackIntoItemsInTickOrder) {
    TestSupport::TempDir dir;
    auto items = MapFacts::risks(inspected(dir));
    auto twin = items[0];
    twin.note = "a later item with the same id";
    items.push_back(twin);
    MapRiskSelection s({"acme/billing/ledger/l1", "gone/risk", items[0].id});
    auto picked = s.risks(items);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].id, "acme/billing/ledger/l1");
    // The earlier of two items sharing an id is picked, and an id that no item has is skipped but
    // stays ticked.
    EXPECT_EQ(picked[1], items[0]);
    EXPECT_TRUE(s.contains("gone/risk"));
}

TEST(MapDraftLog, DescribesTheRiskAndItsNode) {
    TestSupport::TempDir dir;
    auto system = inspected(dir);
    auto risks = MapFacts::risks(system);
    // find dereferences the search result, so each id passed to it must be among the system's
    // risks.
    auto find = [&](const std::string& id) { return *std::ranges::find_if(risks, [&](const auto& r) { return r.id == id; }); };
    // ghost points at a node that map 0 lacks. Its draft therefore falls back to the node id where
    // a title would go and lists no paths, and its note keeps its line break in the title.
    MapRiskItem ghost{"acme/web/ghost/#0", {0, "ghost"}, std::nullopt, 0, MapRiskLevel::info, "two\nlines", {0, {}}, false};
    auto drafts = MapDraftLog::drafts({find("acme/web/api/r1"), find("acme/web/Api/#0"), ghost}, system);
    ASSERT_EQ(drafts.size(), 3u);
    EXPECT_EQ(drafts[0].riskID, "acme/web/api/r1");
    EXPECT_EQ(drafts[0].title, "Payments API: slow refunds");
    // The description opens with a fixed caution, then gives the level, node, title and repository
    // label, quotes the note, and lists the node, risk id, level, contract and the node's paths.
    EXPECT_EQ(drafts[0].description,
              "From the architecture map; not verified yet. Check it in the code before working on it.\n"
              "\n"
              "High risk on `api` (Payments API), acme/web:\n"
              "\n"
              "> slow refunds\n"
              "\n"
              "- Map node: `api`\n"
              "- Risk id: `r1`\n"
              "- Level: high\n"
              "- Contract: yes\n"
              "- Paths: `web/api/**`, `web/pay.ts`");
    EXPECT_EQ(drafts[1].riskID, "acme/web/Api/#0");
    // A risk without its own id shows "none" here, even though its item id carries #0.
    EXPECT_NE(drafts[1].description.find("\n- Risk id: none\n"), std::string::npos);
    EXPECT_TRUE(drafts[1].description.ends_with("\n- Contract: no\n- Paths: none claimed"));
    EXPECT_EQ(drafts[2].title, "ghost: two\nlines");
    EXPECT_NE(drafts[2].description.find("\nInfo risk on `ghost` (ghost), acme/web:\n\n> two\nlines\n"), std::string::npos);
    EXPECT_TRUE(drafts[2].description.ends_with("- Paths: none claimed"));
    EXPECT_TRUE(MapDraftLog::drafts({}, system).empty());

    // Without a manifest the label is the map's place; without a repo, the manifest's title.
    MapSystem bare(std::vector<LoadedMap>{mapOf(manifest("Titled"), {placed("a", "A", {}, {{{}, MapRiskLevel::watch, "n"}})}),
                                          mapOf(std::nullopt, {placed("b", "B", {}, {{{}, MapRiskLevel::watch, "n"}})})});
    auto labels = MapDraftLog::drafts(MapFacts::risks(bare), bare);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_NE(labels[0].description.find("(A), Titled:"), std::string::npos);
    EXPECT_NE(labels[1].description.find("(B), map 2:"), std::string::npos);
}

TEST(MapDraftLog, CutsTitlesAtUserPerceivedCharacters) {
    MapSystem system(mapOf(manifest("M"), {placed("n", "N", {}, {})}));
    // Builds one item on node n with the given note and returns its draft's title, which is the
    // node title, ": " and the note.
    auto titled = [&](const std::string& note) {
        MapRiskItem item{"0/n/#0", {0, "n"}, std::nullopt, 0, MapRiskLevel::high, note, {0, {}}, false};
        return MapDraftLog::drafts({item}, system).front().title;
    };
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character
    const std::string accented = "e\u0301";                                     // one character
    struct Case {
        const char* name;
        std::string note;  // after "N: ", three characters
        std::string title;
    };
    // With the limit of 120 characters that the case names state, "N: " takes three, so a
    // 117-character note fits; at 118 the title keeps 119 characters and adds the ellipsis as the
    // 120th.
    const Case cases[] = {
        {"120 stays whole", std::string(117, 'a'), "N: " + std::string(117, 'a')},
        {"121 is cut", std::string(118, 'a'), "N: " + std::string(115, 'a') + "a\u2026"},
        {"an emoji counts once", std::string(116, 'a') + family, "N: " + std::string(116, 'a') + family},
        {"marks count with their letter", std::string(115, 'a') + accented + accented + "z",
         "N: " + std::string(115, 'a') + accented + "\u2026"},
    };
    // The family emoji is one joined character, and the accented e is a letter with its combining
    // mark. Each counts once, so the emoji still fits at 120, and the second e is dropped whole
    // rather than split from its mark.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titled(c.note), c.title);
        EXPECT_LE(Text::characterCount(titled(c.note)), MapDraftLog::titleLimit);
    }

    // Unicode's own grapheme-break cases: the cut falls after each character of each sample in turn.
    std::ifstream file("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
    // The samples come from the system's Unicode data files, and without them the test stops here.
    ASSERT_TRUE(file) << "the unicode-data package provides GraphemeBreakTest.txt";
    std::string line;
    int samples = 0;
    // Encodes one code point as UTF-8: one byte below 0x80, two below 0x800, three below 0x10000,
    // and four otherwise.
    auto utf8 = [](char32_t c) {
        std::string out;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        return out;
    };
    while (std::getline(file, line)) {
        // Sample lines in this file begin with ÷, which marks a break; text after # is commentary
        // and is dropped before parsing.
        if (!line.starts_with("\u00F7")) continue;
        std::istringstream fields(line.substr(0, line.find('#')));
        // Between breaks marked ÷, the hex code points joined by × build one character; a break
        // closes the current character unless it is still empty.
        std::vector<std::string> characters{""};
        for (std::string field; fields >> field;) {
            if (field == "\u00F7") {
                if (!characters.back().empty()) characters.emplace_back();
            } else if (field != "\u00D7") {
                characters.back() += utf8(char32_t(std::stoul(field, nullptr, 16)));
            }
        }
        // The closing ÷ leaves an empty character behind, which is dropped here.
        if (characters.back().empty()) characters.pop_back();
        ++samples;
        // Controls on both sides break from anything but a line feed after a carriage return, so
        // the sample's characters stay its own.
        for (std::size_t kept = 1; kept <= characters.size(); ++kept) {
            // The title's characters are three for "N: ", the padding, one for the control, kept
            // from the sample, and the ellipsis, which sum to titleLimit. As kept grows the
            // padding shrinks, so each pass moves the cut one character further into the sample;
            // with a limit of 120, kept 1 gives a padding of 114.
            std::size_t padding = MapDraftLog::titleLimit - 1 - 4 - kept;  // "N: ", padding, "\x01", sample
            std::string before = std::string(padding, 'x') + "\x01";
            std::string expected = "N: " + before;
            for (std::size_t i = 0; i < kept; ++i) expected += characters[i];
            std::string sample;
            for (const auto& character : characters) sample += character;
            // The 130 y's make every title overflow, so each pass checks exactly one cut.
            ASSERT_EQ(titled(before + sample + "\x01" + std::string(130, 'y')), expected + "\u2026") << line;
        }
    }
    // More than 500 samples shows that the file was found and parsed, not skipped line by line.
    EXPECT_GT(samples, 500);
}

TEST(MapFlowRow, ListsFlowsWithTheAreasTheyCross) {
    TestSupport::TempDir dir;
    auto system = inspected(dir);
    auto rows = MapFlowRow::rows(system, std::nullopt, "");
    std::vector<std::string> rowIDs;
    for (const auto& row : rows) rowIDs.push_back(row.id());
    // Rows follow the map, then the flow key in byte order, so "Refund-Flow" comes first and the
    // stepless "empty" still gets a row.
    EXPECT_EQ(rowIDs, (std::vector<std::string>{"0/Refund-Flow", "0/empty", "0/pay", "1/sync"}));
    // The stand-in for map 1 is labelled by that map's title, the same text as map 0's Billing area.
    EXPECT_EQ(rows[2].areas, (std::vector<std::string>{"Billing"}));
    // Refund-Flow runs from api, in the Billing area, to loose, which has no feature.
    EXPECT_EQ(rows[0].areas, (std::vector<std::string>{"Billing", "No area yet"}));
    EXPECT_TRUE(rows[1].areas.empty());
    EXPECT_EQ(rows[3].areas, (std::vector<std::string>{"money", "Web"}));
    EXPECT_EQ(rows[3].flow.title, "Sync");

    struct Case {
        const char* name;
        std::optional<int> repo;
        const char* query;
        std::vector<std::string> ids;
    };
    // Titles and actors match whatever the case, but ids match only in lower case, which is why
    // "Flow" finds nothing and "empt" finds empty.
    const Case cases[] = {
        {"a blank query", std::nullopt, " \n ", rowIDs},
        {"a title in capitals", std::nullopt, "PAY", {"0/pay"}},
        {"an actor", std::nullopt, "clerk", {"0/Refund-Flow"}},
        {"an id only as written", std::nullopt, "Flow", {}},
        {"an id in lower case", std::nullopt, "empt", {"0/empty"}},
        {"one map", 1, "", {"1/sync"}},
        {"a map the system lacks", 5, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> found;
        for (const auto& row : MapFlowRow::rows(system, c.repo, c.query)) found.push_back(row.id());
        EXPECT_EQ(found, c.ids);
    }
}
