/*
 * Turns a parsed table into column widths in two stages. `columns` measures each column's full
 * width and its shrink floor from the plain text of its cells. `fit` clamps those widths to
 * between 44 and 320 points, then fills, shrinks in proportion or scrolls to suit the available
 * width. Both read `row[column]` for every header column.
 */
#include "QuillmarshCore/Markdown/MarkdownTableLayout.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Markdown/MarkdownInline.h"

#include <algorithm>
#include <numeric>

namespace MarkdownTableLayout {

namespace {

constexpr double least = 44;
constexpr double widest = 320;

// Empty pieces are dropped, so leading, trailing or repeated separators add nothing, and empty
// text gives no pieces.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    while (from <= text.size()) {
        auto at = text.find(separator, from);
        auto piece = text.substr(from, at == std::string_view::npos ? at : at - from);
        if (!piece.empty()) pieces.push_back(piece);
        if (at == std::string_view::npos) break;
        from = at + separator.size();
    }
    return pieces;
}

}

double Fit::total() const { return std::accumulate(widths.begin(), widths.end(), 0.0); }

std::vector<Column> columns(const MarkdownTable& table) {
    std::vector<Column> measured;
    for (std::size_t column = 0; column < table.header.size(); ++column) {
        double longestLine = 0, longestWord = 0;
        auto measure = [&](const std::string& cell, double factor) {
            std::string marked;
            // Line feeds are swapped for another byte before `plain`, which would turn them into
            // spaces, so each line of a cell is measured alone.
            for (char c : cell) marked += c == '\n' ? '\x01' : c;
            auto plain = MarkdownInline::plain(marked);
            for (auto line : split(plain, "\x01")) {
                longestLine =
                    std::max(longestLine, static_cast<double>(Text::characterCount(line)) * character * factor);
                for (auto word : split(line, " "))
                    longestWord =
                        std::max(longestWord, static_cast<double>(Text::characterCount(word)) * character * factor);
            }
        };
        // Header characters weigh 1.14 and characters in cells holding code 1.1.
        measure(table.header[column], 1.14);
        for (const auto& row : table.rows) measure(row[column], row[column].find('`') != std::string::npos ? 1.1 : 1.0);
        double full = padding + longestLine;
        double word = padding + longestWord;
        // The floor never exceeds max(full, least) and is otherwise capped at 190. For example, a
        // 50-character line gives full 335; an 8-character longest word gives 70.4, and full / 5 +
        // 20 = 87 wins, so the floor is 87.
        double floor = std::min(std::max(full, least),
                                std::min(190.0, std::max(least, std::max(word, std::min(full / 5 + 20, full)))));
        measured.push_back({full, floor});
    }
    return measured;
}

Fit fit(const MarkdownTable& table, double available) {
    // An empty header or no room gives no widths and no scrolling.
    if (table.header.empty() || available <= 0) return {};
    std::vector<double> naturals, floors;
    for (const auto& column : columns(table)) {
        naturals.push_back(std::clamp(column.full, least, widest));
        floors.push_back(std::min(column.floor, naturals.back()));
    }
    double sum = std::accumulate(naturals.begin(), naturals.end(), 0.0);
    Fit fit;
    if (sum <= available) {
        fit.widths = naturals;
        // Natural widths that fill at least 60% of the room are stretched to fill it exactly:
        // naturals 200 and 150 in 500 become 500/350 times each. Below 60% they stay as they are.
        if (sum >= 0.6 * available)
            for (auto& width : fit.widths) width *= available / sum;
        return fit;
    }
    double total = std::accumulate(floors.begin(), floors.end(), 0.0);
    // Even the floors overflow here, so each column takes its natural width capped at 240, but
    // never less than its floor.
    if (total > available) {
        for (std::size_t at = 0; at < naturals.size(); ++at)
            fit.widths.push_back(std::max(floors[at], std::min(naturals[at], 240.0)));
        fit.scrolls = true;
        return fit;
    }
    // Here sum > available >= total, so the divisor is positive and the widths sum to `available`.
    // For example, naturals 300 and 200 with floors 100 and 80 in 340 give ratio 0.5 and widths
    // 200 and 140.
    double ratio = (available - total) / (sum - total);
    for (std::size_t at = 0; at < naturals.size(); ++at)
        fit.widths.push_back(floors[at] + (naturals[at] - floors[at]) * ratio);
    return fit;
}

}
