#include "Platform/SettingsStore.h"

#include "Platform/Json.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(SettingsStore, ReadersTakeOnlyValuesOfTheirType) {
    MemorySettingsStore store;
    store.setValue("flag", Json::Value("true"));
    store.setValue("number", Json::Value(2.5));
    EXPECT_FALSE(store.boolean("flag"));
    EXPECT_FALSE(store.boolean("missing"));
    EXPECT_EQ(store.integer("number"), std::nullopt);
    store.setBoolean("flag", true);
    store.setValue("number", Json::Value(213));
    EXPECT_TRUE(store.boolean("flag"));
    EXPECT_EQ(store.integer("number"), 213);
    store.setValue("flag", std::nullopt);
    EXPECT_EQ(store.value("flag"), std::nullopt);
}

TEST(JSONFileSettingsStore, KeepsSettingsForTheNextStoreInAPrivateFile) {
    TestSupport::TempDir dir;
    auto file = dir / "settings.json";
    {
        JSONFileSettingsStore store(file);
        EXPECT_FALSE(store.boolean("quillmarsh.connected"));  // no file yet
        store.setBoolean("quillmarsh.connected", true);
        store.setValue("quillmarsh.update.dismissedBuild", Json::Value(213));
        store.setValue("gone", Json::Value("x"));
        store.setValue("gone", std::nullopt);
    }
    // What a save killed before its rename left goes when the store is next made.
    TestSupport::writeFile(dir / ".settings.json.tmp-Ab12Cd", "{}");
    JSONFileSettingsStore again(file);
    EXPECT_TRUE(again.boolean("quillmarsh.connected"));
    EXPECT_EQ(again.integer("quillmarsh.update.dismissedBuild"), 213);
    EXPECT_EQ(TestSupport::readFile(file),
              "{\n  \"quillmarsh.connected\": true,\n  \"quillmarsh.update.dismissedBuild\": 213\n}\n");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary file left
}

TEST(JSONFileSettingsStore, AnUnreadableFileIsMovedAsideAndTheStoreStartsEmpty) {
    for (const char* contents : {"{\"quillmarsh.connected\": tru", "[true]", ""}) {
        TestSupport::TempDir dir;
        auto file = dir / "settings.json";
        TestSupport::writeFile(file, contents);
        JSONFileSettingsStore store(file);
        EXPECT_FALSE(store.boolean("quillmarsh.connected"));
        EXPECT_FALSE(std::filesystem::exists(file));
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with("settings.json.unreadable-")) << names[0];
        EXPECT_EQ(TestSupport::readFile(dir / names[0]), contents);
        store.setBoolean("quillmarsh.connected", true);
        EXPECT_TRUE(JSONFileSettingsStore(file).boolean("quillmarsh.connected"));
    }
}

TEST(JSONFileSettingsStore, WhatIsNoRegularFileIsMovedAsideAtOnce) {
    for (auto stranger : TestSupport::strangers) {
        SCOPED_TRACE(TestSupport::describe(stranger));
        TestSupport::TempDir dir;
        auto file = dir / "settings.json";
        TestSupport::place(stranger, file);
        JSONFileSettingsStore store(file);
        EXPECT_EQ(store.value("quillmarsh.connected"), std::nullopt);
        std::vector<std::filesystem::path> entries(std::filesystem::directory_iterator(dir.path()), {});
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].filename().string().starts_with("settings.json.unreadable-")) << entries[0];
        EXPECT_TRUE(TestSupport::isStranger(stranger, entries[0]));
        store.setBoolean("quillmarsh.connected", true);
        EXPECT_TRUE(JSONFileSettingsStore(file).boolean("quillmarsh.connected"));
    }
}

}
