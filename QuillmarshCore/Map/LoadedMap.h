#pragma once
// One repository's map as read from the texts of its files. Building never fails: a file that
// cannot be used is left out and listed as a problem, and everything else is kept, so a half-broken
// map can still be drawn and checked. Does no input or output (the loader fills the input).
#include "Platform/EnumWords.h"
#include "QuillmarshCore/Map/MapCheck.h"
#include "QuillmarshCore/Map/MapModel.h"

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct MapLoadProblem {
    enum class Kind { missingManifest, invalidJSON, invalidShape, idMismatch, duplicateID };
    Kind kind = Kind::invalidJSON;
    std::string file;  // relative to the map folder: "map.json", "nodes/api.json"
    std::string message;
    bool operator==(const MapLoadProblem&) const = default;
};

template <>
struct EnumWords<MapLoadProblem::Kind> {
    static constexpr std::pair<MapLoadProblem::Kind, std::string_view> cases[] = {
        {MapLoadProblem::Kind::missingManifest, "missingManifest"},
        {MapLoadProblem::Kind::invalidJSON, "invalidJSON"},
        {MapLoadProblem::Kind::invalidShape, "invalidShape"},
        {MapLoadProblem::Kind::idMismatch, "idMismatch"},
        {MapLoadProblem::Kind::duplicateID, "duplicateID"}};
};

struct LoadedMap {
    std::optional<MapManifest> manifest;    // absent when the map has no usable manifest
    std::map<std::string, MapNode> nodes;   // by id; each under its own id
    std::map<std::string, MapFlow> flows;   // by id
    std::vector<MapLoadProblem> problems;   // by file, then message (jsLess), stable

    LoadedMap() = default;
    LoadedMap(std::optional<MapManifest> manifest, std::map<std::string, MapNode> nodes,
              std::map<std::string, MapFlow> flows, std::vector<MapLoadProblem> problems);
    // Decodes the input's manifest, node and flow texts; `input.files` is not read.
    explicit LoadedMap(const MapCheck::Input& input);

    // The one-line text of a decoding failure.
    static std::string describe(const std::exception& error);

    std::string title() const;  // "map" without a manifest
    std::optional<std::string> repo() const;
    std::vector<MapBand> bands() const;
    std::vector<MapFeature> features() const;
    std::vector<MapNode> sortedNodes() const;  // by id (jsLess)
    std::vector<MapFlow> sortedFlows() const;
    // Drawing order: ascending `order`, ties by jsLess of the ids.
    static bool byOrder(const MapNode& a, const MapNode& b);
    // Nodes without a parent in the band, by drawing order.
    std::vector<MapNode> topLevel(const std::string& band) const;
    // Nodes whose parent is `id` (a node that is its own parent left out), by drawing order.
    std::vector<MapNode> children(const std::string& id) const;

    bool operator==(const LoadedMap&) const = default;
};
