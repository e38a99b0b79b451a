#pragma once
// One retirement of a harness entry, from the request through its 8-second undo window to an undo
// under way or failed. Pure: the owner reads the clock, makes the calls and drops the value once
// it is due. An undo is only offered on the sign-in the retirement was made with.
#include "PennoakCore/Harness/HarnessRead.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

struct HarnessRetiring {
    struct Retiring {  // the retire request is under way; the entry is hidden
        bool operator==(const Retiring&) const = default;
    };
    struct Retired {  // landed; undo is offered until `until`
        bool operator==(const Retired&) const = default;
    };
    struct Undoing {
        bool operator==(const Undoing&) const = default;
    };
    struct UndoFailed {
        std::string sentence;
        bool operator==(const UndoFailed&) const = default;
    };
    using Phase = std::variant<Retiring, Retired, Undoing, UndoFailed>;

    static constexpr std::chrono::seconds window{8};

    HarnessRetiring(Pennoak::HarnessEntry entry, std::int64_t signIn) : entry(std::move(entry)), signIn(signIn) {}

    Pennoak::HarnessEntry entry;  // once landed, as the service returned it
    Phase phase = Retiring{};
    std::optional<Date> until{};
    std::int64_t signIn = 0;  // the account's sign-in count when it was asked for

    // The service retired the entry at `at`.
    void landed(Pennoak::HarnessEntry returned, Date at);
    bool hidesEntry() const { return std::holds_alternative<Retiring>(phase); }
    bool canUndo() const { return std::holds_alternative<Retired>(phase); }
    // The undo window has passed.
    bool due(Date now) const { return canUndo() && until && now >= *until; }
    bool mayUndo(std::int64_t signIns) const { return signIns == signIn; }
    bool isUndoFailed() const { return std::holds_alternative<UndoFailed>(phase); }

    bool operator==(const HarnessRetiring&) const = default;
};
