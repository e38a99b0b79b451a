/*
 * Formats a compact duration and the one-line summary shown beside a bar, using the bar's waiting
 * and active intervals and the item's status.
 */
#include "QuillmarshCore/Boards/TimelineText.h"

#include "Platform/Text.h"

#include <cmath>
#include <vector>

namespace TimelineText {

std::string duration(double seconds) {
    double hours = seconds / 3600;
    // Negative durations also read "<1h".
    if (hours < 1) return "<1h";
    // Hours are cut toward zero, so 23.9 hours reads "23h".
    if (hours < 24) return std::to_string(static_cast<long long>(hours)) + "h";
    double days = std::round(hours / 24);
    // `std::round` sends halves away from zero. 100 hours is 4.17 days and reads "4d"; 69 days
    // reads "69d" and 70 days reads "10w".
    if (days <= 69) return std::to_string(static_cast<long long>(days)) + "d";
    // 80 days is 11.43 weeks and reads "11w".
    return std::to_string(static_cast<long long>(std::round(days / 7))) + "w";
}

std::string summary(const Pennoak::TimelineItem& item, const TimelinePlan::Bar& bar) {
    const bool done = item.status == Pennoak::Status::done;
    std::vector<std::string> parts;
    if (bar.waiting) parts.push_back("sat " + duration(bar.sat()));
    if (bar.active) parts.push_back(std::string(done ? "worked" : "in progress") + " " + duration(bar.worked()));
    if (item.status == Pennoak::Status::stuck) parts.push_back("stuck");
    if (done && !item.startedAt) parts.push_back("no recorded start");
    // This happens only when the bar has no waiting or active interval and the item is neither
    // stuck nor done without a start.
    if (parts.empty()) return "filed just now";
    return Text::joined(parts, ", ");
}

}
