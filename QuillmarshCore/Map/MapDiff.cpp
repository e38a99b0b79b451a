/*
 * Builds a MapDiff in one pass per kind. Node and flow ids are compared as map keys. Each node
 * present on both sides gets the set of fields that differ. Edges are pulled out of every node's
 * `uses` into a map keyed by EdgeRef, so the two sides are matched by reference rather than by
 * position. Iterating the ordered maps gives the edge lists their EdgeRef order without extra
 * sorting, while the id lists are re-sorted with jsSort.
 */
#include "QuillmarshCore/Map/MapDiff.h"

#include <algorithm>
#include <array>

namespace {

using Field = MapDiff::NodeField;
using Ref = MapDiff::EdgeRef;

// Each differing field is inserted once; `uses` is not among the compared fields, so an empty set
// means the node counts as unchanged.
std::set<Field> changedFields(const MapNode& a, const MapNode& b) {
    std::set<Field> fields;
    auto check = [&](bool differs, Field field) {
        if (differs) fields.insert(field);
    };
    check(a.title != b.title, Field::title);
    check(a.rawKind != b.rawKind, Field::kind);
    check(a.band != b.band, Field::band);
    check(a.parent != b.parent, Field::parent);
    check(a.feature != b.feature, Field::feature);
    check(a.contract != b.contract, Field::contract);
    check(a.shared != b.shared, Field::shared);
    check(a.repo != b.repo, Field::repo);
    check(a.order != b.order, Field::order);
    check(a.summary != b.summary, Field::summary);
    check(a.description != b.description, Field::description);
    check(a.paths != b.paths, Field::paths);
    check(a.risks != b.risks, Field::risks);
    return fields;
}

// Every edge of the map under its reference; a repeated reference keeps its first entry.
std::map<Ref, MapEdge> edgeIndex(const LoadedMap& map) {
    std::map<Ref, MapEdge> index;
    for (const auto& [id, node] : map.nodes)
        for (const auto& edge : node.uses) index.try_emplace(Ref{node.id, edge.to, edge.how, edge.at}, edge);
    return index;
}

template <class Value>
std::vector<std::string> keysMissingFrom(const std::map<std::string, Value>& have, const std::map<std::string, Value>& other) {
    std::vector<std::string> missing;
    for (const auto& [id, value] : have)
        if (!other.contains(id)) missing.push_back(id);
    // The std::map is walked in std::string order, so the result is re-sorted to give the jsLess
    // order the diff lists use.
    jsSort(missing);
    return missing;
}

}  // namespace

bool MapDiff::EdgeRef::operator<(const EdgeRef& other) const {
    // `how` compares by its word from rawValue, not by enum position. Example: {a, b, calls,
    // absent} against {a, b, calls, ""} gives four equal strings, so the final line makes the
    // absent one less and the reverse call false, keeping them distinct, ordered keys.
    std::array<std::string, 4> mine{from, to, std::string(rawValue(how)), at.value_or("")};
    std::array<std::string, 4> theirs{other.from, other.to, std::string(rawValue(other.how)), other.at.value_or("")};
    for (std::size_t i = 0; i < 4; ++i)
        if (mine[i] != theirs[i]) return jsLess(mine[i], theirs[i]);
    // Absent and empty `at` sort alike; the absent one first keeps `std::map` keys apart.
    return !at && other.at;
}

MapDiff MapDiff::from(const LoadedMap& older, const LoadedMap& newer) {
    MapDiff diff;
    diff.nodesAdded = keysMissingFrom(newer.nodes, older.nodes);
    diff.nodesRemoved = keysMissingFrom(older.nodes, newer.nodes);
    // Only ids present on both sides are compared field by field; additions and removals were
    // found above.
    for (const auto& [id, node] : older.nodes)
        if (auto found = newer.nodes.find(id); found != newer.nodes.end())
            if (auto fields = changedFields(node, found->second); !fields.empty()) diff.nodesChanged.emplace(id, std::move(fields));

    // Edges are indexed independently of node changes, so an edge moving between nodes shows as
    // removed plus added, because `from` is part of its reference.
    auto before = edgeIndex(older), after = edgeIndex(newer);
    for (const auto& [ref, edge] : after) {
        auto found = before.find(ref);
        if (found == before.end()) diff.edgesAdded.push_back(ref);
        else if (!(found->second == edge)) diff.edgesChanged.push_back(ref);
    }
    // A second pass over the older index is needed, because the first loop only sees references
    // present in the newer map.
    for (const auto& [ref, edge] : before)
        if (!after.contains(ref)) diff.edgesRemoved.push_back(ref);

    diff.flowsAdded = keysMissingFrom(newer.flows, older.flows);
    diff.flowsRemoved = keysMissingFrom(older.flows, newer.flows);
    for (const auto& [id, flow] : older.flows)
        if (auto found = newer.flows.find(id); found != newer.flows.end() && !(found->second == flow)) diff.flowsChanged.push_back(id);
    // The loop walks older.flows in std::string order, so this re-sort puts flowsChanged into
    // jsLess order like the added and removed lists.
    jsSort(diff.flowsChanged);
    return diff;
}

bool MapDiff::isEmpty() const {
    // nodesChanged never holds an empty field set, so an entry here always means a real field
    // change.
    return nodesAdded.empty() && nodesRemoved.empty() && nodesChanged.empty() && edgesAdded.empty() && edgesRemoved.empty() &&
           edgesChanged.empty() && flowsAdded.empty() && flowsRemoved.empty() && flowsChanged.empty();
}
