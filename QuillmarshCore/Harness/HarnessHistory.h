#pragma once
// An entry's stored versions as the history view lists them, newest first, each with a phrase of
// what it changed against the version before it; and restoring a version, which is an ordinary
// edit of only what differs, noted "restored from v<number>".
#include "PennoakCore/Harness/HarnessWrites.h"
#include "QuillmarshCore/Harness/BoardHarness.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace HarnessHistory {

struct Row {
    Pennoak::HarnessVersion version;
    std::string change;
    bool operator==(const Row&) const = default;
};

std::string restoreNote(std::int64_t version);
// The patch that brings `version` back over `entry`; none when nothing it can restore differs.
// A version without a body or a tier leaves those as they are: a patch cannot clear them.
std::optional<Pennoak::HarnessEntryPatch> restore(const Pennoak::HarnessVersion& version,
                                                  const Pennoak::HarnessEntry& entry);

// Newest first, each compared with the one numbered before it.
std::vector<Row> rows(std::vector<Pennoak::HarnessVersion> versions, const BoardHarness& harness);
std::string change(const Pennoak::HarnessVersion& version, const Pennoak::HarnessVersion* before,
                   const BoardHarness& harness);

}
