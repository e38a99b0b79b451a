/*
 * Moves the harness view's selection through the loop of stops, an open stop's column of entries
 * and the list of blanks. Each call reads the stop order, columns and blanks from the harness it
 * is given. Calls naming a stop or entry the harness doesn't show leave the value unchanged, and
 * `keep` repairs the value after the harness is replaced.
 */
#include "QuillmarshCore/Harness/HarnessNavigation.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

std::vector<std::int64_t> numbers(const BoardHarness& harness, std::string_view stop) {
    std::vector<std::int64_t> out;
    for (const auto& e : harness.column(stop)) out.push_back(e.number);
    return out;
}

template <class T, class V>
std::optional<std::ptrdiff_t> indexOf(const std::vector<T>& list, const V& value) {
    auto found = std::find(list.begin(), list.end(), value);
    if (found == list.end()) return std::nullopt;
    return found - list.begin();
}

std::optional<std::int64_t> first(const std::vector<std::int64_t>& list) {
    if (list.empty()) return std::nullopt;
    return list.front();
}

}

HarnessNavigation::Level HarnessNavigation::level() const {
    // Closed or with no stop, the view is at loop level.
    if (!open || !stop) return Level::loop;
    return entry ? Level::entry : Level::stage;
}

void HarnessNavigation::step(int by, const BoardHarness& harness) {
    auto stops = harness.order();
    if (stops.empty()) return;
    auto count = std::ptrdiff_t(stops.size());
    auto at = stop ? indexOf(stops, *stop) : std::nullopt;
    // Double modulo wraps negatives: with 4 stops at index 0 and `by` -1, (0-1)%4 is -1, +4 is 3.
    // With no current stop, stepping back starts at the last stop and forward at the first.
    std::ptrdiff_t next = !at ? (by < 0 ? count - 1 : 0) : ((*at + by) % count + count) % count;
    stop = stops[std::size_t(next)];
    entry.reset();
    cursor = open ? first(numbers(harness, *stop)) : std::nullopt;
}

void HarnessNavigation::openStop(std::string_view key, const BoardHarness& harness) {
    auto stops = harness.order();
    // The retired key is accepted though it isn't among the stops in order.
    if (key != harnessRetiredKey && !indexOf(stops, key)) return;
    if (open && stop == key) return;
    stop = std::string(key);
    open = true;
    entry.reset();
    cursor = first(numbers(harness, key));
}

void HarnessNavigation::enter(const BoardHarness& harness) {
    if (stop && !open) return openStop(*stop, harness);
    if (stop) {
        if (cursor) entry = cursor;
        return;
    }
    auto stops = harness.order();
    if (!stops.empty()) openStop(stops.front(), harness);
}

void HarnessNavigation::move(int by, const BoardHarness& harness) {
    if (!open || !stop) return;
    auto column = numbers(harness, *stop);
    if (column.empty()) return;
    auto at = cursor ? indexOf(column, *cursor) : std::nullopt;
    std::ptrdiff_t next = !at ? (by < 0 ? std::ptrdiff_t(column.size()) - 1 : 0)
                              : std::clamp<std::ptrdiff_t>(*at + by, 0, std::ptrdiff_t(column.size()) - 1);
    cursor = column[std::size_t(next)];
    // An opened entry follows the cursor.
    if (entry) entry = cursor;
}

void HarnessNavigation::pick(std::int64_t number, const BoardHarness& harness) {
    if (!stop || !indexOf(numbers(harness, *stop), number)) return;
    open = true;
    cursor = entry = number;
}

bool HarnessNavigation::back() {
    if (open && stop) {
        if (entry) {
            entry.reset();
        } else {
            open = false;
            cursor.reset();
        }
        return true;
    }
    if (stop) {
        stop.reset();
        return true;
    }
    return false;
}

void HarnessNavigation::nextBlank(const BoardHarness& harness) {
    auto blanks = harness.blanks();
    if (blanks.empty()) return;
    auto stops = harness.order();
    auto stopIndex = [&](std::string_view key) { return indexOf(stops, key).value_or(0); };
    const BoardHarness::Blank* chosen = &blanks.front();
    if (stop && (entry || cursor)) {
        // Compares (stop index, entry index) tuples. A current entry missing from its column
        // counts as -1, so any blank in that stop comes after it.
        auto here =
            std::tuple(stopIndex(*stop), indexOf(numbers(harness, *stop), entry ? *entry : *cursor).value_or(-1));
        for (const auto& b : blanks) {
            auto there = std::tuple(stopIndex(b.stop), indexOf(numbers(harness, b.stop), b.entry).value_or(0));
            // Takes the first blank in the list lying strictly after here; if none does, the first
            // blank is kept, wrapping round.
            if (there > here) {
                chosen = &b;
                break;
            }
        }
    } else if (stop) {
        if (auto selected = indexOf(stops, *stop))
            for (const auto& b : blanks)
                if (stopIndex(b.stop) >= *selected) {
                    chosen = &b;
                    break;
                }
    }
    stop = chosen->stop;
    open = true;
    cursor = entry = chosen->entry;
}

void HarnessNavigation::keep(const BoardHarness& harness) {
    if (!stop) return;
    // A stop gone from the order resets the whole value to nothing selected.
    if (*stop != harnessRetiredKey && !indexOf(harness.order(), *stop)) {
        *this = {};
        return;
    }
    auto column = numbers(harness, *stop);
    if (entry && !indexOf(column, *entry)) entry.reset();
    if (!cursor || indexOf(column, *cursor)) return;
    // A cursor no longer in the column is dropped when closed. Otherwise it moves to the open
    // entry, or to the column's first entry.
    if (!open)
        cursor.reset();
    else if (entry)
        cursor = entry;
    else
        cursor = first(column);
}
