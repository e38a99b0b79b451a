#pragma once
// Following a gate run through the lines its script appends to "events.jsonl": `LineTail` gives
// the complete lines that arrived since its last read, `GateEvent::parse` reads one line strictly
// (a line that breaks a rule is skipped, never reported), and `GateProgress` folds the events into
// one step per planned gate, handing back a `GateRecord` whenever a gate finishes.
// `GateScript::resume` rebuilds the progress of the run in a gates folder, so a run can be
// followed again after a restart. All of these are values the caller owns; nothing locks.
#include "Platform/Iso8601.h"
#include "QuillmarshCore/Gates/GateRecord.h"
#include "QuillmarshCore/Gates/GateScript.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct GateEvent {
    enum class Kind { started, finished };

    std::string run;
    int gate = 0;  // 0 to 999
    Kind kind = Kind::started;
    std::optional<int> status;  // the gate's exit status; always there on a finished event
    bool stopped = false;
    std::optional<std::string> head;
    std::optional<std::string> tree;
    bool dirty = false;
    std::optional<Date> at;  // when the script wrote the line

    bool operator==(const GateEvent&) const = default;

    // One events line; nothing for a line that breaks any rule. Lines longer than 4,096 bytes
    // (after trimming) are refused.
    static std::optional<GateEvent> parse(std::string_view line);
    // 7 to 64 characters of lower-case hexadecimal.
    static bool isCommit(std::string_view text);
    // 1 to 64 characters of digits and "-".
    static bool isFingerprint(std::string_view text);
};

// Reads the complete lines appended to a file since the last read. The file is opened afresh for
// each read and closed before it returns; a file found shorter than what was read is read again
// from its start. An unfinished line is kept for the next read, but never more than 64 KiB of it.
class LineTail {
public:
    static constexpr std::size_t maxPendingBytes = 65'536;

    explicit LineTail(std::filesystem::path file) : file_(std::move(file)) {}

    // The new lines, oldest first, without their line feeds, invalid UTF-8 replaced. Never fails.
    std::vector<std::string> readNew();

    const std::filesystem::path& file() const { return file_; }
    bool operator==(const LineTail&) const = default;

private:
    std::filesystem::path file_;
    std::uint64_t offset_ = 0;
    std::string pending_;
};

class GateProgress {
public:
    struct Step {
        enum class Kind { queued, running, finished, notReached };
        Kind kind = Kind::queued;
        Date since{};  // running: when its started line came
        std::optional<std::string> head;
        std::optional<std::string> tree;
        bool dirty = false;
        std::optional<GateRecord> record;  // finished

        static Step queued() { return {}; }
        static Step running(Date since, std::optional<std::string> head, std::optional<std::string> tree, bool dirty) {
            return {Kind::running, since, std::move(head), std::move(tree), dirty, std::nullopt};
        }
        static Step finished(GateRecord record) { return {Kind::finished, {}, {}, {}, false, std::move(record)}; }
        static Step notReached() { return {Kind::notReached, {}, {}, {}, false, std::nullopt}; }
        bool operator==(const Step&) const = default;
    };

    explicit GateProgress(GateRun run) : run_(std::move(run)), steps_(run_.gates.size()) {}

    const GateRun& run() const { return run_; }
    const std::vector<Step>& steps() const { return steps_; }

    // No step queued or running.
    bool isOver() const;
    // The records of the finished steps, in step order.
    std::vector<GateRecord> records() const;
    // The step of the first planned gate of that name.
    std::optional<Step> step(std::string_view named) const;

    // Folds one event in; the record of a gate that has just finished. Events of another run, of a
    // gate the run lacks, and for a step already past them are ignored.
    std::optional<GateRecord> apply(const GateEvent& event, Date receivedAt);
    // Closes a run whose script will write no more: a running gate is stopped, queued ones will
    // not run. The record of the gate stopped, if any.
    std::optional<GateRecord> abandon(Date at);

    bool operator==(const GateProgress&) const = default;

private:
    GateRecord finish(std::size_t index, std::optional<int> status, bool stopped, Date since,
                      std::optional<std::string> head, std::optional<std::string> tree, bool dirty, Date end);

    GateRun run_;
    std::vector<Step> steps_;
};

namespace GateScript {

struct Resumed {
    GateProgress progress;
    LineTail tail;  // positioned after what `progress` holds
};

// The progress of the run in the folder as far as its events go; nothing when run.json is missing
// or isn't a whole run. `now` gives each event without a time of its own its time.
std::optional<Resumed> resume(const Files& files, const std::function<Date()>& now = Iso8601::now);

}
