#pragma once
// Questions about a board timeline's dependency edges (`from` blocks `to`): what an item holds up,
// directly or through others, and whether a proposed blocker would close a loop. The edges alone
// count; an item's own `blockedBy` list reaches these only through the edges the caller passes.
#include "PennoakCore/Models/Timeline.h"

#include <cstdint>
#include <set>
#include <vector>

namespace TimelineGraph {

// Every item `item` blocks, directly or through others; the item itself only when a loop leads back to it.
std::set<std::int64_t> dependents(std::int64_t item, const std::vector<Pennoak::TimelineEdge>& edges);
// Whether making `item` blocked by `blockedBy` would close a loop: always for the item itself.
bool wouldCycle(std::int64_t item, std::int64_t blockedBy, const std::vector<Pennoak::TimelineEdge>& edges);
// The items `item` blocks directly, ascending; an edge given twice counts twice.
std::vector<std::int64_t> blocks(std::int64_t item, const std::vector<Pennoak::TimelineEdge>& edges);

}
