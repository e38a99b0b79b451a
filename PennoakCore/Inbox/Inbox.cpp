/*
 * Binds a NotificationInbox to one JSON file per scope: switchTo picks and loads the file, and
 * write saves the whole state back after each change. switchTo chooses between the shared name and
 * the hash-suffixed own name, sets fileURL_, and records in unreadable_ whether that file failed
 * to load; write and reset then act only on fileURL_. Marking, clearing and restoring go through
 * change, which edits a copy and writes only when the copy differs, while receive and seed edit
 * state_ in place and notify directly. Observers hear of state changes through setState or a
 * direct notify, and of write failures through lastWriteError.
 */
#include "PennoakCore/Inbox/Inbox.h"

#include "PennoakCore/Time/DataFolder.h"
#include "Platform/Crypto.h"
#include "Platform/Files.h"
#include "Platform/FolderClaim.h"
#include "Platform/Json.h"
#include "Platform/Regex.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace Pennoak {

namespace {

// The most bytes load accepts from one file (64 MiB), handed to Files::read as its limit.
constexpr std::uint64_t fileLimit = 64 * Files::MiB;

// Drops sub-second precision before formatting, so 12:00:05.900 is stored as 12:00:05 and reads
// back as that floored value.
std::string wholeSeconds(Date date) { return Iso8601::format(std::chrono::floor<std::chrono::seconds>(date)); }

// An entry becomes {"event": ..., "readAt": ...}; readAt is left out while the entry is unread,
// and decode reads its absence back as unread.
Json::Value encode(const InboxEntry& entry) {
    auto event = entry.event.toJson();
    // Replaces whatever createdAt toJson produced with the whole-second form.
    event["createdAt"] = wholeSeconds(entry.event.createdAt);
    Json::Value out = {{"event", std::move(event)}};
    if (entry.readAt) out["readAt"] = wholeSeconds(*entry.readAt);
    return out;
}

// The top-level object records the scope, so that switchTo can tell whose file a shared name
// holds, then the entries in state order and the seeded flag.
std::string encode(const NotificationInbox& state, const std::string& scope) {
    auto entries = Json::Value::array();
    for (const auto& entry : state.entries) entries.push_back(encode(entry));
    return Json::compact({{"scope", scope}, {"entries", std::move(entries)}, {"seeded", state.seeded}});
}

// What a file holds: its scope (none when it predates recording one) and its inbox.
struct Stored {
    std::optional<std::string> scope;
    NotificationInbox state;
};

// The inverse of encode: Json::required throws on a missing entries, event or seeded key, and load
// turns any such exception into Found::unreadable; a missing scope or readAt simply yields none.
Stored decode(const std::string& bytes) {
    auto value = Json::parse(bytes);
    std::vector<InboxEntry> entries;
    for (const auto& item : Json::required<std::vector<Json::Value>>(value, "entries"))
        entries.push_back({FeedEvent::fromJson(Json::required<Json::Value>(item, "event")),
                           Json::optional<Date>(item, "readAt")});
    NotificationInbox state;
    state.entries = std::move(entries);  // as they stand in the file, unsorted
    state.seeded = Json::required<bool>(value, "seeded");
    return {Json::optional<std::string>(value, "scope"), std::move(state)};
}

// missing: no file at the path; unreadable: something is there but could not be read or decoded;
// read: decoded into Stored.
enum class Found { missing, unreadable, read };

struct Loaded {
    // A default Loaded is missing with an empty, unseeded inbox, which switchTo keeps when there
    // is no directory or when the shared file belongs to another scope.
    Found found = Found::missing;
    Stored stored;
};

// The file at `path`, found through `folder` (Files.h).
Loaded load(int folder, const std::filesystem::path& path) {
    auto bytes = Files::read(folder, path, fileLimit);
    // Only a missing file maps to missing; every other read failure counts as unreadable, so that
    // write later moves the file aside instead of overwriting it.
    if (!bytes) return {bytes.error() == Files::ReadFailure::missing ? Found::missing : Found::unreadable, {}};
    try {
        return {Found::read, decode(*bytes)};
    } catch (const std::exception&) {
        return {Found::unreadable, {}};
    }
}

// True when anything exists at the path, a symlink included (it is not followed), and also when
// fstatat fails for any reason other than ENOENT or ENOTDIR, so a path that cannot be inspected is
// treated as taken.
bool somethingAt(int folder, const std::filesystem::path& path) {
    struct stat facts {};
    return ::fstatat(folder, Files::within(folder, path).c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 ||
           (errno != ENOENT && errno != ENOTDIR);
}

}

// Sets the fields but loads nothing; the public constructor then calls switchTo.
Inbox::Inbox(std::optional<std::filesystem::path> directory, Async::WallClock clock,
             std::shared_ptr<const FolderClaim> claim)
    : directory_(std::move(directory)), claim_(std::move(claim)), clock_(std::move(clock)) {
    // Said before any change, so that nothing the person does here seems kept.
    if (reader()) lastWriteError_ = std::string(FolderClaim::notSaving);
}

// Delegates, then loads the scope's file through switchTo.
Inbox::Inbox(std::optional<std::filesystem::path> directory, std::string_view scope, Async::WallClock clock,
             std::shared_ptr<const FolderClaim> claim)
    : Inbox(std::move(directory), std::move(clock), std::move(claim)) {
    switchTo(scope);
}

// The claim is taken first because the folder path comes from it; it is then moved into the inbox,
// which holds it for its lifetime.
Inbox Inbox::live(std::string_view scope, Async::WallClock clock) {
    auto claim = DataFolder::claim();
    auto folder = claim->folder();
    return Inbox(std::move(folder), scope, std::move(clock), std::move(claim));
}

// Without a claim this is false, so an inbox built without one writes freely.
bool Inbox::reader() const { return claim_ && claim_->readOnly(); }

// With no directory, fileURL_ stays empty and write and reset return at once; the
// NotificationInbox constructor sorts the entries into inbox order.
Inbox Inbox::sample(std::vector<InboxEntry> entries, Async::WallClock clock) {
    Inbox inbox(std::nullopt, std::move(clock));
    inbox.state_ = NotificationInbox(std::move(entries), true);
    return inbox;
}

// Compiled once, on first use; "a/b c" becomes "a_b_c", so distinct scopes such as "a/b" and "a:b"
// share a safe name, which is why switchTo also has a hash-suffixed file.
std::string Inbox::safeScope(std::string_view scope) {
    static const Regex::Pattern outside = *Regex::Pattern::compile("[^A-Za-z0-9.-]");
    return outside.replacingAll(scope, "_");
}

// fileURL_ and unreadable_ are cleared first, so a scope without a directory ends with no file at
// all; the own file wins whenever anything is at its path, and otherwise the shared file is kept
// only if its recorded scope is absent or equal.
void Inbox::switchTo(std::string_view scope) {
    scope_ = std::string(scope);
    fileURL_.reset();
    unreadable_ = false;
    Loaded loaded;
    if (directory_) {
        // Every path below is resolved through this folder descriptor.
        const int folder = FolderClaim::folderToRead(claim_.get());
        auto safe = safeScope(scope);
        auto shared = *directory_ / ("inbox-" + safe + ".json");
        // The suffix hashes the raw scope rather than the safe one, so two scopes that share a
        // safe name still get different own files.
        auto own = *directory_ / ("inbox-" + safe + "-" + Crypto::hex(Crypto::sha256(scope)).substr(0, 12) + ".json");
        fileURL_ = shared;
        if (!reader()) {  // another copy's folder is left as it is
            Files::sweepTemporaries(folder, shared);
            Files::sweepTemporaries(folder, own);
        }
        if (somethingAt(folder, own)) {
            fileURL_ = own;
            loaded = load(folder, own);
        } else {
            loaded = load(folder, shared);
            // A file without a scope predates recording one and counts as this scope's.
            if (loaded.found == Found::read && loaded.stored.scope && *loaded.stored.scope != scope_) {
                // The shared name holds another scope's file, so this scope targets its own name
                // and starts empty; that file is then neither read into this scope nor overwritten
                // by it.
                fileURL_ = own;
                loaded = {};
            }
        }
    }
    // An unreadable file leaves the state empty and sets the flag, so the next write moves that
    // file aside first.
    unreadable_ = loaded.found == Found::unreadable;
    setState(std::move(loaded.stored.state));
    // Pruned after observers were told of the load, and without a second notification or a write.
    state_.prune(clock_());
}

// Every replacement of the whole state goes through here, so that observers hear of it.
void Inbox::setState(NotificationInbox state) {
    state_ = std::move(state);
    observers_.notify(Property::state);
}

// Working on a copy means an operation that changes nothing, such as marking already-read entries
// read or clearing unknown ids, neither notifies nor writes; this relies on NotificationInbox
// equality.
template <class Change>
void Inbox::change(Change&& apply) {
    auto copy = state_;
    apply(copy);
    if (copy == state_) return;
    setState(std::move(copy));
    write();
}

// Unlike change, this notifies even when nothing was new, but writes only when some event was
// kept; the returned entries are the new ones that survived pruning.
std::vector<InboxEntry> Inbox::receive(const std::vector<FeedEvent>& events, std::optional<Date> read) {
    auto fresh = state_.receive(events, read, clock_());
    observers_.notify(Property::state);
    if (!fresh.empty()) write();
    return fresh;
}

// Notifies and writes even when no event is new, so that the seeded flag reaches the file.
void Inbox::seed(const std::vector<FeedEvent>& events, Date at) {
    state_.receive(events, at, clock_());
    state_.seeded = true;
    observers_.notify(Property::state);
    write();
}

void Inbox::markRead(const InboxIds& ids) {
    // The clock is read once, so every entry marked by this call gets the same readAt.
    auto now = clock_();
    change([&](NotificationInbox& state) { state.markRead(ids, now); });
}

void Inbox::markAllRead() {
    auto now = clock_();
    change([&](NotificationInbox& state) { state.markAllRead(now); });
}

void Inbox::markUnread(const InboxIds& ids) {
    change([&](NotificationInbox& state) { state.markUnread(ids); });
}

// removed is filled inside the lambda; when no id matches it stays empty and change writes
// nothing, and a caller can hand it to restore to undo the clear.
std::vector<InboxEntry> Inbox::clear(const InboxIds& ids) {
    std::vector<InboxEntry> removed;
    change([&](NotificationInbox& state) { removed = state.clear(ids); });
    return removed;
}

void Inbox::restore(const std::vector<InboxEntry>& removed) {
    change([&](NotificationInbox& state) { state.restore(removed); });
}

// Observers see the empty state before the file is touched; nothing is written here, so a kept
// unreadable file stays until the next change.
void Inbox::reset() {
    setState({});
    // An unreadable file is kept for the person; only a file of ours is deleted, and only by the
    // copy that owns the folder.
    if (!fileURL_ || unreadable_ || reader()) return;
    try {
        int folder = FolderClaim::folderToWrite(claim_.get());
        ::unlinkat(folder, Files::within(folder, *fileURL_).c_str(), 0);
    } catch (const std::system_error&) {
        // A copy that can't write in the folder deletes nothing either; its next write says why.
    }
}

// Does nothing for an inbox without a file or for a reader copy; any failure records a message,
// notifies lastWriteError and leaves state_ as it is in memory.
void Inbox::write() {
    if (!fileURL_ || reader()) return;
    auto failed = [&](const std::string& reason) {
        lastWriteError_ = "The inbox couldn't be saved: " + reason;
        observers_.notify(Property::lastWriteError);
    };
    // AT_FDCWD is only a starting value; if folderToWrite throws, the function returns before
    // using it.
    int folder = AT_FDCWD;
    try {
        folder = FolderClaim::folderToWrite(claim_.get());
        // unreadable_ is cleared once the bad file has been moved aside or found gone, so it is
        // moved only once; if moveAside throws, the flag stays set and the next write tries again.
        if (unreadable_ && somethingAt(folder, *fileURL_)) Files::moveAside(folder, *fileURL_, clock_());
        unreadable_ = false;
    } catch (const std::system_error& error) {
        return failed(error.what());
    }
    try {
        // Written owner-only (0600) through Files::writeAtomically.
        Files::writeAtomically(folder, *fileURL_, encode(state_, scope_), 0600);
    } catch (const std::exception& error) {
        return failed(error.what());
    }
    // Observers are notified only when a failure turns into a success, not on every successful
    // write.
    if (lastWriteError_) {
        lastWriteError_.reset();
        observers_.notify(Property::lastWriteError);
    }
}

}
