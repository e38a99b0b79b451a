#pragma once
// How a project shows its terminal panes: one at a time, side-by-side columns or a grid. The two
// records a project keeps (`PaneArrangement`, `PaneSizes`) and the pure geometry panes are drawn
// with: how many and which panes show, the grid's shape, whole-point extents with minimums,
// divider drags, cell frames and where a dragged pane would land. Nothing here keeps state.
//
// A weight list is usable when it is non-empty and every weight is finite and above 0; only the
// proportions of weights matter.
#include "Platform/Geometry.h"
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

enum class PaneArrangement { single, columns, grid };

enum class PaneAxis { columns, rows };

// A project's recorded split weights. All four lists are always written; each reads on its own,
// a list that does not read being empty.
struct PaneSizes {
    std::vector<double> columns;           // each shown pane's weight in columns, left to right
    std::vector<std::string> columnPanes;  // the panes `columns` was recorded for; empty with it
    std::vector<double> gridColumns;
    std::vector<double> gridRows;

    // Records usable weights to 4 decimal places (anything else records an empty list) for one
    // axis of an arrangement; `showing` are the panes shown in columns.
    void set(const std::vector<double>& weights, PaneAxis axis, PaneArrangement arrangement,
             const std::vector<std::string>& showing);
    std::vector<double> weights(PaneAxis axis, PaneArrangement arrangement) const;
    // The record adjusted to the panes now shown (as `PaneGrid::shown` gives them, not maximised).
    PaneSizes fitted(const std::vector<std::string>& panes, PaneArrangement arrangement) const;

    bool operator==(const PaneSizes&) const = default;

    static PaneSizes fromJson(const Json::Value& value);  // fails only on a non-object
    Json::Value toJson() const;
};

namespace PaneGrid {

inline constexpr int maxColumns = 4;
inline constexpr int maxGrid = 12;
inline constexpr double minimumCellWidth = 240;
inline constexpr double minimumCellHeight = 132;

struct Shape {
    int rows = 0;
    int columns = 0;
    bool operator==(const Shape&) const = default;
};

int visible(int count, PaneArrangement arrangement);
Shape shape(int count, PaneArrangement arrangement);

// The items shown: in columns or a grid the first ones, with a selected item that would be left
// out taking the last place; in single, or maximised, the selected item alone (else the first).
template <class T>
std::vector<T> shown(const std::vector<T>& items, const std::optional<T>& selected, PaneArrangement arrangement,
                     bool maximised) {
    int n = visible(int(items.size()), arrangement);
    if (n == 0) return {};
    bool occurs = selected && std::find(items.begin(), items.end(), *selected) != items.end();
    if (arrangement == PaneArrangement::single || maximised) return {occurs ? *selected : items.front()};
    std::vector<T> out(items.begin(), items.begin() + n);
    if (occurs && std::find(out.begin(), out.end(), *selected) == out.end()) out.back() = *selected;
    return out;
}

bool usable(const std::vector<double>& weights);

// Weights recorded for the ids `from` carried over to the ids `to`: surviving panes take the
// surviving weights in order, new panes their mean. Empty (equal sizes) when nothing carries over.
template <class ID>
std::vector<double> fit(const std::vector<double>& weights, const std::vector<ID>& from, const std::vector<ID>& to) {
    if (!usable(weights) || weights.size() != from.size() || to.size() < 2) return {};
    auto in = [](const std::vector<ID>& ids, const ID& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    std::vector<double> survivors;
    for (size_t i = 0; i < from.size(); ++i)
        if (in(to, from[i])) survivors.push_back(weights[i]);
    if (survivors.empty()) return {};
    double mean = 0;
    for (double w : survivors) mean += w;
    mean /= double(survivors.size());
    std::vector<double> out;
    size_t next = 0;
    for (const auto& id : to) out.push_back(in(from, id) && next < survivors.size() ? survivors[next++] : mean);
    return out;
}

// Weights cut to `count`, or extended with copies of their mean.
std::vector<double> fit(const std::vector<double>& weights, int count);

// Whole-point extents of `count` cells sharing `available` points less the spacing between them,
// in proportion to `weights`, no cell below `minimum` while there is room; they add up to the
// room rounded.
std::vector<double> extents(const std::vector<double>& weights, int count, double available, double spacing,
                            double minimum);

// How far divider `divider` (between cells d and d+1) may move by `delta` without shrinking
// either neighbour below `minimum`.
double allowed(double delta, int divider, const std::vector<double>& sizes, double minimum);
std::vector<double> dragged(std::vector<double> sizes, int divider, double delta, double minimum);
// The extents as fractions of their total; empty unless every extent is above 0.
std::vector<double> weights(const std::vector<double>& extents);

// A laid-out grid: the width of every column and height of every row, and the spacing.
struct Frames {
    std::vector<double> columns;
    std::vector<double> rows;
    double spacing = 0;

    static Frames make(Shape shape, const std::vector<double>& columnWeights, const std::vector<double>& rowWeights,
                       Geometry::Size size, double spacing, double minimumWidth, double minimumHeight);

    const std::vector<double>& extents(PaneAxis axis) const { return axis == PaneAxis::columns ? columns : rows; }
    // The far edge of cell `index` along `axis`, from the grid's origin.
    double edge(int index, PaneAxis axis) const;
    // Cell `index`'s rectangle; panes go row by row and any past the last row overlay it.
    Geometry::Rect frame(int index) const;

    bool operator==(const Frames&) const = default;
};

}

// Where a pane being dragged would land: at a place in the tab strip (counted without the dragged
// pane) or in exchange with another pane.
template <class ID>
struct PaneDrop {
    enum class Kind { position, swap };
    Kind kind = Kind::position;
    int position = 0;  // for `position`
    ID other{};        // for `swap`

    static PaneDrop at(int position) { return {Kind::position, position, ID{}}; }
    static PaneDrop swap(ID other) { return {Kind::swap, 0, std::move(other)}; }

    bool operator==(const PaneDrop&) const = default;

    // Over the tab strip's band: the place among the other tabs; elsewhere: the cell under the
    // point, unless it is the dragged pane's own. Nothing when the dragged pane is not a tab.
    static std::optional<PaneDrop> target(const ID& dragging, Geometry::Point point,
                                          const std::vector<std::pair<ID, Geometry::Rect>>& tabs,
                                          const std::vector<std::pair<ID, Geometry::Rect>>& cells) {
        if (std::none_of(tabs.begin(), tabs.end(), [&](const auto& tab) { return tab.first == dragging; }))
            return std::nullopt;
        Geometry::Rect band = Geometry::Rect::null();
        for (const auto& [id, frame] : tabs) band = band.united(frame);
        if (!band.isNull() && band.minY() <= point.y && point.y <= band.maxY()) {
            int n = 0;
            for (const auto& [id, frame] : tabs)
                if (id != dragging && frame.midX() < point.x) ++n;
            return at(n);
        }
        for (const auto& [id, frame] : cells) {
            if (!frame.contains(point)) continue;
            if (id == dragging) return std::nullopt;
            return swap(id);
        }
        return std::nullopt;
    }
};

template <>
struct EnumWords<PaneArrangement> {
    static constexpr std::pair<PaneArrangement, std::string_view> cases[] = {
        {PaneArrangement::single, "single"},
        {PaneArrangement::columns, "columns"},
        {PaneArrangement::grid, "grid"},
    };
    static constexpr PaneArrangement unknown = PaneArrangement::single;
};
