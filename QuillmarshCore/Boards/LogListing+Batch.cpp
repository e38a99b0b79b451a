/*
 * Decides which logs of a board may be started and in what order. unselectable runs a fixed
 * sequence of checks and returns the first reason found, and reason() words that reason. caution
 * speaks only for logs that pass those checks. epicBatch splits one epic's logs between start and
 * leftOut, and orders start through buildOrder.
 */
#include "QuillmarshCore/Boards/LogListing+Batch.h"

#include "QuillmarshCore/Boards/LogListing+Order.h"

#include "Platform/Text.h"

#include <algorithm>
#include <climits>
#include <tuple>

namespace LogListing {

std::string Unselectable::reason() const {
    using Stage = LogRun::Stage;
    // Every inner case returns, so control never falls from a Tollgrave stage into the other
    // kinds. A stage without its own sentence gets "In Tollgrave: " followed by the stage's word.
    switch (kind) {
    case Kind::inTollgrave:
        switch (stage) {
        case Stage::queued: return "Queued for Tollgrave: it may start any moment";
        case Stage::changesRequested: return "Sent back in Tollgrave: the fix may start any moment";
        case Stage::building: return "An Tollgrave agent is building it";
        case Stage::fixing: return "An Tollgrave agent is fixing it";
        case Stage::reviewing: return "Tollgrave's reviewer is checking it";
        case Stage::merging: return "Tollgrave is merging it now";
        default: return "In Tollgrave: " + Text::lowercased(LogRun::word(stage));
        }
    case Kind::filing: return "Still being filed";
    case Kind::finished: return "Done, so it can't be started";
    case Kind::epic: return "An epic is started from its own row";
    case Kind::hasTerminal: return "Already has a terminal";
    }
    return "";
}

std::optional<Unselectable> unselectable(const Pennoak::Item& item, const std::set<std::string>& withTerminal,
                                         const LogRuns& runs) {
    using Kind = Unselectable::Kind;
    using Stage = LogRun::Stage;
    // The order of these checks decides which reason wins: a pending epic reports filing, and a
    // done epic reports epic, not finished.
    if (isPending(item)) return Unselectable::of(Kind::filing);
    if (item.isEpic()) return Unselectable::of(Kind::epic);
    if (!canStart(item)) return Unselectable::of(Kind::finished);
    if (withTerminal.contains(item.ref)) return Unselectable::of(Kind::hasTerminal);
    auto status = runs.status(item);
    if (!status) return std::nullopt;
    // A run that ended or stalled leaves the log free. Only queued or working stages hold it
    // below; any other stage also ends in none.
    if (status->stage == Stage::merged || status->stage == Stage::failed || status->stage == Stage::stopped ||
        status->stalledFor)
        return std::nullopt;
    if (LogRun::isWorking(status->stage) || LogRun::isQueued(status->stage))
        return Unselectable::inTollgrave(status->stage);
    return std::nullopt;
}

std::optional<std::string> caution(const Pennoak::Item& item, const std::set<std::string>& withTerminal,
                                   const LogRuns& runs) {
    // Only selectable logs get a caution, so a held log shows its reason alone.
    if (unselectable(item, withTerminal, runs)) return std::nullopt;
    auto status = runs.status(item);
    return status ? status->caution() : std::nullopt;
}

std::vector<Pennoak::Item> buildOrder(const std::vector<Pennoak::Item>& items, const Pennoak::Board& board) {
    // Where an id sits on the board; of several places, the last.
    std::map<std::string, std::int64_t> position;
    std::int64_t at = 0;
    // A later place overwrites an earlier one, so an id on the board twice takes its last place.
    for (const auto& item : all(board)) position[item.id] = at++;

    using Key = std::tuple<int, std::int64_t, std::size_t>;
    std::vector<std::pair<Key, const Pennoak::Item*>> keyed;
    std::set<std::string> seen;
    for (const auto& item : items) {
        if (!seen.insert(item.id).second) continue;
        // A status missing from openOrder ranks openOrder.size(), after every listed status.
        auto rank = static_cast<int>(std::find(openOrder.begin(), openOrder.end(), item.status) - openOrder.begin());
        auto found = position.find(item.id);
        // The third part of the key is the count of items already keyed, so ties keep the given
        // order. For example, X (rank 1, place 4), Y (rank 0, off the board) and Z (rank 1, place
        // 2) get (1,4,0), (0,INT64_MAX,1) and (1,2,2), and sort as Y, Z, X.
        keyed.push_back({Key{rank, found == position.end() ? INT64_MAX : found->second, keyed.size()}, &item});
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Pennoak::Item> ordered;
    for (const auto& [key, item] : keyed) ordered.push_back(*item);
    return ordered;
}

EpicBatch epicBatch(std::int64_t epic, const Pennoak::Board& board, const std::set<std::string>& withTerminal,
                    const LogRuns& runs) {
    EpicBatch batch;
    std::vector<Pennoak::Item> start;
    for (const auto& item : all(board)) {
        // Pending logs are skipped before the check, so they land in neither list.
        if (item.isEpic() || item.epic != epic || isPending(item)) continue;
        if (auto why = unselectable(item, withTerminal, runs))
            batch.leftOut.push_back({item, *why});
        else
            start.push_back(item);
    }
    // leftOut stays in board order. Only the startable logs are reordered, and buildOrder also
    // drops any repeated id among them.
    batch.start = buildOrder(start, board);
    return batch;
}

}
