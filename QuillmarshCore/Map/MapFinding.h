#pragma once
// What a map check reports: one finding, and the result of a whole check with its three lists
// (errors break the map language, drift is map and repository disagreeing, info is advice).
// Codes, messages and key paths are read by other code (the staleness test, the catch-up brief),
// so they are fixed texts.
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <vector>

struct MapFinding {
    std::string code;
    std::string message;
    std::optional<std::string> file;  // relative to .pennoak/map/: "map.json", "nodes/api.json"
    std::optional<std::string> key;   // the key path inside the file: "bands[2].id"
    std::optional<std::string> id;
    std::optional<std::string> node;
    std::optional<std::string> path;  // repository-relative
    std::optional<std::string> pattern;
    std::optional<std::string> flow;
    std::optional<int> step;  // counted from 0
    // Absent; present but empty (the step starts at the flow's actor, written as null); a node id.
    std::optional<std::optional<std::string>> from;
    std::optional<std::string> to;
    std::optional<std::string> band;
    std::optional<std::string> parent;
    std::optional<std::string> feature;
    std::optional<std::string> kind;
    std::optional<std::vector<std::string>> nodes;
    std::optional<std::string> repo;
    std::optional<std::vector<std::string>> maps;
    std::optional<std::string> map;

    // "code" and "message" required; a null "from" reads back as absent.
    static MapFinding fromJson(const Json::Value& value);
    Json::Value toJson() const;
    bool operator==(const MapFinding&) const = default;
};

namespace MapCheck {

struct Coverage {
    int claimed = 0;  // counted paths that some node claims
    int total = 0;    // counted paths
    double percent = 100;  // one decimal
    static Coverage fromJson(const Json::Value& value);
    Json::Value toJson() const;
    bool operator==(const Coverage&) const = default;
};

struct Areas {
    int topLevel = 0;  // nodes without a parent
    int missing = 0;   // of those, the ones without a "feature" key
    static Areas fromJson(const Json::Value& value);
    Json::Value toJson() const;
    bool operator==(const Areas&) const = default;
};

struct Result {
    std::vector<MapFinding> errors;  // each list in the report order of sortFindings
    std::vector<MapFinding> drift;
    std::vector<MapFinding> info;
    std::optional<Coverage> coverage;
    std::optional<Areas> areas;  // only when the manifest declares features

    int exitCode() const { return !errors.empty() ? 1 : !drift.empty() ? 2 : 0; }
    bool isClean() const { return errors.empty() && drift.empty(); }
    std::vector<MapFinding> all() const;
    bool operator==(const Result&) const = default;
};

// The findings of the check across repositories.
struct StitchResult {
    std::vector<MapFinding> errors;
    std::vector<MapFinding> drift;
    std::vector<MapFinding> info;
    bool operator==(const StitchResult&) const = default;
};

}
