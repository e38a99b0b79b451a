/*
 * Supplies what every phase of one map check shares: key-path helpers, the Validator tests and the
 * Run that parses texts, gathers findings and drives the phases. Each Validator test adds at most
 * one "missing-key" or "invalid-value" error stamped with the validator's label, and Run::absorb
 * moves those into the Run's lists. Run::check calls the phases in a fixed order, since each reads
 * what an earlier one left in the Run, and sorts the three lists once at the end.
 */
#include "QuillmarshCore/Map/MapCheckRun.h"

#include "QuillmarshCore/Map/MapGlob.h"

namespace MapCheck {

// The top of a file is the empty path, so keyPath("", "title") gives "title" with no leading dot,
// while keyPath("bands[2]", "id") gives "bands[2].id".
std::string keyPath(std::string_view path, std::string_view key) {
    if (path.empty()) return std::string(key);
    return std::string(path) + "." + std::string(key);
}

std::string indexPath(std::string_view path, std::size_t index) {
    return std::string(path) + "[" + std::to_string(index) + "]";
}

// Only one trailing ".json" goes: "api.json" gives "api", "api.json.json" gives "api.json", and a
// name without it comes back unchanged.
std::string stem(std::string_view name) {
    if (name.ends_with(".json")) name.remove_suffix(5);
    return std::string(name);
}

const NodeFacts* NodeGraph::node(const std::string& id) const {
    auto found = facts.find(id);
    return found == facts.end() ? nullptr : &found->second;
}

bool NodeGraph::hasEdge(const std::string& a, const std::string& b) const {
    return edges.contains({a, b}) || edges.contains({b, a});
}

MapFinding Validator::finding(std::string code, std::string message) const {
    MapFinding made;
    made.code = std::move(code);
    made.message = std::move(message);
    made.file = label;
    return made;
}

// Only presence is tested, not the value's type; the error carries the full key path both in its
// message and as its key.
bool Validator::has(const MapJSON& object, std::string_view key, std::string_view path) {
    if (object[key]) return true;
    auto full = keyPath(path, key);
    auto missing = finding("missing-key", "missing \"" + full + "\"");
    missing.key = full;
    findings.errors.push_back(std::move(missing));
    return false;
}

bool Validator::nonEmptyString(const MapJSON* value, std::string_view path) {
    auto text = value ? value->stringValue() : std::nullopt;
    if (text && !text->empty()) return true;
    bad(path, "must be a non-empty string");
    return false;
}

bool Validator::repo(const MapJSON* value, std::string_view path) {
    if (isRepo(value)) return true;
    bad(path, "must be a repo as owner/name");
    return false;
}

bool Validator::id(const MapJSON* value, std::string_view path) {
    auto text = value ? value->stringValue() : std::nullopt;
    if (text && isIDString(*text)) return true;
    bad(path, "must be lowercase kebab-case (a-z, 0-9, single hyphens)");
    return false;
}

bool Validator::glob(const MapJSON* value, std::string_view path) {
    auto text = value ? value->stringValue() : std::nullopt;
    if (!text) {
        bad(path, "must be a string");
        return false;
    }
    auto problem = MapGlob::problem(*text);
    if (!problem) return true;
    bad(path, "bad pattern " + MapJSON::quote(*text) + ": " + *problem);
    return false;
}

bool Validator::oneOf(const MapJSON* value, std::initializer_list<std::string_view> list, std::string_view path) {
    return oneOfTexts(value, std::vector<std::string_view>(list), path);
}

// The list of choices is built while scanning and the scan returns at the first match, so the
// message is finished only when nothing matched: for {"a", "b"} and "c" it reads "must be one of
// a, b". A null or non-string value fails every choice.
bool Validator::oneOfTexts(const MapJSON* value, const std::vector<std::string_view>& list, std::string_view path) {
    auto text = value ? value->stringValue() : std::nullopt;
    std::string choices;
    for (auto choice : list) {
        if (text && *text == choice) return true;
        if (!choices.empty()) choices += ", ";
        choices += choice;
    }
    bad(path, "must be one of " + choices);
    return false;
}

// With an empty path the finding is about the whole file: the message is the bare reason and no
// key is set.
void Validator::bad(std::string_view path, std::string_view reason) {
    auto message = path.empty() ? std::string(reason) : std::string(path) + ": " + std::string(reason);
    auto made = finding("invalid-value", std::move(message));
    if (!path.empty()) made.key = std::string(path);
    findings.errors.push_back(std::move(made));
}

std::optional<MapJSON> Run::parse(std::string_view text, const std::string& label) {
    auto parsed = MapJSON::parse(text);
    if (auto* value = std::get_if<MapJSON>(&parsed)) return std::move(*value);
    MapFinding finding;
    finding.code = "invalid-json";
    finding.message = "invalid JSON: " + std::get<MapJSON::ParseError>(parsed).description();
    finding.file = label;
    err(std::move(finding));
    return std::nullopt;
}

// Each validator list is cleared after its findings move, so absorbing the same validator again
// adds nothing.
void Run::absorb(Validator& validator) {
    auto append = [](std::vector<MapFinding>& to, std::vector<MapFinding>& from) {
        for (auto& finding : from) to.push_back(std::move(finding));
        from.clear();
    };
    append(findings.errors, validator.findings.errors);
    append(findings.info, validator.findings.info);
    append(findings.drift, validator.findings.drift);
}

Result Run::check(const Input& input) {
    if (input.manifest) {
        checkManifest(*this, *input.manifest);
    } else {
        MapFinding missing;
        missing.code = "missing-manifest";
        missing.file = "map.json";
        // With no manifest and no node or flow files there is no map at all, so that one error is
        // returned alone, with no coverage and no areas, and no phase runs.
        if (input.nodes.empty() && input.flows.empty()) {
            missing.message = "no map: .pennoak/map/map.json does not exist";
            return {{std::move(missing)}, {}, {}, std::nullopt, std::nullopt};
        }
        missing.message = "no .pennoak/map/map.json";
        // Here the missing manifest is an error but the phases still run, with the manifest facts
        // left at their defaults.
        err(std::move(missing));
    }
    checkNodes(*this, input);
    checkCrossNode(*this);
    checkFlows(*this, input);
    auto coverage = checkCoverage(*this, input);
    return {sortFindings(std::move(findings.errors)), sortFindings(std::move(findings.drift)),
            sortFindings(std::move(findings.info)), coverage, manifest.declaresFeatures ? std::optional(areas) : std::nullopt};
}

Result run(const Input& input) { return Run().check(input); }

}
