#pragma once
// Offers to stop the Tollgrave runs that still hold logs the person starts working on by hand.
// Only a run that stalled (nothing started on it for 30 minutes) or that waits on the person is
// offered; a run busy building, reviewing or merging is left alone, and an approved one can no
// longer be cancelled. `PendingStop` keeps the person's answer until the logs have really
// started; `RunStop::due` then names the runs to stop. The caller cancels them. Pure.
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Runs/RunSummary.h"
#include "QuillmarshCore/Boards/LogRuns.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct PendingStop;

struct RunStop {
    std::string run;                // the run's id
    std::vector<std::string> refs;  // the given logs it holds, in the order given
    std::int64_t logs = 1;          // how many logs the run covers in all
    bool stalled = false;
    bool hasPull = false;  // the run has an open pull request

    const std::string& id() const { return run; }
    bool operator==(const RunStop&) const = default;

    // One offer per run holding one of `items`, in the order of each run's first item.
    static std::vector<RunStop> offers(const std::vector<Pennoak::Item>& items, const LogRuns& runs);
    // The runs the two choices take: stalled offers when `stalled`, the others when `waiting`.
    static std::vector<std::string> chosen(const std::vector<RunStop>& offers, bool stalled, bool waiting);
    // "Stop its Tollgrave run (all 3 logs)", "Stop their 2 Tollgrave runs (and 1 more log in them)".
    static std::string label(const std::vector<RunStop>& offers);
    // What stopping means for these runs.
    static std::string note(const std::vector<RunStop>& offers);

    struct Due;
    // Once some of the pending logs have started (`started` holds their refs): the offered runs
    // of those logs that are still offered the same way, and what is left to wait for.
    static Due due(const PendingStop& pending, const std::set<std::string>& started, const LogRuns& runs);
};

struct PendingStop {
    std::vector<Pennoak::Item> items;  // the logs about to be worked on that have not started yet
    std::vector<RunStop> offers;
    bool stalled = false;  // stop the stalled offers
    bool waiting = false;  // stop the others, which wait on the person

    bool stopsAny() const;
    bool operator==(const PendingStop&) const = default;
};

struct RunStop::Due {
    std::vector<std::string> stop;    // run ids to stop now
    std::optional<PendingStop> left;  // what still waits for its logs to start
    bool operator==(const Due&) const = default;
};

namespace LogRun {

// What cancelling `run` does, for the confirmation.
std::string cancelDetail(const Pennoak::RunSummary& run);

}
