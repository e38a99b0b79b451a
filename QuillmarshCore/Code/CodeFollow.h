#pragma once
// The pure decisions behind following the open file while an agent works: which agent events call
// for a re-read, when a burst of them has settled, what disk state a fresh read shows, and whether
// that state conflicts with unsaved edits. Times are arguments; timers and reading are the caller's.
#include "Platform/Iso8601.h"
#include "QuillmarshCore/Agents/AgentEvent.h"
#include "QuillmarshCore/Code/CodeEdit.h"
#include "QuillmarshCore/Code/CodeFileRead.h"
#include "QuillmarshCore/Code/CodeFileWrite.h"

#include <chrono>
#include <optional>

namespace CodeFollow {

// An event after a tool that may change files, or the end of a round of work.
bool refreshes(const AgentEvent& event);

// When a burst of events has settled: due `quiet` after the last event, but never later than
// `longest` after the first, however long the burst goes on. Idle while `first` is none.
struct Schedule {
    static constexpr std::chrono::milliseconds quiet{400};
    static constexpr std::chrono::milliseconds longest{1500};

    std::optional<Date> first;
    std::optional<Date> last;

    // Records an event at `at` (an earlier time never moves `last` back) and returns the due time.
    Date note(Date at);
    std::optional<Date> due() const;
    bool isPending() const { return first.has_value(); }
    // True, and idle again, when the re-read is due at `at`; false and unchanged otherwise.
    bool take(Date at);

    bool operator==(const Schedule&) const = default;
};

// The disk state a read shows of the working tree's file: the after side or the whole text;
// nothing for a file too large or binary.
std::optional<CodeDiskState> disk(const CodeFileContent& content);

// The disk state to report as a conflict with unsaved edits in `buffer`; none when the disk
// still holds what the edits started from, or when there are no unsaved edits.
std::optional<CodeDiskState> conflict(const std::optional<CodeEditBuffer>& buffer, const CodeDiskState& disk);

}
