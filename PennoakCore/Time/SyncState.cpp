/*
 * Reads and writes the sync bookkeeping as JSON: tombstones, the outbox of unsent changes, and the
 * state that holds the outbox with the store's owner and the records the service deleted. Reading
 * is lenient about absent keys, which become empty lists, sets or a blank outbox, while a
 * tombstone missing either of its keys fails the read.
 */
#include "PennoakCore/Time/SyncState.h"

#include "Platform/Json.h"

namespace {

// An absent key gives an empty list; a tombstone inside that lacks "id" or "updatedAt" still fails
// the whole read.
std::vector<Tombstone> tombstones(const Json::Value& object, std::string_view key) {
    return Json::optional<std::vector<Tombstone>>(object, key).value_or(std::vector<Tombstone>{});
}

// `dates` picks how each updatedAt is written, so one list serves the store file and other uses.
Json::Value tombstonesJson(const std::vector<Tombstone>& list, TimeJSON::Dates dates) {
    Json::Value out = Json::Value::array();
    for (const auto& tombstone : list) out.push_back(tombstone.toJson(dates));
    return out;
}

}

Tombstone Tombstone::fromJson(const Json::Value& value) {
    return {TimeJSON::requiredUuid(value, "id"), TimeJSON::requiredDate(value, "updatedAt")};
}

Json::Value Tombstone::toJson(TimeJSON::Dates dates) const {
    return {{"id", id}, {"updatedAt", TimeJSON::stamp(updatedAt, dates)}};
}

// erase_if removes every match in one call, so repeated tombstones for one id all go; an unknown
// id leaves the list as it was.
void dropTombstones(std::vector<Tombstone>& tombstones, const std::string& id) {
    std::erase_if(tombstones, [&](const Tombstone& t) { return t.id == id; });
}

// `business` is a flag, so it counts as pending only while true.
bool SyncOutbox::isEmpty() const {
    return projects.empty() && entries.empty() && invoices.empty() && !business && deletedProjects.empty() &&
           deletedEntries.empty() && deletedInvoices.empty();
}

// The id sets collapse repeats, while the tombstone vectors keep the order and any repeats they
// were read with.
SyncOutbox SyncOutbox::fromJson(const Json::Value& value) {
    SyncOutbox out;
    out.projects = TimeJSON::uuidSet(value, "projects");
    out.entries = TimeJSON::uuidSet(value, "entries");
    out.invoices = TimeJSON::uuidSet(value, "invoices");
    out.business = Json::valueOr(value, "business", false);
    out.deletedProjects = tombstones(value, "deletedProjects");
    out.deletedEntries = tombstones(value, "deletedEntries");
    out.deletedInvoices = tombstones(value, "deletedInvoices");
    return out;
}

Json::Value SyncOutbox::toJson(TimeJSON::Dates dates) const {
    return {{"projects", TimeJSON::uuidArray(projects)},
            {"entries", TimeJSON::uuidArray(entries)},
            {"invoices", TimeJSON::uuidArray(invoices)},
            {"business", business},
            {"deletedProjects", tombstonesJson(deletedProjects, dates)},
            {"deletedEntries", tombstonesJson(deletedEntries, dates)},
            {"deletedInvoices", tombstonesJson(deletedInvoices, dates)}};
}

// A file without these keys loads as unowned, with an empty outbox and nothing marked as deleted
// remotely.
SyncState SyncState::fromJson(const Json::Value& value) {
    SyncState out;
    out.ownerId = Json::optional<std::string>(value, "ownerId");
    out.ownerName = Json::optional<std::string>(value, "ownerName");
    out.outbox = Json::optional<SyncOutbox>(value, "outbox").value_or(SyncOutbox{});
    out.remoteDeleted = TimeJSON::uuidSet(value, "remoteDeleted");
    return out;
}

// The owner keys go through Json::put, so a store with no owner is written without them.
Json::Value SyncState::toJson(TimeJSON::Dates dates) const {
    Json::Value out = {{"outbox", outbox.toJson(dates)}, {"remoteDeleted", TimeJSON::uuidArray(remoteDeleted)}};
    Json::put(out, "ownerId", ownerId);
    Json::put(out, "ownerName", ownerName);
    return out;
}
