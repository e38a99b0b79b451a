#pragma once
// The values a repository map's files decode into: the manifest (`map.json`), one node per file
// under `nodes/`, one flow per file under `flows/`, and their parts.
//
// Each type reads itself from a parsed `MapJSON` with `fromMapJSON`, which reads the keys in a fixed
// order and throws the first fault as a `MapDecodeError` (its kind and the path of keys and array
// positions from the file's root), and writes itself back with `toMapJSON`. The decoders check
// only shape; ids, bands, parents and patterns are the map checks' business.
//
// Every value type hashes field by field, as its == compares, so maps, nodes and flows can be
// kept in hashed sets and used as keys. The enumerations hash as any enum does.
#include "Platform/EnumWords.h"
#include "QuillmarshCore/Map/MapJSON.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// A decoding failure. `what()` is the one-line text the loaded map reports for the file.
class MapDecodeError : public std::runtime_error {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };
    using PathKey = std::variant<std::string, std::size_t>;  // a key, or a position in an array

    MapDecodeError(Kind kind, std::vector<PathKey> path, std::string detail);

    Kind kind;
    // Where it failed: for a missing key, the enclosing object's path with the key last; else the
    // path of the value at fault.
    std::vector<PathKey> path;
    // The decoder's own words for a corrupted value ("\"pokes\" is not a known how").
    std::string detail;

    // Keys joined by ".", positions as "[n]": `uses[1].to`.
    static std::string pathText(const std::vector<PathKey>& path);
};

enum class MapNodeKind { surface, route, module, job, table, store, data, library, service };
enum class MapEdgeHow { calls, reads, writes, readsWrites, renders, emits, imports };
enum class MapRiskLevel { info, watch, high };  // ordered by rank: info < watch < high

template <>
struct EnumWords<MapNodeKind> {
    static constexpr std::pair<MapNodeKind, std::string_view> cases[] = {
        {MapNodeKind::surface, "surface"}, {MapNodeKind::route, "route"},     {MapNodeKind::module, "module"},
        {MapNodeKind::job, "job"},         {MapNodeKind::table, "table"},     {MapNodeKind::store, "store"},
        {MapNodeKind::data, "data"},       {MapNodeKind::library, "library"}, {MapNodeKind::service, "service"}};
};
template <>
struct EnumWords<MapEdgeHow> {
    static constexpr std::pair<MapEdgeHow, std::string_view> cases[] = {
        {MapEdgeHow::calls, "calls"},   {MapEdgeHow::reads, "reads"},     {MapEdgeHow::writes, "writes"},
        {MapEdgeHow::readsWrites, "reads-writes"}, {MapEdgeHow::renders, "renders"}, {MapEdgeHow::emits, "emits"},
        {MapEdgeHow::imports, "imports"}};
};
template <>
struct EnumWords<MapRiskLevel> {
    static constexpr std::pair<MapRiskLevel, std::string_view> cases[] = {
        {MapRiskLevel::info, "info"}, {MapRiskLevel::watch, "watch"}, {MapRiskLevel::high, "high"}};
};

// The kind a written word names; `module` for any other word.
MapNodeKind mapNodeKind(std::string_view raw);
bool isLibraryOrService(MapNodeKind kind);
bool movesData(MapEdgeHow how);
// The greatest level; nothing for an empty list.
std::optional<MapRiskLevel> highest(const std::vector<MapRiskLevel>& levels);

struct MapBand {
    std::string id;
    std::string title;
    static MapBand fromMapJSON(const MapJSON& value);
    MapJSON toMapJSON() const;
    bool operator==(const MapBand&) const = default;
};

struct MapFeature {
    std::string id;
    std::string title;
    static MapFeature fromMapJSON(const MapJSON& value);
    MapJSON toMapJSON() const;
    bool operator==(const MapFeature&) const = default;
};

struct MapManifest {
    int version = 1;  // the only version there is
    std::string title;
    std::optional<std::string> repo;  // "owner/name"
    std::vector<MapBand> bands;
    std::optional<std::vector<MapFeature>> features;  // absent is not the same as empty
    std::vector<std::string> ignore;                  // path patterns the map leaves aside
    static MapManifest fromMapJSON(const MapJSON& value);
    MapJSON toMapJSON() const;
    bool operator==(const MapManifest&) const = default;
};

struct MapEdge {
    std::string to;
    MapEdgeHow how = MapEdgeHow::calls;
    std::optional<std::string> at;  // the node in the other repository, when `to` stands for one
    bool contract = false;
    std::optional<std::string> note;
    static MapEdge fromMapJSON(const MapJSON& value);
    MapJSON toMapJSON() const;
    bool operator==(const MapEdge&) const = default;
};

struct MapRisk {
    std::optional<std::string> id;
    MapRiskLevel level = MapRiskLevel::info;
    std::string note;
    static MapRisk fromMapJSON(const MapJSON& value);
    MapJSON toMapJSON() const;
    bool operator==(const MapRisk&) const = default;
};

struct MapNode {
    std::string id;
    std::string title;
    MapNodeKind kind = MapNodeKind::module;
    std::string rawKind;  // the kind as written; empty in a node made in code means `kind`'s word
    std::string band;
    std::optional<std::string> parent;
    std::optional<std::string> feature;
    bool contract = false;
    bool shared = false;
    std::optional<std::string> repo;  // on a service node: the repository it stands for
    double order = 0;
    std::string summary;
    std::string description;
    std::vector<std::string> paths;
    std::vector<MapEdge> uses;
    std::vector<MapRisk> risks;

    bool isTopLevel() const { return !parent; }
    std::string kindWord() const;
    bool hasUnknownKind() const;
    static MapNode fromMapJSON(const MapJSON& value);
    MapJSON toMapJSON() const;
    bool operator==(const MapNode&) const = default;
};

struct MapFlowStep {
    bool meanwhile = false;  // starts somewhere new rather than where the previous step ended
    std::optional<std::string> from;
    std::string to;
    std::string label;
    std::optional<std::string> carries;
    static MapFlowStep fromMapJSON(const MapJSON& value);
    MapJSON toMapJSON() const;
    bool operator==(const MapFlowStep&) const = default;
};

struct MapFlow {
    std::string id;
    std::string title;
    std::string actor;
    std::vector<MapFlowStep> steps;
    static MapFlow fromMapJSON(const MapJSON& value);
    MapJSON toMapJSON() const;
    bool operator==(const MapFlow&) const = default;
};

template <>
struct std::hash<MapBand> {
    std::size_t operator()(const MapBand& value) const noexcept;
};

template <>
struct std::hash<MapFeature> {
    std::size_t operator()(const MapFeature& value) const noexcept;
};

template <>
struct std::hash<MapManifest> {
    std::size_t operator()(const MapManifest& value) const noexcept;
};

template <>
struct std::hash<MapEdge> {
    std::size_t operator()(const MapEdge& value) const noexcept;
};

template <>
struct std::hash<MapRisk> {
    std::size_t operator()(const MapRisk& value) const noexcept;
};

template <>
struct std::hash<MapNode> {
    std::size_t operator()(const MapNode& value) const noexcept;
};

template <>
struct std::hash<MapFlowStep> {
    std::size_t operator()(const MapFlowStep& value) const noexcept;
};

template <>
struct std::hash<MapFlow> {
    std::size_t operator()(const MapFlow& value) const noexcept;
};
