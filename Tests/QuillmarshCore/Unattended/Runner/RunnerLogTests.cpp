#include "QuillmarshCore/Unattended/Runner/RunnerLog.h"

#include "Platform/Process.h"

#include <gtest/gtest.h>

#include "Support/TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

TEST(RunnerLog, JoinsChunksIntoLines) {
    RunnerLog log;
    EXPECT_EQ(log.append("a\r\nb\rc\n"), (Lines{"a", "b", "c"}));
    EXPECT_EQ(log.append("par"), Lines{});
    EXPECT_EQ(log.append("tial\n\nnext"), (Lines{"partial", ""}));
    EXPECT_EQ(log.flush(), Lines{"next"});
    EXPECT_EQ(log.flush(), Lines{});
    EXPECT_EQ(log.lines(), (Lines{"a", "b", "c", "partial", "", "next"}));
}

TEST(RunnerLog, CutsALongUnfinishedLine) {
    RunnerLog log;
    EXPECT_EQ(log.append(std::string(8192, 'x')), Lines{});
    EXPECT_EQ(log.append("y"), Lines{std::string(8192, 'x') + "y"});
    EXPECT_EQ(log.flush(), Lines{});
}

// A key that the cut at 8192 bytes would split, anywhere from inside its prefix to its tail, is kept back for
// the next line and masked whole there.
TEST(RunnerLog, MasksAKeyWholeAcrossTheCut) {
    const std::string key = "pnok_abc.SECRETTAIL99";
    for (std::size_t split = 1; split < key.size(); ++split) {
        SCOPED_TRACE(split);
        const std::string filler(8191, 'x');
        RunnerLog log;
        auto first = log.append(filler + " " + key.substr(0, split));
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].substr(filler.size()), " ");  // the filler, and nothing of the key
        EXPECT_EQ(log.append(key.substr(split) + " end\n"), Lines{"pnok_\u2026 end"});
    }
    RunnerLog log;  // a whole line of key characters is cut where it stands
    EXPECT_EQ(log.append("pnok_" + std::string(8188, 'x')), Lines{"pnok_\u2026"});
}

TEST(RunnerLog, CleansSequencesControlsAndKeys) {
    EXPECT_EQ(RunnerLog::clean("\x1b[31mred\x1b[0m \x1b[2K\x1b[?25lgone"), "red gone");
    EXPECT_EQ(RunnerLog::clean("a\x1b"
                               "b\x07\tc\x7f"),
              "ab\tc\x7f");
    EXPECT_EQ(RunnerLog::clean("key pnok_Secret_123 end"), "key pnok_\u2026 end");
    EXPECT_EQ(RunnerLog::clean("mcp pnok_abc.SECRETTAIL99 and pnok_a+b/c=d~e\tend"),
              "mcp pnok_\u2026 and pnok_\u2026\tend");
}

// Real coloured git output, cleaned, reads as git's own colourless output.
TEST(RunnerLog, ColouredGitLogCleansToItsPlainForm) {
    TestSupport::TempDir dir;
    auto git = [&](const std::string& arguments) {
        return TestSupport::shell("cd '" + dir.path().string() +
                                  "' && GIT_AUTHOR_NAME=a GIT_AUTHOR_EMAIL=a@x GIT_COMMITTER_NAME=a "
                                  "GIT_COMMITTER_EMAIL=a@x git " +
                                  arguments)
            .output;
    };
    git("init -q -b main . && git -c user.name=a -c user.email=a@x commit -q --allow-empty -m first && "
        "git -c user.name=a -c user.email=a@x commit -q --allow-empty -m second && git tag v1");
    auto coloured = git("log --graph --decorate --color=always");
    auto plain = git("log --graph --decorate --color=never");
    ASSERT_NE(coloured, plain);
    RunnerLog colouredLog, plainLog;
    colouredLog.append(coloured);
    plainLog.append(plain);
    EXPECT_EQ(colouredLog.lines(), plainLog.lines());
}

TEST(RunnerLog, KeepsTheNewestLinesAndCountsTheRest) {
    RunnerLog log(3);
    log.append("1\n2\n3\n4\n5\n");
    EXPECT_EQ(log.lines(), (Lines{"3", "4", "5"}));
    EXPECT_EQ(log.dropped(), 2u);
    log.append("6\n7\n");
    EXPECT_EQ(log.lines(), (Lines{"5", "6", "7"}));
    EXPECT_EQ(log.dropped(), 4u);
    for (long limit : {0L, -4L}) {
        RunnerLog one(limit);
        one.append("a\nb\n");
        EXPECT_EQ(one.lines(), Lines{"b"});
    }
}

TEST(RunnerLog, NotesStayAsGivenAndLastSkipsBlankLines) {
    RunnerLog log;
    EXPECT_EQ(log.last(), std::nullopt);
    log.note("\x1b[31mmine\nstill one");
    EXPECT_EQ(log.lines(), Lines{"\x1b[31mmine\nstill one"});
    log.append("word\n  \n\n");
    EXPECT_EQ(log.last(), "word");
}

}
