/*
 * Looks up the run statuses of logs and epics by keys built from a board slug and a number, kept
 * in separate maps `logs_` and `epics_`. The item overload picks the map by `isEpic`. `rollup`
 * counts the stages of a board's non-epic items that belong to one epic and lists them in
 * `rollupOrder`, so the most urgent stage leads. `label` and `detail` turn that rollup into text.
 */
#include "QuillmarshCore/LogRuns.h"

#include "Platform/Text.h"

#include <algorithm>
#include <array>

namespace {

using LogRun::Stage;

// Most urgent first.
constexpr std::array<Stage, 14> rollupOrder = {
    Stage::waitingOnYou, Stage::readyForReview, Stage::mergeFailed,      Stage::fixing, Stage::building,
    Stage::reviewing,    Stage::merging,        Stage::changesRequested, Stage::queued, Stage::approved,
    Stage::leftOut,      Stage::failed,         Stage::stopped,          Stage::merged};

}

// Slug "web" and number 42 give "web#42".
std::string LogRuns::logKey(std::string_view boardSlug, std::int64_t number) {
    return std::string(boardSlug) + "#" + std::to_string(number);
}

// The same numbers give "epic:web#42".
std::string LogRuns::epicKey(std::string_view boardSlug, std::int64_t number) {
    return "epic:" + logKey(boardSlug, number);
}

std::optional<LogRun::Status> LogRuns::status(const Pennoak::Item& item) const {
    // A non-epic item is looked up in `logs_` through the slug overload.
    if (!item.isEpic()) return status(item.project.slug, item.number);
    auto found = epics_.find(epicKey(item.project.slug, item.number));
    if (found == epics_.end()) return std::nullopt;
    return found->second;
}

std::optional<LogRun::Status> LogRuns::status(std::string_view boardSlug, std::int64_t number) const {
    auto found = logs_.find(logKey(boardSlug, number));
    if (found == logs_.end()) return std::nullopt;
    return found->second;
}

bool LogRuns::isLive(const Pennoak::Item& item) const {
    auto found = status(item);
    return found && LogRun::isLive(found->stage);
}

std::set<std::string> LogRuns::liveRefs(const Pennoak::Board& board) const {
    std::set<std::string> refs;
    // Epics are skipped, and an item without a status is not live.
    for (const auto& column : board.columns)
        for (const auto& item : column.items)
            if (!item.isEpic() && isLive(item)) refs.insert(item.ref);
    return refs;
}

std::optional<LogRuns::Rollup> LogRuns::rollup(std::int64_t epic, const Pennoak::Board& board) const {
    std::map<Stage, std::int64_t> counted;
    for (const auto& column : board.columns)
        for (const auto& item : column.items)
            if (!item.isEpic() && item.epic == epic)
                if (auto found = status(item)) ++counted[found->stage];
    Rollup rollup;
    // Walking `rollupOrder` rather than the map puts the counts in urgency order.
    for (auto stage : rollupOrder)
        if (auto found = counted.find(stage); found != counted.end()) rollup.counts.emplace_back(stage, found->second);
    // An epic with no counted logs has no rollup.
    if (rollup.counts.empty()) return std::nullopt;
    rollup.stage = rollup.counts.front().first;
    rollup.count = rollup.counts.front().second;
    return rollup;
}

std::int64_t LogRuns::Rollup::needsYou() const {
    std::int64_t sum = 0;
    for (auto [stage, count] : counts)
        if (LogRun::needsYou(stage)) sum += count;
    return sum;
}

std::int64_t LogRuns::Rollup::live() const {
    std::int64_t sum = 0;
    for (auto [stage, count] : counts)
        if (LogRun::isLive(stage)) sum += count;
    return sum;
}

std::string LogRuns::Rollup::label() const {
    // When the stages that need the person add up to more than the lead stage's count, that sum is
    // shown instead. For example, a lead count of 1 and a `needsYou` of 3 gives "3 need you".
    if (needsYou() > count) return std::to_string(needsYou()) + " need you";
    return std::to_string(count) + " " + Text::lowercased(LogRun::word(stage));
}

std::string LogRuns::Rollup::detail() const {
    std::string out;
    for (auto [stage, count] : counts) {
        // Stages are separated by a middle dot.
        if (!out.empty()) out += " \u00B7 ";
        out += std::to_string(count) + " " + Text::lowercased(LogRun::word(stage));
    }
    return out;
}
