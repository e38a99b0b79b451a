#pragma once
// A board's timeline laid out for drawing: rows (each epic followed by its children, then the
// loose items), one bar per item cut into the time it sat and the time it was worked on, with its
// due marker, the dependency connectors between rows, each item's readiness, the critical path of
// open items and the extent of it all. Built once from the service's timeline, the current time
// and the person's calendar (which decides where days begin); it reads no clock of its own and
// is replaced, not changed, when either moves. It cannot fail.
//
// Item numbers are unique on a board; where they repeat, a look-up by number takes the first item
// with it and the bars keep the last.
#include "PennoakCore/Models/Timeline.h"

#include <unicode/calendar.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

struct TimelinePlan {
    // From `start` to `end`, never backwards.
    struct Interval {
        Date start;
        Date end;
        double duration() const;  // seconds
        bool operator==(const Interval&) const = default;
    };

    enum class RowKind { epic, child, loose };

    struct Row {
        Pennoak::TimelineItem item;
        RowKind kind = RowKind::loose;
        std::int64_t index = 0;  // the row's place in `rows`
        std::int64_t id() const { return item.number; }
        bool operator==(const Row&) const = default;
    };

    struct Bar {
        std::optional<Interval> waiting = std::nullopt;  // filed, not yet started
        std::optional<Interval> active = std::nullopt;   // being worked on
        Interval span;                                   // the whole bar
        std::optional<Date> due = std::nullopt;          // the first instant after the due day
        bool overdue = false;                            // open, and the due instant has come
        bool late = false;                               // done at or after the due instant
        bool open = true;
        double sat() const { return waiting ? waiting->duration() : 0; }
        double worked() const { return active ? active->duration() : 0; }
        bool operator==(const Bar&) const = default;
    };

    // `from` blocks `to`: the arrow leaves `from`'s row at `start` and reaches `to`'s at `end`.
    struct Connector {
        std::int64_t from = 0;
        std::int64_t to = 0;
        std::int64_t fromRow = 0;
        std::int64_t toRow = 0;
        Date start;
        Date end;
        bool satisfied = false;  // the blocker is done
        bool operator==(const Connector&) const = default;
    };

    struct Readiness {
        enum class Kind { waiting, free, ready };
        Kind kind = Kind::free;
        std::vector<std::int64_t> openBlockers;  // for `waiting`: the blockers not done, ascending
        static Readiness waiting(std::vector<std::int64_t> open) { return {Kind::waiting, std::move(open)}; }
        static Readiness free() { return {Kind::free, {}}; }    // no blockers at all
        static Readiness ready() { return {Kind::ready, {}}; }  // blockers, all done
        bool isWaiting() const { return kind == Kind::waiting; }
        bool operator==(const Readiness&) const = default;
    };

    // Item number → the numbers of the items on the timeline that block it (never itself).
    using Blockers = std::map<std::int64_t, std::set<std::int64_t>>;
    // Orders items: by time, then by number.
    using Key = std::function<std::pair<Date, std::int64_t>(const Pennoak::TimelineItem&)>;

    std::vector<Row> rows;
    std::map<std::int64_t, Bar> bars;
    std::vector<Connector> connectors;  // by blocker's row, then dependent's row
    std::map<std::int64_t, Readiness> readiness;
    std::vector<std::int64_t> criticalPath;  // the first blocker first; empty when there is no chain
    Interval extent;                         // everything to draw, no margin
    Date now;

    // For `now`, or the service's own time of answer when absent.
    TimelinePlan(const Pennoak::Timeline& timeline, std::optional<Date> now, const icu::Calendar& calendar);
    TimelinePlan(const std::vector<Pennoak::TimelineItem>& items, const std::vector<Pennoak::TimelineEdge>& edges,
                 Date now, const icu::Calendar& calendar);

    const Row* row(std::int64_t number) const;  // none when the number has no row
    bool isCritical(std::int64_t number) const;

    static Bar bar(const Pennoak::TimelineItem& item, Date now, const icu::Calendar& calendar);

    // The items with each after those of the list that block it, as far as loops allow: of the
    // items free to go, the smallest key first; items on or behind a loop last, by key. Blockers
    // outside the list are ignored.
    static std::vector<Pennoak::TimelineItem> topological(const std::vector<Pennoak::TimelineItem>& items,
                                                          const Blockers& blockers, const Key& key);
    // The longest chain of open items (neither done nor epics), root blocker first; of equal
    // lengths the one whose items are older in total, then the one ending at the smaller number.
    // Empty when no chain has two items.
    static std::vector<std::int64_t> criticalPathOf(const std::vector<Pennoak::TimelineItem>& items,
                                                    const Blockers& blockers, Date now);

private:
    std::map<std::int64_t, std::int64_t> rowIndex_;
    std::set<std::int64_t> criticalSet_;
};
