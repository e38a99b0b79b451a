#pragma once
// The service interface of a board's harness: eleven calls, each blocking, made off the main
// executor. `ServiceClient` answers all of them; a stand-in that answers only the plain read is a
// complete read-only one: the read by status falls back to the plain read, and every other call
// is refused with `invalid` and `readOnlySentence`, sending nothing. The calls throw `APIError`,
// and the seven writes also `Pennoak::HarnessConflict`.
#include "PennoakCore/Harness/HarnessRead.h"
#include "PennoakCore/Harness/HarnessWrites.h"

#include <cstdint>
#include <string_view>
#include <vector>

class HarnessAPI {
public:
    static constexpr std::string_view readOnlySentence = "This stand-in for Pennoak only reads the harness.";

    virtual ~HarnessAPI() = default;

    virtual Pennoak::HarnessRead harness(std::string_view board) const = 0;
    virtual Pennoak::HarnessRead harness(std::string_view board, Pennoak::HarnessReadStatus status) const;
    virtual Pennoak::HarnessEntryWrite createHarnessEntry(std::string_view board,
                                                          const Pennoak::HarnessNewEntry& entry) const;
    virtual Pennoak::HarnessEntryWrite editHarnessEntry(std::string_view board, std::int64_t number,
                                                        const Pennoak::HarnessEntryPatch& patch) const;
    virtual Pennoak::HarnessEntryWrite retireHarnessEntry(std::string_view board, std::int64_t number,
                                                          const Pennoak::HarnessRetire& retire) const;
    virtual Pennoak::HarnessEntryWrite unretireHarnessEntry(std::string_view board, std::int64_t number,
                                                            const Pennoak::HarnessRetire& retire) const;
    virtual Pennoak::HarnessEntry harnessEntry(std::string_view board, std::int64_t number) const;
    virtual std::vector<Pennoak::HarnessVersion> harnessVersions(std::string_view board, std::int64_t number) const;
    virtual Pennoak::HarnessStage createHarnessStage(std::string_view board,
                                                     const Pennoak::HarnessNewStage& stage) const;
    virtual Pennoak::HarnessStage editHarnessStage(std::string_view board, std::string_view key,
                                                   const Pennoak::HarnessStagePatch& patch) const;
    virtual Pennoak::HarnessStage retireHarnessStage(std::string_view board, std::string_view key) const;
};
