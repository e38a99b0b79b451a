/*
 * Tests RepoMap, which maps keys to source folders, holds a shared worktree root and holds per-key
 * worktree roots, all stored as one JSON file. Loading is all or nothing and never changes the
 * file. Saving creates missing folders and writes the members in a fixed order. Before writing, it
 * renames any existing file that doesn't load as settings to a stamped ".unreadable" name, and it
 * throws std::system_error when that rename can't be done. The folder tests show how per-key
 * entries and the shared root combine, and how nullopt clears them.
 */
#include "QuillmarshCore/RepoLink/RepoMap.h"

#include "Platform/Json.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace {

using TestSupport::readFile;
using TestSupport::TempDir;
using TestSupport::writeFile;

// A fixed moment, so the stamp in the names of set-aside files comes out the same on every run.
const Date now{std::chrono::seconds(1700000000)};

TEST(RepoMapLoading, TakesTheWholeFileOrNothing) {
    TempDir dir;
    const RepoMap full{{{"kep", "/src/kep"}}, "/wt", {{"kep", "/wt/kep"}}};
    struct Case {
        std::optional<std::string> contents;  // none: no file
        RepoMap expected;
    };
    // Unknown members such as "x" are ignored and a null worktreeRoot counts as unset. A wrong
    // type anywhere, a number outside double's range, broken JSON or a top-level array each give
    // the empty map.
    const Case cases[] = {
        {std::nullopt, {}},
        {"{}", {}},
        {R"({"paths": {"kep": "/src/kep"}, "worktreeRoot": "/wt", "worktreeRoots": {"kep": "/wt/kep"}, "x": 1})", full},
        {R"({"paths": {"kep": "/src/kep"}, "worktreeRoot": null})", {{{"kep", "/src/kep"}}, std::nullopt, {}}},
        // One mistyped member empties everything, it is not just dropped.
        {R"({"paths": {"kep": "/src/kep"}, "worktreeRoot": 5})", {}},
        {R"({"paths": ["/src/kep"]})", {}},
        {R"({"paths": {"kep": 1}})", {}},
        {"[]", {}},
        {"{", {}},
        {R"({"paths": {}, "worktreeRoot": 1e400})", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto file = dir / "repos.json";
        // Each case starts without a file, so one case's contents can't leak into the next.
        std::filesystem::remove(file);
        if (c.contents) writeFile(file, *c.contents);
        EXPECT_EQ(RepoMap::load(file), c.expected) << c.contents.value_or("(no file)");
        // Loading must not rewrite or move even a file it rejects; only saving sets such a file
        // aside.
        if (c.contents) { EXPECT_EQ(readFile(file), *c.contents) << "loading left the file alone"; }
    }
}

TEST(RepoMapSaving, WritesBothMapsAlwaysAndTheSharedRootOnlyWhenSet) {
    TempDir dir;
    auto file = dir / "not" / "yet" / "repos.json";
    // The folders "not" and "yet" don't exist yet, so save has to create them.
    RepoMap{}.save(file, now);
    auto written = Json::parse(readFile(file));
    // An empty map still writes both maps, and worktreeRoot is left out when unset.
    EXPECT_EQ(written, Json::parse(R"({"paths": {}, "worktreeRoots": {}})"));

    const RepoMap full{{{"b", "/src/b"}, {"a", "/src/a"}}, "/wt", {{"a", "/wt/a"}}};
    full.save(file, now);
    EXPECT_EQ(RepoMap::load(file), full);
    auto text = readFile(file);
    // The search includes the closing quote, so "\"worktreeRoot\"" can't match inside
    // "worktreeRoots".
    EXPECT_LT(text.find("\"paths\""), text.find("\"worktreeRoot\""));
    EXPECT_LT(text.find("\"worktreeRoot\""), text.find("\"worktreeRoots\""));
    // repos.json must be the only entry left, so any temporary file used by save must be gone
    // afterwards.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1) << "no temporary left";
}

TEST(RepoMapSaving, MovesAFileThatDoesNotReadAsSettingsAsideFirst) {
    TempDir dir;
    auto file = dir / "repos.json";
    writeFile(file, R"({"worktreeRoot": 5})");
    EXPECT_EQ(RepoMap::load(file), RepoMap{});
    const RepoMap settings{{{"kep", "/src/kep"}}, std::nullopt, {}};
    settings.save(file, now);
    // The rejected file keeps its exact bytes under the stamped name, and the new settings load
    // from the usual path.
    EXPECT_EQ(readFile(dir / "repos.json.unreadable-20231114T221320Z"), R"({"worktreeRoot": 5})");
    EXPECT_EQ(RepoMap::load(file), settings);

    // A second bad file in the same second never replaces the first copy.
    writeFile(file, "not json");
    settings.save(file, now);
    EXPECT_EQ(readFile(dir / "repos.json.unreadable-20231114T221320Z"), R"({"worktreeRoot": 5})");
    // The same `now` gives the same stamp, so save adds "-2" rather than overwrite the earlier
    // copy.
    EXPECT_EQ(readFile(dir / "repos.json.unreadable-20231114T221320Z-2"), "not json");

    // A readable file is simply replaced: nothing more is set aside.
    RepoMap{}.save(file, now);
    // Three entries: repos.json and the two set-aside copies.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(RepoMapSaving, WhatIsNoRegularFileLoadsEmptyAndIsMovedAsideBySaving) {
    TempDir dir;
    auto file = dir / "repos.json";
    const RepoMap settings{{{"kep", "/src/kep"}}, std::nullopt, {}};
    // Each of TestSupport::strangers is placed where the file goes; it must load as empty and be
    // moved as it is to the stamped name.
    for (auto stranger : TestSupport::strangers) {
        SCOPED_TRACE(TestSupport::describe(stranger));
        TestSupport::place(stranger, file);
        EXPECT_EQ(RepoMap::load(file), RepoMap{});
        settings.save(file, now);
        EXPECT_TRUE(TestSupport::isStranger(stranger, dir / "repos.json.unreadable-20231114T221320Z"));
        EXPECT_EQ(RepoMap::load(file), settings);
        // Removing the copy lets the next stranger expect the same name without "-2".
        std::filesystem::remove_all(dir / "repos.json.unreadable-20231114T221320Z");
    }
}

TEST(RepoMapSaving, RefusesWhenAnUnreadableFileCannotBeMovedAside) {
    TempDir dir;
    auto file = dir / "repos.json";
    writeFile(file, "{}");
    // Root's file, unreadable for nobody, in a folder nobody may enter but not change.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // The save runs as nobody and yields 0 only if it threw std::system_error. The file must then
    // be unchanged and still alone in the folder.
    EXPECT_EQ(TestSupport::asNobody([&] {
                  try {
                      RepoMap{{{"kep", "/src/kep"}}, std::nullopt, {}}.save(file, now);
                      return 1;
                  } catch (const std::system_error&) { return 0; }
              }),
              0);
    EXPECT_EQ(readFile(file), "{}");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(RepoMapFolders, KeyedEntriesWinOverTheSharedRoot) {
    RepoMap map;
    // set takes a folder URL and stores a path without the trailing slash; directory returns it as
    // a folder URL with one.
    map.set(Url::file("/src/kep/"), "kep");
    EXPECT_EQ(map.paths.at("kep"), "/src/kep");
    EXPECT_EQ(map.directory("kep"), Url::file("/src/kep/"));
    EXPECT_EQ(map.directory("other"), std::nullopt);
    // nullopt removes that key's entry.
    map.set(std::nullopt, "kep");
    EXPECT_TRUE(map.paths.empty());

    map.setWorktreeRoot(Url::file("/wt"), std::nullopt);
    map.setWorktreeRoot(Url::file("/wt/kep"), "kep");
    EXPECT_EQ(map.worktreeRootFor("kep"), Url::file("/wt/kep/"));
    // A key without its own root falls back to the shared root.
    EXPECT_EQ(map.worktreeRootFor("other"), Url::file("/wt/"));
    map.setWorktreeRoot(std::nullopt, std::nullopt);
    // Clearing the shared root leaves per-key roots in place; keys without one then get nullopt.
    EXPECT_EQ(map, (RepoMap{{}, std::nullopt, {{"kep", "/wt/kep"}}}));
    EXPECT_EQ(map.worktreeRootFor("other"), std::nullopt);
    map.setWorktreeRoot(std::nullopt, "kep");
    EXPECT_EQ(map, RepoMap{});
}

}
