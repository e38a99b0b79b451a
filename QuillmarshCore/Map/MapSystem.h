#pragma once
// The maps of several repositories stitched into one graph.
//
// Every node of every map sits under a key naming its map by position. A service node whose `repo`
// names another loaded map stands for that map; a use written through such a node is carried into
// the other map, onto the node its `at` names or onto the repository as a whole ("@repo"); a
// crossing written on both sides becomes one edge; whatever cannot be stitched becomes a note with
// a sentence. With one map nothing is stitched and the edges are the uses as written. A built
// system is a plain value; every order in it is by map index, then `jsLess`.
#include "QuillmarshCore/Map/LoadedMap.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

struct MapNodeKey {
    int map = 0;     // position of the node's map in the system
    std::string id;  // "@repo" stands for a whole repository

    static constexpr const char* wholeRepoID = "@repo";
    static MapNodeKey wholeRepo(int map) { return {map, wholeRepoID}; }
    bool isWholeRepo() const { return id == wholeRepoID; }
    std::string description() const;  // "1/api"

    bool operator==(const MapNodeKey&) const = default;
    bool operator<(const MapNodeKey& other) const;  // map index, then jsLess of the ids
};

struct MapSystemNode {
    MapNodeKey key;
    MapNode node;
    std::optional<int> standsFor;             // the loaded map this service node stands for
    std::optional<std::string> unloadedRepo;  // the repository it names when no loaded map is of it
    const std::string& id() const { return node.id; }
    bool operator==(const MapSystemNode&) const = default;
};

struct MapSystemEdge {
    MapNodeKey from;  // the user
    MapNodeKey to;    // the used
    MapEdgeHow how = MapEdgeHow::calls;
    std::optional<std::string> at;
    bool contract = false;
    std::optional<std::string> note;
    MapNodeKey writtenOn;                  // the node whose file lists the use
    std::optional<MapNodeKey> via;         // the stand-in node one end was carried through
    std::optional<std::string> missingAt;  // the `at` that named no node of the other map
    bool crossesRepos = false;
    bool writtenOnBothSides = false;  // the other repository's map writes the same crossing
    bool touchesWholeRepo() const { return from.isWholeRepo() || to.isWholeRepo(); }
    bool operator==(const MapSystemEdge&) const = default;
};

struct MapSystemNote {
    enum class Kind { repoNotLoaded, missingAt, looseLandings, duplicateRepo, unknownTarget };
    Kind kind = Kind::repoNotLoaded;
    int map = 0;
    std::optional<std::string> node;
    std::string message;
    bool operator==(const MapSystemNote&) const = default;
};

template <>
struct EnumWords<MapSystemNote::Kind> {
    static constexpr std::pair<MapSystemNote::Kind, std::string_view> cases[] = {
        {MapSystemNote::Kind::repoNotLoaded, "repoNotLoaded"}, {MapSystemNote::Kind::missingAt, "missingAt"},
        {MapSystemNote::Kind::looseLandings, "looseLandings"}, {MapSystemNote::Kind::duplicateRepo, "duplicateRepo"},
        {MapSystemNote::Kind::unknownTarget, "unknownTarget"}};
};

struct MapSystem {
    std::vector<LoadedMap> maps;  // as given
    std::map<MapNodeKey, MapSystemNode> nodes;
    std::vector<MapSystemEdge> writtenEdges;  // every use as written, within its own map
    std::vector<MapSystemEdge> edges;         // after stitching; what facts and layouts use
    std::vector<MapSystemNote> notes;

    MapSystem() = default;
    explicit MapSystem(std::vector<LoadedMap> maps);
    explicit MapSystem(LoadedMap map);

    bool isMulti() const { return maps.size() > 1; }
    const MapNode* node(const MapNodeKey& key) const;
    std::vector<MapNodeKey> keys(int map) const;  // in key order; none for an index outside
    // Whether the node is drawn in its map's areas: a stand-in for a loaded map is not.
    bool isPlacedInAreas(const MapNodeKey& key) const;
    // The manifest's title, or "map <index + 1>".
    std::string title(int map) const;
    // Where a stand-in leads: the first carried edge's far end in the map it stands for, else that
    // whole repository; nothing for a node that stands for no map.
    std::optional<MapNodeKey> standInTarget(const MapNodeKey& key) const;

    bool operator==(const MapSystem&) const = default;
};
