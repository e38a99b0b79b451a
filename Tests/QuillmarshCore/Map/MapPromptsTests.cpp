/*
 * Checks the Markdown prompts that `MapPrompts` builds: quoting, the catch-up brief, the
 * create-map and new-flow prompts, and risk briefs. Each full text is compared with a golden file
 * under `MapBriefs` in the fixtures folder. Exact substrings are also checked, so a layout rule
 * such as the finding limit or the "no area" fallback fails with a clear location. `twoRepos`
 * supplies a two-repository system with three risks for the risk briefs.
 */
#include "QuillmarshCore/Map/MapPrompts.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Map/MapFixtures.h"

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using MapPrompts::Filing;

std::string golden(const std::string& name, const std::string& actual) {
    // Passes the name and the freshly built text to `TestSupport::golden`. Each test then compares
    // the result with its own text.
    return TestSupport::golden(fs::path(QM_FIXTURES) / "MapBriefs" / name, actual);
}

// acme/web with a contract node in the "billing" area, and acme/api whose manifest has no features.
MapSystem twoRepos() {
    // Gives pay two risks and db one, so `MapFacts::risks` yields three across both repositories.
    auto pay = MapFixtures::node("pay");
    pay.title = "Payments";
    pay.feature = "billing";
    pay.contract = true;
    pay.paths = {"src/pay/**", "lib/pay.ts"};
    pay.risks = {{"double-charge", MapRiskLevel::high, "Retries can charge twice"},
                 {std::nullopt, MapRiskLevel::watch, "Slow refunds"}};
    auto db = MapFixtures::node("db");
    db.risks = {{"pool", MapRiskLevel::info, "Pool is small"}};
    auto web = MapFixtures::mapOf(MapFixtures::manifest("Web", "acme/web", std::vector<MapFeature>{{"billing", "Billing"}}),
                                  {pay});
    auto api = MapFixtures::mapOf(MapFixtures::manifest("API", "acme/api"), {db});
    return MapSystem(std::vector<LoadedMap>{web, api});
}

TEST(MapPromptsQuote, TrimsOnlyTheEnds) {
    // Whitespace is trimmed only from the two ends of the whole text, and every remaining line
    // gets "> " in front, including the empty inner one. Input made only of whitespace still
    // yields a single "> ".
    EXPECT_EQ(MapPrompts::quote("  first\n\nsecond \n"), "> first\n> \n> second");
    EXPECT_EQ(MapPrompts::quote(" \n "), "> ");
}

TEST(MapPromptsCatchUp, NamesTheBaseOnlyWhenTheMapIsOnIt) {
    // The base branch is named only when it is given and the map is on it. Each of the two later
    // calls lacks one of these and matches this plain text.
    auto plain = MapPrompts::catchUp("acme/web", std::nullopt, false, {});
    EXPECT_EQ(plain, golden("refresh.md", plain));
    EXPECT_EQ(std::ranges::count(plain, '\n'), 3);
    EXPECT_EQ(MapPrompts::catchUp("acme/web", std::nullopt, true, {}), plain);
    EXPECT_EQ(MapPrompts::catchUp("acme/web", "main", false, {}), plain);

    auto finding = [](std::string code, std::string message, std::optional<std::string> file,
                      std::optional<std::string> path) {
        MapFinding made;
        made.code = std::move(code);
        made.message = std::move(message);
        made.file = std::move(file);
        made.path = std::move(path);
        return made;
    };
    std::vector<MapFinding> findings{finding("dead-path", "nothing matches", "nodes/api.json", "src/x"),
                                     finding("no-flows", "the map has no flows", std::nullopt, std::nullopt)};
    // Two findings plus 59 more make 61. The listed run is dead-path, no-flows and f0 to f57,
    // which is 60 lines, so f58 becomes "and 1 more". After `pop_back`, 60 findings all fit and no
    // "more" line appears.
    for (int index = 0; index < 59; ++index) {
        auto name = "f" + std::to_string(index);
        findings.push_back(finding("unclaimed", name + " is claimed by no node", std::nullopt, name));
    }
    auto onBase = MapPrompts::catchUp("acme/web", "main", true, findings);
    EXPECT_EQ(onBase, golden("refresh-with-findings.md", onBase));
    // A finding with a file prints as "code file: message", and one without as "code: message".
    EXPECT_NE(onBase.find("\n- dead-path nodes/api.json: nothing matches\n- no-flows: the map has no flows\n"),
              std::string::npos);
    EXPECT_NE(onBase.find("- unclaimed f57: f57 is claimed by no node\n- and 1 more\n\nFix"), std::string::npos);
    findings.pop_back();
    EXPECT_EQ(MapPrompts::catchUp("acme/web", "main", true, findings).find("more"), std::string::npos);
}

TEST(MapPromptsCreateAndFlow, Goldens) {
    auto create = MapPrompts::createMap("acme/web");
    EXPECT_EQ(create, golden("create.md", create));
    auto flow = MapPrompts::newFlow("A buyer pays.\nThe receipt is mailed.", std::pair<std::string, std::string>{"checkout", "Checkout"},
                                    "acme/web");
    EXPECT_EQ(flow, golden("new-flow.md", flow));
    auto bare = MapPrompts::newFlow("x", std::nullopt, "acme/web");
    EXPECT_EQ(bare.find("It starts at the node"), std::string::npos);
    // A named start node adds three lines, including "It starts at the node", over the prompt
    // without one.
    EXPECT_EQ(std::ranges::count(bare, '\n'), std::ranges::count(flow, '\n') - 3);
}

TEST(MapPromptsRiskBrief, ListsEachRiskWithItsNodeAndRepository) {
    auto system = twoRepos();
    auto risks = MapFacts::risks(system);
    ASSERT_EQ(risks.size(), 3u);
    // A request made only of whitespace counts as none, so the "From the person who asked:"
    // section is left out.
    auto logs = MapPrompts::riskBrief(risks, system, Filing::logs, "", " \n ");
    EXPECT_EQ(logs, golden("risks-logs.md", logs));
    // The header counts the risks and names only their repositories: both here, and only acme/web
    // for the single payments risk below.
    EXPECT_TRUE(logs.starts_with("Turn 3 risks from the architecture map of acme/api and acme/web into logs.\n"));
    EXPECT_EQ(logs.find("From the person who asked:"), std::string::npos);
    auto epic = MapPrompts::riskBrief({risks[0]}, system, Filing::epic, "Payments hardening", "Start with refunds.\n");
    EXPECT_EQ(epic, golden("risks-epic.md", epic));
    EXPECT_TRUE(epic.starts_with("Turn 1 risk from the architecture map of acme/web into logs.\n"));

    // A risk whose node the system lacks, in an area no region names.
    auto lost = risks[0];
    // Node id "gone" is absent from the system, so the brief shows the id in place of the title
    // and reports no claimed paths. The area's name comes from the risk itself.
    lost.node.id = "gone";
    lost.area = {0, "nowhere"};
    lost.contract = false;
    auto text = MapPrompts::riskBrief({lost}, system, Filing::logs, "", "");
    EXPECT_NE(text.find("   - node: `gone` (gone), area nowhere\n   - risk id: double-charge\n   - paths: none claimed\n"),
              std::string::npos)
        << text;
    lost.area = {0, std::nullopt};
    lost.node.map = 5;
    text = MapPrompts::riskBrief({lost}, system, Filing::logs, "", "");
    // An area with no name prints "no area". Map index 5, which the system lacks, prints as the
    // 1-based "map 6".
    EXPECT_NE(text.find("   - repo: map 6\n   - node: `gone` (gone), area no area\n"), std::string::npos) << text;
}

}
