#include "Platform/SettingsStore.h"

#include "Platform/FolderClaim.h"
#include "Platform/Json.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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
    TestSupport::leaveLeftover(dir.path(), ".settings.json.tmp-Ab12Cd", "{}");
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

TEST(JSONFileSettingsStore, AFileItMayNotOpenIsMovedAsideBeforeTheFirstWrite) {
    TestSupport::TempDir dir;
    auto folder = dir / "data";
    std::filesystem::create_directory(folder);
    auto file = folder / "settings.json";
    TestSupport::writeFile(file, "{\"theirs\": true}\n");
    // Root's private file, which the user nobody can't open, in nobody's own folder.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    int status = TestSupport::asNobody([&] {
        JSONFileSettingsStore store(file);
        if (store.value("theirs")) return 1;
        if (!std::filesystem::exists(file)) return 2;  // made and read, but not yet written: left where it is
        store.setBoolean("mine", true);
        return 0;
    });
    EXPECT_EQ(status, 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "settings.json");
    EXPECT_TRUE(names[1].starts_with("settings.json.unreadable-")) << names[1];
    EXPECT_EQ(TestSupport::readFile(folder / names[1]), "{\"theirs\": true}\n");
    EXPECT_EQ(TestSupport::readFile(file), "{\n  \"mine\": true\n}\n");
}

// 0 when the store made for `file`, which holds no settings object and can't be moved aside now,
// starts empty, leaves the file as it is and says `why` at its first change; else which step failed.
int startsEmptyAndSaysWhyAtItsFirstChange(const std::filesystem::path& file, std::shared_ptr<const FolderClaim> claim,
                                          const std::string& why) {
    try {
        JSONFileSettingsStore store(file, std::move(claim));
        if (store.value("kept") || TestSupport::readFile(file) != "[true]") return 2;
        try {
            store.setBoolean("kept", true);
        } catch (const std::system_error& error) { return error.what() == why ? 0 : 3; }
        return 4;
    } catch (...) { return 1; }
}

// The store starts empty whatever it finds; a file it can't move aside stays where it is, and its
// first change, which would write over it, tries again and says why it can't.
TEST(JSONFileSettingsStore, AFileItCannotMoveAsideStaysAndItsFirstChangeSaysWhy) {
    {
        // A claim made before its folder was: this copy couldn't open the folder, so writes nothing there.
        TestSupport::TempDir dir;
        auto folder = dir / "later";
        auto claim = FolderClaim::claim(folder);
        TestSupport::writeFile(folder / "settings.json", "[true]");
        EXPECT_EQ(startsEmptyAndSaysWhyAtItsFirstChange(folder / "settings.json", claim,
                                                        "Couldn't open the folder " + folder.string() +
                                                            ": No such file or directory"),
                  0);
        EXPECT_EQ(TestSupport::fileNames(folder), std::vector<std::string>{"settings.json"});
    }
    {
        // A folder the user nobody may not write in.
        TestSupport::TempDir dir;
        auto file = dir / "settings.json";
        TestSupport::writeFile(file, "[true]");
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        EXPECT_EQ(TestSupport::asNobody([&] {
                      return startsEmptyAndSaysWhyAtItsFirstChange(
                          file, nullptr, "Couldn't move the unreadable " + file.string() + " aside: Permission denied");
                  }),
                  0);
        EXPECT_EQ(TestSupport::fileNames(dir.path()), std::vector<std::string>{"settings.json"});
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
