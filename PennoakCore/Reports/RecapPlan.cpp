/*
 * Measures how much of the plan was kept and what share of time came in pieces of an hour or more.
 * It then assembles the `Efficiency` record, whose methods derive the ratios. Per project,
 * billable planned blocks are clipped to the range and merged, and the work on that project is
 * merged the same way. The kept time is the work minus the part of it that falls outside the plan.
 */
#include "PennoakCore/Reports/Recap.h"

#include "PennoakCore/Time/LogSuggestions.h"

#include <algorithm>
#include <set>

namespace {

using namespace std::chrono_literals;

constexpr double focusedSeconds = 3600;

}

Recap::PlanTime Recap::plan(const std::vector<Attribution::PlannedBlock>& blocks, const std::vector<TimeEntry>& entries,
                            DateInterval range, Date now) {
    PlanTime out;
    // An empty or negative range reports nothing planned and nothing kept.
    if (range.duration <= 0ms) return out;
    std::map<std::string, std::vector<DateInterval>> plannedByProject;
    for (const auto& block : blocks) {
        // Only blocks for which `bills()` holds are read, and only those have their `projectId`
        // dereferenced.
        if (!block.bills()) continue;
        // The project's list is created even when its block falls outside the range. An empty list
        // then merges to 0 s and is skipped below.
        auto& spans = plannedByProject[*block.projectId];
        if (auto span = LogSuggestions::clipped(block.interval, range)) spans.push_back(*span);
    }
    for (const auto& [projectId, spans] : plannedByProject) {
        auto planned = LogSuggestions::unionOf(spans);
        double plannedSeconds = LogSuggestions::seconds(planned);
        if (!(plannedSeconds > 0)) continue;
        std::vector<DateInterval> worked;
        for (const auto& entry : entries) {
            if (entry.projectId != projectId) continue;
            // A running entry ends at `now`, and every entry is cut at `now`.
            Date end = std::max(entry.start, std::min(entry.end.value_or(now), now));
            if (auto span = LogSuggestions::clipped(DateInterval::between(entry.start, end), range)) worked.push_back(*span);
        }
        // The union drops what meets the range in one instant only.
        worked = LogSuggestions::unionOf(worked);
        double offPlan = LogSuggestions::seconds(LogSuggestions::subtract(worked, planned));
        out.planned += plannedSeconds;
        // Worked time minus off-plan time is the overlap with the plan: planned 9–12 and worked
        // 10–13 give 1 h off plan and 2 h kept.
        out.kept += LogSuggestions::seconds(worked) - offPlan;
    }
    return out;
}

std::optional<double> Recap::focusShare(const std::vector<Wrapup::Piece>& pieces) {
    double total = 0, focused = 0;
    for (const auto& piece : pieces) {
        double seconds = piece.interval.seconds();
        total += seconds;
        // A piece of an hour or more counts in full. Pieces of 90 and 30 minutes give 90 / 120 =
        // 0.75.
        if (seconds >= focusedSeconds) focused += seconds;
    }
    if (!(total > 0)) return std::nullopt;
    return focused / total;
}

Recap::Efficiency Recap::efficiencyFor(double workdayHours, int workdays, double tracked, int activeDays, PlanTime plan,
                                    const std::vector<Schedule::BlockItem>& planItems, const std::vector<Closed>& closed) {
    Efficiency out;
    out.workdayHours = workdayHours;
    out.workdays = workdays;
    out.tracked = tracked;
    // With no active days, `averageDay` keeps its default.
    if (activeDays > 0) out.averageDay = tracked / activeDays;
    out.planned = plan.planned;
    out.onPlan = plan.kept;
    std::set<std::string> seen;
    // Planned logs are deduplicated by id, keeping the first.
    for (const auto& item : planItems)
        if (seen.insert(item.id()).second) out.plannedLogs.push_back(item);
    std::set<std::string> closedIds;
    for (const auto& log : closed) closedIds.insert(log.id());
    for (const auto& item : out.plannedLogs)
        if (!closedIds.contains(item.id()) && item.status != Pennoak::Status::done) out.unfinished.push_back(item);
    return out;
}

double Recap::Efficiency::offPlan() const { return std::max(0.0, tracked - onPlan); }

double Recap::Efficiency::missed() const { return std::max(0.0, planned - onPlan); }

std::optional<double> Recap::Efficiency::utilisation() const {
    double available = capacity();
    if (!(available > 0)) return std::nullopt;
    return tracked / available;
}

std::optional<double> Recap::Efficiency::planKept() const {
    if (!(planned > 0)) return std::nullopt;
    // The ratio is capped at 1, because `kept` can exceed `planned` only through rounding of
    // interval sums.
    return std::min(onPlan / planned, 1.0);
}
