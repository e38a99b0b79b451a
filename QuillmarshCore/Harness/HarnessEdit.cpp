/*
 * Holds a draft of a harness entry: its current `fields` and the `start_` snapshot they are
 * compared against. `isDirty` and `patch` diff the fields against that snapshot, treating stages
 * as sets, and `problem` validates them. `newEntry` or `patch` build the request to send, and
 * `core` projects the board's core character total if the draft were saved.
 */
#include "QuillmarshCore/Harness/HarnessEdit.h"

#include "Platform/Text.h"

#include <algorithm>
#include <set>

namespace {

using HarnessStages::asSet;

}

// `start_` is the baseline for change checks. `startChars_` keeps the service's character count,
// which `core()` uses while the body is unchanged.
HarnessEditDraft HarnessEditDraft::editing(const Pennoak::HarnessEntry& entry) {
    HarnessEditDraft d;
    d.number = entry.number;
    d.kind = entry.kind;
    // Sent back as `expectedVersion` in every patch.
    d.baseVersion = entry.version;
    d.fields = {entry.title, entry.body.value_or(""), entry.stages, entry.tier, entry.core};
    d.start_ = d.fields;
    d.startChars_ = entry.chars;
    return d;
}

HarnessEditDraft HarnessEditDraft::fresh(std::string_view kind, std::string_view stop) {
    HarnessEditDraft d;
    d.kind = std::string(kind);
    // A stop equal to `harnessCoreKey` makes a Core entry with no stages; any other stop becomes
    // the sole stage.
    bool core = stop == harnessCoreKey;
    d.fields.stages = core ? std::vector<std::string>{} : std::vector<std::string>{std::string(stop)};
    d.fields.core = core;
    if (d.isRule()) d.fields.tier = "judgement";
    d.start_ = d.fields;
    return d;
}

bool HarnessEditDraft::isDirty() const {
    return fields.title != start_.title || fields.body != start_.body || asSet(fields.stages) != asSet(start_.stages) ||
           fields.tier != start_.tier || fields.core != start_.core;
}

// Returns the first failing check in this order. Title and body count as empty when only
// whitespace remains.
std::optional<std::string> HarnessEditDraft::problem() const {
    if (Text::trimmed(fields.title).empty()) return "Give it a title.";
    if (Text::trimmed(fields.body).empty()) return "Write what the agent should read.";
    if (Text::harnessChars(fields.body) > bodyLimit) return "An entry is at most 50,000 characters.";
    if (fields.stages.empty() && !fields.core) return "Tick a stage it acts on, or Core.";
    return std::nullopt;
}

void HarnessEditDraft::toggle(std::string_view stage, const std::vector<std::string>& order) {
    auto keys = asSet(fields.stages);
    if (auto found = keys.find(std::string(stage)); found != keys.end())
        keys.erase(found);
    else
        keys.insert(std::string(stage));
    // Keys listed in `order` come first, in that order, and any others follow. For example, with
    // stages {"b"} and order a,b,c, toggling "a" gives a,b, and toggling "z" next gives a,b,z.
    std::vector<std::string> out;
    for (const auto& key : order)
        if (keys.erase(key)) out.push_back(key);
    out.insert(out.end(), keys.begin(), keys.end());  // a set keeps the rest in text order
    fields.stages = std::move(out);
}

Pennoak::HarnessNewEntry HarnessEditDraft::newEntry() const {
    return {kind,          Text::trimmed(fields.title),           fields.body,
            fields.stages, isRule() ? fields.tier : std::nullopt, fields.core,
            std::nullopt};
}

// Only fields that differ from `start_` are set. The title is trimmed, and the stages are compared
// as sets but sent in their current order.
Pennoak::HarnessEntryPatch HarnessEditDraft::patch(std::optional<std::string> note) const {
    Pennoak::HarnessEntryPatch p;
    if (fields.title != start_.title) p.title = Text::trimmed(fields.title);
    if (fields.body != start_.body) p.body = fields.body;
    if (asSet(fields.stages) != asSet(start_.stages)) p.stages = fields.stages;
    // A patch cannot clear a tier; a rule without one reads as Guidance, so that is what is sent.
    auto tier = fields.tier;
    // For example, a rule whose tier went from "x" to none sends "judgement", since that differs
    // from "x".
    if (!tier && start_.tier && isRule()) tier = "judgement";
    if (tier && tier != start_.tier) p.tier = tier;
    if (fields.core != start_.core) p.core = fields.core;
    p.note = std::move(note);
    p.expectedVersion = baseVersion;
    return p;
}

HarnessEditDraft::Core HarnessEditDraft::core(const BoardHarness& harness) const {
    std::int64_t before = harness.coreChars();
    bool bodyChanged = fields.body != start_.body;
    // If the body changed, both the old and new contributions are recounted from text. Otherwise
    // `startChars_` stands for both. Example: before 1000, started as Core with 300 chars, body
    // unchanged, Core now unticked, gives an after of 700.
    std::int64_t was = !start_.core ? 0 : bodyChanged ? std::int64_t(Text::harnessChars(start_.body)) : startChars_;
    std::int64_t now = !fields.core ? 0 : bodyChanged ? std::int64_t(Text::harnessChars(fields.body)) : startChars_;
    return {before, before - was + now};
}

std::int64_t HarnessEditDraft::overBudget(const BoardHarness& harness) const {
    if (!fields.core) return 0;
    // The excess over the budget, clamped to 0.
    return std::max<std::int64_t>(core(harness).after - BoardHarness::coreBudget, 0);
}

bool HarnessEdit::canSave() const {
    // Saving is blocked while a save is in progress or a conflict is being shown.
    if (isSaving() || std::holds_alternative<HarnessEditConflict>(phase)) return false;
    return draft.isDirty() && !draft.problem() && draft.hasChanges();
}
