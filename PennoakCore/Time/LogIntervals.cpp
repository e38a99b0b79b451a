/*
 * Interval arithmetic used to find untracked time. It merges intervals into a sorted union,
 * removes cuts from pieces, clips an interval to a range, sums lengths in seconds and turns an
 * entry into an interval. These helpers are combined in the log suggestion code, which subtracts
 * the union of tracked time from the union of logged activity.
 */
#include "PennoakCore/Time/LogSuggestions.h"

#include <algorithm>

namespace LogSuggestions {

// Intervals of zero or negative length are dropped. Because the test is `start > end`, intervals
// that touch are merged: [1,3) and [3,5) become [1,5). The result is sorted by start and has no
// overlaps.
std::vector<DateInterval> unionOf(const std::vector<DateInterval>& intervals) {
    std::vector<DateInterval> sorted;
    sorted.reserve(intervals.size());
    for (const auto& interval : intervals)
        if (interval.duration.count() > 0) sorted.push_back(interval);
    std::ranges::stable_sort(sorted, {}, &DateInterval::start);
    std::vector<DateInterval> out;
    for (const auto& interval : sorted) {
        if (out.empty() || interval.start > out.back().end()) {
            out.push_back(interval);
        } else if (interval.end() > out.back().end()) {
            out.back() = DateInterval::between(out.back().start, interval.end());
        }
    }
    return out;
}

// Each piece is cut by every cut that overlaps it, in any order: [0,10) cut by [3,5) leaves [0,3)
// and [5,10). A cut that misses the whole piece is skipped before its fragments are scanned. The
// loop stops early once nothing of the piece is left.
std::vector<DateInterval> subtract(const std::vector<DateInterval>& pieces, const std::vector<DateInterval>& cuts) {
    auto overlaps = [](const DateInterval& cut, const DateInterval& piece) {
        return cut.end() > piece.start && cut.start < piece.end();
    };
    std::vector<DateInterval> out;
    std::vector<DateInterval> fragments, left;
    for (const auto& piece : pieces) {
        fragments.assign(1, piece);
        for (const auto& cut : cuts) {
            if (!overlaps(cut, piece)) continue;
            left.clear();
            for (const auto& fragment : fragments) {
                if (!overlaps(cut, fragment)) {
                    left.push_back(fragment);
                    continue;
                }
                if (cut.start > fragment.start) left.push_back(DateInterval::between(fragment.start, cut.start));
                if (cut.end() < fragment.end()) left.push_back(DateInterval::between(cut.end(), fragment.end()));
            }
            fragments.swap(left);
            if (fragments.empty()) break;
        }
        out.insert(out.end(), fragments.begin(), fragments.end());
    }
    return out;
}

std::optional<DateInterval> clipped(const DateInterval& interval, const DateInterval& range) {
    Date start = std::max(interval.start, range.start);
    Date end = std::min(interval.end(), range.end());
    // Only a gap is rejected: when the interval merely touches the range, the result is a
    // zero-length interval at that instant.
    if (end < start) return std::nullopt;
    return DateInterval::between(start, end);
}

double seconds(const std::vector<DateInterval>& intervals) {
    double total = 0;
    for (const auto& interval : intervals) total += interval.seconds();
    return total;
}

DateInterval span(const TimeEntry& entry, Date now) {
    Date end = entry.end.value_or(now);
    // Taking `max` keeps the interval at zero length when a running entry's start is later than
    // `now`.
    return DateInterval::between(entry.start, std::max(entry.start, end));
}

}
