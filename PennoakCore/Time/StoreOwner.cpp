// The store between accounts: queuing everything for a first sync, claiming the store for the
// account that synced it, and emptying it for another account after a backup copy.
#include "PennoakCore/Time/Store.h"

#include "Platform/FolderClaim.h"
#include "Platform/Iso8601.h"

#include <algorithm>
#include <system_error>

void Store::beginFirstSync() {
    SyncOutbox outbox = sync_.outbox;
    for (const auto& project : projects_) outbox.projects.insert(project.id);
    for (const auto& entry : entries_) outbox.entries.insert(entry.id);
    for (const auto& entry : tollgraveEntries_) outbox.entries.insert(entry.id);
    for (const auto& invoice : invoices_) outbox.invoices.insert(invoice.id);
    if (business_.updatedAt || business_ != BusinessDetails{}) outbox.business = true;
    publish(sync_.outbox, std::move(outbox), Property::sync);
    persist();
}

void Store::claim(const std::string& ownerId, const std::string& ownerName) {
    if (sync_.ownerId == ownerId && sync_.ownerName == ownerName) return;
    edit(sync_, [&](SyncState& sync) {
        sync.ownerId = ownerId;
        sync.ownerName = ownerName;
    }, Property::sync);
    persist();
}

bool Store::resetForAccount(const std::string& ownerId, const std::string& ownerName, Date now) {
    // Emptied here and never saved, the other copy's data would come back at the next start.
    if (reader()) {
        publish(loadError_, std::string(FolderClaim::notSaving), Property::loadError);
        return false;
    }
    if (file_) {
        std::string stamp = Iso8601::format(std::chrono::floor<std::chrono::seconds>(now), false);
        std::ranges::replace(stamp, ':', '-');
        if (auto failure = backUp("store.before-" + stamp + ".json")) {
            publish(loadError_,
                    "Couldn't back up your data before replacing it, so nothing was changed. (" + *failure + ")",
                    Property::loadError);
            return false;
        }
    }
    if (auto running = runningIds(); !running.empty() && runningWillChange) runningWillChange(running, now);
    publish(projects_, {}, Property::projects);
    publish(entries_, {}, Property::entries);
    publish(tollgraveEntries_, {}, Property::tollgraveEntries);
    publish(invoices_, {}, Property::invoices);
    publish(business_, BusinessDetails{}, Property::business);
    publish(sync_, SyncState{ownerId, ownerName, {}, {}}, Property::sync);
    rebaseline();
    persist();
    return true;
}
