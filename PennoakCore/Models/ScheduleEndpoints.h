#pragma once
// The planner's calls: one person's page for a span of time, and creating, changing and deleting
// a block; with the two bodies they send, the rule that applies a change to a block held here and
// the rule that decides what a change of guests carries. Block ids go into the path as one
// segment: a "/" is sent as %2F, and "", "." and ".." are refused with `invalid` before anything is
// sent (ids also come from calendar events, which anyone can write).
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Models/Schedule.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Schedule {

// The body of a new block; absent fields are left out.
struct BlockInput {
    Date start;
    Date end;
    std::string title;
    std::optional<std::string> clientKey = std::nullopt;
    std::optional<std::vector<ItemRef>> itemRefs = std::nullopt;
    std::optional<std::string> orgId = std::nullopt;
    std::optional<bool> billable = std::nullopt;
    std::optional<std::vector<GuestInput>> guests = std::nullopt;
    std::optional<bool> invite = std::nullopt;

    Json::Value toJson() const;
    bool operator==(const BlockInput&) const = default;
};

// The body of a change to a block; an absent field leaves the block's value as it is. A change
// cannot move a block to another organisation.
struct BlockPatch {
    std::optional<Date> start = std::nullopt;
    std::optional<Date> end = std::nullopt;
    std::optional<std::string> title = std::nullopt;
    std::optional<std::string> clientKey = std::nullopt;
    std::optional<std::vector<ItemRef>> itemRefs = std::nullopt;
    std::optional<bool> billable = std::nullopt;
    std::optional<std::vector<GuestInput>> guests = std::nullopt;
    std::optional<bool> invite = std::nullopt;  // the block's `notifyGuests`
    // Removes the project key, whatever `clientKey` holds: written as "clientKey": null.
    bool clearsClientKey = false;

    // `block` as the service will hold it after this change: guests keep their answers (matched by
    // lower-cased address) and items already on the block are kept whole.
    Block applied(const Block& block) const;

    Json::Value toJson() const;
    bool operator==(const BlockPatch&) const = default;
};

// The date text of queries and bodies: UTC, whole seconds, "2025-03-04T09:30:00Z".
std::string iso(Date date);

// What a change of guests carries into a patch.
struct GuestChanges {
    std::optional<std::vector<GuestInput>> guests;
    std::optional<bool> invite;
    bool operator==(const GuestChanges&) const = default;
};
// The whole new list and flag when the guests changed; otherwise only a flag turned on or off for a
// non-empty list.
GuestChanges guestChanges(const std::vector<Guest>& from, bool notify, const std::vector<Guest>& to, bool invite);

}

namespace ScheduleEndpoints {

Schedule::Page schedule(const PennoakClient& client, Date from, Date to, std::string_view user);
Schedule::Block createBlock(const PennoakClient& client, const Schedule::BlockInput& input);
Schedule::Block updateBlock(const PennoakClient& client, std::string_view blockId, const Schedule::BlockPatch& patch);
// Any success status will do; the answer is not read.
void deleteBlock(const PennoakClient& client, std::string_view blockId);

}
