#pragma once
// The board-harness calls of the service, under "api/desktop/boards/<board>/harness": reading the
// harness (whole, or by status) and one entry, an entry's versions, and the writes of entries and
// custom stages. Each is one blocking request with the token, Accept "application/json" and 20
// seconds; callers run them off the main executor. The board and a stage key go into the path as
// one segment each ("/" encoded); "", "." and ".." are refused with `invalid` before sending.
//
// Refusals are `APIError`s as the client core makes them, except that the seven writes read a 409
// themselves: "version_conflict" with the entry's current version and "stage_in_use" throw
// `Pennoak::HarnessConflict`, with the service's message or, when it gives none (or only blanks),
// `conflictSentence`. The version list is an ordinary read: a 409 there is no conflict.
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Harness/HarnessRead.h"
#include "PennoakCore/Harness/HarnessWrites.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace HarnessEndpoints {

inline constexpr std::string_view conflictSentence = "Pennoak refused the change: it conflicts with a newer one.";

Pennoak::HarnessRead harness(const PennoakClient& client, std::string_view board);
// `active` is the plain read, with no query at all.
Pennoak::HarnessRead harness(const PennoakClient& client, std::string_view board, Pennoak::HarnessReadStatus status);
Pennoak::HarnessEntry harnessEntry(const PennoakClient& client, std::string_view board, std::int64_t number);
// The versions that read, in the service's order.
std::vector<Pennoak::HarnessVersion> harnessVersions(const PennoakClient& client, std::string_view board,
                                                     std::int64_t number);

Pennoak::HarnessEntryWrite createHarnessEntry(const PennoakClient& client, std::string_view board,
                                              const Pennoak::HarnessNewEntry& entry);
Pennoak::HarnessEntryWrite editHarnessEntry(const PennoakClient& client, std::string_view board, std::int64_t number,
                                            const Pennoak::HarnessEntryPatch& patch);
Pennoak::HarnessEntryWrite retireHarnessEntry(const PennoakClient& client, std::string_view board, std::int64_t number,
                                              const Pennoak::HarnessRetire& retire);
Pennoak::HarnessEntryWrite unretireHarnessEntry(const PennoakClient& client, std::string_view board,
                                                std::int64_t number, const Pennoak::HarnessRetire& retire);
Pennoak::HarnessStage createHarnessStage(const PennoakClient& client, std::string_view board,
                                         const Pennoak::HarnessNewStage& stage);
Pennoak::HarnessStage editHarnessStage(const PennoakClient& client, std::string_view board, std::string_view key,
                                       const Pennoak::HarnessStagePatch& patch);
Pennoak::HarnessStage retireHarnessStage(const PennoakClient& client, std::string_view board, std::string_view key);

}
