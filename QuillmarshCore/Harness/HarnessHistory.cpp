/*
 * Turns an entry's stored versions into history rows and restore patches. `rows` sorts the
 * versions by number, pairs each with the one before it, asks `change` for a phrase and hands the
 * list back newest first. `change` picks one phrase per version: a restore note wins, then the
 * create, retire and unretire kinds, and otherwise a comma-joined list of what moved in tier,
 * stages, core, title and body. `restore` builds a patch of only the fields that differ, stamped
 * with the restore note and the entry's current version.
 */
#include "QuillmarshCore/Harness/HarnessHistory.h"

#include "Platform/Text.h"

#include <algorithm>
#include <set>

namespace {

// `restoreNote` writes this prefix and `change` looks for it, so a restore reads as its own note
// in the history; the two must stay in step.
constexpr std::string_view restorePrefix = "restored from v";

using HarnessStages::asSet;

// The keys of `from` that `other` lacks, in `from`'s order, by their display names.
std::vector<std::string> lacking(const std::vector<std::string>& from, const std::vector<std::string>& other,
                                 const BoardHarness& harness) {
    // Each key of `from` is searched for in `other`, so a key repeated in `from` is named once per
    // repeat.
    std::vector<std::string> names;
    for (const auto& key : from)
        if (std::find(other.begin(), other.end(), key) == other.end()) names.push_back(harness.name(key));
    return names;
}

std::string tierWord(const std::optional<std::string>& tier) {
    auto known = HarnessTiers::of(tier);
    // An absent tier and a tier `HarnessTiers::of` does not know both read as "none".
    return known ? std::string(HarnessTiers::word(*known)) : "none";
}

}

std::string HarnessHistory::restoreNote(std::int64_t version) {
    return std::string(restorePrefix) + std::to_string(version);
}

std::optional<Pennoak::HarnessEntryPatch> HarnessHistory::restore(const Pennoak::HarnessVersion& version,
                                                                  const Pennoak::HarnessEntry& entry) {
    Pennoak::HarnessEntryPatch p;
    // Body and tier are copied only when the version holds them, and stages are compared as sets,
    // so a version listing {b, a} over an entry with {a, b} adds no stages field.
    if (version.title != entry.title) p.title = version.title;
    if (version.body && version.body != entry.body) p.body = version.body;
    if (asSet(version.stages) != asSet(entry.stages)) p.stages = version.stages;
    if (version.tier && version.tier != entry.tier) p.tier = version.tier;
    if (version.core != entry.core) p.core = version.core;
    // The note and expected version are set only after this test, so they never make an otherwise
    // empty patch count as a change.
    if (p.isEmpty()) return std::nullopt;
    p.note = restoreNote(version.version);
    // The patch stands on the entry as it is now, so the service can refuse it if the entry moves
    // on before it lands.
    p.expectedVersion = entry.version;
    return p;
}

std::vector<HarnessHistory::Row> HarnessHistory::rows(std::vector<Pennoak::HarnessVersion> versions,
                                                      const BoardHarness& harness) {
    // Stable, so versions sharing a number keep their input order before the list is reversed.
    std::stable_sort(versions.begin(), versions.end(),
                     [](const auto& a, const auto& b) { return a.version < b.version; });
    std::vector<Row> out;
    for (std::size_t i = 0; i < versions.size(); ++i)
        out.push_back({versions[i], change(versions[i], i == 0 ? nullptr : &versions[i - 1], harness)});
    std::reverse(out.begin(), out.end());
    return out;
}

std::string HarnessHistory::change(const Pennoak::HarnessVersion& version, const Pennoak::HarnessVersion* before,
                                   const BoardHarness& harness) {
    // Checked before the change kind, so a restore reads as its note whatever kind the service
    // gave it.
    if (version.note && version.note->starts_with(restorePrefix)) return *version.note;
    if (version.change == "create") return "created";
    if (version.change == "retire") return "retired";
    if (version.change == "unretire") {
        // The stages the previous version had that this one lacks. For example, before {a, b} and
        // now {a} gives "restored, without" and the display name of b.
        auto gone = before ? lacking(before->stages, version.stages, harness) : std::vector<std::string>{};
        if (gone.empty()) return "restored";
        return "restored, without " + Text::joined(gone, ", ") + " (retired since)";
    }
    // A plain edit with nothing to compare against.
    if (!before) return "edited";
    std::vector<std::string> phrases;
    // A tier phrase is written only when the new tier is a known one; a change to no tier or an
    // unknown tier adds nothing here.
    if (version.tier != before->tier && HarnessTiers::of(version.tier))
        phrases.push_back("tier " + tierWord(before->tier) + " → " + tierWord(version.tier));
    auto added = lacking(version.stages, before->stages, harness);
    auto removed = lacking(before->stages, version.stages, harness);
    // Stages both gained and lost read as "moved to" the gained ones; gained only as "added to";
    // lost only as "taken out of".
    if (!added.empty())
        phrases.push_back((removed.empty() ? "added to " : "moved to ") + Text::joined(added, ", "));
    else if (!removed.empty())
        phrases.push_back("taken out of " + Text::joined(removed, ", "));
    if (version.core != before->core) phrases.push_back(version.core ? "made core" : "taken out of core");
    if (version.title != before->title) phrases.push_back("renamed");
    // The body is compared only when both versions carry one.
    if (version.body && before->body && version.body != before->body) phrases.push_back("edited");
    // "edited" also covers a change none of the tests above noticed.
    return phrases.empty() ? "edited" : Text::joined(phrases, ", ");
}
