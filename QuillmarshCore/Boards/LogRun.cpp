/*
 * Works out one log's stage from a run summary, decides whether and when a run counts as stalled,
 * and turns a filled Status into the badge's label, detail, caution and stop-button title. `stage`
 * comes first, and its result feeds `couldStall`, `stalled` and `stallsAt`, which read the run's
 * and its progress's update times. The Status methods only read fields the caller has already set.
 * Every stage's word and meaning come from one table indexed by the enum's value.
 */
#include "QuillmarshCore/Boards/LogRun.h"

#include "Platform/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace LogRun {

namespace {

// In the order of `Stage`; the stored words are its `EnumWords` table.
struct StageWords {
    std::string_view word, meaning;
};

// This table is indexed by the Stage's integer value with no bounds check. The row order must
// match the enum exactly, and a new stage needs its row at the same position.
constexpr std::array<StageWords, 14> stageWords = {{
    {"Queued", "Queued for Tollgrave: waiting for a runner"},
    {"Changes requested", "Sent back with changes, and waiting for a runner to fix them"},
    {"Building", "An agent is building it"},
    {"Fixing", "An agent is fixing what was sent back"},
    {"In review", "The reviewer agent is checking the build"},
    {"Waiting on you", "The builder stopped with a question for you"},
    {"Ready for review", "Built and reviewed: ready for your review in Tollgrave"},
    {"Couldn't merge", "Approved, but Tollgrave couldn't merge it: it needs you"},
    {"Approved", "Approved, and waiting to merge"},
    {"Merging", "Approved, and merging now"},
    {"Merged", "Tollgrave's work on it merged"},
    {"Failed", "The Tollgrave run failed"},
    {"Stopped", "The Tollgrave run was cancelled"},
    {"Left out", "Its Tollgrave group run left it out: no agent builds it in that run"},
}};

const StageWords& wordsOf(Stage stage) { return stageWords[static_cast<std::size_t>(stage)]; }

}

std::string_view word(Stage stage) { return wordsOf(stage).word; }
std::string_view meaning(Stage stage) { return wordsOf(stage).meaning; }

// Only merged, failed and stopped have ended. Approved, leftOut and every other stage count as
// live.
bool isLive(Stage stage) { return stage != Stage::merged && stage != Stage::failed && stage != Stage::stopped; }
bool isWorking(Stage stage) {
    return stage == Stage::building || stage == Stage::fixing || stage == Stage::reviewing || stage == Stage::merging;
}
bool isQueued(Stage stage) { return stage == Stage::queued || stage == Stage::changesRequested; }
bool needsYou(Stage stage) {
    return stage == Stage::waitingOnYou || stage == Stage::readyForReview || stage == Stage::mergeFailed;
}

std::string_view word(Place place) { return place == Place::cloud ? "cloud" : "this Mac"; }

std::optional<Stage> stage(const Pennoak::RunSummary& run, std::optional<Pennoak::MemberStatus> member, bool waiting) {
    using Pennoak::RunStatus;
    std::optional<Stage> own;
    switch (run.status) {
    // A round above 1 means an earlier round was sent back. So a queued run in round 2 reads as
    // changesRequested, not queued.
    case RunStatus::queued: own = run.round > 1 ? Stage::changesRequested : Stage::queued; break;
    case RunStatus::building:
        // A question waiting on the person wins over the work itself. Otherwise round 1 is
        // building and later rounds are fixing.
        own = waiting ? Stage::waitingOnYou : run.round <= 1 ? Stage::building : Stage::fixing;
        break;
    case RunStatus::reviewing: own = waiting ? Stage::waitingOnYou : Stage::reviewing; break;
    case RunStatus::awaitingReview:
        // Here the run's own flags decide and `waiting` is ignored. A needed person comes first,
        // then a failed merge, and otherwise the run is ready for review.
        own = run.needsPerson() ? Stage::waitingOnYou : run.mergeFailed() ? Stage::mergeFailed : Stage::readyForReview;
        break;
    case RunStatus::approved: own = run.merge && run.merge->merging ? Stage::merging : Stage::approved; break;
    case RunStatus::merged: own = Stage::merged; break;
    case RunStatus::failed: own = Stage::failed; break;
    case RunStatus::cancelled: own = Stage::stopped; break;
    // An unfamiliar status leaves `own` empty, so the log gets no badge.
    case RunStatus::unknown: break;
    }
    // The member's status overrides only a live run stage, and only once building is over. For
    // example, a skipped member of a reviewing run gets leftOut, while the same member keeps
    // building on a building run and merged on a merged run.
    if (!own || !isLive(*own) || !member || !memberStateIsCurrent(run.status)) return own;
    if (*member == Pennoak::MemberStatus::needsPerson) return Stage::waitingOnYou;
    if (*member == Pennoak::MemberStatus::skipped) return Stage::leftOut;
    return own;
}

bool memberStateIsCurrent(Pennoak::RunStatus status) {
    using Pennoak::RunStatus;
    return status == RunStatus::reviewing || status == RunStatus::awaitingReview || status == RunStatus::approved;
}

bool couldStall(const Pennoak::RunSummary& run, Stage stage) {
    // `phase` is empty both without progress and with a progress that has no phase. The cases
    // below tell these apart by also testing `run.progress`.
    const auto& phase = run.progress ? run.progress->phase : std::nullopt;
    switch (stage) {
    case Stage::queued:
    // A queued run can stall only when it names nothing it waits on, that is, when `waitingOn` is
    // absent or empty.
    case Stage::changesRequested: return !run.waitingOn || run.waitingOn->empty();
    // A build counts only while a progress reports the "setup" phase, so a building run with no
    // progress never stalls. A fix also counts while its progress has no phase yet.
    case Stage::building: return run.progress && phase == "setup";
    case Stage::fixing: return run.progress && (!phase || phase == "setup");
    default: return false;
    }
}

namespace {

Date latestActivity(const Pennoak::RunSummary& run) {
    // Takes the later of the run's update time and its progress's update time. This way a fresh
    // progress report keeps a run from looking stalled.
    return run.progress ? std::max(run.updatedAt, run.progress->updatedAt) : run.updatedAt;
}

}

std::optional<double> stalled(const Pennoak::RunSummary& run, Stage stage, Date now) {
    // Elapsed time is floored to whole minutes before the comparison. At 1799 s it reads 1740 s
    // and is not stalled. At 1810 s it reads 1800 s and is stalled for 1800.
    const auto elapsed = std::chrono::floor<std::chrono::minutes>(now - latestActivity(run));
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (seconds < stallAfter || !couldStall(run, stage)) return std::nullopt;
    return seconds;
}

std::optional<Date> stallsAt(const Pennoak::RunSummary& run, Stage stage, Date now) {
    // Gives nothing once the run is already stalled, so callers only get moments still ahead. The
    // moment is the latest activity plus 1800 seconds.
    if (!couldStall(run, stage) || stalled(run, stage, now)) return std::nullopt;
    return latestActivity(run) + std::chrono::seconds(static_cast<std::int64_t>(stallAfter));
}

std::string span(double seconds) {
    // Only finite durations reach here; anything past 64 bits of minutes is clamped.
    double whole = std::trunc(seconds / 60);
    // The bounds keep the double-to-int64 conversion in range, since 9.2e18 sits just under
    // INT64_MAX.
    auto minutes = whole >= 9.2e18 ? INT64_MAX : whole <= -9.2e18 ? INT64_MIN : static_cast<std::int64_t>(whole);
    // Below an hour the minutes are shown, never fewer than 1: 30 s gives "1 min" and 45 minutes
    // gives "45 min".
    if (minutes <= 59) return std::to_string(std::max<std::int64_t>(minutes, 1)) + " min";
    // Whole hours are rounded down, so 150 minutes gives "2 h" and 2879 gives "47 h". From 2880
    // minutes on it shows days: 4000 minutes gives "2 days".
    if (minutes < 2880) return std::to_string(minutes / 60) + " h";
    return std::to_string(minutes / 1440) + " days";
}

bool Status::holdsLog() const {
    // A stalled run no longer holds the log. Among unstalled live runs, only working or queued
    // stages hold it.
    if (!isLive(stage) || stalledFor) return false;
    return isWorking(stage) || isQueued(stage);
}

std::optional<std::string> Status::caution() const {
    if (!isLive(stage)) return std::nullopt;
    // The order matters. A stall is reported before anything else. Working or queued runs without
    // a stall get no caution. leftOut shows its note, and every other live stage gets the generic
    // warning.
    if (stalledFor) {
        if (isQueued(stage))
            return "Queued " + span(*stalledFor) + " and nothing has picked it up. It could still start";
        // Runs reach here when stalled but not queued, which by `couldStall` means building or
        // fixing.
        return "Picked up " + span(*stalledFor) + " ago, but no agent has started. One still could";
    }
    if (isWorking(stage) || isQueued(stage)) return std::nullopt;
    if (stage == Stage::leftOut) return std::string("Its Tollgrave run left it out") + (note ? ": " + *note : "");
    return "In Tollgrave: " + Text::lowercased(word(stage)) + ". Working on it here won't stop that run";
}

std::optional<std::string> Status::wayOut() const {
    if (!isLive(stage) || !canStop) return std::nullopt;
    // Every live stage except queued is called stopping the run, changesRequested included.
    std::string title = stage == Stage::queued ? "Take it out of the queue" : "Stop the run";
    // One run covers all its logs, so the count is named once it is two or more.
    if (logs >= 2) title += " (all " + std::to_string(logs) + " logs)";
    return title;
}

std::string Status::label() const {
    // Merging, or any stage without a known place, shows the stage word alone.
    if (isWorking(stage) && stage != Stage::merging && place)
        return std::string(word(stage)) + " \u00B7 " + std::string(word(*place));
    return std::string(word(stage));
}

std::string Status::detail() const {
    std::string out(meaning(stage));
    auto add = [&](const std::string& part) { out += " \u00B7 " + part; };
    // The parts follow the meaning in a fixed order, joined by a middle dot. For example, fixing
    // in round 2 on this Mac for 3 logs gives the meaning, then "on this Mac", "round 2" and "one
    // run for 3 logs".
    if (isWorking(stage) && place) add(*place == Place::thisMac ? "on this Mac" : "in the cloud");
    if (stalledFor)
        add((isQueued(stage) ? "nothing has picked it up in " : "no agent started in ") + span(*stalledFor));
    if (note) add(*note);
    if (round > 1) add("round " + std::to_string(round));
    if (logs > 1) add("one run for " + std::to_string(logs) + " logs");
    if (pullRequest) add("pull request #" + std::to_string(*pullRequest));
    return out;
}

}
