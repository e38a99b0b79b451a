#pragma once
// A stretch of time: where it starts and how long it lasts.
#include "Platform/Iso8601.h"

#include <chrono>

struct DateInterval {
    Date start;
    std::chrono::milliseconds duration{0};

    static DateInterval between(Date start, Date end) { return {start, end - start}; }
    Date end() const { return start + duration; }
    double seconds() const { return std::chrono::duration<double>(duration).count(); }

    // Start and end both belong to it: an instant at the end of one interval lies in the next too.
    bool contains(Date date) const { return start <= date && date <= end(); }
    // The start belongs to it and the end does not: periods that follow one another share no instant.
    bool containsHalfOpen(Date date) const { return start <= date && date < end(); }

    bool operator==(const DateInterval&) const = default;
};
