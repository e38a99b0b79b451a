#pragma once
// Column widths for a Markdown table in a given width, measured by character counts (no fonts):
// natural widths when they fit, shrunk in proportion down to per-column floors when they do not,
// and sideways scrolling when even the floors do not fit. Widths are in points.
#include "QuillmarshCore/Markdown/MarkdownBlocks.h"

#include <vector>

namespace MarkdownTableLayout {

inline constexpr double character = 6.3;  // points assumed for one character
inline constexpr double padding = 20;     // points added to every measured column

struct Fit {
    std::vector<double> widths;  // one per column
    bool scrolls = false;        // wider than the available width
    double total() const;
    bool operator==(const Fit&) const = default;
};

// One column as measured: its full width (the longest line) and the floor it may shrink to.
struct Column {
    double full = 0;
    double floor = 0;
    bool operator==(const Column&) const = default;
};

// Every row must have as many cells as the header, as every parsed table has.
std::vector<Column> columns(const MarkdownTable& table);

Fit fit(const MarkdownTable& table, double available);

}
