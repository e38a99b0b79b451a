#include "QuillmarshCore/Code/CodeMapTouches.h"

#include "QuillmarshCore/Map/MapFixtures.h"
#include "QuillmarshCore/Map/MapLoader.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using TestSupport::TempDir;
using TestSupport::writeFile;

namespace {

CodeChange change(std::string path, bool untracked = false) {
    CodeChange c;
    c.path = std::move(path);
    c.untracked = untracked;
    c.status = untracked ? CodeChange::Status::added : CodeChange::Status::modified;
    return c;
}

// A map whose node "web" claims web/ and whose node "api" claims web/api/ with a high risk.
void writeMap(const fs::path& root) {
    auto web = MapFixtures::node("web");
    web.title = "Web app";
    web.paths = {"web/**"};
    auto api = MapFixtures::node("api");
    api.title = "API";
    api.paths = {"web/api/**"};
    api.risks = {{std::nullopt, MapRiskLevel::high, "n"}};
    auto folder = root / ".pennoak/map";
    writeFile(folder / "map.json", MapFixtures::manifest("Shop").toMapJSON().pretty());
    for (const auto& node : {web, api}) writeFile(folder / "nodes" / (node.id + ".json"), node.toMapJSON().pretty());
}

}

TEST(CodeMapTouches, PrefixesOfFoldersInsideTheRoot) {
    TempDir dir;
    fs::create_directories(dir / "r/web");
    fs::create_directories(dir / "s");
    fs::create_directory_symlink(dir / "r/web", dir / "link");
    fs::create_directory_symlink(dir / "r", dir / "rootLink");
    auto r = (dir / "r").string();
    struct Case {
        std::string folder, root, prefix;
    };
    const Case cases[] = {
        {"/r", "/r", ""},
        {"/r/web", "/r", "web/"},
        {"/r/web", "/r/", "web/"},
        {"/s", "/r", ""},
        {"/r/web/../web/./api", "/r", "web/api/"},
        {r, r, ""},
        {r + "/web", r + "/", "web/"},
        {(dir / "s").string(), r, ""},
        {(dir / "link").string(), r, "web/"},
        {(dir / "link").string(), (dir / "rootLink").string(), "web/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + " in " + c.root);
        EXPECT_EQ(CodeMapTouches::prefix(c.folder, c.root), c.prefix);
    }
}

TEST(CodeMapTouches, KeysClaimsByTheListedPaths) {
    TempDir dir;
    writeMap(dir.path());
    auto map = MapLoader::load(dir / ".pennoak/map");
    CodeChangeList list("work", "main", "HEAD", dir.path(),
                        {change("app.js", true), change("web/index.js"), change("web/api/pay.js"), change("docs/x.md"),
                         change("README.md", true)});
    auto touches = CodeMapTouches::touches(list, map, "web/");
    ASSERT_EQ(touches.nodes.size(), 2u);
    EXPECT_EQ(touches.nodes[0], (MapTouch{"api", "API", 1, MapRiskLevel::high}));
    EXPECT_EQ(touches.nodes[1], (MapTouch{"web", "Web app", 4, std::nullopt}));
    std::map<std::string, std::vector<std::string>> claims{{"app.js", {"web"}},
                                                           {"web/index.js", {"web"}},
                                                           {"web/api/pay.js", {"api", "web"}},
                                                           {"README.md", {"web"}}};
    EXPECT_EQ(touches.claims, claims);

    auto unclaimed = CodeMapTouches::touches(CodeChangeList("w", "m", "HEAD", dir.path(), {change("docs/x.md")}), map, "");
    EXPECT_TRUE(unclaimed.nodes.empty());
    EXPECT_TRUE(unclaimed.claims.empty());
}

TEST(CodeMapTouches, ReadsOnlyAMapFolderThatHasAMap) {
    TempDir dir;
    int loads = 0;
    auto load = [&](const fs::path& folder) {
        ++loads;
        return MapLoader::load(folder);
    };
    CodeChangeList list("work", "main", "HEAD", dir / "repo", {change("app.js", true)});

    fs::create_directories(dir / "repo");
    EXPECT_EQ(CodeMapTouches::read(list, dir / "repo", load), std::nullopt);
    writeFile(dir / "repo/.pennoak/map", "a file");
    EXPECT_EQ(CodeMapTouches::mapFolder(dir / "repo"), std::nullopt);
    EXPECT_EQ(CodeMapTouches::read(list, dir / "repo", load), std::nullopt);
    EXPECT_EQ(loads, 0);

    fs::remove(dir / "repo/.pennoak/map");
    fs::create_directories(dir / "repo/.pennoak/map/nodes");
    EXPECT_EQ(CodeMapTouches::read(list, dir / "repo", load), std::nullopt);  // neither manifest nor nodes
    EXPECT_EQ(loads, 1);

    writeMap(dir / "repo");
    fs::create_directories(dir / "repo/web");
    auto touches = CodeMapTouches::read(list, dir / "repo/web", load);
    ASSERT_TRUE(touches);
    EXPECT_EQ(touches->claims, (std::map<std::string, std::vector<std::string>>{{"app.js", {"web"}}}));
}
