#pragma once
// Two versions of an entry's text compared line by line: which lines stayed, which were removed
// and which added (a longest common subsequence; on a tie removed lines come first), their counts,
// and a folded form that hides runs of unchanged lines. The table is built only up to
// `tableLimit` lines a side; beyond it every old line is removed and every new one added, so
// memory stays bounded. Lines are split at line feeds; an empty text has no lines.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HarnessDiff {

enum class Kind { same, removed, added };

struct Line {
    Kind kind = Kind::same;
    std::string text{};
    bool operator==(const Line&) const = default;
};

struct Counts {
    std::size_t added = 0;
    std::size_t removed = 0;
    bool operator==(const Counts&) const = default;
};

inline constexpr std::size_t tableLimit = 2000;

std::vector<Line> lines(std::string_view from, std::string_view to);
Counts counts(const std::vector<Line>& lines);
// Every line within `context` lines of a change, each run of the others as one absent entry; a
// diff without changes is returned whole.
std::vector<std::optional<Line>> folded(const std::vector<Line>& lines, std::size_t context);

}
