/*
 * Builds the per-log and per-epic badge maps once from the service's run list, then answers
 * lookups and epic rollups from them. The constructor works out each run's stage and the fields
 * all its logs share, then each log's own stage. It merges every badge through `put`, using a map
 * of update times that lives only during construction. Lookups go by board slug and number keys.
 * Rollups walk a board's items and count the badges of one epic's logs by stage.
 */
#include "QuillmarshCore/Boards/LogRuns.h"

#include "PennoakCore/Runs/AgentRunList.h"
#include "PennoakCore/Runs/AgentRunReview.h"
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

// Puts `status` at `key` unless the badge there should stay: a live badge beats an ended one, and
// otherwise the later update wins, the badge put first on a tie.
void put(LogRuns::Badges& badges, std::map<std::string, Date>& written, const std::string& key,
         const LogRun::Status& status, Date updatedAt) {
    // `written` gets an entry whenever `badges` does, so the [] lookup below finds the stored
    // badge's time.
    if (auto stored = badges.find(key); stored != badges.end()) {
        const bool storedLive = LogRun::isLive(stored->second.stage), newLive = LogRun::isLive(status.stage);
        // A stored live badge is kept against an ended one whatever the times. Between two live or
        // two ended badges, the later update replaces, and on equal times the first stays.
        if (storedLive && !newLive) return;
        if (storedLive == newLive && written[key] >= updatedAt) return;
    }
    badges[key] = status;
    written[key] = updatedAt;
}

}

LogRuns::LogRuns(const std::vector<Pennoak::RunSummary>& runs, bool offered, const std::set<std::string>& waiting,
                 const std::map<std::string, LogRun::Place>& places, Date now)
    : offered(offered) {
    // One time map serves both badge maps, because epic keys carry the "epic:" prefix and never
    // meet log keys.
    std::map<std::string, Date> written;
    for (const auto& run : runs) {
        if (AgentRunReview::group(run, now) == AgentRunReview::Group::archive) continue;
        const bool isWaiting = waiting.contains(run.id);
        // This is the run's stage as a whole, with no member. An unfamiliar status skips every log
        // of the run.
        const auto runStage = LogRun::stage(run, std::nullopt, isWaiting);
        if (!runStage) continue;

        // The set merges the run's own item with its group's items. A log listed twice is badged
        // once, and `logs` counts distinct numbers.
        std::set<std::int64_t> numbers{run.item.number};
        if (run.group)
            for (const auto& member : run.group->items) numbers.insert(member.number);

        LogRun::Status common;
        common.run = run.id;
        common.stage = *runStage;
        common.round = run.round;
        if (auto place = places.find(run.id); place != places.end()) common.place = place->second;
        common.logs = std::max<std::int64_t>(1, std::int64_t(numbers.size()));
        // Only the first pull request without a merge time is shown, so a run whose pull requests
        // have all merged shows none.
        for (const auto& pr : run.allPRs())
            if (!pr.mergedAt) {
                common.pullRequest = pr.number;
                break;
            }
        common.canStop = AgentRunReview::canCancel(run.status);

        // Keeps the earliest upcoming stall across all runs, judged on the run's stage rather than
        // each log's.
        if (auto at = LogRun::stallsAt(run, *runStage, now)) nextStall_ = nextStall_ ? std::min(*nextStall_, *at) : *at;

        for (auto number : numbers) {
            // A number without a group entry, such as the run's own item when it is not among the
            // group's items, keeps the run's stage.
            const Pennoak::RunGroup::Member* member = nullptr;
            if (run.group)
                for (const auto& each : run.group->items)
                    if (each.number == number) {
                        member = &each;
                        break;
                    }
            LogRun::Status status = common;
            // A log without a stage of its own keeps the run's stage; every run stage is one.
            status.stage = LogRun::stage(run, member ? std::optional(member->status) : std::nullopt, isWaiting)
                               .value_or(*runStage);
            // The member's reason is attached only when its stage differs. For example, a skipped
            // member of a reviewing run becomes leftOut with that reason.
            if (member && status.stage != *runStage) status.note = member->reason;
            // The stall is recomputed on the log's own stage, because a leftOut or waitingOnYou
            // log cannot stall even when its run could.
            status.stalledFor = LogRun::stalled(run, status.stage, now);
            put(logs_, written, logKey(run.board.slug, number), status, run.updatedAt);
        }
        // An epic badge keeps the run's stage and never a member's. It goes into the separate epic
        // map, so it never competes with log badges.
        if (run.group && run.group->epic) {
            LogRun::Status status = common;
            status.stalledFor = LogRun::stalled(run, *runStage, now);
            put(epics_, written, epicKey(run.board.slug, run.group->epic->number), status, run.updatedAt);
        }
    }
}

std::string LogRuns::logKey(std::string_view boardSlug, std::int64_t number) {
    return std::string(boardSlug) + "#" + std::to_string(number);
}

std::string LogRuns::epicKey(std::string_view boardSlug, std::int64_t number) {
    return "epic:" + logKey(boardSlug, number);
}

std::optional<LogRun::Status> LogRuns::status(const Pennoak::Item& item) const {
    // An epic item looks only in the epic map, never at a log badge with the same number.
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
    for (const auto& column : board.columns)
        for (const auto& item : column.items)
            if (!item.isEpic() && isLive(item)) refs.insert(item.ref);
    return refs;
}

// Counts the badges of items whose `epic` equals the given number. For example, 2 waitingOnYou, 1
// building and 4 merged give counts in that order, with stage waitingOnYou and count 2. Nothing
// counted gives no rollup.
std::optional<LogRuns::Rollup> LogRuns::rollup(std::int64_t epic, const Pennoak::Board& board) const {
    std::map<Stage, std::int64_t> counted;
    for (const auto& column : board.columns)
        for (const auto& item : column.items)
            if (!item.isEpic() && item.epic == epic)
                if (auto found = status(item)) ++counted[found->stage];
    Rollup rollup;
    for (auto stage : rollupOrder)
        if (auto found = counted.find(stage); found != counted.end()) rollup.counts.emplace_back(stage, found->second);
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
    // The needs-you stages come first in rollupOrder, so whenever any is present the leading stage
    // is one of them. The sum outgrows `count` only when several are present: 1 waitingOnYou and 2
    // readyForReview give "3 need you", while 2 waitingOnYou alone gives "2 waiting on you".
    if (needsYou() > count) return std::to_string(needsYou()) + " need you";
    return std::to_string(count) + " " + Text::lowercased(LogRun::word(stage));
}

std::string LogRuns::Rollup::detail() const {
    std::string out;
    for (auto [stage, count] : counts) {
        // Stages are joined with a middle dot in rollup order.
        if (!out.empty()) out += " \u00B7 ";
        out += std::to_string(count) + " " + Text::lowercased(LogRun::word(stage));
    }
    return out;
}
