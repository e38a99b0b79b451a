#pragma once
// What a calendar mirror changes in one run: events to create, events to change (by the calendar's
// own id) and events to remove. The mirrors of due days (`DueMirror`) and of planner blocks
// (`BlockMirror`) plan with it; the caller applies it to the calendar.
#include <string>
#include <utility>
#include <vector>

template <class Desired>
struct MirrorPlan {
    std::vector<Desired> create;
    std::vector<std::pair<std::string, Desired>> update;  // event id, what it should become
    std::vector<std::string> remove;                      // ids of events to delete

    bool isEmpty() const { return create.empty() && update.empty() && remove.empty(); }
    bool operator==(const MirrorPlan&) const = default;
};
