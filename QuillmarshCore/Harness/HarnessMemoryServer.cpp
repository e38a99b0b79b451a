/*
 * Answers the harness calls from one in-memory `State` guarded by `lock_`. Every public call takes
 * the lock, logs itself through `begin` (which may throw an injected failure), validates against
 * the live stages, then changes the state. Entry writes go through `landed`, which stores the
 * entry and appends a version record to that entry's history. The live stage list keeps default
 * stages first and custom ones in running order. Positions are recomputed by `placed` on the way
 * out rather than stored. The constructor seeds the state from a read and rebuilds a version
 * history for each entry.
 */
#include "QuillmarshCore/Harness/HarnessMemoryServer.h"

#include "PennoakCore/Client/PennoakClient.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Harness/BoardHarness.h"
#include "QuillmarshCore/Harness/HarnessStageEdit.h"

#include <algorithm>
#include <set>

namespace {

using Stage = Pennoak::HarnessStage;
using Entry = Pennoak::HarnessEntry;
using Version = Pennoak::HarnessVersion;

const std::string attachSentence = "A custom stage attaches to at least one of: plan, build, design, review.";

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Stored positions go stale as stages come and go; handed out, the custom stages are numbered by
// their running order and no other stage has one.
std::vector<Stage> placed(std::vector<Stage> stages) {
    std::int64_t next = 0;
    // Example: [plan (default), qa (custom), docs (custom)] comes out with positions none, 0, 1.
    for (auto& s : stages) s.position = s.isCustom() ? std::optional(next++) : std::nullopt;
    return stages;
}

Stage placedStage(const std::vector<Stage>& stages, std::string_view key) {
    for (auto& s : placed(stages))
        if (s.key == key) return s;
    // An unknown key yields a default-constructed stage; callers pass a key they have just stored.
    return {};
}

bool holds(const std::vector<Stage>& stages, std::string_view key) {
    return std::any_of(stages.begin(), stages.end(), [&](const Stage& s) { return s.key == key; });
}

std::int64_t bodyChars(const std::optional<std::string>& body) {
    // A missing body counts as 0 characters.
    return body ? std::int64_t(Text::harnessChars(*body)) : 0;
}

std::optional<std::string> entryProblem(const std::string& title, const std::optional<std::string>& body,
                                        const std::vector<std::string>& stages, bool core,
                                        const std::vector<Stage>& live) {
    // Checks run in order and the first problem found is the one reported. A whitespace-only title
    // or body counts as empty, and a missing body counts as empty.
    if (Text::trimmed(title).empty()) return "An entry needs a title.";
    if (Text::trimmed(body.value_or("")).empty()) return "An entry needs a body.";
    if (stages.empty() && !core) return "An entry belongs to at least one stage unless it is part of the always-on core.";
    // Keys are checked only against live stages, so a key of a retired stage is refused like an
    // unknown one.
    for (const auto& key : stages)
        if (!holds(live, key)) return "No stage " + inQuotes(key) + " on this board.";
    return std::nullopt;
}

void check(const std::optional<std::string>& problem) {
    if (problem) throw APIError::invalid(*problem);
}

Pennoak::HarnessConflict versionConflict(std::int64_t current) {
    return Pennoak::HarnessConflict::version(current, "This entry has changed since you read it: it is at version " +
                                                          std::to_string(current) +
                                                          " now. Nothing was written. Read it again, then retry "
                                                          "with that version.");
}

void expectVersion(const Entry& entry, std::optional<std::int64_t> expected) {
    // With no expected version the check is skipped and the write goes ahead.
    if (expected && *expected != entry.version) throw versionConflict(entry.version);
}

// The default stages named in `keys`, in pipeline order; other words are dropped.
std::vector<std::string> attachments(const std::vector<std::string>& keys) {
    std::vector<std::string> out;
    // Walking the pipeline rather than `keys` puts the result in pipeline order and collapses
    // repeated words in `keys`.
    for (auto k : BoardHarness::pipeline)
        if (std::find(keys.begin(), keys.end(), k) != keys.end()) out.emplace_back(k);
    return out;
}

std::vector<std::string> skillsOf(const std::vector<std::string>& attached, const std::vector<Stage>& live) {
    std::vector<std::string> out;
    // Unions the skills of each attached stage in first-seen order, skipping duplicates.
    for (const auto& key : attached)
        for (const auto& s : live)
            if (s.key == key)
                for (const auto& skill : s.skills)
                    if (std::find(out.begin(), out.end(), skill) == out.end()) out.push_back(skill);
    return out;
}

Version versionOf(const Entry& e, std::string change, std::optional<std::string> note, std::string author,
                  std::optional<Date> at,
                  std::int64_t chars) {
    // Snapshots the entry's fields as they stand at `e.version`, so later edits to the entry don't
    // alter the record.
    return {.version = e.version,
            .change = std::move(change),
            .title = e.title,
            .stages = e.stages,
            .tier = e.tier,
            .core = e.core,
            .status = e.status,
            .note = std::move(note),
            .author = std::move(author),
            .at = at,
            .chars = chars,
            .body = e.body};
}

APIError notFound() { return APIError::notFound(); }

}

HarnessMemoryServer::HarnessMemoryServer(const Pennoak::HarnessRead& read, std::string author,
                                         std::function<Date()> now)
    : now_(std::move(now)) {
    state_.author = std::move(author);
    std::vector<Stage> custom;
    // A stage with `retiredAt` goes to the retired list whatever its kind. Defaults keep the
    // read's order, ahead of the custom stages.
    for (const auto& s : read.stages) {
        if (s.retiredAt)
            state_.retiredStages.push_back(s);
        else if (s.isCustom())
            custom.push_back(s);
        else
            state_.stages.push_back(s);
    }
    // Passes the custom stages through `BoardHarness` to get them in running order before
    // appending them after the defaults.
    auto ordered = BoardHarness(custom, {}).custom();
    state_.stages.insert(state_.stages.end(), ordered.begin(), ordered.end());
    for (const auto& e : read.entries) {
        state_.entries[e.number] = e;
        auto& list = state_.versions[e.number];
        // Clearing means a number repeated in the read leaves one history, built from the later
        // entry.
        list.clear();
        // The read carries no history, so one is rebuilt. An entry at version 3 gets records 1
        // "create", 2 "edit" and 3 "edit". Each record carries the current title, body and chars,
        // status "active", the server's author and `updatedAt`. Version 0 still yields one record,
        // because of the `max`.
        for (std::int64_t v = 1; v <= std::max<std::int64_t>(e.version, 1); ++v) {
            auto at = e;
            at.version = v;
            at.status = "active";
            list.push_back(versionOf(at, v == 1 ? "create" : "edit", std::nullopt, state_.author, e.updatedAt, e.chars));
        }
    }
}

void HarnessMemoryServer::begin(State& state, std::string line, Kind kind) const {
    // The line is logged before any failure is thrown, so refused calls also appear in `log()`.
    state.calls.push_back(std::move(line));
    // The standing failure wins over a pending one-shot write failure, which stays waiting.
    if (state.failure) std::rethrow_exception(state.failure);
    if (kind == Kind::write && state.nextWriteFailure) {
        // `exchange` clears the failure as it is taken, so it fires on one write only; reads never
        // consume it.
        auto error = std::exchange(state.nextWriteFailure, nullptr);
        std::rethrow_exception(error);
    }
}

Pennoak::HarnessEntry& HarnessMemoryServer::stored(std::int64_t number) const {
    // Returns a reference into the map. Entries are never erased, so it stays valid for the locked
    // call.
    auto found = state_.entries.find(number);
    if (found == state_.entries.end()) throw notFound();
    return found->second;
}

Pennoak::HarnessEntryWrite HarnessMemoryServer::landed(Entry entry, std::string change,
                                                       std::optional<std::string> note, std::string author) const {
    // Inserts or overwrites; the version record is built from the entry as stored.
    state_.entries[entry.number] = entry;
    auto version = versionOf(entry, std::move(change), std::move(note), std::move(author), entry.updatedAt,
                             bodyChars(entry.body));
    state_.versions[entry.number].push_back(version);
    return {true, entry, version};
}

void HarnessMemoryServer::fail(std::exception_ptr error) {
    std::lock_guard guard(lock_);
    state_.failure = std::move(error);
}

void HarnessMemoryServer::failNextWrite(std::exception_ptr error) {
    std::lock_guard guard(lock_);
    state_.nextWriteFailure = std::move(error);
}

std::vector<std::string> HarnessMemoryServer::log() const {
    std::lock_guard guard(lock_);
    return state_.calls;
}

std::string HarnessMemoryServer::author() const {
    std::lock_guard guard(lock_);
    return state_.author;
}

void HarnessMemoryServer::setAuthor(std::string author) {
    std::lock_guard guard(lock_);
    state_.author = std::move(author);
}

void HarnessMemoryServer::edit(std::int64_t number, const std::string& by,
                               const std::function<void(Pennoak::HarnessEntry&)>& change) {
    std::lock_guard guard(lock_);
    auto found = state_.entries.find(number);
    // An unknown number is ignored silently. There is no `begin` call, so this is neither logged
    // nor subject to injected failures.
    if (found == state_.entries.end()) return;
    auto e = found->second;
    change(e);
    // The version comes from the stored entry, so `change` can't set it. Chars and `updatedAt` are
    // recomputed after `change` runs.
    e.version = found->second.version + 1;
    e.chars = bodyChars(e.body);
    e.updatedAt = now_();
    landed(std::move(e), "edit", std::nullopt, by);
}

Pennoak::HarnessRead HarnessMemoryServer::harness(std::string_view board) const {
    return harness(board, Pennoak::HarnessReadStatus::active);
}

Pennoak::HarnessRead HarnessMemoryServer::harness(std::string_view, Pennoak::HarnessReadStatus status) const {
    std::lock_guard guard(lock_);
    begin(state_, "read", Kind::read);
    using S = Pennoak::HarnessReadStatus;
    Pennoak::HarnessRead out{placed(state_.stages), {}};
    // Retired stages follow the live ones, without positions, for any status other than active.
    if (status != S::active) out.stages.insert(out.stages.end(), state_.retiredStages.begin(), state_.retiredStages.end());
    for (const auto& [number, e] : state_.entries) {
        bool active = e.status == "active";
        // `all` returns every entry, `active` returns active ones, and any other status returns
        // only entries that aren't active.
        if (status == S::all || (status == S::active) == active) out.entries.push_back(e);
    }
    return out;
}

Pennoak::HarnessEntry HarnessMemoryServer::harnessEntry(std::string_view, std::int64_t number) const {
    std::lock_guard guard(lock_);
    begin(state_, "entry " + std::to_string(number), Kind::read);
    return stored(number);
}

std::vector<Pennoak::HarnessVersion> HarnessMemoryServer::harnessVersions(std::string_view,
                                                                          std::int64_t number) const {
    std::lock_guard guard(lock_);
    begin(state_, "versions " + std::to_string(number), Kind::read);
    auto found = state_.versions.find(number);
    if (found == state_.versions.end()) throw notFound();
    return found->second;
}

Pennoak::HarnessEntryWrite HarnessMemoryServer::createHarnessEntry(std::string_view,
                                                                   const Pennoak::HarnessNewEntry& entry) const {
    std::lock_guard guard(lock_);
    begin(state_, "create", Kind::write);
    check(entryProblem(entry.title, entry.body, entry.stages, entry.core, state_.stages));
    // Retired entries stay in the map, so numbers are never reused. With entries 1, 2 and 5, the
    // next is 6.
    auto number = state_.entries.empty() ? 1 : state_.entries.rbegin()->first + 1;
    auto at = now_();
    Entry e{.number = number,
            .kind = entry.kind,
            .title = entry.title,
            .stages = entry.stages,
            .tier = entry.kind == "rule" ? std::optional(entry.tier.value_or("judgement")) : std::nullopt,
            .core = entry.core,
            .status = "active",
            .version = 1,
            .chars = std::int64_t(Text::harnessChars(entry.body)),
            .body = entry.body,
            .createdAt = at,
            .updatedAt = at};
    return landed(std::move(e), "create", entry.note, state_.author);
}

Pennoak::HarnessEntryWrite HarnessMemoryServer::editHarnessEntry(std::string_view, std::int64_t number,
                                                                 const Pennoak::HarnessEntryPatch& patch) const {
    std::lock_guard guard(lock_);
    begin(state_, "edit " + std::to_string(number), Kind::write);
    const auto& before = stored(number);
    // An empty patch is refused before the retired and version checks.
    if (patch.isEmpty())
        throw APIError::invalid("Nothing to change: pass at least one of title, body, stages, tier, core.");
    if (before.status == "retired") throw APIError::invalid("This entry is retired; retired entries can't be edited.");
    expectVersion(before, patch.expectedVersion);
    // `before` is a reference into the map, so changes are made on a copy and nothing is stored
    // until `landed`.
    auto e = before;
    if (patch.title) e.title = *patch.title;
    if (patch.body) e.body = *patch.body;
    if (patch.stages) e.stages = *patch.stages;
    if (patch.tier) e.tier = *patch.tier;
    if (patch.core) e.core = *patch.core;
    check(entryProblem(e.title, e.body, e.stages, e.core, state_.stages));
    // Stages compare as sets: ["plan","review"] against ["review","plan"] counts as unchanged.
    auto sameStages = std::set(e.stages.begin(), e.stages.end()) == std::set(before.stages.begin(), before.stages.end());
    if (e.title == before.title && e.body == before.body && sameStages && e.tier == before.tier && e.core == before.core)
        return {false, before, std::nullopt};
    e.version += 1;
    e.chars = bodyChars(e.body);
    e.updatedAt = now_();
    return landed(std::move(e), "edit", patch.note, state_.author);
}

Pennoak::HarnessEntryWrite HarnessMemoryServer::retireHarnessEntry(std::string_view, std::int64_t number,
                                                                   const Pennoak::HarnessRetire& retire) const {
    std::lock_guard guard(lock_);
    begin(state_, "retire " + std::to_string(number), Kind::write);
    auto e = stored(number);
    // Retiring twice lands where the first one did, whatever version the caller read.
    if (e.status == "retired") return {false, e, std::nullopt};
    // The version is checked only after the already-retired shortcut, so a repeat retire with a
    // stale version still succeeds.
    expectVersion(e, retire.expectedVersion);
    e.status = "retired";
    e.version += 1;
    e.retiredAt = now_();
    e.updatedAt = e.retiredAt;
    return landed(std::move(e), "retire", retire.note, state_.author);
}

Pennoak::HarnessEntryWrite HarnessMemoryServer::unretireHarnessEntry(std::string_view, std::int64_t number,
                                                                     const Pennoak::HarnessRetire& retire) const {
    std::lock_guard guard(lock_);
    begin(state_, "unretire " + std::to_string(number), Kind::write);
    auto e = stored(number);
    // Here the version is checked before the status, so a stale version on an active entry reports
    // a conflict, not "isn't retired".
    expectVersion(e, retire.expectedVersion);
    if (e.status != "retired")
        throw APIError::invalid("Harness entry #" + std::to_string(number) +
                                " isn't retired, so there is nothing to bring back. Nothing was written.");
    std::vector<std::string> kept;
    // Stages retired since the entry was retired are dropped. A core entry may come back with no
    // stages at all.
    for (const auto& key : e.stages)
        if (holds(state_.stages, key)) kept.push_back(key);
    if (kept.empty() && !e.core)
        throw APIError::invalid("Every stage this entry was filed under has been retired (" +
                                Text::joined(e.stages, ", ") + "), so it would belong nowhere. Nothing was changed.");
    e.stages = std::move(kept);
    e.status = "active";
    e.retiredAt.reset();
    e.version += 1;
    e.updatedAt = now_();
    return landed(std::move(e), "unretire", retire.note, state_.author);
}

Pennoak::HarnessStage HarnessMemoryServer::createHarnessStage(std::string_view,
                                                              const Pennoak::HarnessNewStage& stage) const {
    std::lock_guard guard(lock_);
    begin(state_, "create stage", Kind::write);
    auto name = Text::trimmed(stage.name);
    // The key is derived from the trimmed name. A name that yields an empty key is refused.
    auto key = HarnessStageDraft::keyFor(name);
    if (key.empty()) throw APIError::invalid("A stage needs a name.");
    // Keys are unique across live and retired stages, so a retired stage's key can't be taken
    // again.
    if (holds(state_.stages, key) || holds(state_.retiredStages, key))
        throw APIError::invalid("This board already has a stage " + inQuotes(key) + ".");
    auto attached = attachments(stage.attachesTo);
    if (attached.empty()) throw APIError::invalid(attachSentence);
    auto at = now_();
    state_.stages.push_back({.key = key,
                             .name = name,
                             .kind = "custom",
                             .attachesTo = attached,
                             .skills = skillsOf(attached, state_.stages),
                             .description = stage.description,
                             .createdAt = at,
                             .updatedAt = at});
    return placedStage(state_.stages, key);
}

Pennoak::HarnessStage HarnessMemoryServer::editHarnessStage(std::string_view, std::string_view key,
                                                            const Pennoak::HarnessStagePatch& patch) const {
    std::lock_guard guard(lock_);
    begin(state_, "edit stage " + std::string(key), Kind::write);
    // A retired key is reported as retired before the live list is searched.
    if (holds(state_.retiredStages, key)) throw APIError::invalid("This stage is retired.");
    auto found = std::find_if(state_.stages.begin(), state_.stages.end(), [&](const Stage& s) { return s.key == key; });
    if (found == state_.stages.end()) throw notFound();
    if (!found->isCustom()) throw APIError::invalid("Default stages can't be changed.");
    if (patch.isEmpty())
        throw APIError::invalid("Nothing to change: pass at least one of name, attachesTo, description, position.");
    // Negative positions are refused. Positions past the end are clamped below.
    if (patch.position && *patch.position < 0)
        throw APIError::invalid(inQuotes("position") + " must be a whole number, 0 or more.");
    std::vector<std::string> attached;
    if (patch.attachesTo) {
        attached = attachments(*patch.attachesTo);
        if (attached.empty()) throw APIError::invalid(attachSentence);
    }
    auto s = *found;
    if (patch.position) {
        // `found` is invalid after the erase, which is why `s` was copied first and the stage is
        // found by key again below.
        state_.stages.erase(found);
        // The stable partition keeps defaults first and both groups in their order. Insertion is
        // at first custom plus min(position, other customs). With customs [a, b, c], moving a to 5
        // gives [b, c, a]; moving c to 0 gives [c, a, b].
        auto firstCustom = std::stable_partition(state_.stages.begin(), state_.stages.end(),
                                                 [](const Stage& t) { return !t.isCustom(); });
        auto others = std::int64_t(state_.stages.end() - firstCustom);
        state_.stages.insert(firstCustom + std::min(*patch.position, others), s);
    }
    if (patch.name) s.name = *patch.name;
    if (patch.attachesTo) {
        s.attachesTo = attached;
        s.skills = skillsOf(attached, state_.stages);
    }
    if (patch.description)
        s.description = patch.description;
    else if (patch.clearsDescription)
        s.description.reset();
    s.updatedAt = now_();
    *std::find_if(state_.stages.begin(), state_.stages.end(), [&](const Stage& t) { return t.key == key; }) = s;
    return placedStage(state_.stages, key);
}

Pennoak::HarnessStage HarnessMemoryServer::retireHarnessStage(std::string_view, std::string_view key) const {
    std::lock_guard guard(lock_);
    begin(state_, "retire stage " + std::string(key), Kind::write);
    // Retiring a retired stage returns it as stored, without error, before any other check.
    for (const auto& s : state_.retiredStages)
        if (s.key == key) return s;
    auto found = std::find_if(state_.stages.begin(), state_.stages.end(), [&](const Stage& s) { return s.key == key; });
    if (found == state_.stages.end()) throw notFound();
    if (!found->isCustom()) throw APIError::invalid("Default stages can't be retired.");
    std::vector<std::int64_t> holding;
    std::vector<std::string> numbers;
    for (const auto& [number, e] : state_.entries)
        if (e.status == "active" && std::find(e.stages.begin(), e.stages.end(), key) != e.stages.end()) {
            holding.push_back(number);
            // The map is ordered, so the numbers in the message are ascending.
            numbers.push_back("#" + std::to_string(number));
        }
    if (!holding.empty())
        throw Pennoak::HarnessConflict::stageInUse(
            holding, "Stage " + inQuotes(key) + " still holds active entries (" + Text::joined(numbers, ", ") +
                         "). Move them to another stage or retire them first. Nothing was changed.");
    auto s = *found;
    state_.stages.erase(found);
    s.retiredAt = now_();
    // Retired stages carry no position, matching how `harness` hands them out.
    s.position.reset();
    state_.retiredStages.push_back(s);
    return s;
}
