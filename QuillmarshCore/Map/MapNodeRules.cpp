// The rules of one node file, key by key with its edges and risks, and the facts each accepted node
// leaves for the later phases.
#include "QuillmarshCore/Map/MapCheckRun.h"

#include "Platform/Text.h"

#include <algorithm>
#include <cmath>

namespace MapCheck {

namespace {

// Fills in the finding's key and, when given, its id before appending it, so callers build and
// file a finding in one call.
void push(std::vector<MapFinding>& list, MapFinding finding, std::optional<std::string> key,
          std::optional<std::string> id = std::nullopt) {
    finding.key = std::move(key);
    finding.id = std::move(id);
    list.push_back(std::move(finding));
}

// "contract", "shared" and the like: may be missing, else a flag.
void optionalFlag(Validator& validator, const MapJSON& object, std::string_view key, std::string_view path) {
    // A missing key is fine, but an explicit null is not a boolean and is reported.
    const auto* value = object[key];
    if (value && !value->isBool()) validator.bad(keyPath(path, key), "must be true or false");
}

void optionalString(Validator& validator, const MapJSON& object, std::string_view key, std::string_view path) {
    const auto* value = object[key];
    if (value && !value->isString()) validator.bad(keyPath(path, key), "must be a string");
}

// The text of a value that passed `has` and `nonEmptyString`.
std::optional<std::string> requiredText(Validator& validator, const MapJSON& object, std::string_view key) {
    // Returns nothing once `has` or `nonEmptyString` has reported a fault; both are given the
    // top-level key, so this serves node keys only.
    if (!validator.has(object, key, "") || !validator.nonEmptyString(object[key], key)) return std::nullopt;
    return object[key]->stringValue();
}

void checkEdges(Validator& validator, const MapJSON::Array& uses, NodeFacts& facts) {
    // Two edges count as the same when `to`, `how` and `at` match as compact JSON; a missing `at`
    // is written as "null" in the key.
    std::map<std::string, std::size_t> firstIndex;  // edge key (to, how, at) as compact JSON
    for (std::size_t index = 0; index < uses.size(); ++index) {
        auto path = indexPath("uses", index);
        const auto& edge = uses[index];
        if (!edge.isObject()) {
            validator.bad(path, "must be an object");
            continue;
        }
        auto toPath = keyPath(path, "to");
        // The other keys are still checked when `to` fails, so one pass reports every fault in the
        // edge.
        bool toPassed = validator.has(edge, "to", path) && validator.nonEmptyString(edge["to"], toPath);
        if (validator.has(edge, "how", path)) validator.oneOf(edge["how"], hows, keyPath(path, "how"));
        const auto* at = edge["at"];
        if (at) validator.id(at, keyPath(path, "at"));
        optionalFlag(validator, edge, "contract", path);
        optionalString(validator, edge, "note", path);
        // An edge without a usable `to` is skipped for both the duplicate check and the node
        // facts.
        if (!toPassed) continue;
        auto to = *edge["to"]->stringValue();
        // The duplicate check runs only when `how` is a string, even an unknown word. With uses[0]
        // and uses[2] both {"to":"api","how":"calls"}, uses[2] is reported with "uses[0] already
        // goes to "api" (calls)".
        if (auto how = edge["how"] ? edge["how"]->stringValue() : std::nullopt) {
            auto edgeKey = edge["to"]->compact() + "\n" + edge["how"]->compact() + "\n" + (at ? at->compact() : "null");
            auto [found, added] = firstIndex.try_emplace(edgeKey, index);
            if (!added) {
                auto manner = at ? *how + ", at " + jsText(*at) : *how;
                push(validator.findings.errors,
                     validator.finding("duplicate-edge", indexPath("uses", found->second) + " already goes to " +
                                                             inQuotes(to) + " (" + manner + ")"),
                     path, to);
            }
        }
        // Recorded even for a duplicate edge or an `at` that failed `id`; the path to `at` is kept
        // only when `at` is present.
        facts.uses.push_back({to, toPath, at ? std::optional(keyPath(path, "at")) : std::nullopt});
    }
}

void checkRisks(Validator& validator, const MapJSON::Array& risks, const std::string& node,
                std::vector<std::string>& levels) {
    // Risk ids need only be unique within this node.
    std::set<std::string> ids;
    for (std::size_t index = 0; index < risks.size(); ++index) {
        auto path = indexPath("risks", index);
        const auto& risk = risks[index];
        if (!risk.isObject()) {
            validator.bad(path, "must be an object");
            continue;
        }
        // A missing id is only information, not an error; the message counts from 1, so `risks[0]`
        // is "risk 1".
        if (!risk["id"]) {
            auto noID = validator.finding("risk-no-id", "risk " + std::to_string(index + 1) +
                                                            " has no id, so nothing can refer to it");
            noID.key = path;
            noID.node = node;
            validator.findings.info.push_back(std::move(noID));
        } else if (auto idPath = keyPath(path, "id"); validator.id(risk["id"], idPath)) {
            auto id = *risk["id"]->stringValue();
            if (!ids.insert(id).second)
                push(validator.findings.errors,
                     validator.finding("duplicate-id", "risk id " + inQuotes(id) + " is used twice in this node"), idPath,
                     id);
        }
        auto levelPath = keyPath(path, "level");
        // Only levels that pass `oneOf` are added, to a list shared by every node in the run.
        if (validator.has(risk, "level", path) && validator.oneOf(risk["level"], MapCheck::levels, levelPath))
            levels.push_back(*risk["level"]->stringValue());
        if (validator.has(risk, "note", path)) validator.nonEmptyString(risk["note"], keyPath(path, "note"));
    }
}

// Counts one per scalar that `Text::forEachScalar` visits rather than bytes, so the summary limit
// is not reached early by multi-byte text.
std::size_t scalarCount(std::string_view text) {
    std::size_t count = 0;
    Text::forEachScalar(text, [&](std::size_t, std::size_t, int32_t) {
        ++count;
        return true;
    });
    return count;
}

// The keys after the id, for a node that is accepted.
void checkKeys(Validator& validator, const MapJSON& node, NodeFacts& facts, std::vector<std::string>& levels) {
    if (validator.has(node, "title", "")) validator.nonEmptyString(node["title"], "title");
    // An unknown kind word is only information; `facts.kind` keeps the word, and viewers draw such
    // a node as a module.
    facts.kind = requiredText(validator, node, "kind");
    if (facts.kind && std::ranges::find(kinds, *facts.kind) == kinds.end()) {
        auto unknown = validator.finding("unknown-kind", "kind " + inQuotes(*facts.kind) +
                                                             " is not one of surface, route, module, job, table, "
                                                             "store, data, library, service; viewers draw it as a module");
        unknown.node = facts.id;
        unknown.kind = facts.kind;
        validator.findings.info.push_back(std::move(unknown));
    }
    facts.band = requiredText(validator, node, "band");
    // A null `parent` is accepted and leaves `facts.parent` empty, marking a top-level node; a
    // present non-null value must be a non-empty string.
    if (validator.has(node, "parent", "") && !node["parent"]->isNull() &&
        validator.nonEmptyString(node["parent"], "parent"))
        facts.parent = node["parent"]->stringValue();
    if (const auto* feature = node["feature"]) {
        // Set even when the id check fails, so later phases can tell a bad `feature` from an
        // absent one.
        facts.hasFeature = true;
        if (validator.id(feature, "feature")) facts.feature = feature->stringValue();
    }
    optionalFlag(validator, node, "contract", "");
    optionalFlag(validator, node, "shared", "");
    if (const auto* repo = node["repo"]) {
        facts.hasRepo = true;
        validator.repo(repo, "repo");
        // The misplaced-key error needs a kind that passed; a node with no valid kind is not told
        // that `repo` is misplaced.
        if (facts.kind && *facts.kind != "service")
            push(validator.findings.errors,
                 validator.finding("misplaced-key", "repo is only for service nodes (this one is a " + *facts.kind +
                                                        "): it names the other repo a service is"),
                 "repo");
    }
    if (validator.has(node, "order", "")) {
        auto order = node["order"]->numberValue();
        // Any finite number passes, including negatives and fractions; a missing number or a
        // non-finite one is an error.
        if (!order || !std::isfinite(*order))
            push(validator.findings.errors, validator.finding("invalid-value", "order must be a number"), "order");
    }
    if (auto summary = requiredText(validator, node, "summary")) {
        auto count = scalarCount(*summary);
        // More than `summaryMax` scalars is an error; the count in the message is the actual
        // count.
        if (count > static_cast<std::size_t>(summaryMax))
            push(validator.findings.errors,
                 validator.finding("invalid-value", "summary is " + std::to_string(count) + " characters; at most 80"),
                 "summary");
    }
    if (validator.has(node, "description", "") && !node["description"]->isString())
        validator.bad("description", "must be a string");
    if (validator.has(node, "paths", "")) {
        if (const auto* paths = node["paths"]->arrayValue()) {
            // Only patterns accepted by `glob` reach `facts.paths`.
            for (std::size_t index = 0; index < paths->size(); ++index)
                if (validator.glob(&(*paths)[index], indexPath("paths", index)))
                    facts.paths.push_back(*(*paths)[index].stringValue());
        } else {
            validator.bad("paths", "must be an array");
        }
    }
    if (validator.has(node, "uses", "")) {
        if (const auto* uses = node["uses"]->arrayValue()) checkEdges(validator, *uses, facts);
        else validator.bad("uses", "must be an array");
    }
    if (validator.has(node, "risks", "")) {
        if (const auto* risks = node["risks"]->arrayValue()) checkRisks(validator, *risks, facts.id, levels);
        else validator.bad("risks", "must be an array");
    }
}

void checkNode(Run& run, const File& file) {
    auto label = "nodes/" + file.name;
    auto parsed = run.parse(file.text, label);
    auto fileStem = stem(file.name);
    // A file that does not parse still marks its file stem as a known id, though no facts are kept
    // for it.
    if (!parsed) {
        run.graph.known.insert(fileStem);
        return;
    }
    Validator validator(label);
    if (!parsed->isObject()) {
        validator.bad("", "must be an object");
        run.graph.known.insert(fileStem);
        run.absorb(validator);
        return;
    }
    NodeFacts facts;
    // The file stem stands in until a valid id replaces it; a mismatched id is reported, but the
    // node goes on under the written id.
    facts.id = fileStem;
    facts.file = label;
    if (validator.has(*parsed, "id", "") && validator.id((*parsed)["id"], "id")) {
        facts.id = *(*parsed)["id"]->stringValue();
        if (facts.id != fileStem)
            push(validator.findings.errors,
                 validator.finding("id-mismatch",
                                   "id " + inQuotes(facts.id) + " does not match the file name " + inQuotes(file.name)),
                 "id", facts.id);
    }
    // A later file that claims an id already taken only gets this error; its other keys go
    // unchecked and it leaves no facts.
    if (const auto* first = run.graph.node(facts.id)) {
        push(validator.findings.errors,
             validator.finding("duplicate-id", "node id " + inQuotes(facts.id) + " is already used by " + first->file),
             "id", facts.id);
        run.absorb(validator);
        return;
    }
    // Marked known before its keys are checked; `order` records the order in which nodes were
    // accepted.
    run.graph.known.insert(facts.id);
    checkKeys(validator, *parsed, facts, run.graph.riskLevels);
    run.absorb(validator);
    run.graph.order.push_back(facts.id);
    run.graph.facts.emplace(facts.id, std::move(facts));
}

}

// Files are sorted by name with `jsLess`, and then every file whose parsed id equals its stem is
// moved ahead while keeping that order. For "a.json" and "b.json" that both hold id "b", "b.json"
// is checked first and keeps the id, and "a.json" gets the duplicate error. Each file is parsed
// here and again in `checkNode`.
void checkNodes(Run& run, const Input& input) {
    std::vector<const File*> files;
    for (const auto& file : input.nodes) files.push_back(&file);
    std::ranges::stable_sort(files, [](const File* a, const File* b) { return jsLess(a->name, b->name); });
    // Files named after their id go first, so a copied file cannot take the id from the original.
    auto namedAfterID = [](const File* file) {
        // A file that does not parse, or whose id is not a string, does not count as named after
        // its id.
        auto parsed = MapJSON::parse(file->text);
        const auto* value = std::get_if<MapJSON>(&parsed);
        const auto* id = value ? (*value)["id"] : nullptr;
        return id && id->stringValue() == stem(file->name);
    };
    std::ranges::stable_partition(files, namedAfterID);
    for (const auto* file : files) checkNode(run, *file);
}

}
