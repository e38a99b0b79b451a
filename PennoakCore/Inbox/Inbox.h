#pragma once
// The notification inbox of one account scope, kept in its own file in the data folder: the
// desktop application hands it pages of feed events and calls its marking, clearing and restoring
// operations; every change is written at once. Observable, but bound to no executor: observers are
// called on the caller's thread, and the inbox is used from one thread at a time.
//
// The file is "inbox-" + the scope with every character outside ASCII letters, digits, "." and "-"
// made "_" + ".json"; it records its scope, and since two scopes can share that name, a scope whose
// name is taken by another scope's file (or that already has one) uses "inbox-<safe scope>-<first 12
// hex digits of the scope's SHA-256>.json". Another scope's file is never read or replaced. The
// file is compact JSON with whole-second UTC dates, owner-only. An unreadable file is moved aside
// before the next write; a failed write keeps the state in memory and says so in `lastWriteError`.
// An inbox with a claim on its folder (FolderClaim.h) reads and writes its files through the folder
// as it was claimed; one whose folder another copy of the application owns reads its files, writes,
// moves and deletes none, and says so in `lastWriteError` from the start.
#include "PennoakCore/Inbox/NotificationInbox.h"
#include "Platform/Async/Observers.h"
#include "Platform/Async/WallClock.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FolderClaim;

namespace Pennoak {

class Inbox {
public:
    enum class Property { state, lastWriteError };

    // The scope's inbox in the data folder, which it makes (owner-only) and claims when missing.
    static Inbox live(std::string_view scope, Async::WallClock clock = Async::systemWallClock());
    // An inbox whose file lies in `directory` (none: no file at all), writing only while `claim`,
    // when given, is this copy's own; it keeps the claim as long as it lives.
    Inbox(std::optional<std::filesystem::path> directory, std::string_view scope,
          Async::WallClock clock = Async::systemWallClock(), std::shared_ptr<const FolderClaim> claim = nullptr);
    // Holds `entries` (seeded, in inbox order) and never touches a file.
    static Inbox sample(std::vector<InboxEntry> entries, Async::WallClock clock = Async::systemWallClock());

    // Points the inbox at the scope's file and loads it, dropping entries past the retention
    // window from the state (the file keeps them until the next write).
    void switchTo(std::string_view scope);

    std::vector<InboxEntry> receive(const std::vector<FeedEvent>& events, std::optional<Date> read = std::nullopt);
    // The first fill: every new entry arrives read at `at`; always sets `seeded` and writes.
    void seed(const std::vector<FeedEvent>& events, Date at);
    void markRead(const InboxIds& ids);
    void markAllRead();
    void markUnread(const InboxIds& ids);
    std::vector<InboxEntry> clear(const InboxIds& ids);
    void restore(const std::vector<InboxEntry>& removed);
    // Empties the inbox and deletes its file; the next change writes a new one.
    void reset();

    const NotificationInbox& state() const { return state_; }
    const std::vector<InboxEntry>& entries() const { return state_.entries; }
    std::size_t unreadCount() const { return state_.unreadCount(); }
    bool seeded() const { return state_.seeded; }
    // Why the last write failed, or why no write is made at all; none once a write succeeds.
    const std::optional<std::string>& lastWriteError() const { return lastWriteError_; }
    const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }

    [[nodiscard]] Async::Observation observe(Async::Observers<Property>::Observer observer) {
        return observers_.add(std::move(observer));
    }

    // The scope with every character outside ASCII letters, digits, "." and "-" made "_".
    static std::string safeScope(std::string_view scope);

private:
    Inbox(std::optional<std::filesystem::path> directory, Async::WallClock clock,
          std::shared_ptr<const FolderClaim> claim = nullptr);
    bool reader() const;  // another copy of the application owns the folder
    template <class Change>
    void change(Change&& apply);
    void setState(NotificationInbox state);
    void write();

    NotificationInbox state_;
    std::optional<std::filesystem::path> directory_;
    std::optional<std::filesystem::path> fileURL_;
    std::string scope_;
    std::shared_ptr<const FolderClaim> claim_;
    bool unreadable_ = false;  // the file at `fileURL_` could not be read: keep it before writing
    std::optional<std::string> lastWriteError_;
    Async::WallClock clock_;
    Async::Observers<Property> observers_;
};

}
