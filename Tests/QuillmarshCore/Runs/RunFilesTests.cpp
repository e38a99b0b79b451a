#include "QuillmarshCore/Runs/RunFiles.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

std::string ofSize(std::int64_t mebibytes, char fill = 'x') { return std::string(mebibytes * MiB, fill); }

std::vector<std::string> held(const RunFiles& files) {
    std::vector<std::string> out;
    for (const auto& [run, artifact] : files.order) out.push_back(run + "/" + artifact);
    return out;
}

}

TEST(RunFiles, EvictsTheOldestWhileAboveTheLimitAndNeverTheNewest) {
    RunFiles files;
    files.hold("r1", "a", ofSize(40));
    files.hold("r1", "b", ofSize(40));
    files.hold("r1", "c", ofSize(30));  // 110 MiB: the first goes
    EXPECT_EQ(held(files), (std::vector<std::string>{"r1/b", "r1/c"}));
    EXPECT_EQ(files.size, 70 * MiB);
    EXPECT_EQ(files.find("r1", "a"), nullptr);

    files.hold("r2", "huge", ofSize(120));  // above the limit on its own: it stays, alone
    EXPECT_EQ(held(files), (std::vector<std::string>{"r2/huge"}));
    EXPECT_EQ(files.size, 120 * MiB);
    files.hold("r2", "small", "tiny");
    EXPECT_EQ(held(files), (std::vector<std::string>{"r2/small"}));
    EXPECT_EQ(files.size, 4);
}

TEST(RunFiles, KeysFilesByRunAndReplacingOneMakesItTheNewest) {
    RunFiles files;
    files.hold("r1", "a1", "first run's");
    files.hold("r2", "a1", "second run's");  // the same file id in another run is another file
    files.hold("r1", "a2", "other");
    EXPECT_EQ(*files.find("r1", "a1"), "first run's");
    EXPECT_EQ(*files.find("r2", "a1"), "second run's");

    files.hold("r1", "a1", "new");
    EXPECT_EQ(held(files), (std::vector<std::string>{"r2/a1", "r1/a2", "r1/a1"}));
    EXPECT_EQ(*files.find("r1", "a1"), "new");
    EXPECT_EQ(files.size, 12 + 5 + 3);

    // Reading does not make an entry newer: the oldest put in goes first.
    files.find("r2", "a1");
    files.hold("r3", "big", std::string(RunFiles::limit - 10, 'x'));  // 10 bytes too many
    EXPECT_EQ(held(files), (std::vector<std::string>{"r1/a2", "r1/a1", "r3/big"}));
    EXPECT_EQ(files.size, RunFiles::limit - 2);
}
