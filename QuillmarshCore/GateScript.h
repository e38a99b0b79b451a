#pragma once
// Gate runs of a log's worktree.
#include <string_view>

namespace GateScript {

// Whether `text` has the form of a log's reference (KEP-12): exactly two parts around one "-",
// ASCII letters before it and ASCII digits after it, both non-empty, at most 40 characters in all.
bool isRef(std::string_view text);

}
