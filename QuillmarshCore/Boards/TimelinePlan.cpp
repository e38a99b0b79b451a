/*
 * Builds the whole timeline layout in one constructor pass. It merges the edges and each item's
 * `blockedBy` into one blocker set per item, draws a bar for each item and widens each epic's bar
 * over its children, then orders the rows with `topological`. Readiness, connectors, the critical
 * path and the extent all come from those results. Each step reads maps filled by the steps before
 * it, so the steps must keep their order. `row` and `isCritical` only read the private indexes
 * that the constructor fills.
 */
#include "QuillmarshCore/Boards/TimelinePlan.h"

#include "PennoakCore/Models/DueDate.h"

#include <algorithm>

namespace {

using Item = Pennoak::TimelineItem;
using Pennoak::Status;

// Rows go by when work started, or when the item was filed.
std::pair<Date, std::int64_t> rowKey(const Item& item) { return {item.startedAt.value_or(item.createdAt), item.number}; }

}

double TimelinePlan::Interval::duration() const { return std::chrono::duration<double>(end - start).count(); }

// Without a `now`, the time the service answered with is used.
TimelinePlan::TimelinePlan(const Pennoak::Timeline& timeline, std::optional<Date> now, const icu::Calendar& calendar)
    : TimelinePlan(timeline.items, timeline.edges, now.value_or(timeline.now), calendar) {}

TimelinePlan::TimelinePlan(const std::vector<Item>& items, const std::vector<Pennoak::TimelineEdge>& edges, Date now,
                           const icu::Calendar& calendar)
    : now(now) {
    std::map<std::int64_t, const Item*> byNumber;
    for (const auto& item : items) byNumber.emplace(item.number, &item);

    // The edges and each item's own list merge into one set per item.
    Blockers blockers;
    // An edge counts only when both ends are on the timeline and it is not a self-edge. The set
    // drops pairs that come from both sources.
    for (const auto& edge : edges)
        if (byNumber.contains(edge.from) && byNumber.contains(edge.to) && edge.from != edge.to)
            blockers[edge.to].insert(edge.from);
    for (const auto& item : items)
        for (auto blocker : item.blockedBy)
            if (byNumber.contains(blocker) && blocker != item.number) blockers[item.number].insert(blocker);

    // Assignment lets the last item with a repeated number own the bar.
    for (const auto& item : items) bars[item.number] = bar(item, now, calendar);

    // An epic's bar spans its children's.
    for (const auto& epic : items) {
        if (!epic.isEpic() || !bars.contains(epic.number)) continue;
        auto span = bars[epic.number].span;
        for (const auto& child : items)
            if (child.epic == epic.number && bars.contains(child.number)) {
                const auto& of = bars[child.number].span;
                // For example, an epic spanning days 3 to 5 with a child spanning days 1 to 8 ends
                // up spanning days 1 to 8.
                span = {std::min(span.start, of.start), std::max(span.end, of.end)};
            }
        bars[epic.number].span = span;
    }

    std::vector<Item> epics, loose;
    std::set<std::int64_t> epicNumbers;
    for (const auto& item : items)
        if (item.isEpic()) {
            epics.push_back(item);
            epicNumbers.insert(item.number);
        }
    auto addRow = [&](const Item& item, RowKind kind) {
        // The index is taken before the push, so it equals the row's position in `rows`.
        rows.push_back({item, kind, static_cast<std::int64_t>(rows.size())});
    };
    // Epics are ordered among themselves, and each epic is followed by its own children ordered
    // among themselves. `topological` ignores blockers that cross these groups.
    for (const auto& epic : topological(epics, blockers, rowKey)) {
        addRow(epic, RowKind::epic);
        std::vector<Item> children;
        for (const auto& item : items)
            if (!item.isEpic() && item.epic == epic.number) children.push_back(item);
        for (const auto& child : topological(children, blockers, rowKey)) addRow(child, RowKind::child);
    }
    // Loose items are non-epics with no epic, or whose epic is not among the items.
    for (const auto& item : items)
        if (!item.isEpic() && (!item.epic || !epicNumbers.contains(*item.epic))) loose.push_back(item);
    for (const auto& item : topological(loose, blockers, rowKey)) addRow(item, RowKind::loose);
    // `emplace` keeps the first row when numbers repeat.
    for (const auto& row : rows) rowIndex_.emplace(row.item.number, row.index);

    auto isDone = [&](std::int64_t number) {
        auto found = byNumber.find(number);
        return found != byNumber.end() && found->second->status == Status::done;
    };
    for (const auto& item : items) {
        auto found = blockers.find(item.number);
        // An item with no blockers at all is free, which is different from having blockers that
        // are all done.
        if (found == blockers.end() || found->second.empty()) {
            readiness[item.number] = Readiness::free();
            continue;
        }
        std::vector<std::int64_t> open;
        for (auto blocker : found->second)  // a set: ascending
            if (!isDone(blocker)) open.push_back(blocker);
        // Ready when every blocker is done; otherwise waiting, with the open blockers listed in
        // ascending order.
        readiness[item.number] = open.empty() ? Readiness::ready() : Readiness::waiting(std::move(open));
    }

    for (const auto& [to, from] : blockers)
        for (auto blocker : from) {
            auto fromRow = rowIndex_.find(blocker), toRow = rowIndex_.find(to);
            auto fromBar = bars.find(blocker), toBar = bars.find(to);
            // A connector is drawn only when both ends have a row and a bar.
            if (fromRow == rowIndex_.end() || toRow == rowIndex_.end() || fromBar == bars.end() || toBar == bars.end())
                continue;
            // The arrow ends where the dependent's work started; if it has not started, it ends at
            // the end of its bar.
            Date end = byNumber.at(to)->startedAt.value_or(toBar->second.span.end);
            connectors.push_back(
                {blocker, to, fromRow->second, toRow->second, fromBar->second.span.end, end, isDone(blocker)});
        }
    // Because the sort is stable, connectors with the same pair of rows keep the `blockers` map
    // order: dependent number first, then blocker number.
    std::stable_sort(connectors.begin(), connectors.end(), [](const Connector& a, const Connector& b) {
        return std::pair{a.fromRow, a.toRow} < std::pair{b.fromRow, b.toRow};
    });

    criticalPath = criticalPathOf(items, blockers, now);
    criticalSet_ = {criticalPath.begin(), criticalPath.end()};

    // With no bars the extent is {now, now}, and `hi` always reaches at least `now`.
    Date lo = now, hi = now;
    if (!bars.empty()) {
        lo = Date::max();
        for (const auto& [number, drawn] : bars) lo = std::min(lo, drawn.span.start);
    }
    for (const auto& [number, drawn] : bars) {
        hi = std::max(hi, drawn.span.end);
        if (drawn.due) hi = std::max(hi, *drawn.due);
    }
    // Taking min and max keeps the extent from running backwards.
    extent = {std::min(lo, hi), std::max(lo, hi)};
}

const TimelinePlan::Row* TimelinePlan::row(std::int64_t number) const {
    auto found = rowIndex_.find(number);
    return found == rowIndex_.end() ? nullptr : &rows[static_cast<std::size_t>(found->second)];
}

bool TimelinePlan::isCritical(std::int64_t number) const { return criticalSet_.contains(number); }

TimelinePlan::Bar TimelinePlan::bar(const Item& item, Date now, const icu::Calendar& calendar) {
    Bar drawn;
    const bool done = item.status == Status::done;
    // A done item ends at `doneAt` (or `now` when that is missing) but never before it was
    // created; an open item runs to `now`.
    const Date end = done ? std::max(item.createdAt, item.doneAt.value_or(now)) : now;
    if (!item.startedAt) {
        // Without a start, all the time until the end counts as waiting.
        if (end > item.createdAt) drawn.waiting = Interval{item.createdAt, end};
    } else {
        // The start is clamped between creation and end. An item created at t0, started at t0+2h
        // and still open at t0+5h waits 2h and is active for 3h.
        Date activeStart = std::min(end, std::max(item.createdAt, *item.startedAt));
        if (activeStart > item.createdAt) drawn.waiting = Interval{item.createdAt, activeStart};
        drawn.active = Interval{activeStart, end};
    }
    drawn.span = {item.createdAt, std::max(item.createdAt, end)};
    if (item.dueOn)
        if (auto day = DueDate::date(*item.dueOn, calendar)) {
            // Due through the whole day: the marker stands at the start of the next one.
            drawn.due = DueDate::addingDays(*day, 1, calendar).value_or(*day);
            if (done)
                drawn.late = item.doneAt && *item.doneAt >= *drawn.due;
            else
                drawn.overdue = now >= *drawn.due;
        }
    drawn.open = !done;
    return drawn;
}
