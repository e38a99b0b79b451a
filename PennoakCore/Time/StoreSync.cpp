// The store's side of sync: merging a pulled page, building push bodies from the outbox, and
// settling the outbox from the service's answer.
#include "PennoakCore/Time/Store.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace {

// The first tombstone for `id`, or the end.
std::vector<Tombstone>::iterator tombstoneFor(std::vector<Tombstone>& tombstones, const std::string& id) {
    return std::ranges::find(tombstones, id, &Tombstone::id);
}

// One kind of pulled records into the local list, in one pass over the page. Dates compare as
// optionals, so a missing stamp is earlier than any and ties with another missing one. `combine`
// makes the record to store from the pulled one and the local one it replaces (null for a new one).
template <SyncRecord R, class Combine>
void merge(const std::vector<R>& pulled, std::vector<R>& local, std::set<std::string>& dirty,
           std::vector<Tombstone>& tombstones, Combine combine) {
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(local.size() + pulled.size());
    for (std::size_t i = 0; i < local.size(); ++i) index.try_emplace(local[i].id, i);
    for (const R& record : pulled) {
        if (auto tombstone = tombstoneFor(tombstones, record.id); tombstone != tombstones.end()) {
            // A local deletion not yet pushed wins a tie.
            if (!(record.updatedAt > std::optional<Date>(tombstone->updatedAt))) continue;
            tombstones.erase(tombstone);
        }
        if (auto found = index.find(record.id); found != index.end()) {
            R& mine = local[found->second];
            if (record.updatedAt >= mine.updatedAt) {
                mine = combine(record, &mine);
                dirty.erase(record.id);
            } else {
                dirty.insert(record.id);  // the local version goes back to the service
            }
        } else {
            local.push_back(combine(record, nullptr));
            index.emplace(record.id, local.size() - 1);
            dirty.erase(record.id);
        }
    }
}

// A deletion by the service: a record with unsent changes stays and is remembered, any other goes.
template <SyncRecord R>
void deleteRemotely(const std::string& id, std::vector<R>& local, const std::set<std::string>& dirty,
                    std::vector<Tombstone>& tombstones, std::set<std::string>& remoteDeleted) {
    dropTombstones(tombstones, id);
    if (std::ranges::find(local, id, &R::id) == local.end()) return;
    if (dirty.contains(id))
        remoteDeleted.insert(id);
    else
        std::erase_if(local, [&](const R& record) { return record.id == id; });
}

template <class R>
R unchanged(const R& pulled, const R*) {
    return pulled;
}

// App activity is recorded here and never comes from the service.
TimeEntry withActivity(const TimeEntry& pulled, const TimeEntry* mine) {
    TimeEntry out = pulled;
    out.activity = mine ? mine->activity : std::nullopt;
    return out;
}

// Records of `list` whose ids are in `ids`, in list order, each id once, while the budget lasts.
template <class R>
std::vector<R> take(const std::vector<const std::vector<R>*>& lists, const std::set<std::string>& ids, int& budget) {
    std::vector<R> out;
    if (budget <= 0 || ids.empty()) return out;
    std::unordered_set<std::string> taken;
    for (const auto* list : lists) {
        for (const R& record : *list) {
            if (budget < 1) return out;
            if (!ids.contains(record.id) || !taken.insert(record.id).second) continue;
            out.push_back(record);
            --budget;
        }
    }
    return out;
}

// The tombstones to send: none for a record that exists again, the latest per id (the first of
// equal ones), earliest first, while the budget lasts.
template <class R>
std::vector<Tombstone> tombs(const std::vector<Tombstone>& tombstones, const std::vector<const std::vector<R>*>& live,
                             int& budget) {
    std::unordered_set<std::string> liveIds;
    for (const auto* list : live)
        for (const R& record : *list) liveIds.insert(record.id);
    std::vector<Tombstone> kept;
    std::unordered_map<std::string, std::size_t> keptAt;
    for (const auto& tombstone : tombstones) {
        if (liveIds.contains(tombstone.id)) continue;
        auto [at, added] = keptAt.try_emplace(tombstone.id, kept.size());
        if (added)
            kept.push_back(tombstone);
        else if (tombstone.updatedAt > kept[at->second].updatedAt)
            kept[at->second] = tombstone;
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Tombstone& a, const Tombstone& b) { return a.updatedAt < b.updatedAt; });
    if (budget < 0) budget = 0;
    if (kept.size() > std::size_t(budget)) kept.resize(std::size_t(budget));
    budget -= int(kept.size());
    return kept;
}

// Ids of `sent` whose stored record still has the stamp that went out leave `dirty`.
template <class R>
void settle(const std::vector<R>& sent, const std::vector<const std::vector<R>*>& current, std::set<std::string>& dirty) {
    if (sent.empty()) return;
    std::unordered_map<std::string, std::optional<Date>> stamps;
    for (const auto* list : current)
        for (const R& record : *list) stamps.try_emplace(record.id, record.updatedAt);
    for (const R& record : sent) {
        auto found = stamps.find(record.id);
        if (found != stamps.end() && found->second == record.updatedAt) dirty.erase(record.id);
    }
}

void removeSent(std::vector<Tombstone>& outbox, const std::vector<Tombstone>& sent) {
    std::erase_if(outbox, [&](const Tombstone& t) { return std::ranges::find(sent, t) != sent.end(); });
}

}

void Store::applyRemote(const SyncPull& page, Date now) {
    auto running = runningIds();
    if (!running.empty() && runningWillChange) {
        auto isRunning = [&](const std::string& id) { return std::ranges::find(running, id) != running.end(); };
        bool touches = std::ranges::any_of(page.entries, [&](const TimeEntry& e) { return isRunning(e.id) || !e.end; }) ||
                       std::ranges::any_of(page.deleted.entries, isRunning);
        if (touches) runningWillChange(running, now);
    }
    if (auto tracked = trackLocalChanges(now)) localChanges_.notify(*tracked);

    SyncOutbox outbox = sync_.outbox;
    std::set<std::string> remoteDeleted = sync_.remoteDeleted;

    edit(projects_, [&](auto& list) { merge(page.projects, list, outbox.projects, outbox.deletedProjects, unchanged<Project>); },
         Property::projects);
    edit(invoices_, [&](auto& list) { merge(page.invoices, list, outbox.invoices, outbox.deletedInvoices, unchanged<Invoice>); },
         Property::invoices);
    if (page.business) {
        if (page.business->updatedAt >= business_.updatedAt) {
            publish(business_, *page.business, Property::business);
            outbox.business = false;
        } else {
            outbox.business = true;
        }
    }
    auto merged = mergeEntries(page, outbox, remoteDeleted);
    if (!merged) {
        // An entry changing sides takes the place the two lists joined give it, so they are joined.
        std::vector<TimeEntry> combined = entries_;
        combined.insert(combined.end(), tollgraveEntries_.begin(), tollgraveEntries_.end());
        merge(page.entries, combined, outbox.entries, outbox.deletedEntries, withActivity);
        for (const auto& id : page.deleted.entries)
            deleteRemotely(id, combined, outbox.entries, outbox.deletedEntries, remoteDeleted);
        splitEntries(std::move(combined));
    }
    if (!page.deleted.invoices.empty())
        edit(invoices_, [&](auto& list) {
            for (const auto& id : page.deleted.invoices)
                deleteRemotely(id, list, outbox.invoices, outbox.deletedInvoices, remoteDeleted);
        }, Property::invoices);
    // A project that entries still use stays whatever its outbox mark, and is sent back below.
    std::vector<std::string> inUse;
    if (!page.deleted.projects.empty())
        edit(projects_, [&](auto& list) {
            for (const auto& id : page.deleted.projects) {
                if (std::ranges::find(list, id, &Project::id) != list.end() && hasEntries(id)) {
                    dropTombstones(outbox.deletedProjects, id);
                    inUse.push_back(id);
                } else {
                    deleteRemotely(id, list, outbox.projects, outbox.deletedProjects, remoteDeleted);
                }
            }
        }, Property::projects);
    publish(sync_, SyncState{sync_.ownerId, sync_.ownerName, std::move(outbox), std::move(remoteDeleted)}, Property::sync);
    rebaselinePulled(merged);

    // A project the service deleted while entries still use it goes back to the service.
    if (!inUse.empty()) {
        SyncOutbox marked = sync_.outbox;
        edit(projects_, [&](auto& list) {
            for (const auto& id : inUse) {
                auto project = std::ranges::find(list, id, &Project::id);
                if (project == list.end()) continue;
                project->updatedAt = stamp(project->updatedAt, now);
                marked.projects.insert(id);
            }
        }, Property::projects);
        publish(sync_.outbox, std::move(marked), Property::sync);
        rebaselinePulled(EntryMerge{});
    }
    persist();
    if (!inUse.empty()) localChanges_.notify(false);
    endDuplicateTimers();
}

std::optional<Store::EntryMerge> Store::mergeEntries(const SyncPull& page, SyncOutbox& outbox,
                                                    std::set<std::string>& remoteDeleted) {
    // Pending edits were tracked first, so the baseline knows every entry the lists hold: it tells,
    // without a pass over the lists, whether a pulled entry is new and on which side a held one is.
    std::unordered_map<std::string_view, bool> sides;
    sides.reserve(page.entries.size());
    for (const auto& record : page.entries) {
        auto [side, added] = sides.try_emplace(record.id, record.isTollgrave());
        if (!added) {
            if (side->second != record.isTollgrave()) return std::nullopt;
            continue;
        }
        auto held = baseline_.entries.find(record.id);
        if (held != baseline_.entries.end() && held->second.isTollgrave() != record.isTollgrave()) return std::nullopt;
    }

    // The places of the page's new entries; the places of all entries once the page reaches a held
    // one (the first of each id, own before Tollgrave, as the joined lists would find it).
    std::unordered_map<std::string, EntrySlot> index;
    bool indexed = false;
    auto slotOf = [&](const std::string& id) -> std::optional<EntrySlot> {
        if (auto found = index.find(id); found != index.end()) return found->second;
        if (indexed || !baseline_.entries.contains(id)) return std::nullopt;
        index.reserve(entries_.size() + tollgraveEntries_.size() + page.entries.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) index.try_emplace(entries_[i].id, EntrySlot{false, i});
        for (std::size_t i = 0; i < tollgraveEntries_.size(); ++i) index.try_emplace(tollgraveEntries_[i].id, EntrySlot{true, i});
        indexed = true;
        if (auto found = index.find(id); found != index.end()) return found->second;
        return std::nullopt;
    };

    EntryMerge out;
    bool ownChanged = false, tollgraveChanged = false;
    auto changed = [&](bool tollgrave) { (tollgrave ? tollgraveChanged : ownChanged) = true; };
    for (const TimeEntry& record : page.entries) {
        if (auto tombstone = tombstoneFor(outbox.deletedEntries, record.id); tombstone != outbox.deletedEntries.end()) {
            // A local deletion not yet pushed wins a tie.
            if (!(record.updatedAt > std::optional<Date>(tombstone->updatedAt))) continue;
            outbox.deletedEntries.erase(tombstone);
        }
        if (auto slot = slotOf(record.id)) {
            TimeEntry& mine = (slot->tollgrave ? tollgraveEntries_ : entries_)[slot->at];
            if (record.updatedAt >= mine.updatedAt) {
                if (TimeEntry next = withActivity(record, &mine); next != mine) {
                    mine = std::move(next);
                    changed(slot->tollgrave);
                    out.written.push_back(*slot);
                }
                outbox.entries.erase(record.id);
            } else {
                outbox.entries.insert(record.id);  // the local version goes back to the service
            }
        } else {
            auto& list = record.isTollgrave() ? tollgraveEntries_ : entries_;
            list.push_back(withActivity(record, nullptr));
            EntrySlot placed{record.isTollgrave(), list.size() - 1};
            index.emplace(record.id, placed);
            changed(placed.tollgrave);
            out.written.push_back(placed);
            outbox.entries.erase(record.id);
        }
    }

    // A deletion by the service: an entry with unsent changes stays and is remembered, any other goes.
    std::set<std::string> going;
    for (const auto& id : page.deleted.entries) {
        dropTombstones(outbox.deletedEntries, id);
        if (!baseline_.entries.contains(id) && !index.contains(id)) continue;
        if (outbox.entries.contains(id))
            remoteDeleted.insert(id);
        else
            going.insert(id);
    }
    if (!going.empty()) {
        auto isGoing = [&](const TimeEntry& entry) { return going.contains(entry.id); };
        if (std::erase_if(entries_, isGoing) > 0) ownChanged = true;
        if (std::erase_if(tollgraveEntries_, isGoing) > 0) tollgraveChanged = true;
        out.removed = true;
    }

    if (ownChanged) edit(entries_, [](auto&) {}, Property::entries);
    if (tollgraveChanged) edit(tollgraveEntries_, [](auto&) {}, Property::tollgraveEntries);
    return out;
}

void Store::endDuplicateTimers() {
    std::map<std::string, std::vector<TimeEntry>> byProject;
    for (auto& entry : runningEntries()) byProject[entry.projectId].push_back(std::move(entry));
    std::erase_if(byProject, [](const auto& group) { return group.second.size() < 2; });
    if (byProject.empty()) return;
    if (runningWillChange) {
        Date first = byProject.begin()->second.back().start;
        for (const auto& [project, group] : byProject) first = std::min(first, group.back().start);
        runningWillChange(runningIds(), first);
    }
    edit(entries_, [&](std::vector<TimeEntry>& list) {
        for (auto& entry : list) {
            if (!entry.isRunning()) continue;
            auto group = byProject.find(entry.projectId);
            if (group == byProject.end()) continue;
            const TimeEntry& survivor = group->second.back();
            if (entry.id != survivor.id) entry.end = std::max(entry.start, survivor.start);
        }
    }, Property::entries);
    auto tracked = trackLocalChanges(clock_());
    persist();
    if (tracked) localChanges_.notify(*tracked);
}

SyncPush Store::outboxPayload(int limit) const {
    const SyncOutbox& outbox = sync_.outbox;
    int budget = std::max(limit, 1);
    SyncPush body;
    if (outbox.business) {
        body.business = business_;
        --budget;
    }
    body.projects = take<Project>({&projects_}, outbox.projects, budget);
    body.invoices = take<Invoice>({&invoices_}, outbox.invoices, budget);
    body.entries = take<TimeEntry>({&entries_, &tollgraveEntries_}, outbox.entries, budget);
    for (auto& entry : body.entries) entry.activity.reset();
    body.deleted.projects = tombs<Project>(outbox.deletedProjects, {&projects_}, budget);
    body.deleted.entries = tombs<TimeEntry>(outbox.deletedEntries, {&entries_, &tollgraveEntries_}, budget);
    body.deleted.invoices = tombs<Invoice>(outbox.deletedInvoices, {&invoices_}, budget);
    return body;
}

void Store::acknowledge(const SyncPush& sent, const SyncPushResult& result) {
    SyncOutbox outbox = sync_.outbox;
    settle<Project>(sent.projects, {&projects_}, outbox.projects);
    settle<TimeEntry>(sent.entries, {&entries_, &tollgraveEntries_}, outbox.entries);
    settle<Invoice>(sent.invoices, {&invoices_}, outbox.invoices);
    if (sent.business && sent.business->updatedAt == business_.updatedAt) outbox.business = false;
    removeSent(outbox.deletedProjects, sent.deleted.projects);
    removeSent(outbox.deletedEntries, sent.deleted.entries);
    removeSent(outbox.deletedInvoices, sent.deleted.invoices);

    std::set<std::string> gone;
    for (const auto& rejection : result.rejected)
        if (rejection.isStale() && rejection.id && sync_.remoteDeleted.contains(*rejection.id)) gone.insert(*rejection.id);
    std::set<std::string> remoteDeleted = sync_.remoteDeleted;
    for (const auto& project : sent.projects) remoteDeleted.erase(project.id);
    for (const auto& entry : sent.entries) remoteDeleted.erase(entry.id);
    for (const auto& invoice : sent.invoices) remoteDeleted.erase(invoice.id);
    publish(sync_, SyncState{sync_.ownerId, sync_.ownerName, std::move(outbox), std::move(remoteDeleted)}, Property::sync);

    if (!gone.empty()) {
        auto isGone = [&](const auto& record) { return gone.contains(record.id); };
        // A running timer stays: the person is still timing it.
        auto ownGone = [&](const TimeEntry& entry) { return entry.end && gone.contains(entry.id); };
        if (std::ranges::any_of(entries_, ownGone)) edit(entries_, [&](auto& list) { std::erase_if(list, ownGone); }, Property::entries);
        if (std::ranges::any_of(tollgraveEntries_, isGone))
            edit(tollgraveEntries_, [&](auto& list) { std::erase_if(list, isGone); }, Property::tollgraveEntries);
        if (std::ranges::any_of(invoices_, isGone)) edit(invoices_, [&](auto& list) { std::erase_if(list, isGone); }, Property::invoices);
        if (std::ranges::any_of(projects_, isGone)) edit(projects_, [&](auto& list) { std::erase_if(list, isGone); }, Property::projects);
        rebaseline();
    }
    persist();
}
