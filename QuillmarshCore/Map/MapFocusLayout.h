#pragma once
// One node of a system of maps with its neighbourhood, as four columns of equal cards: the nodes
// that use it, the node itself, the nodes it uses and the nodes those use in turn. Each column is
// centred against the tallest; only edges between neighbouring columns are drawn, as curves
// between the card sides that face each other.
//
// Computed in one pass from the system; reads no text sizes and keeps no reference to its inputs.
// The first column starts at x 0 and the column titles lie above y 0.
#include "QuillmarshCore/Map/MapGeometry.h"

#include <optional>
#include <string>
#include <vector>

struct MapFocusLayout {
    static constexpr double columnStep = 330;
    static constexpr double cardWidth = 192;
    static constexpr double gap = 14;
    static constexpr double zoomFloor = 0.45;

    struct Column {
        enum class Role { usedBy, focus, uses, thenUses };
        Role role = Role::focus;
        std::vector<MapNodeKey> nodes;  // top to bottom
        std::string title;              // "Used by 2", "Focus", "Uses 0", "Then uses 3"
        Geometry::Rect titleFrame;
        std::optional<Geometry::Rect> emptyFrame;  // the placeholder strip of a column without nodes
        bool operator==(const Column&) const = default;
    };

    MapNodeKey focus;
    std::vector<Column> columns;  // always four, in role order
    std::vector<MapCardFrame> cards;  // column by column, top to bottom
    std::vector<MapDrawnEdge> edges;  // in grouping order
    Geometry::Rect worldBox;
    int repoCount = 0;  // distinct maps among the cards

    // Never fails: a key naming no node still gets its card beside three empty columns.
    MapFocusLayout(const MapSystem& system, const MapNodeKey& focus);

    std::optional<MapCardFrame> frame(const MapNodeKey& key) const;
    bool isFromOtherRepo(const MapNodeKey& key) const { return key.map != focus.map; }

    bool operator==(const MapFocusLayout&) const = default;
};

template <>
struct EnumWords<MapFocusLayout::Column::Role> {
    using Role = MapFocusLayout::Column::Role;
    static constexpr std::pair<Role, std::string_view> cases[] = {
        {Role::usedBy, "usedBy"}, {Role::focus, "focus"}, {Role::uses, "uses"}, {Role::thenUses, "thenUses"}};
};
