// Hand edits of entries, projects, the business details and invoices.
#include "PennoakCore/Time/Store.h"

#include "PennoakCore/Time/LogSuggestions.h"
#include "Platform/Uuid.h"

#include <algorithm>
#include <cmath>

// Own entries go through appendEntry. A Tollgrave entry is pushed straight onto its list, so it is
// not checked against running timers. Either way the commit that follows stamps the new id and
// queues it for sync.
void Store::addEntry(TimeEntry entry) {
    // An entry whose activity is not finite is dropped without a word, and nothing is committed.
    if (entry.activity && !entry.activity->isFinite()) return;
    if (!entry.isTollgrave()) {
        appendEntry(std::move(entry));
    } else {
        // A Tollgrave entry is never a running timer.
        if (!entry.end) entry.end = entry.start;
        edit(tollgraveEntries_, [&](auto& list) { list.push_back(std::move(entry)); }, Property::tollgraveEntries);
    }
    commit();
}

// The id decides where the stored copy is, and the caller's `isTollgrave` decides which list it
// belongs in. When those differ, the entry moves between lists. An id in neither list changes
// nothing and skips the commit.
void Store::updateEntry(TimeEntry entry) {
    if (auto own = std::ranges::find(entries_, entry.id, &TimeEntry::id); own != entries_.end()) {
        // The stored app activity wins over the caller's, because this copy is taken before the
        // stored record is replaced or erased.
        entry.activity = own->activity;
        if (!entry.isTollgrave()) {
            edit(entries_, [&](auto&) { *own = std::move(entry); }, Property::entries);
        } else {
            // A running own entry cannot become a Tollgrave one. The call returns before anything
            // is edited.
            if (own->isRunning()) return;
            edit(entries_, [&](auto& list) { list.erase(own); }, Property::entries);
            edit(tollgraveEntries_, [&](auto& list) { list.push_back(std::move(entry)); }, Property::tollgraveEntries);
        }
    } else if (auto theirs = std::ranges::find(tollgraveEntries_, entry.id, &TimeEntry::id);
               theirs != tollgraveEntries_.end()) {
        entry.activity = theirs->activity;
        if (entry.isTollgrave()) {
            edit(tollgraveEntries_, [&](auto&) { *theirs = std::move(entry); }, Property::tollgraveEntries);
        } else {
            // Erasing first and then appending keeps the id in one list only, so change tracking
            // sees it once.
            edit(tollgraveEntries_, [&](auto& list) { list.erase(theirs); }, Property::tollgraveEntries);
            appendEntry(std::move(entry));
        }
    } else {
        return;
    }
    commit();
}

void Store::deleteEntry(const std::string& id) {
    auto running = runningIds();
    // Listeners hear the running ids before the timer disappears, and only when the deleted id is
    // one of them.
    if (runningWillChange && std::ranges::find(running, id) != running.end()) runningWillChange(running, now());
    auto named = [&](const TimeEntry& entry) { return entry.id == id; };
    // Both lists are searched, so an id is removed wherever it lies.
    if (std::ranges::any_of(entries_, named)) edit(entries_, [&](auto& list) { std::erase_if(list, named); }, Property::entries);
    if (std::ranges::any_of(tollgraveEntries_, named))
        edit(tollgraveEntries_, [&](auto& list) { std::erase_if(list, named); }, Property::tollgraveEntries);
    commit();
}

void Store::countAsMine(const std::string& id) {
    auto found = std::ranges::find(tollgraveEntries_, id, &TimeEntry::id);
    if (found == tollgraveEntries_.end()) return;
    // Unknown ids are ignored. The converted entry goes through updateEntry, which moves it to the
    // own list when it no longer counts as Tollgrave.
    updateEntry(LogSuggestions::countedAsMine(*found));
}

void Store::addProject(Project project) {
    // A non-finite `hoursPerDay` rejects the project silently.
    if (!std::isfinite(project.hoursPerDay)) return;
    edit(projects_, [&](auto& list) { list.push_back(std::move(project)); }, Property::projects);
    commit();
}

void Store::updateProject(Project project) {
    if (!std::isfinite(project.hoursPerDay)) return;
    auto found = std::ranges::find(projects_, project.id, &Project::id);
    if (found == projects_.end()) return;
    edit(projects_, [&](auto&) { *found = std::move(project); }, Property::projects);
    commit();
}

// Returns how many projects were capped: with 3 capped, all three are cleared in one commit and 3
// comes back. With none, nothing is edited or committed.
int Store::uncapDays() {
    int count = int(std::ranges::count_if(projects_, &Project::capAtOneDay));
    if (count == 0) return 0;
    edit(projects_, [](auto& list) {
        for (auto& project : list) project.capAtOneDay = false;
    }, Property::projects);
    commit();
    return count;
}

bool Store::deleteProject(const std::string& id) {
    // An id that matches no project still returns true.
    if (hasEntries(id)) return false;
    auto named = [&](const Project& project) { return project.id == id; };
    if (std::ranges::any_of(projects_, named)) edit(projects_, [&](auto& list) { std::erase_if(list, named); }, Property::projects);
    commit();
    return true;
}

void Store::updateBusiness(BusinessDetails business) {
    publish(business_, std::move(business), Property::business);
    commit();
}

std::int64_t Store::nextInvoiceNumber() const { return Invoices::nextNumber(business_, invoices_); }

// Taking the number and bumping the business counter happen in one commit, so both are stamped and
// queued together. For example, n = 41 issues number 41 and sets the next number to 42.
Invoice Store::issueInvoice(const InvoiceDraft& draft, Date issued, const Calendar& calendar) {
    std::int64_t n = nextInvoiceNumber();
    Invoice invoice;
    invoice.id = Uuid::make();
    invoice.number = business_.formattedNumber(n);
    invoice.projectId = draft.project.id;
    invoice.period = draft.period;
    invoice.issued = issued;
    invoice.due = Invoices::dueDate(issued, business_.paymentTermsDays, calendar);
    invoice.days = draft.days;
    invoice.subtotal = draft.subtotal;
    invoice.tax = draft.tax;
    invoice.total = draft.total;
    invoice.currency = draft.project.currency;
    // The counter stops at INT64_MAX rather than overflowing.
    edit(business_, [&](BusinessDetails& b) { b.nextInvoiceNumber = n == INT64_MAX ? n : n + 1; }, Property::business);
    edit(invoices_, [&](auto& list) { list.push_back(invoice); }, Property::invoices);
    commit();
    return invoice;
}

void Store::voidInvoice(const std::string& id) {
    auto named = [&](const Invoice& invoice) { return invoice.id == id; };
    // Change tracking turns the removed id into a tombstone for sync.
    if (std::ranges::any_of(invoices_, named)) edit(invoices_, [&](auto& list) { std::erase_if(list, named); }, Property::invoices);
    commit();
}

// Results keep stored order, and matching is left to `Invoice::overlaps`.
std::vector<Invoice> Store::invoices(const std::string& projectId, const DateInterval& overlapping) const {
    std::vector<Invoice> out;
    for (const auto& invoice : invoices_)
        if (invoice.overlaps(projectId, overlapping)) out.push_back(invoice);
    return out;
}
