/*
 * Works out how many days of finished work a report feed should cover, checks whether a fetched
 * window reaches back far enough, and turns finished items into closures for one project. feedDays
 * turns a period's start into a day count capped at 60, and feed tests a window's start against
 * such a count. closures keeps only items attributed to the given project and passes them to
 * latestInside with the period, returning what it yields in its order.
 */
#include "PennoakCore/Reports/WorkReport.h"

#include "PennoakCore/Time/Attribution.h"

#include <cmath>

namespace {
constexpr double secondsPerDay = 86'400;
constexpr int feedKeepsDays = 60;
}

std::optional<int> WorkReport::feedDays(DateInterval period, Date now) {
    double since = DateInterval::between(period.start, now).seconds();
    // Whole days since the period's start, rounded up, plus one for today: a start 1.5 days back
    // gives ceil(1.5) + 1 = 3. A start after now gives zero or less, which is raised to 1 below.
    double days = std::ceil(since / secondsPerDay) + 1;
    // The negated comparison also turns a NaN day count into no feed, as it does any count above
    // 60.
    if (!(days <= feedKeepsDays)) return std::nullopt;
    return days < 1 ? 1 : int(days);
}

bool WorkReport::feed(int days, Date now, DateInterval covers) {
    // True when the window starts no earlier than `days` whole days before now; the count is
    // widened to 64 bits before it is multiplied by milliseconds per day.
    return covers.start >= now - std::chrono::milliseconds(std::int64_t(days) * 86'400'000);
}

std::vector<WorkReport::Closure> WorkReport::closures(const std::vector<Pennoak::DoneWork::Finished>& from,
                                                     const Project& project, const std::vector<Project>& projects,
                                                     DateInterval period) {
    std::vector<Closure> attributed;
    for (const auto& finished : from) {
        const auto& board = finished.item.project;
        // An empty organisation names none, so it never matches a project's.
        auto orgId = board.orgId.empty() ? std::nullopt : std::optional(board.orgId);
        auto owner = Attribution::project(board.slug, orgId, projects);
        // Items attributed to no project, or to a different one, are skipped.
        if (!owner || owner->id != project.id) continue;
        attributed.push_back({board.slug, finished.item.number, finished.item.ref, finished.item.title, finished.doneAt,
                              finished.agent});
    }
    std::vector<Closure> out;
    for (auto& [id, closure] : latestInside(attributed, period)) out.push_back(std::move(closure));
    return out;
}
