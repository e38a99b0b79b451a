// Local change tracking: the baseline, the stamps, and the pass that queues what changed.
#include "PennoakCore/Time/Store.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Whether two versions are the same record once the fields change tracking ignores are set aside
// on both: the stamp always, and an entry's app activity, which never leaves the machine. The
// fields are moved out and back rather than copied, so a pass over many records copies nothing.
template <class R>
bool sameRecord(R& a, R& b) {
    auto aStamp = std::exchange(a.updatedAt, std::nullopt);
    auto bStamp = std::exchange(b.updatedAt, std::nullopt);
    bool same;
    if constexpr (std::is_same_v<R, TimeEntry>) {
        auto aActivity = std::exchange(a.activity, std::nullopt);
        auto bActivity = std::exchange(b.activity, std::nullopt);
        same = a == b;
        a.activity = std::move(aActivity);
        b.activity = std::move(bActivity);
    } else {
        same = a == b;
    }
    a.updatedAt = aStamp;
    b.updatedAt = bStamp;
    return same;
}

// Whether the baseline's copy of a record the pass finds unchanged still differs from it in the
// fields the comparison sets aside, and so must be brought up to date.
template <class R>
bool asideDiffers(const R& record, const R& known) {
    if (record.updatedAt != known.updatedAt) return true;
    if constexpr (std::is_same_v<R, TimeEntry>) return record.activity != known.activity;
    return false;
}

// One record kind: stamps and marks what is new or changed, turns what went into tombstones, and
// brings the baseline up to date. The records are reached through pointers, so the own and the
// Tollgrave entries are one list without being copied into one. The baseline keeps the first
// record of each id; only the copies that are out of step are written, after the pass, so a
// repeated id is compared with what was known before it, as the first one was.
template <SyncRecord R>
bool diff(const std::vector<R*>& current, std::unordered_map<std::string, R>& baseline, std::set<std::string>& dirty,
          std::vector<Tombstone>& tombstones, Store::Instant now) {
    bool changed = false;
    std::unordered_set<std::string_view> seen;
    seen.reserve(current.size());
    std::size_t stillKnown = 0;  // ids of the baseline found again
    std::vector<R*> follow;      // first records of their id whose baseline copy is to be written
    for (R* record : current) {
        bool first = seen.insert(record->id).second;
        auto known = baseline.find(record->id);
        if (first && known != baseline.end()) ++stillKnown;
        if (known != baseline.end() && sameRecord(*record, known->second)) {
            if (first && asideDiffers(*record, known->second)) follow.push_back(record);
            continue;
        }
        auto after = known != baseline.end() && known->second.updatedAt ? known->second.updatedAt : record->updatedAt;
        record->updatedAt = Store::stamp(after, now);
        dirty.insert(record->id);
        dropTombstones(tombstones, record->id);
        changed = true;
        if (first) follow.push_back(record);
    }
    if (stillKnown < baseline.size()) {
        std::vector<std::string> gone;
        for (const auto& [id, record] : baseline) {
            if (seen.contains(id)) continue;
            dirty.erase(id);
            dropTombstones(tombstones, id);
            tombstones.push_back({id, Store::stamp(record.updatedAt, now)});
            gone.push_back(id);
            changed = true;
        }
        for (const auto& id : gone) baseline.erase(id);
    }
    for (R* record : follow) baseline.insert_or_assign(record->id, *record);
    return changed;
}

template <class R>
std::vector<R*> pointers(std::vector<R>& list) {
    std::vector<R*> out;
    out.reserve(list.size());
    for (auto& record : list) out.push_back(&record);
    return out;
}

template <class R>
std::unordered_map<std::string, R> byId(const std::vector<R>& first, const std::vector<R>& then = {}) {
    std::unordered_map<std::string, R> out;
    for (const auto& record : first) out.try_emplace(record.id, record);
    for (const auto& record : then) out.try_emplace(record.id, record);
    return out;
}

}

Date Store::stamp(std::optional<Date> after, Instant now) {
    Date t = std::chrono::floor<std::chrono::milliseconds>(now);
    if (after && *after >= t) return *after + std::chrono::milliseconds(1);
    return t;
}

std::optional<bool> Store::trackLocalChanges(Instant now) {
    // Nothing was changed since the baseline was taken, so nothing can differ from it.
    if (!changedSinceBaseline_) return std::nullopt;
    SyncOutbox outbox = sync_.outbox;
    bool changed = false;

    if (diff(pointers(projects_), baseline_.projects, outbox.projects, outbox.deletedProjects, now)) {
        changed = true;
        edit(projects_, [](auto&) {}, Property::projects);
    }
    auto entries = pointers(entries_);
    std::size_t own = entries.size();
    for (auto& entry : tollgraveEntries_) entries.push_back(&entry);
    std::vector<std::optional<Date>> before;
    before.reserve(entries.size());
    for (auto* entry : entries) before.push_back(entry->updatedAt);
    if (diff(entries, baseline_.entries, outbox.entries, outbox.deletedEntries, now)) {
        changed = true;
        // Only a list whose records were stamped has changed for its observers.
        bool ownStamped = false, tollgraveStamped = false;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i]->updatedAt != before[i]) (i < own ? ownStamped : tollgraveStamped) = true;
        if (ownStamped) edit(entries_, [](auto&) {}, Property::entries);
        if (tollgraveStamped) edit(tollgraveEntries_, [](auto&) {}, Property::tollgraveEntries);
    }
    if (diff(pointers(invoices_), baseline_.invoices, outbox.invoices, outbox.deletedInvoices, now)) {
        changed = true;
        edit(invoices_, [](auto&) {}, Property::invoices);
    }
    if (!sameRecord(business_, baseline_.business)) {
        edit(business_, [&](BusinessDetails& b) { b.updatedAt = stamp(baseline_.business.updatedAt, now); },
             Property::business);
        outbox.business = true;
        changed = true;
    }
    if (changed) publish(sync_.outbox, std::move(outbox), Property::sync);
    baseline_.business = business_;

    auto running = runningIds();
    std::set<std::string> runningSet(running.begin(), running.end());
    bool runningChanged = runningSet != baseline_.runningIds;
    baseline_.runningIds = std::move(runningSet);
    changedSinceBaseline_ = false;
    if (!changed) return std::nullopt;
    return runningChanged;
}

void Store::rebaseline() {
    baseline_.projects = byId(projects_);
    baseline_.entries = byId(entries_, tollgraveEntries_);
    baseline_.invoices = byId(invoices_);
    baseline_.business = business_;
    auto running = runningIds();
    baseline_.runningIds = std::set<std::string>(running.begin(), running.end());
    changedSinceBaseline_ = false;
}

void Store::rebaselinePulled(const std::optional<EntryMerge>& merged) {
    if (!merged || merged->removed) return rebaseline();
    baseline_.projects = byId(projects_);
    baseline_.invoices = byId(invoices_);
    baseline_.business = business_;
    // The rest of the entries are as the baseline knew them when the pull began.
    for (const auto& slot : merged->written) {
        const TimeEntry& entry = (slot.tollgrave ? tollgraveEntries_ : entries_)[slot.at];
        baseline_.entries.insert_or_assign(entry.id, entry);
    }
    auto running = runningIds();
    baseline_.runningIds = std::set<std::string>(running.begin(), running.end());
    changedSinceBaseline_ = false;
}
