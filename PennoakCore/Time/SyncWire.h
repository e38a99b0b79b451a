#pragma once
// The sync endpoint's records: a page of the service's changes (`SyncPull`), the body that pushes
// the outbox (`SyncPush`) and the service's answer to it (`SyncPushResult`), and the transport the
// sync engine speaks through. The store builds and settles pushes and merges pages (Store.h); the
// service client carries them (SyncEndpoints.h).
#include "PennoakCore/Time/Business.h"
#include "PennoakCore/Time/Invoice.h"
#include "PennoakCore/Time/Project.h"
#include "PennoakCore/Time/SyncState.h"
#include "PennoakCore/Time/TimeEntry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class SyncKind { project, entry, invoice, business, unknown };

template <>
struct EnumWords<SyncKind> {
    static constexpr std::pair<SyncKind, std::string_view> cases[] = {{SyncKind::project, "project"},
                                                                      {SyncKind::entry, "entry"},
                                                                      {SyncKind::invoice, "invoice"},
                                                                      {SyncKind::business, "business"},
                                                                      {SyncKind::unknown, "unknown"}};
};

namespace SyncKinds {
// The service's word for a kind, read by its start in any letter case: "Projects" is a project,
// "TimeEntry" and "entries" an entry; anything else (the empty word too) is `unknown`.
SyncKind fromWire(std::string_view word);
}

// One page of the service's changes since a cursor. Read from JSON only.
struct SyncPull {
    struct Deleted {
        std::vector<std::string> projects = {};  // UUIDs, upper case
        std::vector<std::string> entries = {};
        std::vector<std::string> invoices = {};

        static Deleted fromJson(const Json::Value& value);  // each list optional; a bad id fails
        bool operator==(const Deleted&) const = default;
    };

    std::string cursor = {};  // where the next pull starts
    std::vector<Project> projects = {};
    std::vector<TimeEntry> entries = {};
    std::vector<Invoice> invoices = {};
    std::optional<BusinessDetails> business = {};
    Deleted deleted = {};
    bool more = false;  // the service holds further changes: pull again from `cursor`
    // Records the page carried that this version can't read (an unknown word, a missing id, a value
    // the store could not write, such as an amount beyond a double's range...): they are left out so
    // that the rest of the page, and the pages after it, still arrive.
    int skipped = 0;

    // "cursor" is required: a text, or a number (whole ones as their digits, others as the shortest
    // text of the double). Lists absent or null are empty; a list of another type, a "more" that is
    // not a boolean, or an answer that is not an object fails.
    static SyncPull fromJson(const Json::Value& value);
    // The page's amounts keep every digit they were sent with, and a number beyond a double's range
    // fails only the record holding it.
    static constexpr bool exactNumbers = true;
    static constexpr bool readsRecordsApart = true;
    bool operator==(const SyncPull&) const = default;
};

// The body that pushes the outbox. Written to JSON only.
struct SyncPush {
    struct Deleted {
        std::vector<Tombstone> projects = {};
        std::vector<Tombstone> entries = {};
        std::vector<Tombstone> invoices = {};
        bool operator==(const Deleted&) const = default;
    };

    std::vector<Project> projects = {};
    std::vector<TimeEntry> entries = {};
    std::vector<Invoice> invoices = {};
    std::optional<BusinessDetails> business = {};
    Deleted deleted = {};

    bool isEmpty() const;
    // Every list always, "business" only when present, dates with milliseconds. Written from a
    // normalised copy: entries without app activity and with an end no earlier than their start,
    // and records never stamped as of `Store::legacyStamp`. Throws `TimeJSON::NotFinite` for a number
    // JSON can't carry.
    Json::Value toJson() const;
    std::string encoded() const;  // compact, keys sorted at every level
    bool operator==(const SyncPush&) const = default;
};

// The service's answer to a push. Read from JSON only.
struct SyncPushResult {
    struct Rejection {
        SyncKind kind = SyncKind::unknown;
        std::optional<std::string> id = {};  // a UUID, upper case; a value that isn't one is none
        std::string reason = "rejected";

        bool isStale() const { return reason == "stale"; }
        bool isForbidden() const { return reason == "forbidden"; }
        static Rejection fromJson(const Json::Value& value);
        bool operator==(const Rejection&) const = default;
    };

    std::optional<std::string> cursor = {};  // read leniently: a value that is no cursor is none
    std::vector<Rejection> rejected = {};

    static SyncPushResult fromJson(const Json::Value& value);
    bool operator==(const SyncPushResult&) const = default;
};

// The two blocking calls of the sync endpoint; the engine runs them off the main executor. Each
// throws the service client's `APIError`.
class SyncTransport {
public:
    virtual ~SyncTransport() = default;
    virtual SyncPull pull(const std::optional<std::string>& since) const = 0;
    virtual SyncPushResult push(const SyncPush& body) const = 0;
};
