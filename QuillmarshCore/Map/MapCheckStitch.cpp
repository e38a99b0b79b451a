/*
 * Checks the map under check against maps of other repositories loaded from other checkouts,
 * passing over any text it cannot parse without a finding. check files each map under the
 * repository its manifest names, reports maps naming none and repositories loaded more than once,
 * and keeps the rest as remotes. It then gathers the service nodes of the map under check, notes
 * those whose repository was not loaded, and tests each edge with an "at" that crosses into a
 * remote: the named node must exist there, and a call into it should appear on the remote side
 * too.
 */
#include "QuillmarshCore/Map/MapCheckStitch.h"

#include "QuillmarshCore/Map/MapJSON.h"

#include <algorithm>
#include <map>
#include <set>

namespace MapCheck {

namespace Stitch {

namespace {

// A text-keyed container in the map's one order, so every walk over it is in jsLess order.
struct JsLess {
    bool operator()(const std::string& a, const std::string& b) const { return jsLess(a, b); }
};

// One loaded map as the check needs it.
struct Loaded {
    std::string label;
    std::optional<std::set<std::string>> ids;  // none for the map under check
    bool namesUs = false;                      // it has a service node standing for our repository
    std::set<std::string> fromUs;              // the targets of that service node's edges
};

struct Service {
    std::string repo;
    std::string file;
};

// A service node of the map under check, or none.
std::optional<Service> serviceOf(const MapJSON& object, const std::string& file) {
    auto kind = object["kind"];
    auto repo = object["repo"];
    // A kind that is missing or not the string "service", or a repo that is not a valid
    // owner/name, gives none.
    if (!kind || kind->stringValue() != "service" || !isRepo(repo)) return std::nullopt;
    return Service{*repo->stringValue(), file};
}

const MapJSON* stringMember(const MapJSON& object, std::string_view key) {
    auto member = object[key];
    return member && member->isString() ? member : nullptr;
}

std::string stem(const std::string& name) {
    constexpr std::string_view suffix = ".json";
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return name.substr(0, name.size() - suffix.size());
    return name;
}

// A text that fails to parse yields nothing and adds no finding.
std::optional<MapJSON> parsed(const std::string& text) {
    auto value = MapJSON::parse(text);
    if (auto* json = std::get_if<MapJSON>(&value)) return std::move(*json);
    return std::nullopt;
}

// The summary of another map of repository `repo`; `own` is the repository of the map under check.
Loaded summarize(const OtherMap& map, const std::optional<std::string>& own) {
    // ids starts as an empty set, not none, so this map can become a remote. Each file's stem goes
    // in before parsing, so a node file that cannot be read still counts as a node of that map,
    // and a file whose "id" differs from its stem adds both names.
    Loaded loaded{map.label, std::set<std::string>(), false, {}};
    for (const auto& file : map.nodes) {
        loaded.ids->insert(stem(file.name));
        auto value = parsed(file.text);
        if (!value || !value->isObject()) continue;
        if (auto id = stringMember(*value, "id")) loaded.ids->insert(*id->stringValue());
        // Without a repository for the map under check, namesUs stays false and fromUs empty, so
        // no "one-sided-link" can follow.
        if (!own) continue;
        auto kind = stringMember(*value, "kind");
        auto repo = stringMember(*value, "repo");
        if (!kind || *kind->stringValue() != "service" || !repo || *repo->stringValue() != *own) continue;
        loaded.namesUs = true;
        auto uses = (*value)["uses"];
        if (!uses || !uses->isArray()) continue;
        for (const auto& edge : *uses->arrayValue())
            if (auto to = edge.isObject() ? stringMember(edge, "to") : nullptr) loaded.fromUs.insert(*to->stringValue());
    }
    return loaded;
}

std::string joinedLabels(const std::vector<Loaded>& maps) {
    std::string text;
    for (const auto& map : maps) text += (text.empty() ? "" : " and ") + map.label;
    return text;
}

MapFinding made(std::string code, std::string message) {
    MapFinding finding;
    finding.code = std::move(code);
    finding.message = std::move(message);
    return finding;
}

MapFinding edgeFinding(std::string code, std::string message, const std::string& file, std::string key,
                       const std::string& at, const std::string& node, const std::string& repo) {
    auto finding = made(std::move(code), std::move(message));
    finding.file = file;
    finding.key = std::move(key);
    finding.id = at;
    finding.node = node;
    finding.repo = repo;
    return finding;
}

}

std::optional<std::string> repoOf(const std::optional<std::string>& manifest) {
    if (!manifest) return std::nullopt;
    auto value = parsed(*manifest);
    if (!value || !value->isObject() || !isRepo((*value)["repo"])) return std::nullopt;
    return (*value)["repo"]->stringValue();
}

StitchResult check(const Input& input, const std::vector<OtherMap>& others, const std::string& primaryLabel) {
    StitchResult result;
    auto own = repoOf(input.manifest);

    std::map<std::string, std::vector<Loaded>, JsLess> loaded;
    // The map under check is filed first and with no ids, so it is listed first in a
    // "duplicate-repo" message and never becomes a remote.
    if (own) loaded[*own].push_back({primaryLabel, std::nullopt, false, {}});

    std::vector<const OtherMap*> byLabel;
    for (const auto& other : others) byLabel.push_back(&other);
    // Sorting by label makes the findings and each repository's list of maps independent of the
    // order the other maps were passed in.
    std::stable_sort(byLabel.begin(), byLabel.end(), [](auto a, auto b) { return jsLess(a->label, b->label); });
    for (const auto* other : byLabel) {
        auto repo = repoOf(other->manifest);
        if (!repo) {
            auto finding = made("unnamed-map", "the map at " + other->label +
                                                  " names no repo, so it cannot be stitched: add \"repo\": "
                                                  "\"<owner>/<name>\" to " +
                                                  other->label + "/.pennoak/map/map.json, after \"title\"");
            finding.map = other->label;
            result.errors.push_back(std::move(finding));
            continue;
        }
        loaded[*repo].push_back(summarize(*other, own));
    }

    // Only a repository loaded exactly once from another checkout can be stitched to.
    std::map<std::string, const Loaded*> remote;
    for (const auto& [repo, maps] : loaded) {
        // Two or more maps of one repository, including another checkout of our own, leave that
        // repository without a remote, so edges into it are not checked.
        if (maps.size() >= 2) {
            auto finding = made("duplicate-repo", joinedLabels(maps) + " are all maps of " + repo);
            finding.repo = repo;
            finding.maps.emplace();
            for (const auto& map : maps) finding.maps->push_back(map.label);
            result.errors.push_back(std::move(finding));
        } else if (maps.front().ids) {
            remote.emplace(repo, &maps.front());
        }
    }

    std::vector<const File*> files;
    for (const auto& file : input.nodes) files.push_back(&file);
    // Files are walked in jsLess order of name, which decides which file counts first for a
    // repeated service id.
    std::stable_sort(files.begin(), files.end(), [](auto a, auto b) { return jsLess(a->name, b->name); });
    struct Kept {
        std::string file;
        std::string id;
        MapJSON object;
    };
    std::vector<Kept> kept;
    for (const auto* file : files) {
        auto value = parsed(file->text);
        if (!value || !value->isObject()) continue;
        // Nodes that cannot be parsed, are not objects or have no string "id" take no further
        // part.
        if (auto id = stringMember(*value, "id"))
            kept.push_back({"nodes/" + file->name, *id->stringValue(), std::move(*value)});
    }

    // The first file declaring a service id counts.
    std::map<std::string, Service, JsLess> services;
    // emplace never replaces, so a later file with the same id is ignored.
    for (const auto& node : kept)
        if (auto service = serviceOf(node.object, node.file)) services.emplace(node.id, std::move(*service));

    for (const auto& [id, service] : services) {
        // Any loaded repository counts, even one reported as duplicated or our own, so only
        // repositories no map names are reported here.
        if (loaded.contains(service.repo)) continue;
        auto finding = made("repo-not-loaded", "\"" + id + "\" is " + service.repo +
                                                  ", whose map was not loaded (add --with <path to its checkout>)");
        finding.file = service.file;
        finding.node = id;
        finding.repo = service.repo;
        result.info.push_back(std::move(finding));
    }

    for (const auto& node : kept) {
        auto uses = node.object["uses"];
        if (!uses || !uses->isArray()) continue;
        const auto& edges = *uses->arrayValue();
        for (std::size_t position = 0; position < edges.size(); ++position) {
            const auto& edge = edges[position];
            auto atMember = edge.isObject() ? stringMember(edge, "at") : nullptr;
            if (!atMember) continue;
            auto at = *atMember->stringValue();
            auto toMember = stringMember(edge, "to");
            auto target = toMember ? toMember->stringValue() : std::nullopt;

            // An edge to a service node is a call into its repository; an edge held by one is a
            // call coming from there.
            auto chosen = target && services.contains(*target) ? *target
                          : services.contains(node.id)           ? node.id
                                                                 : std::string();
            // The target wins when it is a service node: an edge from "web" to service "billing"
            // of repo team/billing chooses "billing"; an edge held by "billing" to plain node
            // "ledger" also chooses "billing"; an edge between two plain nodes chooses nothing and
            // is skipped.
            if (chosen.empty()) continue;
            const auto& repo = services.at(chosen).repo;
            auto other = remote.find(repo);
            // Repositories not loaded, loaded twice, or our own have no remote, and their edges
            // are skipped without a finding.
            if (other == remote.end()) continue;

            auto key = "uses[" + std::to_string(position) + "].at";
            // The remote's ids include file stems, so a node whose file could not be parsed there
            // still counts as present.
            if (!other->second->ids->contains(at)) {
                result.drift.push_back(edgeFinding("unknown-remote-node",
                                                   "at \"" + at + "\" is not a node in " + repo + "'s map", node.file,
                                                   key, at, chosen, repo));
            } else if (target == chosen && other->second->namesUs && !other->second->fromUs.contains(at)) {
                result.info.push_back(edgeFinding(
                    "one-sided-link",
                    repo + "'s map names this repo as a client but has no edge from it to \"" + at +
                        "\"; the same call should appear on both sides",
                    node.file, key, at, chosen, repo));
            }
        }
    }

    return {sortFindings(std::move(result.errors)), sortFindings(std::move(result.drift)),
            sortFindings(std::move(result.info))};
}

}

StitchResult stitch(const Input& input, const std::vector<OtherMap>& others, const std::string& primaryLabel) {
    return Stitch::check(input, others, primaryLabel);
}

}
