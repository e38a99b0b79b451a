// Making the areas layout: boxes of band rows per region, card and box sizes, the zoom thresholds,
// the grid of columns and rows per repository, frames, cards and the world box; then the routing.
#include "QuillmarshCore/Map/MapAreasLayout.h"
#include "QuillmarshCore/Map/MapAreasRouting.h"
#include "QuillmarshCore/Map/MapLayersLayout.h"

#include "Platform/Text.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using Layout = MapAreasLayout;

const std::string separator = " · ";
const std::vector<MapHubChip> noChips;

// Per-region working state. `rows` pairs each band with its cards, `maxRow` is the longest row's
// card count, `span` the grid columns taken, `cellH` the height its grid row must give, `local`
// each card's (key, x, y) from the box's top left, `row`/`col` its grid row and columnX index.
struct Box {
    MapRegion region;
    std::vector<std::pair<MapBand, std::vector<MapNodeKey>>> rows;
    int maxRow = 0;
    std::vector<MapNodeKey> nodes;
    int high = 0;
    int contracts = 0;
    int dependents = 0;
    std::vector<std::pair<MapNodeKind, int>> kinds;
    std::vector<std::string> farMeta;
    int span = 1;
    double w = 0;
    double h = 0;
    double cellH = 0;
    std::vector<std::tuple<MapNodeKey, double, double>> local;
    std::vector<std::pair<double, std::string>> rowLabels;
    int row = 0;
    int col = 0;
};

// Each step of make() reads member state left by earlier steps, and a fresh instance is made per
// layout.
class Placement {
public:
    Placement(const MapSystem& system, const MapMeasure& measure) : system_(system), measure_(measure) {}

    // Order matters: band lists before boxes, column width before the mid zoom, card heights
    // before filling boxes, box sizes before the far floor, cell heights and floor before the
    // grid, the grid before frames and cards, and all of it before routing.
    Layout make() {
        hubs_ = MapFacts::hubs(system_, MapFacts::hubAreaThreshold);
        auto chips = MapFacts::hubChips(system_, hubs_);
        for (std::size_t m = 0; m < system_.maps.size(); ++m) bandLists_.push_back(bandsOf(int(m)));
        layout_.isMulti = system_.isMulti();
        makeBoxes();
        sizeColumns();
        std::vector<MapNodeKey> all;
        for (const auto& box : boxes_) all.insert(all.end(), box.nodes.begin(), box.nodes.end());
        layout_.midZoom = Layout::midZoomFor(all, system_, parentFn(), measure_);
        for (const auto& key : all) {
            bool away = isAway(key);
            double compact = Layout::compactHeight(key, system_, layout_.midZoom, away, measure_);
            auto own = chips.find(key);
            const auto& cardChips = own == chips.end() ? noChips : own->second;
            // Passing `!away` as parentShown makes it true both for a card without a parent and
            // for one whose parent is in the same area.
            double full = std::ceil(Layout::text(key, system_, hubs_, cardChips, !away, measure_).height);
            // Compact height raised to the full text height capped at cardHeight: compact 58 with
            // full 140 gives 120, with full 40 gives 58.
            heights_[key] = std::max(compact, std::min(Layout::cardHeight, full));
        }
        for (auto& box : boxes_) fillBox(box);
        floorAndFarCards();
        placeGrid();
        frameRepositories();
        placeCards();
        worldBox();
        // Per grid row, each box's x extent from its first column across its width, so spanning
        // boxes block the gutters they cover.
        std::vector<std::vector<std::pair<double, double>>> blocked(layout_.rowY.size());
        for (const auto& box : boxes_)
            blocked[std::size_t(box.row)].push_back({layout_.columnX[std::size_t(box.col)], layout_.columnX[std::size_t(box.col)] + box.w});
        MapAreasRouting::route(layout_, system_, hubs_, std::move(blocked));
        // At least 0.05 above mid so the mid level never vanishes: midZoom 0.5 gives 0.86, 0.85
        // gives 0.90.
        layout_.closeZoom = std::max(layout_.midZoom + 0.05, Layout::detailZoom);
        return layout_;
    }

private:
    const MapSystem& system_;
    const MapMeasure& measure_;
    Layout layout_;
    std::map<MapNodeKey, MapHub> hubs_;
    std::vector<std::vector<MapBand>> bandLists_;
    std::vector<Box> boxes_;
    std::vector<std::map<std::string, std::vector<const MapNode*>>> children_;  // per map
    std::map<MapNodeKey, double> heights_;
    // Far card heights in screen points, in boxes_ order, read back by box index.
    std::vector<double> farHeights_;
    // Per map, the first and last columnX index of its columns.
    std::map<int, std::pair<int, int>> mapColumns_;
    std::map<int, int> colsPerMap_;
    // World y of the first grid row; stays 0 for a single map.
    double top_ = 0;

    // Nested one level deep only: a node whose parent has a parent stands on its own.
    std::optional<MapNodeKey> parentOf(const MapNodeKey& key) const {
        const MapNode* node = system_.node(key);
        // A node naming itself or a missing node as parent stands on its own; in a → b → c, b
        // nests under a but c does not.
        if (!node || !node->parent || *node->parent == node->id) return std::nullopt;
        MapNodeKey p{key.map, *node->parent};
        const MapNode* parent = system_.node(p);
        if (!parent || parent->parent) return std::nullopt;
        return p;
    }
    Layout::ParentOf parentFn() const {
        // Captures this, so it may be called only while the Placement lives.
        return [this](const MapNodeKey& key) { return parentOf(key); };
    }
    bool isAway(const MapNodeKey& key) const {
        auto p = parentOf(key);
        return p && !(MapFacts::area(*p, system_) == MapFacts::area(key, system_));
    }

    std::string bandOf(const MapNodeKey& key) const {
        auto p = parentOf(key);
        // A nested card takes its parent's band, landing in the parent's row; ids outside the
        // manifest's bands fall to the unknown band.
        const MapNode* node = system_.node(p ? *p : key);
        std::string band = node ? node->band : "";
        const auto& listed = system_.maps[std::size_t(key.map)];
        for (const auto& b : MapLayersLayout::bands(listed))
            if (b.id == band) return band;
        return MapLayersLayout::unknownBand;
    }

    // The manifest's bands, each once (a repeat would give one card two rows), then "Unknown band"
    // when some node falls outside them.
    std::vector<MapBand> bandsOf(int m) const {
        auto bands = MapLayersLayout::bands(system_.maps[std::size_t(m)]);
        auto listed = [&](const std::string& id) {
            return std::any_of(bands.begin(), bands.end(), [&](const MapBand& b) { return b.id == id; });
        };
        for (const auto& key : system_.keys(m))
            if (!listed(bandOf(key))) {
                bands.push_back({MapLayersLayout::unknownBand, "Unknown band"});
                break;
            }
        return bands;
    }

    double order(const MapNodeKey& key) const {
        const MapNode* node = system_.node(key);
        return node ? node->order : 0;
    }

    // Each map's children by parent, in drawing order (as `LoadedMap::children` lists them), found
    // once rather than by a walk over the map for every card.
    void indexChildren() {
        for (const auto& map : system_.maps) {
            auto& byParent = children_.emplace_back();
            for (const auto& [id, node] : map.nodes)
                if (node.parent && *node.parent != id) byParent[*node.parent].push_back(&node);
            for (auto& [parent, kids] : byParent)
                std::sort(kids.begin(), kids.end(), [](const MapNode* a, const MapNode* b) { return LoadedMap::byOrder(*a, *b); });
        }
    }

    const std::vector<const MapNode*>& childrenOf(const MapNodeKey& key) const {
        // Needs indexChildren to have run; keys without children share one static empty list.
        static const std::vector<const MapNode*> none;
        const auto& byParent = children_[std::size_t(key.map)];
        auto found = byParent.find(key.id);
        return found == byParent.end() ? none : found->second;
    }

    // Each band of a non-empty region gives a row: the cards whose parent is outside the box,
    // sorted, each parentless one followed by its children from this box and band. A card with an
    // outside parent ranks at parent order plus own order / 10000, so 3 and 5 give 3.0005, just
    // after a card of order 3; equal ranks fall back to jsLess on ids.
    void makeBoxes() {
        indexChildren();
        auto members = MapFacts::members(system_);
        for (const auto& region : MapFacts::regions(system_)) {
            auto found = members.find(region.id);
            if (found == members.end() || found->second.empty()) continue;
            Box box;
            box.region = region;
            box.nodes = found->second;
            std::set<MapNodeKey> inBox(box.nodes.begin(), box.nodes.end());
            for (const auto& band : bandLists_[std::size_t(region.map)]) {
                std::vector<MapNodeKey> top;
                for (const auto& key : box.nodes) {
                    if (bandOf(key) != band.id) continue;
                    auto p = parentOf(key);
                    if (p && inBox.contains(*p)) continue;
                    top.push_back(key);
                }
                if (top.empty()) continue;
                auto rank = [&](const MapNodeKey& key) {
                    auto p = parentOf(key);
                    return p ? order(*p) + order(key) / 10000 : order(key);
                };
                std::stable_sort(top.begin(), top.end(), [&](const MapNodeKey& a, const MapNodeKey& b) {
                    if (double ra = rank(a), rb = rank(b); ra != rb) return ra < rb;
                    return jsLess(a.id, b.id);
                });
                std::vector<MapNodeKey> list;
                for (const auto& t : top) {
                    list.push_back(t);
                    if (parentOf(t)) continue;
                    // Only children nested under `t` by the one-level rule: a child of a node that
                    // itself has a parent is a top-level card already.
                    for (const MapNode* child : childrenOf(t)) {
                        MapNodeKey c{t.map, child->id};
                        if (inBox.contains(c) && bandOf(c) == band.id && parentOf(c) == t) list.push_back(c);
                    }
                }
                // Children count here: one parent with two children gives 3, hence three card
                // columns.
                box.maxRow = std::max(box.maxRow, int(list.size()));
                box.rows.push_back({band, std::move(list)});
            }
            tallyFacts(box);
            boxes_.push_back(std::move(box));
        }
    }

    // Dependents are distinct users across the box's hubs. farMeta always begins with the node
    // count, so floorAndFarCards can read front().
    void tallyFacts(Box& box) const {
        std::set<MapNodeKey> users;
        std::map<MapNodeKind, int> kinds;
        for (const auto& key : box.nodes) {
            const MapNode* node = system_.node(key);
            if (!node) continue;
            box.high += int(std::count_if(node->risks.begin(), node->risks.end(), [](const MapRisk& r) { return r.level == MapRiskLevel::high; }));
            if (node->contract) box.contracts += 1;
            if (auto hub = hubs_.find(key); hub != hubs_.end()) users.insert(hub->second.users.begin(), hub->second.users.end());
            kinds[node->kind] += 1;
        }
        box.dependents = int(users.size());
        for (const auto& [kind, n] : kinds) box.kinds.push_back({kind, n});  // enum order is declaration order
        box.farMeta.push_back(Layout::count(int(box.nodes.size()), "node"));
        if (box.high > 0) box.farMeta.push_back("▲" + std::to_string(box.high) + " high risk" + (box.high == 1 ? "" : "s"));
        if (box.dependents > 0) box.farMeta.push_back(std::to_string(box.dependents) + " depend on it");
        if (box.contracts > 0) box.farMeta.push_back(Layout::count(box.contracts, "contract"));
    }

    // Three card columns once a band row holds more than two cards; naturalWidth gives 412 for two
    // and 608 for three.
    static int cardColumns(const Box& box) { return box.maxRow > 2 ? Layout::perRow : 2; }
    static double naturalWidth(int cols) { return 2 * Layout::pad + cols * Layout::cardWidth + (cols - 1) * Layout::cardGapX; }

    // All columns share one width, the widest single-span natural width, at least two cards wide.
    // Boxes over 24 nodes span instead: 25 nodes give round(√(25/14)) = 1, span 2; from 88 nodes
    // the round gives 3, span 3.
    void sizeColumns() {
        double width = naturalWidth(2);
        for (auto& box : boxes_) {
            auto n = double(box.nodes.size());
            if (box.nodes.size() > std::size_t(Layout::spanThreshold)) box.span = std::round(std::sqrt(n / 14)) > 2 ? 3 : 2;
            if (box.span == 1) width = std::max(width, naturalWidth(cardColumns(box)));
        }
        layout_.columnWidth = width;
    }

    // A spanning box covers the gutters between its columns and puts as many cards per row as its
    // width takes, capped at its longest row, or 2 when fewer than 3 fit or no row has 2. Column
    // width 608, span 2: w = 1336, fit = floor(1316 / 196) = 6.
    void fillBox(Box& box) {
        double M = layout_.columnWidth;
        box.w = M * box.span + Layout::regionGap * (box.span - 1);
        int cols = cardColumns(box);
        if (box.span > 1) {
            int fit = int(std::floor((box.w - 2 * Layout::pad + Layout::cardGapX) / (Layout::cardGapX + Layout::cardWidth)));
            cols = box.maxRow >= 2 && fit >= 3 ? std::min(box.maxRow, fit) : 2;
        }
        double y = Layout::headerHeight + 8;
        for (const auto& [band, list] : box.rows) {
            box.rowLabels.push_back({y, band.title});
            y += Layout::rowLabelHeight;
            for (std::size_t start = 0; start < list.size(); start += std::size_t(cols)) {
                std::size_t end = std::min(list.size(), start + std::size_t(cols));
                double rowH = 0;
                for (std::size_t i = start; i < end; ++i) {
                    auto found = heights_.find(list[i]);
                    // A card row is as tall as its tallest card; unknown heights count as
                    // cardHeight.
                    rowH = std::max(rowH, found == heights_.end() ? Layout::cardHeight : found->second);
                    box.local.push_back({list[i], Layout::pad + double(i - start) * (Layout::cardWidth + Layout::cardGapX), y});
                }
                y += rowH + Layout::cardGapY;
            }
            // Swaps the trailing card gap for the band gap; the last one is taken back below,
            // where pad closes the box.
            y += Layout::rowGap - Layout::cardGapY;
        }
        box.h = y - Layout::rowGap + Layout::pad;
    }

    // The far floor is the zoom at which the widest three-line far title or first meta line, plus
    // padding, fills one column: need 200 over 608 gives 0.329. need is at least 150, the floor at
    // least 0.12 and at most 0.92·midZoom, keeping far below mid.
    void floorAndFarCards() {
        double M = layout_.columnWidth;
        double need = 0;
        for (const auto& box : boxes_) {
            double t = MapText::minWidth(box.region.title, MapTextStyle::farTitle, 3, measure_);
            double m = measure_(box.farMeta.front(), MapTextStyle::farMeta).width;
            need = std::max(need, std::max(t, m) + 2 * Layout::farPad + 8);
        }
        layout_.farFloor = std::min(layout_.midZoom * 0.92, std::max(0.12, std::max(150.0, need) / M));
        for (auto& box : boxes_) {
            std::vector<int> squares;
            for (const auto& row : box.rows) squares.push_back(int(row.second.size()));
            auto fc = Layout::farContent(box.region.title, box.farMeta, squares, layout_.farFloor * box.w, measure_);
            farHeights_.push_back(fc.height);
            // The cell must hold the far card plus 8 screen points at the floor: a card 100 high
            // at 0.329 needs 328.3 world points.
            box.cellH = std::max(box.h, (8 + fc.height) / layout_.farFloor);
        }
    }

    // Each map gets max(largest span, min(total spans, ceil(√(f·total)))) columns, with f = 1.3
    // for a lone map: 7 single-span boxes give 4 columns alone, 3 among several maps. Since cols
    // is never below the largest span, no box wraps from column 0. Row r shares one y across maps,
    // sized by its tallest cell.
    void placeGrid() {
        double M = layout_.columnWidth;
        double x = 0;
        for (std::size_t m = 0; m < system_.maps.size(); ++m) {
            int largest = 0, total = 0;
            for (const auto& box : boxes_)
                if (box.region.map == int(m)) largest = std::max(largest, box.span), total += box.span;
            if (total == 0) continue;
            double f = layout_.isMulti ? 1.0 : 1.3;
            int cols = std::max(largest, std::min(total, int(std::ceil(std::sqrt(f * total)))));
            colsPerMap_[int(m)] = cols;
            int first = int(layout_.columnX.size());
            for (int i = 0; i < cols; ++i) {
                layout_.columnX.push_back(x);
                x += M + Layout::regionGap;
            }
            mapColumns_[int(m)] = {first, int(layout_.columnX.size()) - 1};
            // With the regionGap already stepped, 120 + 180 + 100 = 400 separate one map's columns
            // from the next: a 50 inset on each side and repoGap 300 between frames.
            if (layout_.isMulti) x += Layout::repoGap - Layout::regionGap + 2 * Layout::frameInset;
            int r = 0, c = 0;
            for (auto& box : boxes_) {
                if (box.region.map != int(m)) continue;
                if (c + box.span > cols) r += 1, c = 0;
                box.row = r;
                box.col = first + c;
                c += box.span;
            }
        }
        int rows = 1;
        for (const auto& box : boxes_) rows = std::max(rows, box.row + 1);
        layout_.rowHeights.assign(std::size_t(rows), 0);
        for (const auto& box : boxes_) layout_.rowHeights[std::size_t(box.row)] = std::max(layout_.rowHeights[std::size_t(box.row)], box.cellH);
        if (layout_.isMulti) {
            // The header text's screen height turned into world height at the far floor, so it
            // fits even at the farthest zoom.
            double header = pointSize(MapTextStyle::systemTitle) * 1.25 + 28 + pointSize(MapTextStyle::systemMeta) * 3 * 1.45;
            top_ = std::max(Layout::repoHeader, header / layout_.farFloor + Layout::regionGap * 0.5 + 30);
        }
        layout_.rowY.push_back(top_);
        for (int r = 0; r + 1 < rows; ++r) layout_.rowY.push_back(layout_.rowY.back() + layout_.rowHeights[std::size_t(r)] + Layout::regionGap);
    }

    // A frame spans its map's columns plus the inset on each side, from y 0 to an inset below its
    // last row; the header ends regionGap/2 + 30 = 90 above row 0. Header lines (repository name,
    // area, node and flow counts, risks and contracts when present) each stay only if they fit the
    // frame at the far floor, three at most.
    void frameRepositories() {
        if (!layout_.isMulti) return;
        double M = layout_.columnWidth;
        for (const auto& [m, columns] : mapColumns_) {
            int boxes = 0, lastRow = 0;
            for (const auto& box : boxes_)
                if (box.region.map == m) boxes += 1, lastRow = std::max(lastRow, box.row);
            double x0 = layout_.columnX[std::size_t(columns.first)] - Layout::frameInset;
            Geometry::Rect rect{x0, 0, layout_.columnX[std::size_t(columns.second)] + M + Layout::frameInset - x0,
                                Layout::frameInset + layout_.rowY[std::size_t(lastRow)] +
                                    layout_.rowHeights[std::size_t(lastRow)]};
            Geometry::Rect header{x0, 0, rect.width, top_ - Layout::regionGap * 0.5 - 30};

            const LoadedMap& loaded = system_.maps[std::size_t(m)];
            int placed = 0, high = 0, contracts = 0;
            for (const auto& key : system_.keys(m)) {
                // Only nodes placed in areas count as nodes; risks and contracts count every key
                // of the map.
                if (system_.isPlacedInAreas(key)) placed += 1;
                const MapNode* node = system_.node(key);
                high += int(std::count_if(node->risks.begin(), node->risks.end(), [](const MapRisk& r) { return r.level == MapRiskLevel::high; }));
                if (node->contract) contracts += 1;
            }
            std::vector<std::string> candidates{
                loaded.repo().value_or("no repo name"),
                Text::joined({Layout::count(boxes, "area"), Layout::count(placed, "node"), Layout::count(int(loaded.flows.size()), "flow")},
                             separator)};
            std::vector<std::string> risky;
            if (high > 0) risky.push_back("▲" + std::to_string(high) + " high risk" + (high == 1 ? "" : "s"));
            if (contracts > 0) risky.push_back(std::to_string(contracts) + " contract" + (contracts == 1 ? "" : "s"));
            if (!risky.empty()) candidates.push_back(Text::joined(risky, separator));
            std::vector<std::string> lines;
            double room = layout_.farFloor * rect.width - 2 * Layout::systemPad - 6;
            for (const auto& line : candidates)
                if (lines.size() < 3 && measure_(line, MapTextStyle::systemMeta).width <= room) lines.push_back(line);
            layout_.repoFrames.push_back({m, system_.title(m), rect, header, lines});
            // One point inside the header's bottom edge, at the frame's centre.
            layout_.ports[m] = {rect.midX(), header.maxY() - 1};
        }
    }

    // Shifts box-local positions by the grid cell into world. Header meta drops lines from its end
    // until it fits the box less padding at mid zoom, always keeping the node count; unlike
    // farMeta it shortens risks to "▲n" and lists contracts before dependents.
    void placeCards() {
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            const Box& box = boxes_[i];
            double X = layout_.columnX[std::size_t(box.col)], Y = layout_.rowY[std::size_t(box.row)];
            Layout::Region region;
            for (const auto& [key, lx, ly] : box.local) {
                auto found = heights_.find(key);
                double h = found == heights_.end() ? Layout::cardHeight : found->second;
                layout_.cards.push_back({key, {X + lx, Y + ly, Layout::cardWidth, h}, parentOf(key).has_value(), box.col, box.region.id, false});
                region.nodes.push_back(key);
            }
            std::vector<std::string> meta{Layout::count(int(box.nodes.size()), "node")};
            if (box.high > 0) meta.push_back("▲" + std::to_string(box.high));
            if (box.contracts > 0) meta.push_back(Layout::count(box.contracts, "contract"));
            if (box.dependents > 0) meta.push_back(std::to_string(box.dependents) + " depend on it");
            while (meta.size() > 1 &&
                   measure_(Text::joined(meta, separator), MapTextStyle::regionMeta).width > layout_.midZoom * (box.w - 2 * Layout::pad) - 4)
                meta.pop_back();

            region.id = box.region.id;
            region.title = box.region.title;
            region.map = box.region.map;
            // The rectangle keeps the box's own height; cellHeight is its row's, which worldBox
            // measures by.
            region.rect = {X, Y, box.w, box.h};
            region.cellHeight = layout_.rowHeights[std::size_t(box.row)];
            region.row = box.row;
            region.column = box.col;
            region.span = box.span;
            for (const auto& [y, title] : box.rowLabels) region.rowLabels.push_back({y + Y, title});
            region.highRisks = box.high;
            region.contracts = box.contracts;
            region.dependents = box.dependents;
            region.kinds = box.kinds;
            region.farMeta = box.farMeta;
            for (const auto& row : box.rows) {
                std::vector<MapNodeKind> kinds;
                for (const auto& key : row.second) kinds.push_back(system_.node(key)->kind);
                region.squares.push_back(std::move(kinds));
            }
            region.farCardHeight = farHeights_[i];
            region.headerMeta = std::move(meta);
            layout_.regions.push_back(std::move(region));
        }
    }

    // One map gets a 24-point margin around 0…maxX and 0…maxY, the bottom going by cell height so
    // tall far cards stay inside. Several maps span their frames with 30 at the sides, 60 above
    // and 30 below.
    void worldBox() {
        double maxX = 0, maxY = 0;
        for (const auto& region : layout_.regions) {
            maxX = std::max(maxX, region.rect.maxX());
            maxY = std::max(maxY, region.rect.minY() + region.cellHeight);
        }
        if (!layout_.isMulti || layout_.repoFrames.empty()) {
            layout_.worldBox = {-24, -24, maxX + 48, maxY + 48};
            return;
        }
        double minX = layout_.repoFrames.front().rect.minX(), right = 0, bottom = 0;
        for (const auto& frame : layout_.repoFrames) {
            minX = std::min(minX, frame.rect.minX());
            right = std::max(right, frame.rect.maxX());
            bottom = std::max(bottom, frame.rect.maxY());
        }
        layout_.worldBox = {minX - 30, -60, right - minX + 60, bottom + 90};
    }
};

}  // namespace

// A fresh Placement per call, so nothing carries between layouts.
MapAreasLayout MapAreasLayout::system(const MapSystem& system, const MapMeasure& measure) { return Placement(system, measure).make(); }
