#pragma once
// The harness calls answered from memory, with the service's rules for one board's harness:
// entry numbers never reused, versions with their change words, expected-version checks,
// retiring and bringing back entries, custom stages created, edited, moved and retired, and the
// service's refusal texts as the same `APIError` and `Pennoak::HarnessConflict` values the
// client throws. Anything written against `HarnessAPI` runs against it unchanged (sample mode,
// tests). The board named in a call is ignored: one server holds one harness.
//
// On top of the calls it can be told to fail (every call, or the next write once), logs each call
// it receives, refused ones included, and can change an entry as another person would.
//
// Shared between threads: each operation holds one lock for its whole body and calls nothing
// outside while holding it, so operations apply one at a time in full. The clock is fixed at
// creation and must be safe to call from any thread.
#include "QuillmarshCore/Harness/HarnessAPI.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class HarnessMemoryServer final : public HarnessAPI {
public:
    HarnessMemoryServer(const Pennoak::HarnessRead& read, std::string author, std::function<Date()> now);

    // While set, every call throws `error`; a null pointer clears it.
    void fail(std::exception_ptr error);
    // The next write throws `error`, once; reads leave it waiting.
    void failNextWrite(std::exception_ptr error);
    // One line per call received: "read", "entry 3", "edit stage qa", ...
    std::vector<std::string> log() const;
    // Changes entry `number` as `by` would, making a new "edit" version; nothing when there is no
    // such entry. Neither logged nor failed.
    void edit(std::int64_t number, const std::string& by, const std::function<void(Pennoak::HarnessEntry&)>& change);

    std::string author() const;
    void setAuthor(std::string author);

    Pennoak::HarnessRead harness(std::string_view board) const override;
    Pennoak::HarnessRead harness(std::string_view board, Pennoak::HarnessReadStatus status) const override;
    Pennoak::HarnessEntryWrite createHarnessEntry(std::string_view board,
                                                  const Pennoak::HarnessNewEntry& entry) const override;
    Pennoak::HarnessEntryWrite editHarnessEntry(std::string_view board, std::int64_t number,
                                                const Pennoak::HarnessEntryPatch& patch) const override;
    Pennoak::HarnessEntryWrite retireHarnessEntry(std::string_view board, std::int64_t number,
                                                  const Pennoak::HarnessRetire& retire) const override;
    Pennoak::HarnessEntryWrite unretireHarnessEntry(std::string_view board, std::int64_t number,
                                                    const Pennoak::HarnessRetire& retire) const override;
    Pennoak::HarnessEntry harnessEntry(std::string_view board, std::int64_t number) const override;
    std::vector<Pennoak::HarnessVersion> harnessVersions(std::string_view board, std::int64_t number) const override;
    Pennoak::HarnessStage createHarnessStage(std::string_view board,
                                             const Pennoak::HarnessNewStage& stage) const override;
    Pennoak::HarnessStage editHarnessStage(std::string_view board, std::string_view key,
                                           const Pennoak::HarnessStagePatch& patch) const override;
    Pennoak::HarnessStage retireHarnessStage(std::string_view board, std::string_view key) const override;

private:
    struct State {
        std::vector<Pennoak::HarnessStage> stages;  // live: the default stages, then the custom in order
        std::map<std::int64_t, Pennoak::HarnessEntry> entries;
        std::map<std::int64_t, std::vector<Pennoak::HarnessVersion>> versions;
        std::vector<Pennoak::HarnessStage> retiredStages;  // in the order they were retired
        std::string author;
        std::exception_ptr failure;
        std::exception_ptr nextWriteFailure;
        std::vector<std::string> calls;
    };
    enum class Kind { read, write };

    // Logs the call and throws an injected failure; the caller holds the lock.
    void begin(State& state, std::string line, Kind kind) const;
    // The stored entry `number`, or `APIError::notFound`; the caller holds the lock.
    Pennoak::HarnessEntry& stored(std::int64_t number) const;
    // Stores `entry` (its version and `updatedAt` already moved on) with a new version saying
    // `change`; the caller holds the lock.
    Pennoak::HarnessEntryWrite landed(Pennoak::HarnessEntry entry, std::string change,
                                      std::optional<std::string> note, std::string author) const;

    std::function<Date()> now_;
    mutable std::mutex lock_;
    mutable State state_;
};
