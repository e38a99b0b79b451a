#pragma once
// The gates of a worktree as rows: one per harness gate (the first of each name), telling how its
// last recorded run went, whether it runs now, whether that result still holds for the worktree
// as it is, whether the branch's changes need it and whether it can run here; a one-line summary;
// the gates to start when all are run; and the rule that keeps one record per gate. Pure
// functions of their arguments.
#include "QuillmarshCore/Gates/GateCondition.h"
#include "QuillmarshCore/Gates/GateProgress.h"
#include "QuillmarshCore/Gates/GateRecord.h"
#include "QuillmarshCore/Gates/GateWorld.h"
#include "QuillmarshCore/Harness/Harness.h"

#include <optional>
#include <string>
#include <vector>

struct GateRow {
    struct State {
        enum class Kind { running, failed, notRun, queued, passed, stopped };
        Kind kind = Kind::notRun;
        Date since{};             // running
        std::optional<int> exit;  // failed
        static State running(Date since) { return {Kind::running, since, std::nullopt}; }
        static State failed(std::optional<int> exit) { return {Kind::failed, {}, exit}; }
        static State of(Kind kind) { return {kind, {}, std::nullopt}; }
        bool operator==(const State&) const = default;
    };

    std::string name;
    std::string command;  // as it would run; the harness's text when "<log>" can't be filled in
    State state;
    std::optional<std::string> stale;  // why the last result no longer holds
    GateCondition condition;
    std::optional<Date> ranAt;          // when the last recorded run finished
    std::optional<std::string> commit;  // its start commit, 7 characters
    bool dirty = false;
    bool rerun = false;
    std::optional<std::string> blocked;  // why it can't run here

    const std::string& id() const { return name; }
    bool isRunning() const { return state.kind == State::Kind::running || state.kind == State::Kind::queued; }
    bool isGreen() const { return state.kind == State::Kind::passed && !stale; }
    bool operator==(const GateRow&) const = default;
};

namespace GateBoard {

std::vector<GateRow> rows(const Harness& harness, const std::vector<GateRecord>& records,
                          const std::optional<GateProgress>& progress, const std::optional<GateWorld>& world,
                          const std::optional<std::string>& ref);

// Why `record` no longer holds: the command changed, the branch moved, or files changed.
std::optional<std::string> staleness(const GateRecord& record, const Harness::Gate& gate,
                                     const std::optional<std::string>& command, const std::optional<GateWorld>& world);

// `records` without those of the new record's gate, then the new record.
std::vector<GateRecord> recording(const GateRecord& record, const std::vector<GateRecord>& records);

// The harness gates to start for "run all": those of rows that are needed and not blocked.
std::vector<Harness::Gate> runAll(const std::vector<GateRow>& rows, const Harness& harness);

// "No gates", "None needed", "Running", "2 failed", or "2 of 3 passed, 1 stale".
std::string summary(const std::vector<GateRow>& rows);

// The first 7 characters of a commit hash (`short` is a word C++ keeps).
std::string shortHash(std::string_view commit);

}
