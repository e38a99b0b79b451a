/*
 * Pure helpers for following an open file while an agent works. `refreshes` filters agent events,
 * `Schedule` folds a burst of them into one due time, `disk` turns freshly read content into the
 * state a save compares, and `conflict` sets that state against an edit buffer.
 */
#include "QuillmarshCore/Code/CodeFollow.h"

#include <algorithm>

namespace CodeFollow {

bool refreshes(const AgentEvent& event) { return event.files || event.kind == AgentEvent::Kind::roundDone; }

Date Schedule::note(Date at) {
    // `first` is set only once per burst and stays until `take` clears it.
    if (!first) first = at;
    last = last ? std::max(*last, at) : at;
    return *due();
}

std::optional<Date> Schedule::due() const {
    if (!first || !last) return std::nullopt;
    // Example: first at 0 ms and last at 1,300 ms give min(1,500, 1,700) = 1,500 ms.
    return std::min(*first + longest, *last + quiet);
}

bool Schedule::take(Date at) {
    auto when = due();
    if (!when || at < *when) return false;
    first.reset();
    last.reset();
    return true;
}

std::optional<CodeDiskState> disk(const CodeFileContent& content) {
    auto present = [](const std::string& text) {
        // The hash is computed from the text, so it matches what `CodeFileWrite::disk` reports for
        // the same bytes. No date is known here.
        return CodeDiskState::present(CodeFileWrite::hash(text), text, std::nullopt);
    };
    if (auto* diff = std::get_if<CodeFileContent::Diff>(&content.value)) return present(diff->after);
    if (auto* added = std::get_if<CodeFileContent::Added>(&content.value)) return present(added->after);
    if (auto* whole = std::get_if<CodeFileContent::Whole>(&content.value)) return present(whole->text);
    if (std::holds_alternative<CodeFileContent::Deleted>(content.value)) return CodeDiskState::deleted();
    // Any other content kind gives none.
    return std::nullopt;
}

std::optional<CodeDiskState> conflict(const std::optional<CodeEditBuffer>& buffer, const CodeDiskState& disk) {
    if (!buffer || !buffer->isUnsaved()) return std::nullopt;
    if (buffer->base) {
        // A deleted disk has no hash, so it never equals the base and is reported.
        if (disk.hash() == buffer->base) return std::nullopt;
        return disk;  // deleted, or changed under the edits
    }
    // With no base the edits began as a new file, so only a file that has appeared conflicts.
    if (disk.isDeleted()) return std::nullopt;
    return disk;  // a file appeared under the edits
}

}
