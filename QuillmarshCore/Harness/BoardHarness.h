#pragma once
// A board's harness as the harness view draws and walks it: the stages and entries of a read,
// split into active and retired halves, and everything derived from them on demand: the ring of
// default stages, the custom stages hanging from them (satellites), the order of stops, the
// entries of a stop in display groups, counts, the core's size against its budget, and the blanks
// entries still carry. Pure values: nothing here reads a clock, a file or the service.
//
// Stops are stage keys and two keys of their own: "@core" (every active core entry; always the
// last stop) and "@retired" (the retired entries; a stop, but never in the stop order).
#include "PennoakCore/Harness/HarnessRead.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::string_view harnessCoreKey = "@core";
inline constexpr std::string_view harnessRetiredKey = "@retired";

// An entry's kind: "rule", "doc" and "skill" exactly; any other word is kept as `other`.
struct HarnessEntryKind {
    enum class Case { rule, doc, skill, other };
    Case kind = Case::rule;
    std::string otherWord{};  // only for `other`

    static HarnessEntryKind of(std::string_view word);
    // "Rule", "Doc", "Skill"; another word with its first character in upper case.
    std::string word() const;
    bool operator==(const HarnessEntryKind&) const = default;
};

enum class HarnessTier { lint, check, review, judgement };
inline constexpr std::array<HarnessTier, 4> allHarnessTiers{HarnessTier::lint, HarnessTier::check, HarnessTier::review,
                                                            HarnessTier::judgement};

namespace HarnessTiers {
// Only the four tier words, exactly; anything else (or none) is no tier.
std::optional<HarnessTier> of(const std::optional<std::string>& word);
std::string_view word(HarnessTier tier);     // "Enforced", "Checked", "Reviewed", "Guidance"
std::string_view meaning(HarnessTier tier);  // the sentence under it
}

enum class HarnessGroup { enforced, checked, reviewed, guidance, docs, skills, other, retired };
inline constexpr std::array<HarnessGroup, 8> allHarnessGroups{
    HarnessGroup::enforced, HarnessGroup::checked, HarnessGroup::reviewed, HarnessGroup::guidance,
    HarnessGroup::docs,     HarnessGroup::skills,  HarnessGroup::other,    HarnessGroup::retired};
std::string_view title(HarnessGroup group);

struct HarnessCounts {
    std::int64_t rules = 0;
    std::int64_t docs = 0;
    std::int64_t skills = 0;
    std::int64_t other = 0;
    std::int64_t blanks = 0;  // not part of the total

    std::int64_t total() const { return rules + docs + skills + other; }
    bool operator==(const HarnessCounts&) const = default;
};

// Blanks: placeholders a body still carries for the person to fill in, written
// "<!-- blank: the question -->". The marker is found whatever its letter case; one never closed
// counts once, with no prompt, and ends the scan.
namespace HarnessBlanks {
inline constexpr std::string_view marker = "<!-- blank";
std::vector<std::string> prompts(const std::optional<std::string>& body);
std::int64_t count(const std::optional<std::string>& body);
}

// Stage keys whatever their order, as the edit drafts and the history compare an entry's stages.
namespace HarnessStages {
inline std::set<std::string> asSet(const std::vector<std::string>& keys) { return {keys.begin(), keys.end()}; }
}

// A custom stage moved among the custom stages that hang from its host: its new index among all
// of the board's custom stages (what a stage patch carries as `position`) and their new order.
struct HarnessStageMove {
    std::string key{};
    std::int64_t place = 0;
    std::vector<std::string> order{};
    bool operator==(const HarnessStageMove&) const = default;
};

struct BoardHarness {
    using Stage = Pennoak::HarnessStage;
    using Entry = Pennoak::HarnessEntry;

    static constexpr std::int64_t coreBudget = 8000;  // characters
    static constexpr std::array<std::string_view, 4> pipeline{"plan", "design", "build", "review"};

    std::vector<Stage> stages{};         // not retired, in the service's order
    std::vector<Entry> entries{};        // status exactly "active"
    std::vector<Entry> retired{};        // every other entry, latest retired first
    std::vector<Stage> retiredStages{};  // retired, in the service's order

    BoardHarness() = default;
    BoardHarness(const std::vector<Stage>& stages, const std::vector<Entry>& entries);
    explicit BoardHarness(const Pennoak::HarnessRead& read) : BoardHarness(read.stages, read.entries) {}

    struct Satellite {
        Stage stage;
        std::string host;  // the ring stage it hangs from
        bool operator==(const Satellite&) const = default;
    };
    struct Group {
        HarnessGroup group;
        std::vector<Entry> entries;
        bool operator==(const Group&) const = default;
    };
    struct Blank {
        std::string stop;
        std::int64_t entry = 0;
        bool operator==(const Blank&) const = default;
    };

    bool isEmpty() const { return entries.empty() && retired.empty(); }
    // The default-type stages: the pipeline's in its order, then the others as listed.
    std::vector<Stage> ring() const;
    // The custom stages by position (none last), ties in listed order.
    std::vector<Stage> custom() const;
    std::vector<Satellite> satellites() const;
    std::vector<Stage> satellites(std::string_view host) const;
    // Each ring stage followed by its satellites, then "@core".
    std::vector<std::string> order() const;
    const Stage* stage(std::string_view key) const;
    bool hasStop(std::string_view key) const;
    std::string name(std::string_view stop) const;
    std::vector<Entry> entriesIn(std::string_view stop) const;
    std::vector<Group> groups(std::string_view stop) const;
    std::vector<Entry> column(std::string_view stop) const;
    HarnessCounts counts(std::string_view stop) const;
    const Entry* entry(std::int64_t number) const;
    const Entry* retiredEntry(std::int64_t number) const;
    const Entry* anyEntry(std::int64_t number) const;
    // The service's character counts of the active core entries, and how far past the budget.
    std::int64_t coreChars() const;
    std::int64_t overBudget() const;
    // Where each entry with blanks is first met in stop order.
    std::vector<Blank> blanks() const;
    // Every blank of every active entry, reachable from a stop or not.
    std::int64_t blankCount() const;

    // Without the active entries numbered in `numbers` (retirements still under way).
    BoardHarness hiding(const std::set<std::int64_t>& numbers) const;
    BoardHarness replacing(const Entry& entry) const;
    BoardHarness replacing(const Stage& stage) const;

    // Moving custom stages among their siblings (those with the same host).
    std::vector<std::string> customOrder() const;
    // `key` put at `onto`'s place: just after it when moving forward, just before when moving back.
    std::optional<HarnessStageMove> placing(std::string_view key, std::string_view onto) const;
    std::optional<HarnessStageMove> moving(std::string_view satellite, std::int64_t by) const;
    // Never while another move is on its way.
    bool canMove(std::string_view satellite, std::int64_t by,
                 const std::optional<HarnessStageMove>& onTheWay = std::nullopt) const;
    // The custom stages numbered by their place in `order`, as a move shows before it is answered.
    BoardHarness reordered(const std::vector<std::string>& order) const;

    bool operator==(const BoardHarness&) const = default;
};
