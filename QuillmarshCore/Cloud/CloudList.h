#pragma once
// The list of every cloud session the workbench started: each session's stage (from its progress
// and two facts of its start the caller knows), the list's order (what needs the person first,
// then what is under way, then what is finished; newest first in each), how many are still under
// way, and a row's line of facts. Pure; the current time is an argument.
#include "QuillmarshCore/Cloud/CloudProgress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CloudStage {
    enum class Kind { pullRequest, starting, stalled, failed, started, working, waitingOnYou, merged, closed, logDone };
    Kind kind = Kind::starting;
    bool draft = false;    // pullRequest only
    bool failing = false;  // pullRequest only

    static CloudStage of(Kind kind) { return {kind, false, false}; }
    static CloudStage pullRequest(bool draft, bool failing) { return {Kind::pullRequest, draft, failing}; }
    // `failed`: its start failed; `stalled`: it went too long without a link. Both count only
    // while there is no progress or it is still starting.
    static CloudStage of(const std::optional<CloudProgress>& progress, bool failed, bool stalled);

    std::string title() const;
    bool needsYou() const;
    bool isSettled() const;
    int group() const;  // 0 needs the person, 1 under way, 2 finished

    bool operator==(const CloudStage&) const = default;
};

namespace CloudList {

struct Row {
    std::string id;
    std::string ref;
    std::string title;
    std::string project;
    std::optional<std::string> account = std::nullopt;
    Date startedAt{};
    CloudStage stage{};
    std::optional<std::string> sentence = std::nullopt;
    bool operator==(const Row&) const = default;
};

std::vector<Row> ordered(std::vector<Row> rows);
// Rows whose stage is not settled.
std::int64_t inFlight(const std::vector<Row>& rows);
// "started 5 min ago · account · project".
std::string facts(const Row& row, bool showsProject, Date now);

}
