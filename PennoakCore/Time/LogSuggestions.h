#pragma once
// Board activity weighed against tracked time: the interval arithmetic every time measure here
// shares.
//
// Intervals are closed: two that only touch meet (clipping gives a piece of length zero), but
// touching never counts as overlapping. Everything is a pure function of its arguments.
#include "PennoakCore/Time/TimeEntry.h"
#include "Platform/DateInterval.h"

#include <optional>
#include <vector>

namespace LogSuggestions {

// The intervals joined into disjoint ones: those of length zero dropped, the rest sorted by start
// and every two that overlap or touch made one. The result is ascending and any two of its
// intervals are separated by a gap, so their lengths add up without counting a moment twice.
// (The rule's name is `union`, which C++ keeps for itself.)
std::vector<DateInterval> unionOf(const std::vector<DateInterval>& intervals);

// What the cuts leave of the pieces: each piece in input order, cut by every cut that overlaps it,
// its fragments from left to right. A cut that only touches a piece leaves it whole; a cut of
// length zero inside a piece splits it into two fragments that touch. Pieces are neither joined nor
// sorted, and one that no cut overlaps passes unchanged, one of length zero included.
std::vector<DateInterval> subtract(const std::vector<DateInterval>& pieces, const std::vector<DateInterval>& cuts);

// The part of `interval` inside `range`, both ends included: one that only touches the range gives
// a piece of length zero, one outside it gives nothing.
std::optional<DateInterval> clipped(const DateInterval& interval, const DateInterval& range);

// The summed lengths, in seconds.
double seconds(const std::vector<DateInterval>& intervals);

// From an entry's start to its end, or to `now` while it runs; an end before the start counts as
// the start.
DateInterval span(const TimeEntry& entry, Date now);

}
