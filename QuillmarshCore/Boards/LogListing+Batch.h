#pragma once
// Starting several logs at once: which logs may be started, the words for why the others may not,
// the caution for a startable log a Tollgrave run knows, the order the startable ones are taken in,
// and the batch of one epic. Pure functions of the board, the refs of logs that already have a
// terminal and the board's run states.
#include "QuillmarshCore/Boards/LogListing+Filter.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace LogListing {

// Why a log cannot be picked.
struct Unselectable {
    enum class Kind { inTollgrave, filing, finished, epic, hasTerminal };
    Kind kind = Kind::filing;
    LogRun::Stage stage = LogRun::Stage::queued;  // for `inTollgrave` only: where the run holds the log

    static Unselectable inTollgrave(LogRun::Stage stage) { return {Kind::inTollgrave, stage}; }
    static Unselectable of(Kind kind) { return {kind, LogRun::Stage::queued}; }

    // The text shown beside the log: "Already has a terminal", "In Tollgrave: approved".
    std::string reason() const;
    bool operator==(const Unselectable&) const = default;
};

// The logs of one epic: those to start, in start order, and the rest with why, in board order.
struct EpicBatch {
    struct LeftOut {
        Pennoak::Item item;
        Unselectable why;
        const std::string& id() const { return item.id; }
        bool operator==(const LeftOut&) const = default;
    };
    std::vector<Pennoak::Item> start;
    std::vector<LeftOut> leftOut;
    bool operator==(const EpicBatch&) const = default;
};

// None when the log may be started. A run that ended or stalled, or that waits on the person,
// frees its log; one that is queued or at work holds it.
std::optional<Unselectable> unselectable(const Pennoak::Item& item, const std::set<std::string>& withTerminal,
                                         const LogRuns& runs);
// The run's warning for a log that may be started although a run knows it.
std::optional<std::string> caution(const Pennoak::Item& item, const std::set<std::string>& withTerminal,
                                   const LogRuns& runs);
// Each item once (the first of an id), in progress first, then stuck, backlog, unknown and done,
// each in board order (items off the board after those on it), then in the given order.
std::vector<Pennoak::Item> buildOrder(const std::vector<Pennoak::Item>& items, const Pennoak::Board& board);
// The epic's logs (pending ones neither started nor left out).
EpicBatch epicBatch(std::int64_t epic, const Pennoak::Board& board, const std::set<std::string>& withTerminal,
                    const LogRuns& runs);

}
