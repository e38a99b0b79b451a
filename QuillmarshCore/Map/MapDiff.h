#pragma once
// What changed between an older and a newer version of one repository's map: nodes, edges and
// flows added, removed or changed, and for each changed node the fields that differ. Edges are
// named by `EdgeRef` (the writing node, target, how and at) and diffed on their own, so a node whose
// only change is in its `uses` is not a changed node. A pure value computation that never fails.
#include "QuillmarshCore/Map/LoadedMap.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct MapDiff {
    enum class NodeField { title, kind, band, parent, feature, contract, shared, repo, order, summary, description, paths, risks };

    struct EdgeRef {
        std::string from;  // the node whose `uses` holds the edge
        std::string to;
        MapEdgeHow how = MapEdgeHow::calls;
        std::optional<std::string> at;  // absent and empty are different references

        bool operator==(const EdgeRef&) const = default;
        // By from, to, how's word and at (absent as ""), each by jsLess.
        bool operator<(const EdgeRef& other) const;
    };

    std::vector<std::string> nodesAdded;    // jsLess order
    std::vector<std::string> nodesRemoved;
    std::map<std::string, std::set<NodeField>> nodesChanged;
    std::vector<EdgeRef> edgesAdded;  // EdgeRef order
    std::vector<EdgeRef> edgesRemoved;
    std::vector<EdgeRef> edgesChanged;  // in both, with another `contract` or `note`
    std::vector<std::string> flowsAdded;
    std::vector<std::string> flowsRemoved;
    std::vector<std::string> flowsChanged;

    static MapDiff from(const LoadedMap& older, const LoadedMap& newer);
    bool isEmpty() const;
    bool operator==(const MapDiff&) const = default;
};

template <>
struct EnumWords<MapDiff::NodeField> {
    using F = MapDiff::NodeField;
    static constexpr std::pair<F, std::string_view> cases[] = {
        {F::title, "title"},     {F::kind, "kind"},         {F::band, "band"},       {F::parent, "parent"},
        {F::feature, "feature"}, {F::contract, "contract"}, {F::shared, "shared"},   {F::repo, "repo"},
        {F::order, "order"},     {F::summary, "summary"},   {F::description, "description"},
        {F::paths, "paths"},     {F::risks, "risks"}};
};
