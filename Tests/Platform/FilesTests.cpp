#include "Platform/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FilesWriteAtomically, ReplacesTheFileWholeWithItsModeAndLeavesNoTemporaryFile) {
    TestSupport::TempDir dir;
    auto file = dir / "data.json";
    Files::writeAtomically(file, "first");
    EXPECT_EQ(TestSupport::readFile(file), "first");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
    Files::writeAtomically(file, std::string("se\0cond", 7), 0600);
    EXPECT_EQ(TestSupport::readFile(file), std::string("se\0cond", 7));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"data.json"});
}

TEST(FilesWriteAtomically, AFailureNamesTheFileAndKeepsTheOldOne) {
    TestSupport::TempDir dir;
    fs::create_directories(dir / "taken" / "inside");  // a folder that isn't empty can't be renamed over
    try {
        Files::writeAtomically(dir / "taken", "x");
        ADD_FAILURE() << "written";
    } catch (const std::system_error& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("Couldn't write " + (dir / "taken").string()))
            << error.what();
    }
    EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"taken"});
    EXPECT_THROW(Files::writeAtomically(dir / "no-folder" / "file", "x"), std::system_error);
}

TEST(FilesMoveAside, KeepsTheFileUnderAStampedNameWithoutReplacingAnother) {
    TestSupport::TempDir dir;
    auto file = dir / "ports.json";
    auto at = *Iso8601::parse("2026-12-14T09:21:55Z");
    TestSupport::writeFile(file, "one");
    EXPECT_EQ(Files::moveAside(file, at), dir / "ports.json.unreadable-20261214T092155Z");
    TestSupport::writeFile(file, "two");
    EXPECT_EQ(Files::moveAside(file, at), dir / "ports.json.unreadable-20261214T092155Z-2");
    EXPECT_EQ(TestSupport::readFile(dir / "ports.json.unreadable-20261214T092155Z"), "one");
    EXPECT_EQ(TestSupport::readFile(dir / "ports.json.unreadable-20261214T092155Z-2"), "two");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_THROW(Files::moveAside(file, at), std::system_error);
}

}

namespace {

TEST(FilesMoveAside, KeepsTheKindWhenAskedAndNamesByTheWholeSecond) {
    TestSupport::TempDir temp;
    const Date now{std::chrono::milliseconds(1700000000999)};
    for (int copy = 1; copy <= 3; ++copy) {
        TestSupport::writeFile(temp / "state", "copy " + std::to_string(copy));
        auto aside = Files::moveAside(temp / "state", now, ".json");
        EXPECT_EQ(TestSupport::readFile(aside), "copy " + std::to_string(copy));
    }
    EXPECT_EQ(TestSupport::readFile(temp / "state.unreadable-1700000000.json"), "copy 1");
    EXPECT_EQ(TestSupport::readFile(temp / "state.unreadable-1700000000-3.json"), "copy 3");
    EXPECT_THROW(Files::moveAside(temp / "none.json", now, ".json"), std::system_error);
}

}
