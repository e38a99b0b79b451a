/*
 * Keeps the person's projects, time entries, invoices, business details and sync state in memory
 * and saves them whole, as one JSON file, to the claimed data folder. `make` loads the file before
 * returning the store; each `commit` records the local changes, saves, then tells listeners. A
 * copy that only reads the folder, or that couldn't move an unreadable file aside, works in memory
 * and never writes. Entries are held as two lists, the person's own and those `isTollgrave` picks
 * out, which the file keeps as one array. Load and save failures reach the person through
 * `loadError_`.
 */
#include "PennoakCore/Time/Store.h"

#include "PennoakCore/Time/DataFolder.h"
#include "Platform/Descriptors.h"
#include "Platform/Files.h"
#include "Platform/FolderClaim.h"
#include "Platform/Json.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace {

constexpr std::string_view fileName = "store.json";
// Written into every save; a load needs a "version" key but accepts any value in it.
constexpr std::int64_t fileVersion = 2;
// Tax and payment details: the owner's alone.
constexpr mode_t privateFile = 0600;
// Far beyond any person's years of entries; a file larger than this is not ours.
constexpr std::uint64_t largestFile = 512 * Files::MiB;

std::string describe(Files::ReadFailure failure) {
    switch (failure) {
    case Files::ReadFailure::missing: return "The file is missing.";
    case Files::ReadFailure::folder: return "A folder stands where the file should be.";
    case Files::ReadFailure::notRegularFile: return "It isn't a regular file.";
    case Files::ReadFailure::tooLarge: return "The file is larger than 512 MB.";
    case Files::ReadFailure::unreadable: return "The file couldn't be read.";
    }
    // Reached only by a value outside the listed failures.
    return "The file couldn't be read.";
}

// By start, then by id text, so timers started in one second keep one order.
bool startedBefore(const TimeEntry& a, const TimeEntry& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.id < b.id;
}

template <class R>
std::vector<R> fromArray(const Json::Value& document, std::string_view key, bool required) {
    // An optional list reads as empty when its key is absent or null.
    if (!required && !Json::member(document, key)) return {};
    if (required) return Json::required<std::vector<R>>(document, key);
    return Json::optional<std::vector<R>>(document, key).value_or(std::vector<R>{});
}

}

// The base model gets a clock cut to milliseconds, while `clock_` keeps the one given, which
// `commit` hands to the change tracking; any exception the model catches becomes one general
// refusal.
Store::Store(std::shared_ptr<Async::Executor> main, std::optional<std::filesystem::path> file, Clock now,
             std::shared_ptr<const FolderClaim> claim)
    : Model(std::move(main), [](const std::exception_ptr&) { return Refusal{"The time store failed."}; },
            [now] { return std::chrono::floor<std::chrono::milliseconds>(now()); }),
      clock_(std::move(now)), file_(std::move(file)), claim_(std::move(claim)) {}

std::shared_ptr<Store> Store::make(std::shared_ptr<Async::Executor> main, std::optional<std::filesystem::path> file,
                                   Clock now, std::shared_ptr<const FolderClaim> claim) {
    // Without a clock, the system clock cut to microseconds.
    if (!now) now = [] { return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()); };
    std::shared_ptr<Store> store(new Store(std::move(main), std::move(file), std::move(now), std::move(claim)));
    // Loaded before anyone holds the store.
    store->load();
    return store;
}

std::shared_ptr<Store> Store::live(std::shared_ptr<Async::Executor> main, Clock now) {
    auto claim = DataFolder::claim();
    auto file = claim->folder() / fileName;
    return make(std::move(main), std::move(file), std::move(now), std::move(claim));
}

// ---- the file ----

bool Store::reader() const { return claim_ && claim_->readOnly(); }

void Store::load() {
    if (!file_) return;
    // A reader stops saving and says so before reading, so the notice stands even when the file
    // then loads fine.
    if (reader()) {
        // Whatever this copy changes would be lost to the owner's next save, or cost the owner
        // its own changes: it says so before the person makes any.
        memoryOnly_ = true;
        publish(loadError_, std::string(FolderClaim::notSaving), Property::loadError);
    } else {
        // Only the owner clears temporaries beside the file; a reader skips this.
        Files::sweepTemporaries(FolderClaim::folderToRead(claim_.get()), *file_);
    }
    auto bytes = Files::read(FolderClaim::folderToRead(claim_.get()), *file_, largestFile);
    // A missing file is a first run: no error, empty data, and `rebaseline` isn't called.
    if (!bytes && bytes.error() == Files::ReadFailure::missing) return;
    if (!bytes) return setAside(describe(bytes.error()));
    try {
        auto document = Json::parse(*bytes, Json::Numbers::exact);
        Json::required<std::int64_t>(document, "version");
        // Everything decodes into locals first, so a failure part-way leaves the store's state as
        // it was while the file goes aside.
        auto projects = fromArray<Project>(document, "projects", true);
        auto entries = fromArray<TimeEntry>(document, "entries", true);
        auto invoices = fromArray<Invoice>(document, "invoices", false);
        auto business = Json::optional<BusinessDetails>(document, "business").value_or(BusinessDetails{});
        auto sync = Json::optional<SyncState>(document, "sync").value_or(SyncState{});
        projects_ = std::move(projects);
        // The file's single entries array splits into the two lists here.
        splitEntries(std::move(entries));
        business_ = std::move(business);
        invoices_ = std::move(invoices);
        sync_ = std::move(sync);
    } catch (const Json::DecodeError& e) {
        return setAside(e.what());
    }
    rebaseline();
}

void Store::setAside(const std::string& reason) {
    // The file is the owner's to move aside; the owner says so in its own words.
    if (reader())
        return publish(loadError_, std::string(FolderClaim::notSaving) + " (" + reason + ")", Property::loadError);
    try {
        int folder = FolderClaim::folderToWrite(claim_.get());
        // Moved under a new name built from the prefix, the time and ".json", then given
        // owner-only permissions like the store file.
        auto moved = Files::moveAside(folder, *file_, "store.unreadable-", now(), ".json");
        ::fchmodat(folder, Files::within(folder, moved).c_str(), privateFile, 0);
        publish(loadError_,
                "Couldn't read your data, so it was moved to " + moved.filename().string() +
                    " and a fresh store was started. (" + reason + ")",
                Property::loadError);
    } catch (const std::system_error&) {
        // With the unreadable file still in place, saving is switched off so the next save can't
        // write over the data it holds.
        memoryOnly_ = true;
        publish(loadError_, "Couldn't read your data and couldn't move it aside, so nothing will be saved. (" + reason + ")",
                Property::loadError);
    }
}

void Store::persist() {
    if (!file_ || memoryOnly_) return;
    try {
        Json::Value entries = Json::Value::array();
        for (const auto& entry : entries_) entries.push_back(entry.toJson());
        // `isTollgrave` entries join the own ones in one array; `splitEntries` separates them
        // again on load.
        for (const auto& entry : tollgraveEntries_) entries.push_back(entry.toJson());
        Json::Value document = {{"version", fileVersion},
                                {"projects", Json::encode(projects_)},
                                {"entries", std::move(entries)},
                                {"business", business_.toJson()},
                                {"invoices", Json::encode(invoices_)},
                                {"sync", sync_.toJson()}};
        Files::writeAtomically(FolderClaim::folderToWrite(claim_.get()), *file_, Json::pretty(document), privateFile);
    } catch (const std::exception& e) {
        std::string sentence = "Couldn't save: " + std::string(e.what());
        // The first failing save in a row remembers the notice shown before it; each later failure
        // replaces only the sentence. Example: notice "X", a save fails with "disk full", the next
        // succeeds: "X" shows again, unless another notice replaced the save's sentence meanwhile.
        if (!failingSaves_) failingSaves_ = FailingSaves{"", loadError_};
        failingSaves_->sentence = sentence;
        publish(loadError_, std::move(sentence), Property::loadError);
        return;
    }
    // Saved: a save's sentence no longer holds; a sentence put there since is another matter.
    if (auto failed = std::exchange(failingSaves_, std::nullopt); failed && loadError_ == failed->sentence)
        publish(loadError_, std::move(failed->before), Property::loadError);
}

std::optional<std::string> Store::backUp(const std::string& name) const {
    // Copies the file on disk, not the state in memory, and needs a store with a file; a missing
    // file needs no backup.
    auto bytes = Files::read(FolderClaim::folderToRead(claim_.get()), *file_, largestFile);
    if (!bytes && bytes.error() == Files::ReadFailure::missing) return std::nullopt;
    if (!bytes) return describe(bytes.error());
    try {
        int folder = FolderClaim::folderToWrite(claim_.get());
        auto backup = Files::within(folder, file_->parent_path() / name);
        // Made anew: a name that is taken is refused, so an earlier backup is never overwritten.
        constexpr int anew = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        FileDescriptor copy(::openat(folder, backup.c_str(), anew, privateFile));
        if (!copy) throw std::system_error(errno, std::generic_category());
        ::fchmod(copy.get(), privateFile);  // whatever the process's mask
        if (Descriptors::writeAll(copy.get(), *bytes) && ::fsync(copy.get()) == 0) return std::nullopt;
        // errno is read before `unlinkat` can change it; then the partial copy is removed.
        std::error_code failure(errno, std::generic_category());
        ::unlinkat(folder, backup.c_str(), 0);
        return failure.message();
    } catch (const std::system_error& error) { return error.what(); }
}

void Store::splitEntries(std::vector<TimeEntry> combined) {
    std::vector<TimeEntry> own, tollgrave;
    for (auto& entry : combined) (entry.isTollgrave() ? tollgrave : own).push_back(std::move(entry));
    // Publishes a list only when it changed, so listeners hear nothing for an identical load.
    if (own != entries_) publish(entries_, std::move(own), Property::entries);
    if (tollgrave != tollgraveEntries_) publish(tollgraveEntries_, std::move(tollgrave), Property::tollgraveEntries);
}

void Store::commit() {
    auto answer = trackLocalChanges(clock_());
    persist();
    // Listeners hear of the changes only after the save is attempted, whether it succeeded or not.
    if (answer) localChanges_.notify(*answer);
}

// ---- queries ----

std::vector<Project> Store::activeProjects() const {
    std::vector<Project> out;
    std::copy_if(projects_.begin(), projects_.end(), std::back_inserter(out), [](const Project& p) { return !p.archived; });
    return out;
}

std::vector<TimeEntry> Store::runningEntries() const {
    std::vector<TimeEntry> out;
    std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(out), [](const TimeEntry& e) { return e.isRunning(); });
    // By start then id, so `runningEntry()` takes the latest started, two started in one instant
    // settled by the larger id.
    std::stable_sort(out.begin(), out.end(), startedBefore);
    return out;
}

std::optional<TimeEntry> Store::runningEntry() const {
    auto running = runningEntries();
    if (running.empty()) return std::nullopt;
    return running.back();
}

std::optional<TimeEntry> Store::runningEntry(const std::string& projectId) const {
    for (const auto& entry : entries_)
        if (entry.isRunning() && entry.projectId == projectId) return entry;
    return std::nullopt;
}

std::optional<TimeEntry> Store::runningEntry(std::string_view slug, std::int64_t number) const {
    // Slugs compare byte for byte here, not composed.
    for (const auto& entry : entries_)
        if (entry.isRunning() && entry.log && entry.log->slug == slug && entry.log->number == number) return entry;
    return std::nullopt;
}

std::optional<Project> Store::project(const std::string& id) const {
    for (const auto& project : projects_)
        if (project.id == id) return project;
    return std::nullopt;
}

std::optional<Project> Store::projectForPennoakOrg(const std::string& orgId) const {
    for (const auto& project : projects_)
        if (!project.archived && project.pennoakOrgId == orgId) return project;
    return std::nullopt;
}

std::optional<Project> Store::projectForBoard(const std::string& board) const {
    // Only a project with its own board list matches; one that follows its organisation never does
    // here.
    for (const auto& project : projects_)
        if (!project.archived && project.boards && std::ranges::find(*project.boards, board) != project.boards->end())
            return project;
    return std::nullopt;
}

bool Store::hasEntries(const std::string& projectId) const {
    auto names = [&](const TimeEntry& entry) { return entry.projectId == projectId; };
    return std::ranges::any_of(entries_, names) || std::ranges::any_of(tollgraveEntries_, names);
}

std::vector<TimeEntry> Store::tollgraveEntries(const DateInterval& interval) const {
    std::vector<TimeEntry> out;
    for (const auto& entry : tollgraveEntries_)
        if (entry.start < interval.end() && entry.end.value_or(entry.start) > interval.start) out.push_back(entry);
    std::stable_sort(out.begin(), out.end(), [](const TimeEntry& a, const TimeEntry& b) { return a.start < b.start; });
    return out;
}

std::vector<TimeEntry> Store::entries(const DateInterval& interval, Date now) const {
    std::vector<TimeEntry> out;
    for (const auto& entry : entries_)
        if (entry.start < interval.end() && entry.end.value_or(now) > interval.start) out.push_back(entry);
    // Running entries end at `now`; touching entries are left out, and the newest comes first.
    std::stable_sort(out.begin(), out.end(), [](const TimeEntry& a, const TimeEntry& b) { return a.start > b.start; });
    return out;
}

bool Store::isEmpty() const {
    // Business details and sync state don't count.
    return projects_.empty() && entries_.empty() && tollgraveEntries_.empty() && invoices_.empty();
}

std::vector<std::string> Store::runningIds() const {
    std::vector<std::string> out;
    for (const auto& entry : entries_)
        if (entry.isRunning()) out.push_back(entry.id);
    return out;
}
