/*
 * Checks FreedesktopTrash. A moved item goes under files/ with its own name, and its record goes
 * under info/. A second item with the same name gets a ".2" suffix instead of replacing the first.
 * A path that doesn't exist throws std::system_error and leaves no record.
 */
#include "Platform/Trash.h"

#include <gtest/gtest.h>

#include <system_error>

#include "Support/TestSupport.h"

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

TEST(FreedesktopTrash, MovesItemsWithTheirRecordAndNeverReplacesOne) {
    TestSupport::TempDir dir;
    FreedesktopTrash trash(dir / "Trash");
    writeFile(dir / "a b/.claude-w/marker", "1");
    writeFile(dir / "c/.claude-w/marker", "2");
    trash.moveToTrash(dir / "a b/.claude-w/");
    trash.moveToTrash(dir / "c/.claude-w");
    EXPECT_FALSE(std::filesystem::exists(dir / "a b/.claude-w"));
    EXPECT_EQ(readFile(dir / "Trash/files/.claude-w/marker"), "1");
    EXPECT_EQ(readFile(dir / "Trash/files/.claude-w.2/marker"), "2");
    auto info = readFile(dir / "Trash/info/.claude-w.trashinfo");
    // The record's Path is percent-escaped, so the space in "a b" appears as %20.
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + (dir / "a%20b/.claude-w").string() + "\nDeletionDate="))
        << info;
    EXPECT_THROW(trash.moveToTrash(dir / "missing"), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(dir / "Trash/info/missing.trashinfo"));
}

}
