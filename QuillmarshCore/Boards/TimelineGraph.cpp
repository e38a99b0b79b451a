/*
 * Answers reachability questions over the dependency edges, where each edge points from a blocker
 * to what it blocks. `dependents` builds a from-to adjacency map on every call and walks it with
 * an explicit stack. `wouldCycle` is built on `dependents`, while `blocks` scans the edges
 * directly without building the map.
 */
#include "QuillmarshCore/Boards/TimelineGraph.h"

#include <algorithm>
#include <map>

namespace TimelineGraph {

std::set<std::int64_t> dependents(std::int64_t item, const std::vector<Pennoak::TimelineEdge>& edges) {
    std::map<std::int64_t, std::vector<std::int64_t>> next;
    for (const auto& edge : edges) next[edge.from].push_back(edge.to);
    std::set<std::int64_t> reached;
    std::vector<std::int64_t> stack;
    // The walk starts from the item's direct successors, not the item itself, so the item enters
    // the result only when a loop leads back to it.
    if (auto found = next.find(item); found != next.end()) stack = found->second;
    while (!stack.empty()) {
        auto at = stack.back();
        stack.pop_back();
        // A number already reached is never expanded again, which ends the walk on loops and on
        // edges given twice.
        if (!reached.insert(at).second) continue;
        if (auto found = next.find(at); found != next.end()) stack.insert(stack.end(), found->second.begin(), found->second.end());
    }
    return reached;
}

bool wouldCycle(std::int64_t item, std::int64_t blockedBy, const std::vector<Pennoak::TimelineEdge>& edges) {
    // Adding blockedBy→item closes a loop exactly when `blockedBy` is already reachable from
    // `item`; with edges 1→2 and 2→3, wouldCycle(1, 3) is true.
    return item == blockedBy || dependents(item, edges).contains(blockedBy);
}

std::vector<std::int64_t> blocks(std::int64_t item, const std::vector<Pennoak::TimelineEdge>& edges) {
    std::vector<std::int64_t> blocked;
    for (const auto& edge : edges)
        if (edge.from == item) blocked.push_back(edge.to);
    std::sort(blocked.begin(), blocked.end());
    return blocked;
}

}
