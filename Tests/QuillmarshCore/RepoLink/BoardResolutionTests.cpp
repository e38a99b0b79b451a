/*
 * Checks BoardResolution::resolve, which picks a board from four sources in this order: an
 * explicit value, the PENNOAK_BOARD variable, the repo file read and the connection default. It
 * returns the board, the source it came from and notes on the sources it skipped, or nullopt when
 * none is usable. A table of cases drives the first test, and the second checks that each source
 * reads back from its raw word.
 */
#include "QuillmarshCore/RepoLink/BoardResolution.h"

#include "RepoLinkFakes.h"

#include <gtest/gtest.h>

namespace {

using Read = PennoakRepoFile::Read;
using BoardSource = BoardResolution::Source;
using Resolution = BoardResolution::Resolution;

using RepoLinkFakes::server;
const Read fileHere = Read::valid({1, "file-board", "https://pennoak.example"});
const Read fileElsewhere = Read::valid({1, "file-board", "https://other.example"});

// The explicit value is returned untouched, and only whitespace, including U+3000, makes it blank;
// a lone line feed does not. The variable is lowercased, and an empty one is skipped with no note.
// One with a space or a non-ASCII letter earns teamBoardNote, and an empty connection counts as
// none.
TEST(BoardResolution, TakesTheFirstUsableSourceAndNotesWhatItPassedOver) {
    struct Case {
        std::string name;
        std::optional<std::string> explicitBoard;
        std::map<std::string, std::string> environment;
        Read file;
        std::optional<Url> server;
        std::optional<std::string> connection;
        std::optional<Resolution> expected;
    };
    // Notes follow the order in which sources were passed over, so a bad variable's note precedes
    // the file's. An unreadable file's own sentence gets " Passed over." appended.
    const std::string teamBoardNote = "PENNOAK_BOARD is not a board slug: passed over.";
    const std::string elsewhereNote =
        ".pennoak/pennoak.json names another server (https://other.example): passed over.";
    const std::string newerNote = ".pennoak/pennoak.json is version 3, newer than this build knows: passed over.";
    const Case cases[] = {
        {"explicit wins as written",
         " demo ",
         {{"PENNOAK_BOARD", "env"}},
         fileHere,
         server,
         "conn",
         Resolution{" demo ", BoardSource::explicitBoard, {}}},
        {"a line feed is not blank",
         "\n",
         {},
         Read::absent(),
         server,
         std::nullopt,
         Resolution{"\n", BoardSource::explicitBoard, {}}},
        {"blank explicit falls through without a note",
         " \t\u3000",
         {{"PENNOAK_BOARD", "Team-Board"}},
         fileHere,
         server,
         std::nullopt,
         Resolution{"team-board", BoardSource::environment, {}}},
        {"an empty variable is silent",
         std::nullopt,
         {{"PENNOAK_BOARD", ""}},
         fileHere,
         server,
         std::nullopt,
         Resolution{"file-board", BoardSource::repoFile, {}}},
        {"a bad variable is noted, the file wins",
         std::nullopt,
         {{"PENNOAK_BOARD", "team board"}},
         fileHere,
         server,
         "conn",
         Resolution{"file-board", BoardSource::repoFile, {teamBoardNote}}},
        {"a non-ASCII variable is no slug",
         std::nullopt,
         {{"PENNOAK_BOARD", "caf\u00e9"}},
         Read::absent(),
         server,
         "conn",
         Resolution{"conn", BoardSource::connection, {teamBoardNote}}},
        {"any server's file wins without an address",
         std::nullopt,
         {},
         fileElsewhere,
         std::nullopt,
         std::nullopt,
         Resolution{"file-board", BoardSource::repoFile, {}}},
        {"a www. twin is the same server",
         std::nullopt,
         {},
         fileHere,
         *Url::parse("https://www.pennoak.example/app"),
         std::nullopt,
         Resolution{"file-board", BoardSource::repoFile, {}}},
        {"another server's file gives way to the default",
         std::nullopt,
         {},
         fileElsewhere,
         server,
         "conn",
         Resolution{"conn", BoardSource::connection, {elsewhereNote}}},
        {"another server's file and no default", std::nullopt, {}, fileElsewhere, server, std::nullopt, std::nullopt},
        {"a newer file gives way to the default",
         std::nullopt,
         {},
         Read::newerVersion(3),
         server,
         "conn",
         Resolution{"conn", BoardSource::connection, {newerNote}}},
        {"a newer file alone", std::nullopt, {}, Read::newerVersion(3), server, std::nullopt, std::nullopt},
        {"an unreadable file's sentence",
         std::nullopt,
         {{"PENNOAK_BOARD", "x y"}},
         Read::unreadable("It is broken."),
         server,
         "conn",
         Resolution{"conn", BoardSource::connection, {teamBoardNote, "It is broken. Passed over."}}},
        {"an empty default is none", std::nullopt, {}, Read::absent(), server, "", std::nullopt},
    };
    // The case name is streamed into the failure message so a failing row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(BoardResolution::resolve(c.explicitBoard, c.environment, c.file, c.server, c.connection), c.expected)
            << c.name;
}

// Raw words match case-sensitively: "explicit" reads back, but "Explicit" does not.
TEST(BoardResolution, SourcesReadBackFromTheirWords) {
    for (auto source : {BoardSource::explicitBoard, BoardSource::environment, BoardSource::repoFile, BoardSource::connection})
        EXPECT_EQ(fromRawValue<BoardSource>(rawValue(source)), source);
    EXPECT_EQ(rawValue(BoardSource::explicitBoard), "explicit");
    EXPECT_EQ(fromRawValue<BoardSource>("Explicit"), std::nullopt);
}

}
