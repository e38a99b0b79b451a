/*
 * Stateless layout arithmetic for panes, plus the record of their split weights. `visible` and
 * `shape` fix the cell count and grid, `extents` turns weights into whole-point sizes with
 * minimums, `allowed` and `dragged` move a divider between two of those sizes, and `weights` turns
 * sizes back into fractions. `Frames` keeps one `extents` result per axis and places cells from
 * them, while `PaneSizes::fitted` adapts stored weights to the panes now shown.
 */
#include "QuillmarshCore/Projects/PaneGrid.h"

#include "Platform/LenientFields.h"
#include "Platform/TarnJSON.h"

#include <cmath>
#include <numeric>
#include <set>

namespace PaneGrid {

// A count below 0 gives 0 in every arrangement; single shows one pane whenever there is any.
int visible(int count, PaneArrangement arrangement) {
    switch (arrangement) {
    case PaneArrangement::single: return count > 0 ? 1 : 0;
    case PaneArrangement::columns: return std::clamp(count, 0, maxColumns);
    case PaneArrangement::grid: return std::clamp(count, 0, maxGrid);
    }
    return 0;
}

Shape shape(int count, PaneArrangement arrangement) {
    int n = visible(count, arrangement);
    if (n < 1) return {0, 0};
    switch (arrangement) {
    case PaneArrangement::single: return {1, 1};
    case PaneArrangement::columns: return {1, n};
    case PaneArrangement::grid: break;
    }
    // Near-square grid: the rounded-up square root as columns, at most `maxColumns`, and enough
    // rows for every pane. 5 panes give ceil(2.24) = 3 columns and (5 + 2) / 3 = 2 rows.
    int columns = std::min(int(std::ceil(std::sqrt(double(n)))), maxColumns);
    return {(n + columns - 1) / columns, columns};
}

bool usable(const std::vector<double>& weights) {
    return !weights.empty() &&
           std::all_of(weights.begin(), weights.end(), [](double w) { return std::isfinite(w) && w > 0; });
}

std::vector<double> fit(const std::vector<double>& weights, int count) {
    // Empty means equal sizes, also for one cell or none. {1, 3} at a count of 3 gives {1, 3, 2}.
    if (!usable(weights) || count <= 1) return {};
    if (size_t(count) <= weights.size()) return {weights.begin(), weights.begin() + count};
    double mean = std::accumulate(weights.begin(), weights.end(), 0.0) / double(weights.size());
    std::vector<double> out = weights;
    out.resize(size_t(count), mean);
    return out;
}

std::vector<double> extents(const std::vector<double>& weights, int count, double available, double spacing,
                            double minimum) {
    if (count <= 0) return {};
    // Never negative. With 1000 points, 3 cells and spacing 8, 984 are shared.
    double room = std::max(0.0, available - double(count - 1) * spacing);
    std::vector<double> w =
        usable(weights) && weights.size() == size_t(count) ? weights : std::vector<double>(count, 1.0);
    std::vector<double> sizes(size_t(count), room / double(count));
    // Without room for every minimum, the equal split stands. Otherwise cells under the minimum
    // are pinned to it and the rest re-share what is left, until a pass pins nothing new. Room
    // 1000, minimum 240 and weights {1, 1, 8} give 100, 100, 800 and then 240, 240, 520.
    if (room > double(count) * minimum) {
        std::vector<bool> held(size_t(count), false);
        size_t heldCount = 0;
        while (true) {
            double sum = 0;
            for (int i = 0; i < count; ++i)
                if (!held[i]) sum += w[i];
            double share = room - double(heldCount) * minimum;
            bool added = false;
            for (int i = 0; i < count; ++i) {
                if (held[i]) {
                    sizes[i] = minimum;
                    continue;
                }
                sizes[i] = share * w[i] / sum;
                if (sizes[i] < minimum) held[i] = true, ++heldCount, added = true;
            }
            if (!added || heldCount == size_t(count)) break;
        }
    }
    // Whole points from the running totals, so rounding never adds up to more or less than the room.
    std::vector<double> out;
    double total = 0, previous = 0;
    // Three cells of 333.33: the totals round to 333, 667 and 1000, giving 333, 334 and 333.
    for (double size : sizes) {
        total += size;
        double rounded = std::round(total);
        out.push_back(rounded - previous);
        previous = rounded;
    }
    // Any drift between the last rounded total and the rounded room lands on the last cell.
    out.back() += std::round(room) - previous;
    return out;
}

double allowed(double delta, int divider, const std::vector<double>& sizes, double minimum) {
    // For n sizes the dividers are 0 to n - 2; any other divider moves nothing.
    if (divider < 0 || size_t(divider) + 1 >= sizes.size()) return 0;
    double shrink = std::max(0.0, sizes[divider] - minimum), grow = std::max(0.0, sizes[divider + 1] - minimum);
    // A positive delta widens cell d and narrows d + 1. Sizes {300, 500} with minimum 240 allow
    // -60 to 260, so 400 becomes 260; a cell already under the minimum gives 0 in that direction.
    return std::clamp(delta, -shrink, grow);
}

std::vector<double> dragged(std::vector<double> sizes, int divider, double delta, double minimum) {
    double amount = allowed(delta, divider, sizes, minimum);
    // Zero also covers an invalid divider, so the indexing below stays in range.
    if (amount == 0) return sizes;
    sizes[divider] += amount;
    sizes[divider + 1] -= amount;
    return sizes;
}

std::vector<double> weights(const std::vector<double>& extents) {
    double total = std::accumulate(extents.begin(), extents.end(), 0.0);
    // `!(x > 0)` also rejects NaN. {300, 700} gives {0.3, 0.7}.
    if (!(total > 0) || std::any_of(extents.begin(), extents.end(), [](double e) { return !(e > 0); })) return {};
    std::vector<double> out;
    for (double e : extents) out.push_back(e / total);
    return out;
}

Frames Frames::make(Shape shape, const std::vector<double>& columnWeights, const std::vector<double>& rowWeights,
                    Geometry::Size size, double spacing, double minimumWidth, double minimumHeight) {
    return {PaneGrid::extents(columnWeights, shape.columns, size.width, spacing, minimumWidth),
            PaneGrid::extents(rowWeights, shape.rows, size.height, spacing, minimumHeight), spacing};
}

double Frames::edge(int index, PaneAxis axis) const {
    const auto& sizes = extents(axis);
    double sum = 0;
    // Columns {300, 400} with spacing 8: edge 0 is 300, and edge 1 is 300 + 400 + 8 = 708.
    for (int i = 0; i <= index && size_t(i) < sizes.size(); ++i) sum += sizes[i];
    return sum + double(index) * spacing;
}

Geometry::Rect Frames::frame(int index) const {
    if (columns.empty() || rows.empty()) return {};
    int columnCount = int(columns.size());
    // With 3 columns, index 4 is column 1 of row 1.
    int column = index % columnCount;
    int row = std::min(index / columnCount, int(rows.size()) - 1);
    // A cell starts one spacing past the previous cell's far edge: with columns of 300 and spacing
    // 8, column 1 starts at 308.
    double x = column == 0 ? 0 : edge(column - 1, PaneAxis::columns) + spacing;
    double y = row == 0 ? 0 : edge(row - 1, PaneAxis::rows) + spacing;
    return {x, y, columns[column], rows[row]};
}

}

void PaneSizes::set(const std::vector<double>& weights, PaneAxis axis, PaneArrangement arrangement,
                    const std::vector<std::string>& showing) {
    std::vector<double> recorded;
    // 0.333333 records as 0.3333. An unusable list records empty, clearing what was there.
    if (PaneGrid::usable(weights))
        for (double w : weights) recorded.push_back(std::round(w * 10000) / 10000);
    switch (arrangement) {
    case PaneArrangement::single: return;
    case PaneArrangement::grid: (axis == PaneAxis::columns ? gridColumns : gridRows) = std::move(recorded); return;
    case PaneArrangement::columns:
        if (axis == PaneAxis::rows) return;
        // The pane list is kept only beside weights, so clearing the weights leaves no stale list.
        columnPanes = recorded.empty() ? std::vector<std::string>{} : showing;
        columns = std::move(recorded);
        return;
    }
}

std::vector<double> PaneSizes::weights(PaneAxis axis, PaneArrangement arrangement) const {
    switch (arrangement) {
    case PaneArrangement::single: return {};
    case PaneArrangement::columns: return axis == PaneAxis::columns ? columns : std::vector<double>{};
    case PaneArrangement::grid: return axis == PaneAxis::columns ? gridColumns : gridRows;
    }
    return {};
}

PaneSizes PaneSizes::fitted(const std::vector<std::string>& panes, PaneArrangement arrangement) const {
    PaneSizes out = *this;
    if (arrangement == PaneArrangement::single) return out;
    if (arrangement == PaneArrangement::grid) {
        // Grid weights follow the shape, not the panes: they are cut or padded to the current
        // counts, and emptied at one column or row.
        auto shape = PaneGrid::shape(int(panes.size()), PaneArrangement::grid);
        out.gridColumns = PaneGrid::fit(gridColumns, shape.columns);
        out.gridRows = PaneGrid::fit(gridRows, shape.rows);
        return out;
    }
    if (columns.empty()) {
        out.columnPanes.clear();
        return out;
    }
    // A record with unreadable weights, a pane list of another length, or fewer than two panes
    // shown is dropped for equal sizes.
    if (!PaneGrid::usable(columns) || columnPanes.size() != columns.size() || panes.size() < 2) {
        out.columns.clear();
        out.columnPanes.clear();
        return out;
    }
    auto in = [](const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    bool keep = false;
    // Weights stay by position when the panes were only reordered, or when each changed place
    // traded a pane no longer shown for one never recorded. {A, B, C} to {A, D, C} keeps them; {A,
    // C, D} does not.
    if (panes.size() == columns.size()) {
        bool sameSet = std::set(panes.begin(), panes.end()) == std::set(columnPanes.begin(), columnPanes.end());
        bool inPlace = true;
        for (size_t i = 0; i < panes.size() && inPlace; ++i)
            inPlace = panes[i] == columnPanes[i] || (!in(columnPanes, panes[i]) && !in(panes, columnPanes[i]));
        keep = sameSet || inPlace;
    }
    // Weights follow their panes: {2, 1, 1} for {A, B, C}, shown as {A, C, D}, becomes {2, 1,
    // 1.5}, with D taking the survivors' mean.
    if (!keep) out.columns = PaneGrid::fit(columns, columnPanes, panes);
    out.columnPanes = out.columns.empty() ? std::vector<std::string>{} : panes;
    return out;
}

PaneSizes PaneSizes::fromJson(const Json::Value& value) {
    using JsonFields::as;
    using JsonFields::lenient;
    using Weights = std::vector<double>;
    // A pane list whose length disagrees with the weights is read as it is; `fitted` drops the
    // pair.
    JsonFields::requireObject(value, "a pane sizes");
    PaneSizes sizes;
    sizes.columns = lenient(value, "columns", as<Weights>).value_or(Weights{});
    sizes.columnPanes = lenient(value, "columnPanes", TarnJSON::uuids).value_or(std::vector<std::string>{});
    sizes.gridColumns = lenient(value, "gridColumns", as<Weights>).value_or(Weights{});
    sizes.gridRows = lenient(value, "gridRows", as<Weights>).value_or(Weights{});
    return sizes;
}

Json::Value PaneSizes::toJson() const {
    return Json::Value{{"columns", Json::encode(columns)},
                       {"columnPanes", Json::encode(columnPanes)},
                       {"gridColumns", Json::encode(gridColumns)},
                       {"gridRows", Json::encode(gridRows)}};
}
