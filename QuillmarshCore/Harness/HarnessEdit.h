#pragma once
// Editing one entry of a board's harness: a draft made from a stored entry or started blank, the
// test whether it changed, its validation with the sentence the person sees, the bodies it turns
// into (a new entry, or a patch carrying the version it was read at), the core-budget figures
// shown while the person types, and the edit around the draft with its phases. Pure values: the
// owner moves the phases and sends the bodies through `HarnessAPI`.
//
// Sizes on this side are UTF-16 code units (`Text::harnessChars`); a stored entry's `chars` is
// the service's own count. While a draft's body is untouched, the core figures count the entry's
// `chars` on both sides, so an unchanged entry never seems to grow or shrink.
#include "Platform/Iso8601.h"
#include "PennoakCore/Harness/HarnessWrites.h"
#include "QuillmarshCore/Harness/BoardHarness.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct HarnessEditDraft {
    struct Fields {
        std::string title{};
        std::string body{};
        std::vector<std::string> stages{};
        std::optional<std::string> tier{};
        bool core = false;
        bool operator==(const Fields&) const = default;
    };

    static constexpr std::size_t bodyLimit = 50000;  // UTF-16 code units

    std::optional<std::int64_t> number{};  // absent for a new entry
    std::string kind{};
    std::optional<std::int64_t> baseVersion{};  // sent as the expected version
    Fields fields{};

    // A draft of a stored entry, standing on its version.
    static HarnessEditDraft editing(const Pennoak::HarnessEntry& entry);
    // A new entry of `kind` at `stop`: in "@core" it is core with no stages, elsewhere on that stage.
    static HarnessEditDraft fresh(std::string_view kind, std::string_view stop);

    const Fields& start() const { return start_; }
    // What the entry counted toward the core when the draft was made: its `chars` if it was core.
    std::int64_t startCoreChars() const { return start_.core ? startChars_ : 0; }

    bool isNew() const { return !number; }
    bool isRule() const { return kind == "rule"; }
    // The fields differ from the start: stages compared as sets.
    bool isDirty() const;
    // The first rule the draft breaks, as the sentence shown; none when it may be saved.
    std::optional<std::string> problem() const;
    // `stage` in or out, the stages then in `order`'s sequence, the others after in text order.
    void toggle(std::string_view stage, const std::vector<std::string>& order);
    // Stand on `entry`'s version, so saving writes over it.
    void rebase(const Pennoak::HarnessEntry& entry) { baseVersion = entry.version; }

    Pennoak::HarnessNewEntry newEntry() const;
    // What differs from the start, the note and the expected version. A rule whose tier was
    // removed sends "judgement", the Guidance the view shows for no tier.
    Pennoak::HarnessEntryPatch patch(std::optional<std::string> note = std::nullopt) const;
    // Whether saving would send anything: a new entry always; an edit when its patch is not empty.
    bool hasChanges() const { return isNew() || !patch().isEmpty(); }

    struct Core {
        std::int64_t before = 0;
        std::int64_t after = 0;
        bool operator==(const Core&) const = default;
    };
    Core core(const BoardHarness& harness) const;
    std::int64_t overBudget(const BoardHarness& harness) const;

    bool operator==(const HarnessEditDraft&) const = default;

private:
    Fields start_{};
    std::int64_t startChars_ = 0;  // the stored entry's `chars`
};

// The service refused an edit because the entry moved on, and what is known of its version.
struct HarnessEditConflict {
    std::int64_t current = 0;
    std::optional<Pennoak::HarnessEntry> theirs{};
    std::optional<std::string> author{};
    std::optional<Date> at{};
    bool showing = false;
    bool operator==(const HarnessEditConflict&) const = default;
};

// Where the person asked to go while an edit held the entry.
struct HarnessLeave {
    struct Pick {
        std::int64_t number = 0;
        bool operator==(const Pick&) const = default;
    };
    struct Stop {
        std::string key;
        bool operator==(const Stop&) const = default;
    };
    struct Close {
        bool operator==(const Close&) const = default;
    };
    std::variant<Pick, Stop, Close> value;
    bool operator==(const HarnessLeave&) const = default;
};

struct HarnessEdit {
    struct Editing {
        bool operator==(const Editing&) const = default;
    };
    struct Saving {
        bool operator==(const Saving&) const = default;
    };
    struct Failed {
        std::string sentence;
        bool operator==(const Failed&) const = default;
    };
    using Phase = std::variant<Editing, Saving, HarnessEditConflict, Failed>;

    explicit HarnessEdit(HarnessEditDraft draft, std::optional<std::string> blank = std::nullopt)
        : draft(std::move(draft)), blank(std::move(blank)) {}

    HarnessEditDraft draft;
    Phase phase = Editing{};
    std::optional<std::string> blank{};  // carried unchanged for the owner
    std::optional<HarnessLeave> leaving{};

    bool isSaving() const { return std::holds_alternative<Saving>(phase); }
    // Not in a conflict or under way, changed, valid, and with something to send; a failed edit
    // may be saved again.
    bool canSave() const;
    // A move the person asks for waits while this holds.
    bool holdsEntry() const { return isSaving() || draft.isDirty(); }

    bool operator==(const HarnessEdit&) const = default;
};
