#pragma once
// The person's time tracking on this machine: projects, own and Tollgrave time entries, business
// details, issued invoices and the sync bookkeeping, in one observable model kept in one JSON file.
//
// Every change goes through an operation here and ends with the commit step: change tracking
// compares the records with the last-known baseline, stamps `updatedAt` on what is new or changed
// and queues it for sync (tombstones for what went), the whole file is rewritten atomically, and
// the local-change listeners are told. Operations validate nothing and throw nothing: storage
// problems become the sentence in `loadError`; a save's sentence goes again once a save succeeds,
// and what it stood in for comes back. An unreadable file is moved aside, never overwritten; when
// it can't be moved, the store keeps to memory and writes nothing. So does a store whose folder
// another copy of the application owns (FolderClaim.h): it reads the file, touches nothing on disk,
// and says so in `loadError` from the start.
//
// Used on the main executor only, like every model; callbacks run synchronously inside the
// operation that fires them and may call the store again.
#include "PennoakCore/Time/Invoice.h"
#include "PennoakCore/Time/InvoiceDraft.h"
#include "PennoakCore/Time/Project.h"
#include "PennoakCore/Time/SyncState.h"
#include "PennoakCore/Time/SyncWire.h"
#include "PennoakCore/Time/TimeEntry.h"
#include "Platform/Async/Model.h"
#include "Platform/Refusal.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class FolderClaim;

enum class StoreProperty { projects, entries, tollgraveEntries, business, invoices, loadError, sync };

// Final, so nothing outside reaches the model kit's publishing beside the store's own forms, which
// note every change for sync.
class Store final : public Async::Model<StoreProperty, Refusal>, public std::enable_shared_from_this<Store> {
public:
    using Property = StoreProperty;
    // The store's clock reads to the microsecond, as `stamp` takes it; the stamps themselves keep
    // whole milliseconds, and every other date the store takes from the clock is rounded down to one.
    using Instant = std::chrono::sys_time<std::chrono::microseconds>;
    using Clock = std::function<Instant()>;

    // A store for `file`, read at once when it exists; no file keeps everything in memory. Without
    // a clock it reads the system's. With a claim on the file's folder it reads and writes the file
    // through the folder as it was claimed, and writes only while the claim is this copy's own; it
    // keeps the claim as long as it lives.
    static std::shared_ptr<Store> make(std::shared_ptr<Async::Executor> main, std::optional<std::filesystem::path> file,
                                       Clock now = {}, std::shared_ptr<const FolderClaim> claim = nullptr);
    // This user's store: "store.json" in the data folder (DataFolder.h), made and claimed when missing.
    static std::shared_ptr<Store> live(std::shared_ptr<Async::Executor> main, Clock now = {});

    // ---- state ----
    const std::vector<Project>& projects() const { return projects_; }
    const std::vector<TimeEntry>& entries() const { return entries_; }  // the person's own
    const std::vector<TimeEntry>& tollgraveEntries() const { return tollgraveEntries_; }
    const BusinessDetails& business() const { return business_; }
    const std::vector<Invoice>& invoices() const { return invoices_; }
    const std::optional<std::string>& loadError() const { return loadError_; }
    const SyncState& sync() const { return sync_; }
    const std::optional<std::filesystem::path>& file() const { return file_; }

    // ---- callbacks ----
    // After the file is written, whether the set of running timers changed: every listener hears
    // every local change, in the order they began listening, until its observation goes.
    [[nodiscard]] Async::Observation observeLocalChanges(std::function<void(bool runningChanged)> listener) {
        return localChanges_.add(std::move(listener));
    }
    // Before a timer starts, stops, is cut or deleted: the running ids as they are, and the moment.
    std::function<void(const std::vector<std::string>& runningIds, Date at)> runningWillChange;
    // After the local-change listeners, once per timer that ended: true when another timer started.
    std::function<void(const std::string& entryId, bool byAnotherStart)> sessionEnded;

    // ---- queries ("first" is first in stored order) ----
    std::vector<Project> activeProjects() const;
    std::vector<TimeEntry> runningEntries() const;  // by start, then id
    std::optional<TimeEntry> runningEntry() const;  // the latest started
    std::optional<TimeEntry> runningEntry(const std::string& projectId) const;
    std::optional<TimeEntry> runningEntry(std::string_view slug, std::int64_t number) const;
    std::optional<Project> project(const std::string& id) const;
    std::optional<Project> projectForPennoakOrg(const std::string& orgId) const;
    std::optional<Project> projectForBoard(const std::string& board) const;
    bool hasEntries(const std::string& projectId) const;
    std::vector<TimeEntry> tollgraveEntries(const DateInterval& interval) const;  // by start
    std::vector<TimeEntry> entries(const DateInterval& interval, Date now) const;  // newest first
    bool isEmpty() const;
    std::vector<std::string> runningIds() const;  // in stored order

    // ---- timers ----
    // Ends the running timers (only those of the project when `alongside`) and starts a new one.
    void start(const std::string& projectId, const std::string& note, std::optional<LogLink> log, Date at,
               bool alongside = false);
    void stop(Date at);
    void stop(const std::string& entryId, Date at);
    // Cuts `away` out of the entry: a running one stops at its start (and continues after it when
    // `keepRunning`), a finished one is split around it.
    void discardAway(const DateInterval& away, const std::string& entryId, bool keepRunning);
    void recordActivity(const EntryActivity& activity, const std::string& entryId);

    // ---- hand edits ----
    void addEntry(TimeEntry entry);
    void updateEntry(TimeEntry entry);
    void deleteEntry(const std::string& id);
    void countAsMine(const std::string& id);
    void addProject(Project project);
    void updateProject(Project project);
    int uncapDays();
    bool deleteProject(const std::string& id);  // false, changing nothing, while entries name it
    void updateBusiness(BusinessDetails business);
    Invoice issueInvoice(const InvoiceDraft& draft, Date issued, const Calendar& calendar);
    std::int64_t nextInvoiceNumber() const;
    void voidInvoice(const std::string& id);
    std::vector<Invoice> invoices(const std::string& projectId, const DateInterval& overlapping) const;

    // ---- change tracking ----
    // The clock rounded down to a millisecond, or `after` plus a millisecond when that is not earlier.
    static Date stamp(std::optional<Date> after, Instant now);
    static constexpr Date legacyStamp{};  // 1970, for records never stamped
    // Stamps and queues what changed since the baseline: none when nothing did, else whether the
    // set of running timers changed.
    std::optional<bool> trackLocalChanges(Instant now);
    void persist();  // writes the file
    // Puts a combined list back into the own and Tollgrave lists, assigning only one that differs.
    void splitEntries(std::vector<TimeEntry> combined);

    // ---- sync ----
    // Folds one pulled page into the store: the later `updatedAt` wins (the service's version on a
    // tie, no stamp being the distant past), a local deletion not yet pushed beats a version no
    // later than it, a record the service deleted stays while it has unsent changes (or, for a
    // project, while entries use it: it is then restamped and pushed back), and an entry keeps its
    // app activity, which the service never has. Pending edits are tracked first; the file is
    // written, the page's `skipped` count aside, even for an empty page.
    void applyRemote(const SyncPull& page, Date now);
    // Ends every running own timer but the latest started of each project, at that one's start.
    void endDuplicateTimers();
    // One push body from the outbox, records as they are now, `limit` items at most (one at least):
    // business, projects, invoices, entries, then tombstones, each kind in stored order.
    SyncPush outboxPayload(int limit) const;
    // Settles the outbox after `sent` was answered with `result`: what went unchanged since leaves
    // it, and a record the service had deleted and now refuses as stale leaves the store.
    void acknowledge(const SyncPush& sent, const SyncPushResult& result);

    // ---- owner ----
    // Queues every record (deletions and business details too) for a first upload to an account.
    void beginFirstSync();
    // Marks the store as synced with this account.
    void claim(const std::string& ownerId, const std::string& ownerName);
    // Empties the store for another account after copying the file to "store.before-" and the
    // UTC second of `now` beside it (0600). False, changing nothing and with the sentence in
    // `loadError`, when the copy fails, its name being taken included, and when another copy of
    // the application owns the folder.
    bool resetForAccount(const std::string& ownerId, const std::string& ownerName, Date now);

private:
    Store(std::shared_ptr<Async::Executor> main, std::optional<std::filesystem::path> file, Clock now,
          std::shared_ptr<const FolderClaim> claim);

    struct Baseline {
        std::unordered_map<std::string, Project> projects;
        std::unordered_map<std::string, TimeEntry> entries;
        std::unordered_map<std::string, Invoice> invoices;
        BusinessDetails business;
        std::set<std::string> runningIds;
    };

    // Every change to what the store holds goes through these, so the store knows when its records
    // may have moved away from the baseline; while they have not, change tracking has nothing to
    // compare and a store of many entries pays nothing for it.
    template <class T, class V = T>
    void publish(T& member, V&& value, Property property) {
        noteChange(property);
        Model::publish(member, std::forward<V>(value), property);
    }
    template <class T, class Change>
    void edit(T& member, Change&& change, Property property) {
        noteChange(property);
        Model::edit(member, std::forward<Change>(change), property);
    }
    template <class Map, class Key, class V>
    void publishEntry(Map& map, Key&& key, V&& value, Property property) {
        noteChange(property);
        Model::publishEntry(map, std::forward<Key>(key), std::forward<V>(value), property);
    }
    template <class Map, class Key>
    void eraseEntry(Map& map, const Key& key, Property property) {
        noteChange(property);
        Model::eraseEntry(map, key, property);
    }
    void noteChange(Property property) {
        if (property != Property::loadError && property != Property::sync) changedSinceBaseline_ = true;
    }

    // Where an entry lies: which list and at what place.
    struct EntrySlot {
        bool tollgrave = false;
        std::size_t at = 0;
    };
    // What a merge of pulled entries did: the places of the entries it wrote, and whether it took
    // entries out, which moves the places of those after them.
    struct EntryMerge {
        std::vector<EntrySlot> written;
        bool removed = false;
    };
    // Folds a page's entries and the service's deletions of entries into the two lists in place,
    // telling the observers of a list that changed; nothing, changing nothing, when a pulled entry
    // would move between the own and the Tollgrave list.
    std::optional<EntryMerge> mergeEntries(const SyncPull& page, SyncOutbox& outbox, std::set<std::string>& remoteDeleted);
    // What the store holds now counts as known: an edit not yet tracked would never be sent, so
    // only steps that leave nothing untracked take it (a load, a pull, an answered push, a reset).
    void rebaseline();
    // The baseline after a pull: projects, invoices, business and timers in full, and entries only
    // where `merged` wrote, or all of them without it.
    void rebaselinePulled(const std::optional<EntryMerge>& merged);

    void load();
    bool reader() const;  // another copy of the application owns the folder
    void setAside(const std::string& reason);
    // Copies the file, as it is on disk, to `name` beside it, never replacing a file; the reason
    // when it can't. Nothing to copy is no failure.
    std::optional<std::string> backUp(const std::string& name) const;
    void commit();
    void endTimers(const std::vector<std::string>& ids, Date at);
    void stopTimers(const std::set<std::string>& ids, Date at);
    TimeEntry* ownEntry(const std::string& id);
    void appendEntry(TimeEntry entry);

    Clock clock_;
    std::optional<std::filesystem::path> file_;
    std::shared_ptr<const FolderClaim> claim_;  // none: the store's folder is nobody's to claim
    bool memoryOnly_ = false;  // an unreadable file stayed where it was, or the folder is another copy's
    std::vector<Project> projects_;
    std::vector<TimeEntry> entries_;
    std::vector<TimeEntry> tollgraveEntries_;
    BusinessDetails business_;
    std::vector<Invoice> invoices_;
    std::optional<std::string> loadError_;
    // While saves fail: the sentence they put in `loadError`, and what it held before.
    struct FailingSaves {
        std::string sentence;
        std::optional<std::string> before;
    };
    std::optional<FailingSaves> failingSaves_;
    SyncState sync_;
    Baseline baseline_;
    bool changedSinceBaseline_ = false;  // a change was made that the baseline may not have
    Async::Observers<bool> localChanges_;  // whether the running timers changed
};
