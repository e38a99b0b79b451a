// The rules over more than one node: references to the manifest, to parents and to edge targets,
// the share of high risks, nodes outside every area, the size limits, and the edge set the flows
// are compared with.
#include "QuillmarshCore/Map/MapCheckRun.h"

#include <algorithm>

namespace MapCheck {

namespace {

// file may be none for a finding about the whole map, and key defaults to none.
MapFinding made(std::string code, std::string message, std::optional<std::string> file,
                std::optional<std::string> key = std::nullopt) {
    MapFinding finding;
    finding.code = std::move(code);
    finding.message = std::move(message);
    finding.file = std::move(file);
    finding.key = std::move(key);
    return finding;
}

// Callers pass only nodes with a parent. A self-parent is reported once and returns before the
// other tests, so it is never also an unknown or mismatched parent.
void checkParent(Run& run, const NodeFacts& node) {
    const auto& p = *node.parent;
    if (p == node.id) {
        auto self = made("nesting-depth", "a node cannot be its own parent", node.file, "parent");
        self.id = p;
        run.err(std::move(self));
        return;
    }
    const auto* parent = run.graph.node(p);
    // Bands are compared only with an accepted top-level parent and when both nodes have a band; a
    // parent that is itself a child is left to the nesting test below.
    if (parent && !parent->parent && node.band && parent->band && *node.band != *parent->band) {
        auto mismatch = made("band-mismatch",
                             "band " + inQuotes(*node.band) + " differs from parent " + inQuotes(p) + "'s band " +
                                 inQuotes(*parent->band) + "; a child sits in its parent's band",
                             node.file, "band");
        mismatch.band = node.band;
        mismatch.parent = p;
        run.err(std::move(mismatch));
    }
    // known also holds the stems of node files that could not be read, so such a parent gets no
    // "unknown-node" error though it has no facts.
    if (run.graph.known.contains(p)) {
        // If "c" has parent "b" and "b" has parent "a", "c" gets "nesting-depth" naming "b".
        if (parent && parent->parent) {
            auto nested = made("nesting-depth", "parent " + inQuotes(p) + " is itself a child; one level of nesting only",
                               node.file, "parent");
            nested.id = p;
            run.err(std::move(nested));
        }
        return;
    }
    auto unknown = made("unknown-node", "parent " + inQuotes(p) + " is not a node", node.file, "parent");
    unknown.id = p;
    run.err(std::move(unknown));
}

void checkUses(Run& run, const NodeFacts& node) {
    for (const auto& use : node.uses) {
        // An unknown target also skips the "at" rule below.
        if (!run.graph.known.contains(use.to)) {
            auto unknown = made("unknown-node", "uses " + inQuotes(use.to) + ", which is not a node", node.file, use.key);
            unknown.id = use.to;
            run.err(std::move(unknown));
            continue;
        }
        const auto* target = run.graph.node(use.to);
        // "at" is judged only when the target is accepted and has a valid kind, so an edge to an
        // unreadable or kindless node passes; it is allowed when either end is a service node with
        // a repo.
        if (!use.atKey || !target || !target->kind || target->repoService() || node.repoService()) continue;
        auto misplaced = made("misplaced-key",
                              "at is only for an edge to or from a service node with a repo; neither " +
                                  inQuotes(node.id) + " nor " + inQuotes(use.to) + " is one",
                              node.file, use.atKey);
        misplaced.id = use.to;
        run.err(std::move(misplaced));
    }
}

void checkNode(Run& run, const NodeFacts& node) {
    const auto& manifest = run.manifest;
    // Band and feature are checked only when the manifest gave a set to check against; without
    // "bands" as an array any band passes.
    if (manifest.bandIDs && node.band && !manifest.bandIDs->contains(*node.band)) {
        auto unknown = made("unknown-band", "band " + inQuotes(*node.band) + " is not in map.json", node.file, "band");
        unknown.band = node.band;
        run.err(std::move(unknown));
    }
    if (manifest.featureIDs && node.feature && !manifest.featureIDs->contains(*node.feature)) {
        auto unknown = made("unknown-feature", "feature " + inQuotes(*node.feature) + " is not in map.json's features",
                            node.file, "feature");
        unknown.feature = node.feature;
        run.err(std::move(unknown));
    }
    if (node.parent) checkParent(run, node);
    checkUses(run, node);
}

// Over every valid level: 8 levels with 2 high give 2*4 = 8, not above 8, so nothing; 3 high give
// 12 > 8 and an info finding, provided 8 reaches highRiskMinCount. Multiplying keeps the test in
// whole numbers.
void checkHighRisks(Run& run) {
    const auto& levels = run.graph.riskLevels;
    auto high = std::ranges::count(levels, std::string("high"));
    // high / all > 1/4, in whole numbers
    if (static_cast<int>(levels.size()) < highRiskMinCount || high * 4 <= static_cast<long>(levels.size())) return;
    run.findings.info.push_back(made("many-high-risks",
                                     std::to_string(high) + " of " + std::to_string(levels.size()) +
                                         " risks are high; when everything is high, nothing is \u2014 keep high for "
                                         "data loss or exposure, lost money, an outage, or a silent failure people "
                                         "rely on",
                                     std::nullopt));
}

// Counts per text, reported in jsLess order of the texts.
std::vector<std::pair<std::string, int>> inJsOrder(const std::map<std::string, int>& counts) {
    // std::map orders by operator<, so the counts are re-sorted into jsLess order for the
    // messages.
    std::vector<std::pair<std::string, int>> sorted(counts.begin(), counts.end());
    std::ranges::stable_sort(sorted, [](const auto& a, const auto& b) { return jsLess(a.first, b.first); });
    return sorted;
}

// Only top-level nodes count here; library and service kinds have their own cap, and every other
// top-level node counts toward the general one.
void checkSizes(Run& run, const std::vector<const NodeFacts*>& topLevel) {
    std::map<std::string, int> perBand;
    int libraryService = 0;
    for (const auto* node : topLevel) {
        if (node->band) ++perBand[*node->band];
        if (node->kind && std::ranges::find(libraryServiceKinds, *node->kind) != libraryServiceKinds.end())
            ++libraryService;
    }
    for (const auto& [band, count] : inJsOrder(perBand)) {
        if (count <= topLevelPerBandMax) continue;
        auto limit = made("size-limit",
                          "band " + inQuotes(band) + " has " + std::to_string(count) + " top-level nodes; at most 12",
                          "map.json");
        limit.band = band;
        run.err(std::move(limit));
    }
    int others = static_cast<int>(topLevel.size()) - libraryService;
    if (others > topLevelMax)
        run.err(made("size-limit", std::to_string(others) + " top-level nodes other than library and service; at most 60",
                     "map.json"));
    if (libraryService > topLevelLibraryServiceMax)
        run.err(made("size-limit",
                     std::to_string(libraryService) + " top-level library and service nodes; at most 20", "map.json"));

    std::map<std::string, int> children;
    for (const auto& id : run.graph.order) {
        const auto& node = *run.graph.node(id);
        // Self-parents are left out, as they were already reported.
        if (node.parent && *node.parent != node.id) ++children[*node.parent];
    }
    for (const auto& [parent, count] : inJsOrder(children)) {
        const auto* facts = run.graph.node(parent);
        // A parent that is not an accepted node has no file to report against, so its children are
        // not limited here.
        if (count <= childrenMax || !facts) continue;
        auto limit = made("size-limit", inQuotes(parent) + " has " + std::to_string(count) + " children; at most 12",
                          facts->file);
        limit.parent = parent;
        run.err(std::move(limit));
    }
}

}

void checkCrossNode(Run& run) {
    std::vector<const NodeFacts*> topLevel;
    for (const auto& id : run.graph.order) {
        const auto& node = *run.graph.node(id);
        checkNode(run, node);
        if (!node.parent) topLevel.push_back(&node);
    }
    checkHighRisks(run);
    // Area counts are always kept, but "no-area" is filed only when features are declared.
    run.areas.topLevel = static_cast<int>(topLevel.size());
    for (const auto* node : topLevel) {
        // hasFeature means the key is present, so a top-level node with an invalid "feature" value
        // still counts as having one.
        if (node->hasFeature) continue;
        ++run.areas.missing;
        if (!run.manifest.declaresFeatures) continue;
        auto noArea = made("no-area", "top-level node " + inQuotes(node->id) + " has no feature, so it belongs to no area",
                           node->file);
        noArea.node = node->id;
        run.findings.info.push_back(std::move(noArea));
    }
    checkSizes(run, topLevel);
    // Edges are added after the rules, one directed pair per use, including uses whose target is
    // unknown; duplicates collapse in the set.
    for (const auto& id : run.graph.order)
        for (const auto& use : run.graph.node(id)->uses) run.graph.edges.insert({id, use.to});
}

}
