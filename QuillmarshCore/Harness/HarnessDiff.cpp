/*
 * Computes a line diff from a longest-common-subsequence table filled from the ends backwards,
 * then walks that table forwards to emit the lines. `counts` tallies the result, and `folded`
 * masks unchanged lines far from any change.
 */
#include "QuillmarshCore/Harness/HarnessDiff.h"

#include "Platform/Text.h"

#include <algorithm>
#include <cstdint>

namespace {

using HarnessDiff::Kind;
using HarnessDiff::Line;

std::vector<std::string_view> split(std::string_view text) {
    if (text.empty()) return {};
    return Text::allPieces(text, '\n');
}

}

std::vector<Line> HarnessDiff::lines(std::string_view from, std::string_view to) {
    auto older = split(from), newer = split(to);
    std::size_t m = older.size(), n = newer.size();
    std::vector<Line> out;
    std::size_t i = 0, j = 0;
    // When either side is empty or over the limit, the table is skipped and `i` and `j` stay 0.
    // The two trailing loops then list every old line as removed, followed by every new line as
    // added.
    if (m <= tableLimit && n <= tableLimit && m > 0 && n > 0) {
        // common[i * (n + 1) + j]: the longest common subsequence of older[i...] and newer[j...];
        // at most 2,000, so 16 bits hold it and the table stays under 8 MiB.
        std::vector<std::uint16_t> common((m + 1) * (n + 1), 0);
        auto at = [&](std::size_t a, std::size_t b) -> std::uint16_t& { return common[a * (n + 1) + b]; };
        for (std::size_t a = m; a-- > 0;)
            for (std::size_t b = n; b-- > 0;)
                at(a, b) =
                    older[a] == newer[b] ? std::uint16_t(at(a + 1, b + 1) + 1) : std::max(at(a + 1, b), at(a, b + 1));
        while (i < m && j < n) {
            if (older[i] == newer[j]) {
                out.push_back({Kind::same, std::string(older[i])});
                ++i, ++j;
            } else if (at(i + 1, j) < at(i, j + 1)) {
                out.push_back({Kind::added, std::string(newer[j++])});
            } else {
                out.push_back({Kind::removed, std::string(older[i++])});
            }
        }
    }
    for (; i < m; ++i) out.push_back({Kind::removed, std::string(older[i])});
    for (; j < n; ++j) out.push_back({Kind::added, std::string(newer[j])});
    return out;
}

HarnessDiff::Counts HarnessDiff::counts(const std::vector<Line>& lines) {
    Counts c;
    for (const auto& line : lines) {
        if (line.kind == Kind::added) ++c.added;
        if (line.kind == Kind::removed) ++c.removed;
    }
    return c;
}

std::vector<std::optional<Line>> HarnessDiff::folded(const std::vector<Line>& lines, std::size_t context) {
    std::vector<bool> visible(lines.size(), false);
    bool changed = false;
    for (std::size_t c = 0; c < lines.size(); ++c) {
        if (lines[c].kind == Kind::same) continue;
        changed = true;
        std::size_t first = c > context ? c - context : 0;
        // `min(context, size)` keeps `c + context` from overflowing when `context` is huge.
        std::size_t last = std::min(lines.size() - 1, c + std::min(context, lines.size()));
        for (std::size_t k = first; k <= last; ++k) visible[k] = true;
    }
    std::vector<std::optional<Line>> out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (!changed || visible[k])
            out.emplace_back(lines[k]);
        else if (k == 0 || visible[k - 1])
            out.emplace_back(std::nullopt);
    }
    return out;
}
