/*
 * Turns map layouts into JSON text. The helpers `point`, `rect`, `card`, `path` and `edge` each
 * build one `MapJSON` value from one piece of geometry. `each` maps a vector through any of them.
 * `layers`, `focus` and `areas` combine these pieces into a single object per layout kind and
 * return its text. `layers` and `focus` return the compact form, while `areas` returns the pretty
 * form. Key names are short and fixed, so a change to any key or to the order of an array's
 * elements changes every dump that tests compare against.
 */
#pragma once
// Whole layouts written as compact map JSON, so tests can compare one layout with another, or with
// the same layout made in another process, byte for byte.
#include "QuillmarshCore/Map/MapAreasLayout.h"
#include "QuillmarshCore/Map/MapFocusLayout.h"
#include "QuillmarshCore/Map/MapLayersLayout.h"

#include <string>
#include <vector>

namespace MapLayoutDump {

// A point is the two-element array [x, y], so its meaning depends on position and not on key
// names.
inline MapJSON point(Geometry::Point p) { return MapJSON::Array{p.x, p.y}; }
// A rect is [x, y, width, height] in that order. A rect at 10,20 sized 30 by 40 dumps as
// [10,20,30,40].
inline MapJSON rect(const Geometry::Rect& r) { return MapJSON::Array{r.x, r.y, r.width, r.height}; }

// The card key is written through `description()` so it becomes a plain string. The child flag,
// column and title wrapping are kept so that a layout change to any of them shows in the dump.
inline MapJSON card(const MapCardFrame& card) {
    return MapJSON::Object{{"key", card.key.description()}, {"rect", rect(card.rect)}, {"child", card.isChild},
                           {"column", card.column},         {"wraps", card.titleWraps}};
}

// The path is written as its start point plus one tagged array per segment. The first element
// names the segment type, and the points follow.
inline MapJSON path(const MapPath& path) {
    MapJSON::Array segments;
    // Each segment is tested against the three alternatives with `get_if`, and only the one it
    // holds pushes an entry. A curve writes to, control1, control2, and a quad writes to, control.
    for (const auto& segment : path.segments) {
        if (auto line = std::get_if<MapPath::Line>(&segment)) segments.push_back(MapJSON::Array{"line", point(line->to)});
        if (auto curve = std::get_if<MapPath::Curve>(&segment))
            segments.push_back(MapJSON::Array{"curve", point(curve->to), point(curve->control1), point(curve->control2)});
        if (auto quad = std::get_if<MapPath::Quad>(&segment))
            segments.push_back(MapJSON::Array{"quad", point(quad->to), point(quad->control)});
    }
    return MapJSON::Object{{"start", point(path.start)}, {"segments", segments}};
}

inline MapJSON edge(const MapDrawnEdge& edge) {
    MapJSON::Array waypoints;
    for (const auto& p : edge.waypoints) waypoints.push_back(point(p));
    // A missing side is written as JSON null rather than being left out, so an absent side and a
    // present one always differ in the text.
    auto side = [](const std::optional<MapSide>& s) { return s ? MapJSON(std::string(rawValue(*s))) : MapJSON(nullptr); };
    // Only the number of underlying edges is written, not the edges themselves. Two drawn edges
    // that merge different edges of the same count therefore dump alike.
    return MapJSON::Object{{"id", edge.id},           {"forward", edge.forward},        {"backward", edge.backward},
                           {"edges", int(edge.edges.size())}, {"kind", std::string(rawValue(edge.kind))},
                           {"start", side(edge.startSide)},   {"end", side(edge.endSide)}, {"path", path(edge.path)},
                           {"waypoints", waypoints}};
}

// Applies `write` to every item in vector order. Because the output array keeps the layout's own
// order, a reordering in the layout changes the dump.
template <class T, class F>
MapJSON each(const std::vector<T>& items, F write) {
    MapJSON::Array all;
    for (const auto& item : items) all.push_back(write(item));
    return all;
}

inline std::string layers(const MapLayersLayout& layout) {
    MapJSON::Object groups;
    // Group frames are keyed by each key's `description()` string, because JSON object keys must
    // be strings.
    for (const auto& [key, frame] : layout.groupFrames) groups.emplace(key.description(), rect(frame));
    auto column = [](const MapLayersLayout::Column& c) {
        return MapJSON(MapJSON::Object{{"band", c.band.id}, {"title", c.band.title}, {"index", c.index}, {"rect", rect(c.rect)}, {"count", c.count}});
    };
    // Gaps are a vector per column, so they dump as an array of arrays. Each gap is [top, bottom,
    // index], where index is null when the gap has none.
    auto gaps = [](const std::vector<MapLayersLayout::Gap>& column) {
        return each(column, [](const MapLayersLayout::Gap& g) {
            return MapJSON(MapJSON::Array{g.top, g.bottom, g.index ? MapJSON(*g.index) : MapJSON(nullptr)});
        });
    };
    return MapJSON(MapJSON::Object{{"map", layout.map},
                                   {"columns", each(layout.columns, column)},
                                   {"cards", each(layout.cards, card)},
                                   {"groups", groups},
                                   {"edges", each(layout.edges, edge)},
                                   {"gaps", each(layout.gaps, gaps)},
                                   {"world", rect(layout.worldBox)}})
        .compact();
}

inline std::string focus(const MapFocusLayout& layout) {
    // Each focus column carries its role, its node keys as description strings, its title and
    // title frame. Its empty frame is written as a rect, or as null when the column has none.
    auto column = [](const MapFocusLayout::Column& c) {
        return MapJSON(MapJSON::Object{{"role", std::string(rawValue(c.role))},
                                       {"nodes", each(c.nodes, [](const MapNodeKey& k) { return MapJSON(k.description()); })},
                                       {"title", c.title},
                                       {"titleFrame", rect(c.titleFrame)},
                                       {"empty", c.emptyFrame ? rect(*c.emptyFrame) : MapJSON(nullptr)}});
    };
    return MapJSON(MapJSON::Object{{"focus", layout.focus.description()},
                                   {"columns", each(layout.columns, column)},
                                   {"cards", each(layout.cards, card)},
                                   {"edges", each(layout.edges, edge)},
                                   {"world", rect(layout.worldBox)},
                                   {"repos", layout.repoCount}})
        .compact();
}

inline std::string areas(const MapAreasLayout& layout) {
    using Layout = MapAreasLayout;
    // Wraps `each` with `point` so that waypoint and badge lists become arrays of [x, y] pairs.
    auto points = [](const std::vector<Geometry::Point>& all) { return each(all, point); };
    // Row labels become [y, title] pairs and kinds become [kind, count] pairs. Squares become one
    // array per row of raw kind names, so the grid's shape is kept in the text.
    auto region = [&](const Layout::Region& r) {
        MapJSON::Array labels, kinds, squares;
        for (const auto& [y, title] : r.rowLabels) labels.push_back(MapJSON::Array{y, title});
        for (const auto& [kind, n] : r.kinds) kinds.push_back(MapJSON::Array{std::string(rawValue(kind)), n});
        for (const auto& row : r.squares) squares.push_back(each(row, [](MapNodeKind k) { return MapJSON(std::string(rawValue(k))); }));
        return MapJSON(MapJSON::Object{{"id", r.id.description()}, {"title", r.title}, {"rect", rect(r.rect)}, {"cell", r.cellHeight},
                                       {"row", r.row}, {"column", r.column}, {"span", r.span}, {"labels", labels},
                                       {"nodes", each(r.nodes, [](const MapNodeKey& k) { return MapJSON(k.description()); })},
                                       {"high", r.highRisks}, {"contracts", r.contracts}, {"dependents", r.dependents},
                                       {"kinds", kinds}, {"farMeta", each(r.farMeta, [](const std::string& t) { return MapJSON(t); })},
                                       {"squares", squares}, {"farHeight", r.farCardHeight},
                                       {"headerMeta", each(r.headerMeta, [](const std::string& t) { return MapJSON(t); })}});
    };
    auto frame = [](const Layout::RepoFrame& f) {
        return MapJSON(MapJSON::Object{{"map", f.map}, {"title", f.title}, {"rect", rect(f.rect)}, {"header", rect(f.header)},
                                       {"lines", each(f.headerLines, [](const std::string& t) { return MapJSON(t); })}});
    };
    // Each bundle is written with its counts, direction flags, repo crossing, missing-at flag,
    // path and two point lists. The badge candidates are written under the key "badges".
    auto bundle = [&](const Layout::Bundle& b) {
        return MapJSON(MapJSON::Object{{"id", b.id}, {"count", b.count}, {"forward", b.forward}, {"backward", b.backward},
                                       {"crossesRepos", b.crossesRepos}, {"missingAt", b.hasMissingAt}, {"path", path(b.path)},
                                       {"waypoints", points(b.waypoints)}, {"badges", points(b.badgeCandidates)}});
    };
    auto numbers = [](const std::vector<double>& all) { return each(all, [](double d) { return MapJSON(d); }); };
    MapJSON::Object ports;
    // Port keys are map numbers, so they are turned into decimal strings to serve as JSON object
    // keys. For example, map 3 becomes "3".
    for (const auto& [map, p] : layout.ports) ports.emplace(std::to_string(map), point(p));
    return MapJSON(MapJSON::Object{{"regions", each(layout.regions, region)},
                                   {"frames", each(layout.repoFrames, frame)},
                                   {"cards", each(layout.cards, card)},
                                   {"edges", each(layout.edges, edge)},
                                   {"bundles", each(layout.bundles, bundle)},
                                   {"zooms", MapJSON::Array{layout.farFloor, layout.midZoom, layout.closeZoom}},
                                   {"world", rect(layout.worldBox)},
                                   {"multi", layout.isMulti},
                                   {"columnX", numbers(layout.columnX)},
                                   {"columnWidth", layout.columnWidth},
                                   {"rowY", numbers(layout.rowY)},
                                   {"rowHeights", numbers(layout.rowHeights)},
                                   {"ports", ports}})
        .pretty();
}

}
