#pragma once
// The inside of one map check, shared by its phases (manifest, node files, cross-node rules, flows,
// coverage) and by nothing else. A `Validator` judges one file and files its findings under that
// file's label; the `Run` owns the three lists of the whole check and what one phase hands on to
// the next.
#include "QuillmarshCore/Map/MapCheck.h"
#include "QuillmarshCore/Map/MapJSON.h"

#include <initializer_list>
#include <map>
#include <set>

namespace MapCheck {

struct Findings {
    std::vector<MapFinding> errors;
    std::vector<MapFinding> drift;
    std::vector<MapFinding> info;
};

// "bands[2]", "bands[2].id": key paths inside one file; the top of a file is the empty path.
std::string keyPath(std::string_view path, std::string_view key);
std::string indexPath(std::string_view path, std::size_t index);

class Validator {
public:
    explicit Validator(std::string label) : label(std::move(label)) {}

    // A finding about this file.
    MapFinding finding(std::string code, std::string message) const;

    // Each test adds at most one error and tells whether the value passed; a missing value fails
    // every test but `has`.
    bool has(const MapJSON& object, std::string_view key, std::string_view path);
    bool nonEmptyString(const MapJSON* value, std::string_view path);
    bool repo(const MapJSON* value, std::string_view path);
    bool id(const MapJSON* value, std::string_view path);
    bool glob(const MapJSON* value, std::string_view path);
    bool oneOf(const MapJSON* value, std::initializer_list<std::string_view> list, std::string_view path);
    template <class List>
    bool oneOf(const MapJSON* value, const List& list, std::string_view path);
    void bad(std::string_view path, std::string_view reason);

    std::string label;  // "map.json", "nodes/api.json", "flows/checkout.json"
    Findings findings;

private:
    bool oneOfTexts(const MapJSON* value, const std::vector<std::string_view>& list, std::string_view path);
};

template <class List>
bool Validator::oneOf(const MapJSON* value, const List& list, std::string_view path) {
    return oneOfTexts(value, std::vector<std::string_view>(list.begin(), list.end()), path);
}

// What the manifest hands on to the later phases.
struct ManifestFacts {
    std::optional<std::set<std::string>> bandIDs;     // only when "bands" is an array
    std::optional<std::set<std::string>> featureIDs;  // empty when "features" is missing
    bool declaresFeatures = false;                    // "features" is an array
    std::vector<std::string> ignore;                  // the valid patterns, in written order
};

// One accepted node, as the later phases need it. Optional members hold only valid values.
struct NodeFacts {
    struct Use {
        std::string to;
        std::string key;                   // "uses[<i>].to"
        std::optional<std::string> atKey;  // "uses[<i>].at" when the edge has an "at" key
    };
    std::string id;
    std::string file;  // "nodes/<name>"
    std::optional<std::string> kind;
    std::optional<std::string> band;
    std::optional<std::string> parent;
    std::optional<std::string> feature;
    bool hasFeature = false;  // the file has a "feature" key, whatever its value
    bool hasRepo = false;
    std::vector<std::string> paths;  // the valid patterns, in written order
    std::vector<Use> uses;

    bool repoService() const { return kind == "service" && hasRepo; }
};

// What the node files leave for the cross-node, flow and coverage phases.
struct NodeGraph {
    std::map<std::string, NodeFacts> facts;  // by id
    std::vector<std::string> order;          // accepted ids in processing order
    // Accepted ids and the stems of node files that could not be read, so a broken file does not
    // also make every reference to it a finding.
    std::set<std::string> known;
    std::vector<std::string> riskLevels;  // every valid level, in processing order
    std::set<std::pair<std::string, std::string>> edges;

    const NodeFacts* node(const std::string& id) const;
    // Either direction: a flow may walk an edge backwards.
    bool hasEdge(const std::string& a, const std::string& b) const;
};

// A name inside a message, in plain double quotes (not JSON-escaped).
inline std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The name without a final ".json".
std::string stem(std::string_view name);

class Run {
public:
    Result check(const Input& input);

    void err(MapFinding finding) { findings.errors.push_back(std::move(finding)); }
    // The parsed text, or nothing after an "invalid-json" finding for `label`.
    std::optional<MapJSON> parse(std::string_view text, const std::string& label);
    // A file's findings join the run's lists, errors then info then drift.
    void absorb(Validator& validator);

    Findings findings;
    ManifestFacts manifest;
    NodeGraph graph;
    Areas areas;  // counted by the cross-node rules; reported only when features are declared
};

// The phases, in the order a check runs them.
void checkManifest(Run& run, const std::string& text);
void checkNodes(Run& run, const Input& input);
void checkCrossNode(Run& run);
void checkFlows(Run& run, const Input& input);
Coverage checkCoverage(Run& run, const Input& input);

}
