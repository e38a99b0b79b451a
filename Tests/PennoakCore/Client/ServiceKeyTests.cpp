/*
 * Checks the two helpers that keep service keys out of shown text: maskedKeys swaps what follows
 * each key prefix for an ellipsis, and unfinishedKeyStart finds where a key may be cut off at the
 * end of the text.
 */
#include "PennoakCore/Client/ServiceKey.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ServiceKey, MasksEveryCharacterAKeyMayHold) {
    struct Case {
        std::string text, masked;
    };
    // A key runs over every printable ASCII character except space, so trailing punctuation and a
    // second prefix are swallowed into one mask. Tab, newline, DEL or a non-ASCII letter ends it,
    // and a prefix with nothing after it is left as is.
    const Case cases[] = {
        {"a pnok_Ab-1_x and pnok_zz.", "a pnok_\u2026 and pnok_\u2026"},
        {"mcp pnok_abc.SECRETTAIL99 end", "mcp pnok_\u2026 end"},
        {"pasted pnok_a+b/c=d~e!\"#$%&'()*,:;<>?@[\\]^`{|} end", "pasted pnok_\u2026 end"},
        {"pnok_a\tb pnok_c\nd pnok_e\x7f"
         "f pnok_g\u00e9h",
         "pnok_\u2026\tb pnok_\u2026\nd pnok_\u2026\x7f"
         "f pnok_\u2026\u00e9h"},
        {"inside xpnok_a1", "inside xpnok_\u2026"},
        {"twice pnok_a.pnok_b", "twice pnok_\u2026"},
        {"bare pnok_ stays", "bare pnok_ stays"},
        {"pnok_", "pnok_"},
        {"nothing here", "nothing here"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Pennoak::maskedKeys(c.text), c.masked) << c.text;
}

TEST(ServiceKey, FindsTheKeyTextMayEndInside) {
    struct Case {
        std::string text;
        std::optional<std::size_t> start;
    };
    // A start is returned when the text ends inside a key or a leading part of the prefix ("a p"
    // gives 2), and nothing when the tail ends in a space or cannot begin one.
    const Case cases[] = {
        {"a pnok_ab.c", 2},      {"a pnok_", 2},
        {"a pnok", 2},           {"a p", 2},
        {"xpnok_a", 1},          {"a pnok_x.pnok_y", 2},
        {"a pnok_b\tpn", 9},     {"a pnok_ab ", std::nullopt},
        {"pnox", std::nullopt},  {"a pnok_b\tc", std::nullopt},
        {"plain", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Pennoak::unfinishedKeyStart(c.text), c.start) << c.text;
}

}
