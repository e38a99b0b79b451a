/*
 * Checks that TerminalModes follows private-mode set and reset sequences in terminal output and
 * builds a sequence that restores the modes still in effect. Each row is fed once in its given
 * chunks and once byte by byte. Both trackers must end equal, so a split anywhere parses the same
 * way. The chunked tracker's restoreSequence() must match the expected text.
 */
#include "QuillmarshCore/Host/TerminalModes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

struct ModesCase {
    std::string name;
    std::vector<std::string> chunks;
    std::string restore;
};

TEST(TerminalModes, TracksModesAcrossChunksAndRestoresThem) {
    // The rows show the restore order: alternate screens 1049, 1047, 47, then other set modes in
    // ascending order, then a hidden cursor, then keypad mode. ESC c clears everything. Untracked,
    // public, colon-spoiled and capped-number sequences add nothing.
    const ModesCase cases[] = {
        {"alternate screen split after the bracket", {"\x1b[", "?1049h"}, "\x1b[?1049h"},
        {"several reset at once", {"\x1b[?1h\x1b[?2004h", "\x1b[?1;25;2004l"}, "\x1b[?25l"},
        {"a cursor shown again", {"\x1b[?25l", "\x1b[?25h"}, ""},
        {"a huge number is capped and ignored", {"\x1b[?9999999h"}, ""},
        {"a digit before the question mark", {"\x1b[1?h"}, ""},
        {"a public mode of the same number", {"\x1b[2004h"}, ""},
        {"an untracked mode", {"\x1b[?7h"}, ""},
        {"empty parameters are skipped", {"\x1b[?;;1;h"}, "\x1b[?1h"},
        {"only the first 16 parameters count", {"\x1b[?" + repeat("5;", 16) + "1h"}, ""},
        {"a colon spoils the sequence", {"\x1b[?1:2h", "x\x1b[?2004h"}, "\x1b[?2004h"},
        {"an escape restarts the sequence", {"\x1b[?10\x1b", "[?1h"}, "\x1b[?1h"},
        {"keypad on and off", {"\x1b=", "\x1b>"}, ""},
        {"full reset", {"\x1b[?1049;1h\x1b[?25l\x1b=", "\x1b", "c"}, ""},
        {"alternate screens come first",
         {"\x1b[?1006;47;1047;1049;1000h"},
         "\x1b[?1049h\x1b[?1047h\x1b[?47h\x1b[?1000h\x1b[?1006h"},
        {"every kind of setting", {"\x1b[?2004;1;1049h\x1b[?25l\x1b="}, "\x1b[?1049h\x1b[?1h\x1b[?2004h\x1b[?25l\x1b="},
    };
    for (const auto& c : cases) {
        TerminalModes inChunks, byteByByte;
        std::string whole;
        for (const auto& chunk : c.chunks) {
            inChunks.observe(chunk);
            whole += chunk;
        }
        // A one-byte view per byte forces every sequence to be split at every position.
        for (char byte : whole) byteByByte.observe(std::string_view(&byte, 1));
        EXPECT_EQ(inChunks.restoreSequence(), c.restore) << c.name;
        EXPECT_EQ(byteByByte, inChunks) << c.name;
    }
}

}
