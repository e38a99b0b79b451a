/*
 * Edits a board's custom stages as plain values. A draft is built by newIn or editing, and both
 * snapshot name, attachesTo and purpose into start_, which isDirty and patch compare against.
 * problem checks the draft against the harness before newStage or patch turn it into request
 * bodies. HarnessStageRemoval::plan lists, for each entry filed under a custom stage, the stages
 * it keeps, and question words the confirmation. placing and moving compute a stage's new place in
 * the custom order, and reordered applies such an order to a copy of the harness.
 */
#include "QuillmarshCore/Harness/HarnessStageEdit.h"

#include "Platform/Text.h"

#include <algorithm>
#include <set>

namespace {

using HarnessStages::asSet;

// Linear search over the default pipeline keys, so a custom stage key is never a pipeline stop.
bool isPipeline(std::string_view key) {
    return std::find(BoardHarness::pipeline.begin(), BoardHarness::pipeline.end(), key) != BoardHarness::pipeline.end();
}

}

HarnessStageDraft HarnessStageDraft::newIn(std::optional<std::string_view> stop) {
    HarnessStageDraft d;
    // A stop outside the pipeline, or none, falls back to "build", so a new draft always runs with
    // one stage and passes the attachesTo check in problem.
    d.attachesTo = {stop && isPipeline(*stop) ? std::string(*stop) : "build"};
    // Taken after the fields are set, so a fresh draft is not dirty.
    d.start_ = {d.name, d.attachesTo, d.purpose};
    return d;
}

HarnessStageDraft HarnessStageDraft::editing(const Pennoak::HarnessStage& stage) {
    HarnessStageDraft d;
    d.key = stage.key;
    d.name = stage.name;
    d.attachesTo = stage.attachesTo;
    // A missing description becomes "", which patch treats like a blank purpose, so leaving it
    // empty sends no change.
    d.purpose = stage.description.value_or("");
    d.start_ = {d.name, d.attachesTo, d.purpose};
    return d;
}

std::string HarnessStageDraft::keyFor(std::string_view name) {
    // "  QA / Review!" folds to "qa / review!" and the walk gives "qa-review": a gap writes a dash
    // only before the next kept character and only once out has one, so leading and trailing runs
    // leave none.
    auto folded = Text::lowercased(Text::searchFolded(name));
    std::string out;
    bool gap = false;
    // Bytes of other scalars are never ASCII, so a byte walk sees the same kept letters and gaps.
    for (char c : folded) {
        bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!kept) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += '-';
        gap = false;
        out += c;
    }
    // Cutting at 40 can end on a dash, for example when the 41st character was the first letter
    // after a gap; the loop below drops it, so a key can be shorter than 40.
    if (out.size() > keyLimit) out.resize(keyLimit);
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

bool HarnessStageDraft::isDirty() const {
    // Name and purpose are compared untrimmed, so added spaces alone make the draft dirty;
    // reordering the stages does not.
    return name != start_.name || asSet(attachesTo) != asSet(start_.attachesTo) || purpose != start_.purpose;
}

void HarnessStageDraft::toggle(std::string_view stage) {
    auto keys = asSet(attachesTo);
    // erase returns 0 when the key was absent, and that is the cue to add it instead.
    if (!keys.erase(std::string(stage))) keys.insert(std::string(stage));
    attachesTo.clear();
    // Rebuilding from pipeline keeps pipeline order and drops duplicates as well as keys that are
    // not default stages.
    for (auto k : BoardHarness::pipeline)
        if (keys.contains(std::string(k))) attachesTo.emplace_back(k);
}

std::optional<std::string> HarnessStageDraft::problem(const BoardHarness& harness) const {
    // Checks run in a fixed order and only the first failure is reported: empty name, length, no
    // key character, clash, no stage ticked.
    auto trimmedName = Text::trimmed(name);
    if (trimmedName.empty()) return "Name the stage.";
    if (Text::characterCount(trimmedName) > nameLimit) return "A stage name is at most 60 characters.";
    // Clashes also compare keys, so "QA Review" and "qa-review" collide even though their names
    // differ.
    auto wanted = HarnessStageDraft::keyFor(trimmedName);
    if (wanted.empty()) return "A stage name needs a letter or a digit.";
    auto lowerName = Text::lowercased(trimmedName);
    for (const auto& s : harness.stages) {
        // An edited stage skips itself, so keeping its own name is not a clash.
        if (key && s.key == *key) continue;
        if (s.key == wanted || Text::lowercased(s.name) == lowerName)
            return "This board already has a stage called " + trimmedName + ".";
    }
    if (attachesTo.empty()) return "Tick at least one stage it runs with.";
    return std::nullopt;
}

Pennoak::HarnessNewStage HarnessStageDraft::newStage() const {
    // A blank purpose sends no description at all rather than an empty one.
    auto description = Text::trimmed(purpose);
    return {.name = Text::trimmed(name),
            .attachesTo = attachesTo,
            .description = description.empty() ? std::nullopt : std::optional(description)};
}

Pennoak::HarnessStagePatch HarnessStageDraft::patch() const {
    Pennoak::HarnessStagePatch p;
    auto trimmedName = Text::trimmed(name);
    // start_.name holds the name as it was loaded, so only a trimmed name that differs from it is
    // sent.
    if (trimmedName != start_.name) p.name = trimmedName;
    if (asSet(attachesTo) != asSet(start_.attachesTo)) p.attachesTo = attachesTo;
    auto now = Text::trimmed(purpose);
    // Both sides are trimmed, so changing only the surrounding white space sends no description
    // change.
    if (now == Text::trimmed(start_.purpose)) return p;
    // A purpose emptied to white space sets clearsDescription instead of sending an empty
    // description.
    if (now.empty())
        p.clearsDescription = true;
    else
        p.description = now;
    return p;
}

std::optional<HarnessStageRemoval> HarnessStageRemoval::plan(std::string_view key, const BoardHarness& harness) {
    auto stage = harness.stage(key);
    // Only stages whose kind is "custom" can be removed; default stages and unknown keys give no
    // plan.
    if (!stage || stage->kind != "custom") return std::nullopt;
    HarnessStageRemoval out{.key = stage->key, .name = stage->name};
    for (const auto& host : stage->attachesTo) out.hosts.push_back(harness.name(host));
    for (const auto& e : harness.entries) {
        if (std::find(e.stages.begin(), e.stages.end(), key) == e.stages.end()) continue;
        std::vector<std::string> rest;
        for (const auto& s : e.stages)
            if (s != key) rest.push_back(s);
        // An entry filed only under this stage would be left with none, so it takes the stage's
        // own attachesTo instead: an entry in [qa] under a stage attached to [build, review] moves
        // to [build, review], and onlyHere counts it.
        if (rest.empty()) {
            rest = stage->attachesTo;
            ++out.onlyHere;
        }
        // Each move carries the entry's version, so the patch sent for it is checked against the
        // entry as read.
        out.moves.push_back({e.number, e.version, std::move(rest)});
    }
    return out;
}

std::string HarnessStageRemoval::question() const {
    std::string out = "Remove \u2018" + name + "\u2019?";
    if (moves.empty()) return out + " Nothing is filed under it.";
    bool one = moves.size() == 1;
    out += " Its " + std::to_string(moves.size()) + (one ? " entry stays." : " entries stay.");
    // The sentence about moving entries is added only when at least one entry had no other stage.
    if (onlyHere > 0)
        out += " Entries only in " + name + " move to the stages it ran with (" + Text::joined(hosts, ", ") + ").";
    return out;
}

std::vector<std::string> BoardHarness::customOrder() const {
    std::vector<std::string> out;
    for (const auto& s : custom()) out.push_back(s.key);
    return out;
}

std::optional<HarnessStageMove> BoardHarness::placing(std::string_view key, std::string_view onto) const {
    // Dropping a stage onto itself is not a move.
    if (key == onto) return std::nullopt;
    auto all = satellites();
    auto hostOf = [&](std::string_view k) -> std::optional<std::string> {
        for (const auto& s : all)
            if (s.stage.key == k) return s.host;
        return std::nullopt;
    };
    auto host = hostOf(key);
    // Both stages must hang off the same host; a key that is no satellite, or one under another
    // host, gives no move.
    if (!host || hostOf(onto) != host) return std::nullopt;
    auto order = customOrder();
    auto i = std::find(order.begin(), order.end(), onto);
    auto j = std::find(order.begin(), order.end(), key);
    if (i == order.end() || j == order.end()) return std::nullopt;
    // The key takes the index onto had before the erase. In [a,b,c,d], placing d onto b gives
    // [a,d,b,c] and placing a onto c gives [b,c,a,d], so a stage moved forward lands after onto
    // and one moved back lands before it.
    auto place = i - order.begin();
    order.erase(j);
    order.insert(order.begin() + place, std::string(key));
    // place is the position in the whole custom order, not among the siblings.
    return HarnessStageMove{std::string(key), std::int64_t(place), std::move(order)};
}

std::optional<HarnessStageMove> BoardHarness::moving(std::string_view satellite, std::int64_t by) const {
    auto all = satellites();
    auto self = std::find_if(all.begin(), all.end(), [&](const Satellite& s) { return s.stage.key == satellite; });
    if (self == all.end()) return std::nullopt;
    std::vector<std::string> siblings;
    for (const auto& s : all)
        if (s.host == self->host) siblings.push_back(s.stage.key);
    auto index = std::int64_t(std::find(siblings.begin(), siblings.end(), satellite) - siblings.begin());
    auto target = index + by;
    // Stepping past either end gives no move, and by 0 reaches placing with the same key, which
    // also gives none.
    if (target < 0 || target >= std::int64_t(siblings.size())) return std::nullopt;
    return placing(satellite, siblings[std::size_t(target)]);
}

bool BoardHarness::canMove(std::string_view satellite, std::int64_t by,
                           const std::optional<HarnessStageMove>& onTheWay) const {
    // No second move is offered while one is still on its way.
    return !onTheWay && moving(satellite, by).has_value();
}

BoardHarness BoardHarness::reordered(const std::vector<std::string>& order) const {
    BoardHarness out = *this;
    // Only the stages come back from the reordering; every other field of the copy stays as it
    // was.
    out.stages = Pennoak::HarnessRead{stages, {}}.reordering(order).stages;
    return out;
}
