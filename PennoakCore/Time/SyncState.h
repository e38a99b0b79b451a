#pragma once
// The sync bookkeeping kept in the store file: which account owns the store, the local changes
// the service has not yet taken (the outbox), and records the service deleted while they still had
// unsent changes.
#include "PennoakCore/Time/TimeJSON.h"

#include <concepts>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A record the store synchronises (projects, time entries, invoices): compared whole, known by
// its UUID, stamped by change tracking.
template <class R>
concept SyncRecord = std::equality_comparable<R> && requires(R record) {
    { record.id } -> std::convertible_to<std::string>;
    { record.updatedAt } -> std::same_as<std::optional<Date>&>;
};

// A record deleted on this machine, stamped by change tracking.
struct Tombstone {
    std::string id;  // a UUID, upper case
    Date updatedAt;

    static Tombstone fromJson(const Json::Value& value);  // both keys required
    Json::Value toJson(TimeJSON::Dates dates = TimeJSON::Dates::store) const;
    bool operator==(const Tombstone&) const = default;
};

// Removes every tombstone for `id` from `tombstones`.
void dropTombstones(std::vector<Tombstone>& tombstones, const std::string& id);

struct SyncOutbox {
    std::set<std::string> projects;  // ids changed locally and not yet acknowledged
    std::set<std::string> entries;
    std::set<std::string> invoices;
    bool business = false;
    std::vector<Tombstone> deletedProjects;  // in the order they were made
    std::vector<Tombstone> deletedEntries;
    std::vector<Tombstone> deletedInvoices;

    bool isEmpty() const;

    // Every key optional (absent or null: empty); a repeated id is one member.
    static SyncOutbox fromJson(const Json::Value& value);
    // All seven keys, always.
    Json::Value toJson(TimeJSON::Dates dates = TimeJSON::Dates::store) const;
    bool operator==(const SyncOutbox&) const = default;
};

struct SyncState {
    std::optional<std::string> ownerId;
    std::optional<std::string> ownerName;
    SyncOutbox outbox;
    std::set<std::string> remoteDeleted;

    // Every key optional; an owner that is absent is written without its keys.
    static SyncState fromJson(const Json::Value& value);
    Json::Value toJson(TimeJSON::Dates dates = TimeJSON::Dates::store) const;
    bool operator==(const SyncState&) const = default;
};
