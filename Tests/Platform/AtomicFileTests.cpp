/*
 * Checks that AtomicFile::write replaces a file's whole content, keeps the mode an existing file
 * already has, leaves no temporary file behind and throws AtomicFile::Error for a missing parent
 * or a folder. It also checks that setAside moves a file to a name built from its stem, the whole
 * seconds of a date and a suffix, and numbers later copies instead of overwriting earlier ones.
 */
#include "Platform/AtomicFile.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using TestSupport::readFile;
using TestSupport::TempDir;
using TestSupport::writeFile;

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Masks to the permission, set-id and sticky bits so the file-type bits of st_mode stay out of
    // the comparisons.
    return info.st_mode & 07777;
}

TEST(AtomicFileWrite, ReplacesWholeAndKeepsPermissions) {
    TempDir temp;
    auto file = temp / "f.json";
    AtomicFile::write(file, "one", 0600);
    EXPECT_EQ(readFile(file), "one");
    EXPECT_EQ(modeOf(file), 0600u);
    ::chmod(file.c_str(), 0640);
    // No mode is given here, so the 0640 set by chmod survives the replacement rather than the
    // 0600 of the first write.
    AtomicFile::write(file, "two");
    EXPECT_EQ(readFile(file), "two");
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);  // no temporary left

    EXPECT_THROW(AtomicFile::write(temp / "missing/f.json", "x"), AtomicFile::Error);
    std::filesystem::create_directory(temp / "dir");
    EXPECT_THROW(AtomicFile::write(temp / "dir", "x"), AtomicFile::Error);  // a folder is never replaced
    EXPECT_TRUE(std::filesystem::is_directory(temp / "dir"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 2);
}

TEST(AtomicFileSetAside, NamesByTheSecondAndNeverReplaces) {
    TempDir temp;
    const Date now{std::chrono::milliseconds(1700000000999)};
    // The 999 milliseconds are dropped: 1700000000999 ms names the file by 1700000000 whole
    // seconds.
    EXPECT_EQ(AtomicFile::asideName(temp / "state", now, ".json"), temp / "state.unreadable-1700000000.json");
    for (int copy = 1; copy <= 3; ++copy) {
        writeFile(temp / "ports.json", "copy " + std::to_string(copy));
        auto aside = AtomicFile::setAside(temp / "ports.json", now, ".json");
        ASSERT_TRUE(aside);
        EXPECT_EQ(readFile(*aside), "copy " + std::to_string(copy));
    }
    EXPECT_EQ(readFile(temp / "ports.unreadable-1700000000.json"), "copy 1");
    // The first copy keeps the plain name and the third, set aside in the same second, gets -3, so
    // no earlier copy is overwritten.
    EXPECT_EQ(readFile(temp / "ports.unreadable-1700000000-3.json"), "copy 3");
    auto missing = AtomicFile::setAside(temp / "none.json", now, ".json");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("none.json"), std::string::npos);
}

}
