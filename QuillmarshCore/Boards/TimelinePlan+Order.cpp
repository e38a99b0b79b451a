// The orders of the timeline: items after their blockers, and the critical path.
#include "QuillmarshCore/Boards/TimelinePlan.h"

#include <algorithm>
#include <list>

namespace {

using Item = Pennoak::TimelineItem;

// Returns a fractional count of seconds, which is negative when `to` comes before `from`.
double secondsBetween(Date from, Date to) {
    return std::chrono::duration<double>(to - from).count();
}

}

std::vector<Item> TimelinePlan::topological(const std::vector<Item>& items, const Blockers& blockers, const Key& key) {
    // Membership in the list decides which blockers count; a blocker outside `group` never holds
    // an item back.
    std::set<std::int64_t> group;
    for (const auto& item : items) group.insert(item.number);

    std::map<std::int64_t, std::int64_t> inDegree;
    std::map<std::int64_t, std::vector<std::int64_t>> dependents;  // in the list order of the dependents
    for (const auto& item : items) {
        // Only blockers inside the list raise the in-degree, and each dependents list fills in the
        // order of `items`.
        std::int64_t inside = 0;
        if (auto found = blockers.find(item.number); found != blockers.end())
            for (auto blocker : found->second)
                if (group.contains(blocker)) {
                    ++inside;
                    dependents[blocker].push_back(item.number);
                }
        inDegree[item.number] = inside;
    }
    // `emplace` keeps the first item when numbers repeat.
    std::map<std::int64_t, const Item*> byNumber;
    for (const auto& item : items) byNumber.emplace(item.number, &item);

    // Each item's key is computed once, at the moment it becomes ready, and then travels with it.
    auto keyed = [&](const Item* item) { return std::pair{key(*item), item}; };
    auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Ready items with their keys, kept in key order; equal keys stay in the order they came.
    std::list<std::pair<std::pair<Date, std::int64_t>, const Item*>> ready;
    {
        std::vector<std::pair<std::pair<Date, std::int64_t>, const Item*>> first;
        for (const auto& item : items)
            if (inDegree[item.number] == 0) first.push_back(keyed(&item));
        // The sort is stable, so items with equal keys keep their order in `items`.
        std::stable_sort(first.begin(), first.end(), byKey);
        ready.assign(first.begin(), first.end());
    }

    std::vector<Item> ordered;
    std::set<std::int64_t> placed;
    while (!ready.empty()) {
        // The front of the list always holds the smallest key among the items free to go.
        const Item* next = ready.front().second;
        ready.pop_front();
        ordered.push_back(*next);
        placed.insert(next->number);
        for (auto dependent : dependents[next->number]) {
            // A dependent becomes ready only when its last in-group blocker has been placed.
            if (--inDegree[dependent] != 0) continue;
            auto found = byNumber.find(dependent);
            if (found == byNumber.end()) continue;
            auto freed = keyed(found->second);
            // The freed item goes before the first strictly greater key, so it lands after any
            // equal keys. With ready keys (t1,5) and (t3,2), a freed (t2,7) goes between them.
            auto before = std::find_if(ready.begin(), ready.end(), [&](const auto& entry) { return freed.first < entry.first; });
            ready.insert(before, freed);
        }
    }

    // Items on a loop never reach an in-degree of zero, and neither does anything behind them. If
    // 3 and 4 block each other, both stay unplaced here and are then appended by key.
    if (ordered.size() < items.size()) {
        // What a loop holds back goes last, by key.
        std::vector<std::pair<std::pair<Date, std::int64_t>, const Item*>> left;
        for (const auto& item : items)
            if (!placed.contains(item.number)) left.push_back(keyed(&item));
        std::stable_sort(left.begin(), left.end(), byKey);
        for (const auto& [itemKey, item] : left) ordered.push_back(*item);
    }
    return ordered;
}

std::vector<std::int64_t> TimelinePlan::criticalPathOf(const std::vector<Item>& items, const Blockers& blockers,
                                                       Date now) {
    // Done items and epics take no part, and neither do blockers that are not candidates
    // themselves.
    std::vector<Item> candidates;
    std::set<std::int64_t> isCandidate;
    for (const auto& item : items)
        if (item.status != Pennoak::Status::done && !item.isEpic()) {
            candidates.push_back(item);
            isCandidate.insert(item.number);
        }
    Blockers among;
    for (const auto& [number, from] : blockers) {
        if (!isCandidate.contains(number)) continue;
        for (auto blocker : from)
            if (isCandidate.contains(blocker)) among[number].insert(blocker);
    }
    // Orders the candidates by creation time, then by number.
    auto byAge = [](const Item& item) { return std::pair{item.createdAt, item.number}; };

    // The best chain that ends at an item: how many items it holds, their summed ages, and the
    // blocker before this item.
    struct Best {
        std::int64_t length = 1;
        double age = 0;  // seconds, summed over the chain
        std::optional<std::int64_t> prev;
    };
    std::map<std::int64_t, Best> best;
    // Topological order means a blocker's best chain is already known before any of its dependents
    // is reached, except across loops.
    for (const auto& item : topological(candidates, among, byAge)) {
        // Age is the seconds from creation to `now`, and a chain's age is the sum over its items.
        double own = secondsBetween(item.createdAt, now);
        Best chain{1, own, std::nullopt};
        if (auto found = among.find(item.number); found != among.end())
            for (auto blocker : found->second) {  // ascending: of equal offers the lowest blocker stays
                auto offer = best.find(blocker);
                if (offer == best.end()) continue;  // behind a loop, not reached yet
                std::int64_t length = offer->second.length + 1;
                double age = own + offer->second.age;
                // A longer chain wins, and between chains of equal length the older total wins. If
                // item 7 is blocked by 3 and 5, both ending chains of length 2 with ages 5 and 4
                // days, then 7 takes length 3 through 3.
                if (length > chain.length || (length == chain.length && age > chain.age))
                    chain = {length, age, blocker};
            }
        best[item.number] = chain;
    }

    const std::pair<const std::int64_t, Best>* last = nullptr;
    for (const auto& entry : best)  // ascending numbers: of equal chains the smaller last number stays
        if (!last || entry.second.length > last->second.length ||
            (entry.second.length == last->second.length && entry.second.age > last->second.age))
            last = &entry;
    // A lone item is not a chain, so an empty path results.
    if (!last || last->second.length < 2) return {};

    std::vector<std::int64_t> path{last->first};
    // Each step back is a shorter chain, so the walk ends; the bound only guards repeated numbers.
    for (auto prev = last->second.prev; prev && isCandidate.contains(*prev) && path.size() <= best.size();
         prev = best.at(*prev).prev)
        path.push_back(*prev);
    // The walk collected numbers from the end back to the root, so reversing puts the root blocker
    // first.
    std::reverse(path.begin(), path.end());
    return path;
}
