/*
 * Builds the rows of the gate board and the actions on them. Each distinct gate name in the
 * harness gets one row whose command comes from the gate script, whose state comes from the last
 * record of that name, and which live progress can override. `staleness` judges a record against
 * the current command and the branch's head and tree. `runAll` picks runnable gates from the rows,
 * `recording` replaces a gate's records, and `summary` folds the rows into one line.
 */
#include "QuillmarshCore/Gates/GateBoard.h"

#include "QuillmarshCore/Gates/GateScript.h"

#include <set>

namespace {

// The harness's gates in file order, the first of each name only.
std::vector<const Harness::Gate*> firstOfEachName(const Harness& harness) {
    // The set compares through `std::less<>`, so names are looked up without copies; pointers
    // refer into `harness.gates`.
    std::vector<const Harness::Gate*> gates;
    std::set<std::string, std::less<>> seen;
    for (const auto& gate : harness.gates)
        if (seen.insert(gate.name).second) gates.push_back(&gate);
    return gates;
}

}

namespace GateBoard {

std::vector<GateRow> rows(const Harness& harness, const std::vector<GateRecord>& records,
                          const std::optional<GateProgress>& progress, const std::optional<GateWorld>& world,
                          const std::optional<std::string>& ref) {
    using Kind = GateRow::State::Kind;
    std::vector<GateRow> rows;
    for (const Harness::Gate* gate : firstOfEachName(harness)) {
        GateRow row;
        row.name = gate->name;
        // When the script gives no command, the row shows the gate's raw command and is marked
        // blocked.
        auto command = GateScript::command(*gate, ref);
        row.command = command.value_or(gate->cmd);
        if (!command) row.blocked = GateScript::Blocked(gate->name).what();
        // Without a known world the condition is judged with no changed files.
        row.condition = GateCondition::evaluate(*gate, harness, world ? world->changed : std::nullopt);
        row.rerun = gate->rerun;

        const GateRecord* record = nullptr;
        // The loop keeps overwriting, so the last record of the name is the one shown.
        for (const auto& candidate : records)
            if (candidate.name == gate->name) record = &candidate;
        if (record) {
            switch (record->outcome) {
            case GateRecord::Outcome::passed: row.state = GateRow::State::of(Kind::passed); break;
            case GateRecord::Outcome::failed: row.state = GateRow::State::failed(record->exitCode); break;
            case GateRecord::Outcome::stopped: row.state = GateRow::State::of(Kind::stopped); break;
            }
            row.ranAt = record->finishedAt;
            if (record->head) row.commit = shortHash(*record->head);
            row.dirty = record->dirty;
            row.stale = staleness(*record, *gate, command, world);
        }
        // Live progress beats the record: running or queued replaces the state and clears any
        // staleness; any other step kind leaves the record's state.
        if (auto step = progress ? progress->step(gate->name) : std::nullopt) {
            if (step->kind == GateProgress::Step::Kind::running) {
                row.state = GateRow::State::running(step->since);
                row.stale.reset();
            } else if (step->kind == GateProgress::Step::Kind::queued) {
                row.state = GateRow::State::of(Kind::queued);
                row.stale.reset();
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Checks in order: a changed command, then a moved head, then a changed tree. Missing facts on
// either side stop the check and count as not stale; for example a record at abcdef123 and a
// branch at 9876543aa reads "Ran on abcdef1; the branch is now at 9876543.".
std::optional<std::string> staleness(const GateRecord& record, const Harness::Gate&,
                                     const std::optional<std::string>& command, const std::optional<GateWorld>& world) {
    if (record.command && command && *record.command != *command)
        return "The harness's command for it has changed since.";
    if (!world || !world->head) return std::nullopt;
    if (record.head && *record.head != *world->head)
        return "Ran on " + shortHash(*record.head) + "; the branch is now at " + shortHash(*world->head) + ".";
    if (!record.tree || !world->tree) return std::nullopt;
    if (*record.tree != *world->tree) return "Files have changed since it ran.";
    return std::nullopt;
}

// Every older record of the same name is dropped and the new one goes last, so each name keeps one
// record.
std::vector<GateRecord> recording(const GateRecord& record, const std::vector<GateRecord>& records) {
    std::vector<GateRecord> kept;
    for (const auto& old : records)
        if (old.name != record.name) kept.push_back(old);
    kept.push_back(record);
    return kept;
}

// Gates whose condition skips or whose command is blocked are left out; the result copies gates in
// harness order, first of each name.
std::vector<Harness::Gate> runAll(const std::vector<GateRow>& rows, const Harness& harness) {
    std::set<std::string, std::less<>> wanted;
    for (const auto& row : rows)
        if (!row.condition.skips() && !row.blocked) wanted.insert(row.name);
    std::vector<Harness::Gate> gates;
    for (const Harness::Gate* gate : firstOfEachName(harness))
        if (wanted.contains(gate->name)) gates.push_back(*gate);
    return gates;
}

std::string summary(const std::vector<GateRow>& rows) {
    std::vector<const GateRow*> considered;
    for (const auto& row : rows)
        if (!row.condition.skips()) considered.push_back(&row);
    // With no rows at all this reads "No gates"; with every row skipped, "None needed".
    if (considered.empty()) return rows.empty() ? "No gates" : "None needed";
    std::size_t failed = 0, green = 0, stale = 0;
    for (const GateRow* row : considered) {
        // Any running row makes the whole summary "Running".
        if (row->isRunning()) return "Running";
        // A stale failure counts only as stale; for example three rows with two green and one
        // stale failure read "2 of 3 passed, 1 stale".
        if (row->state.kind == GateRow::State::Kind::failed && !row->stale) ++failed;
        if (row->isGreen()) ++green;
        if (row->stale) ++stale;
    }
    if (failed > 0) return std::to_string(failed) + " failed";
    std::string text = std::to_string(green) + " of " + std::to_string(considered.size()) + " passed";
    if (stale > 0) text += ", " + std::to_string(stale) + " stale";
    return text;
}

// Keeps the first seven characters; a shorter commit is returned whole.
std::string shortHash(std::string_view commit) { return std::string(commit.substr(0, 7)); }

}
