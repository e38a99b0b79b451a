#pragma once
// The run badges of a board's logs and epics, asked by the board's log list for its run filter,
// its sections and its batch choices. Logs are keyed by the board's slug, "#" and the log number
// ("web#12"); an epic that a group run builds by "epic:" and the same ("epic:web#7").
//
// The value is made once and not changed afterwards (`offered` aside): empty, from badges already
// worked out, or from the service's run list. When several runs mention one log, a live run wins
// over an ended one, and otherwise the one the service updated last (the first listed on a tie).
// Runs in the archive and runs of an unfamiliar status leave no badge.
#include "PennoakCore/Models/Boards.h"
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Runs/RunSummary.h"
#include "QuillmarshCore/Boards/LogRun.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class LogRuns {
public:
    using Badges = std::map<std::string, LogRun::Status>;

    explicit LogRuns(bool offered) : offered(offered) {}
    LogRuns(bool offered, Badges logs, Badges epics, std::optional<Date> nextStall = std::nullopt)
        : offered(offered), logs_(std::move(logs)), epics_(std::move(epics)), nextStall_(nextStall) {}
    // The badges of every log and epic the runs build. `waiting` holds the ids of the runs that wait
    // on the person, `places` where a run builds.
    LogRuns(const std::vector<Pennoak::RunSummary>& runs, bool offered, const std::set<std::string>& waiting,
            const std::map<std::string, LogRun::Place>& places, Date now);

    bool offered = false;  // whether unattended runs are offered to the person; kept as given

    // The earliest moment at which one of the runs becomes stalled, so the caller can rebuild then.
    std::optional<Date> nextStall() const { return nextStall_; }

    static std::string logKey(std::string_view boardSlug, std::int64_t number);
    static std::string epicKey(std::string_view boardSlug, std::int64_t number);

    // An epic's own badge for an epic item, the log's badge for any other.
    std::optional<LogRun::Status> status(const Pennoak::Item& item) const;
    std::optional<LogRun::Status> status(std::string_view boardSlug, std::int64_t number) const;
    bool isLive(const Pennoak::Item& item) const;
    // The refs of the board's logs (never epics) whose run is live.
    std::set<std::string> liveRefs(const Pennoak::Board& board) const;
    // No log badge at all (epic badges do not count).
    bool isEmpty() const { return logs_.empty(); }

    // The badges of an epic's logs summed into one line.
    struct Rollup {
        LogRun::Stage stage = LogRun::Stage::queued;                 // the most urgent stage among the logs
        std::int64_t count = 0;                                      // how many logs are at it
        std::vector<std::pair<LogRun::Stage, std::int64_t>> counts;  // every stage, most urgent first
        bool operator==(const Rollup&) const = default;

        std::int64_t needsYou() const;
        std::int64_t live() const;
        std::string label() const;   // "3 need you", "1 changes requested"
        std::string detail() const;  // "2 waiting on you · 1 building · 4 merged"
    };
    std::optional<Rollup> rollup(std::int64_t epic, const Pennoak::Board& board) const;

    bool operator==(const LogRuns&) const = default;

private:
    Badges logs_;
    Badges epics_;
    std::optional<Date> nextStall_;
};
