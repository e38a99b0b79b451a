#pragma once
// Changing a board's custom stages: the draft of a new or edited stage with the key its name
// gives, its validation with the sentence shown, the bodies it turns into, the edit around it
// with its phases, and the plan for removing a stage that still has entries filed under it.
// Pure values: the owner moves the phases and sends the bodies through `HarnessAPI`; a removal
// sends each move as an entry patch (its stages, expected at its version) and then retires the
// stage. Moving a stage among its siblings is `BoardHarness::placing` and `moving`.
#include "PennoakCore/Harness/HarnessWrites.h"
#include "QuillmarshCore/Harness/BoardHarness.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct HarnessStageDraft {
    struct Start {
        std::string name{};
        std::vector<std::string> attachesTo{};
        std::string purpose{};
        bool operator==(const Start&) const = default;
    };

    static constexpr std::size_t keyLimit = 40;
    static constexpr std::size_t nameLimit = 60;  // user-perceived characters

    std::optional<std::string> key{};  // absent for a new stage
    std::string name{};
    std::vector<std::string> attachesTo{};  // default stage keys
    std::string purpose{};

    // A new stage started at `stop`: it runs with that default stage, or with build from any
    // other stop (a custom stage, "@core") or none.
    static HarnessStageDraft newIn(std::optional<std::string_view> stop);
    static HarnessStageDraft editing(const Pennoak::HarnessStage& stage);

    // The key a name gives: folded without case and accents, the letters a-z and digits 0-9
    // kept, each run of anything else between them one "-", at most 40 characters ("Ça va, 2"
    // gives "ca-va-2"). Empty when the name has no such letter or digit.
    static std::string keyFor(std::string_view name);

    const Start& start() const { return start_; }
    bool isNew() const { return !key; }
    // Name compared exactly, stages as sets.
    bool isDirty() const;
    // A default stage in or out; the list then in pipeline order, anything else dropped.
    void toggle(std::string_view stage);
    // The first rule the draft breaks, as the sentence shown; none when it may be saved.
    std::optional<std::string> problem(const BoardHarness& harness) const;

    Pennoak::HarnessNewStage newStage() const;
    // What differs from the start; a purpose cleared to white space clears the description.
    Pennoak::HarnessStagePatch patch() const;

    bool operator==(const HarnessStageDraft&) const = default;

private:
    Start start_{};
};

struct HarnessStageEdit {
    struct Editing {
        bool operator==(const Editing&) const = default;
    };
    struct Saving {
        bool operator==(const Saving&) const = default;
    };
    struct ConfirmingRemove {
        bool operator==(const ConfirmingRemove&) const = default;
    };
    struct Removing {
        bool operator==(const Removing&) const = default;
    };
    struct Failed {
        std::string sentence;
        bool operator==(const Failed&) const = default;
    };
    using Phase = std::variant<Editing, Saving, ConfirmingRemove, Removing, Failed>;

    explicit HarnessStageEdit(HarnessStageDraft draft) : draft(std::move(draft)) {}

    HarnessStageDraft draft;
    Phase phase = Editing{};

    bool isBusy() const { return std::holds_alternative<Saving>(phase) || std::holds_alternative<Removing>(phase); }
    bool operator==(const HarnessStageEdit&) const = default;
};

// Removing a custom stage: each active entry filed under it loses the stage, and one filed under
// it alone moves to the stages it ran with.
struct HarnessStageRemoval {
    struct Move {
        std::int64_t number = 0;
        std::int64_t version = 0;  // sent as the expected version
        std::vector<std::string> stages{};
        bool operator==(const Move&) const = default;
    };

    std::string key{};
    std::string name{};
    std::vector<std::string> hosts{};  // display names of the stages it runs with
    std::vector<Move> moves{};
    std::int64_t onlyHere = 0;

    // None for a default stage or a key that names no active stage.
    static std::optional<HarnessStageRemoval> plan(std::string_view key, const BoardHarness& harness);
    // "Remove ‘QA’? Its 2 entries stay. Entries only in QA move to ..."
    std::string question() const;

    bool operator==(const HarnessStageRemoval&) const = default;
};
