#pragma once
// The repository link file `.pennoak/pennoak.json` and the rules that go with it.
#include <string_view>

struct PennoakRepoFile {
    // 1 to 64 characters, the first a lower-case ASCII letter or a digit, every other one a
    // lower-case ASCII letter, a digit or "-" (a trailing dash and runs of dashes are allowed).
    static bool isBoardSlug(std::string_view text);
};
