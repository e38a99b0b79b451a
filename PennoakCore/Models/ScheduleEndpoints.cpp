/*
 * Builds the planner's request bodies, works out locally what a change does to a held block, and
 * sends the four planner calls. `BlockInput` and `BlockPatch` turn into JSON through `put`, so
 * absent optionals never reach the body. `BlockPatch::applied` mirrors the same precedence on a
 * `Block`, so the copy held here matches what was sent. `guestChanges` picks the guest fields a
 * patch should carry. Each endpoint builds its path and hands it to `client.send`, typed by the
 * model it returns.
 */
#include "PennoakCore/Models/ScheduleEndpoints.h"

#include "PennoakCore/Client/PennoakClientSend.h"
#include "Platform/Json.h"
#include "Platform/Text.h"
#include "Platform/Url.h"

#include <algorithm>
#include <chrono>
#include <ranges>

using Json::put;

namespace Schedule {

namespace {

// Drops each guest's answer, so two lists compare only on what is sent: address, name and the
// optional flag.
std::vector<GuestInput> inputs(const std::vector<Guest>& guests) {
    std::vector<GuestInput> out;
    for (const auto& g : guests) out.push_back(g.input());
    return out;
}

// Writes the key only when a date is present, so an absent date is left out of the patch instead
// of being sent as null.
void putDate(Json::Value& body, std::string_view key, const std::optional<Date>& date) {
    if (date) body[std::string(key)] = iso(*date);
}

}

// Floors to whole seconds before formatting, so 09:30:00.999 is sent as 09:30:00. Floor also
// rounds dates before 1970 toward the earlier second.
std::string iso(Date date) { return Iso8601::format(std::chrono::floor<std::chrono::seconds>(date)); }

Json::Value BlockInput::toJson() const {
    Json::Value out{{"start", iso(start)}, {"end", iso(end)}, {"title", title}};
    put(out, "clientKey", clientKey);
    put(out, "itemRefs", itemRefs);
    put(out, "orgId", orgId);
    put(out, "billable", billable);
    put(out, "guests", guests);
    put(out, "invite", invite);
    return out;
}

// Starts from an empty object, so a patch with no fields is written as {} rather than null.
Json::Value BlockPatch::toJson() const {
    Json::Value out = Json::Value::object();
    putDate(out, "start", start);
    putDate(out, "end", end);
    put(out, "title", title);
    // `clearsClientKey` wins: an explicit null is written and any `clientKey` value is ignored.
    if (clearsClientKey)
        out["clientKey"] = nullptr;
    else
        put(out, "clientKey", clientKey);
    put(out, "itemRefs", itemRefs);
    put(out, "billable", billable);
    put(out, "guests", guests);
    put(out, "invite", invite);
    return out;
}

Block BlockPatch::applied(const Block& block) const {
    Block out = block;
    if (start) out.start = *start;
    if (end) out.end = *end;
    if (title) out.title = *title;
    if (clientKey) out.clientKey = clientKey;
    // Comes after the `clientKey` assignment so that clearing wins here too, as it does in
    // `toJson`.
    if (clearsClientKey) out.clientKey.reset();
    if (billable) out.billable = *billable;
    if (invite) out.notifyGuests = *invite;
    if (guests) {
        out.guests.clear();
        for (const auto& entry : *guests) {
            std::string key = Text::lowercased(entry.email);
            auto match = std::ranges::find_if(block.guests, [&](const Guest& g) { return g.id() == key; });
            bool found = match != block.guests.end();
            out.guests.push_back({entry.email, entry.name ? entry.name : found ? match->name : std::nullopt,
                                  found ? match->response : Guest::Response::needsAction, entry.optional});
        }
    }
    // An item already on the block, matched by board and number, is kept with its ref, title and
    // status. A new one gets `make`'s defaults, with the ref "KEP-<number>" and no status.
    if (itemRefs) {
        out.items.clear();
        for (const auto& ref : *itemRefs) {
            auto match = std::ranges::find_if(
                block.items, [&](const BlockItem& i) { return i.board == ref.board && i.number == ref.number; });
            out.items.push_back(match != block.items.end() ? *match : BlockItem::make(ref.board, ref.number));
        }
    }
    return out;
}

// Example with unchanged lists: an equal flag gives {}, and an empty list also gives {} whatever
// the flag. A non-empty list with a changed flag gives only the flag. A changed list always
// carries the flag as well, even when the flag is unchanged.
GuestChanges guestChanges(const std::vector<Guest>& from, bool notify, const std::vector<Guest>& to, bool invite) {
    auto before = inputs(from), after = inputs(to);
    if (before != after) return {std::move(after), invite};
    if (invite == notify || after.empty()) return {};
    return {std::nullopt, invite};
}

}

namespace ScheduleEndpoints {

namespace {

// The block id as one path segment. Besides the client's own refusals, an id with a "." or ".."
// between its slashes is refused: a service that decodes %2F before routing would read it as a
// step up to another endpoint.
std::string blockPath(std::string_view blockId) {
    // Only whole pieces between slashes are compared: "a/../b" is refused, while "a..b" and "a/.b"
    // go on to `segment`.
    for (auto part : blockId | std::views::split('/'))
        if (std::string_view p(part.begin(), part.end()); p == "." || p == "..")
            throw APIError::invalid("\"" + std::string(blockId) + "\" isn't a block.");
    return "api/desktop/schedule/blocks/" + PennoakClient::segment(blockId, "block", false);
}

std::string queryValue(std::string_view text) {
    return Percent::encode(text, Percent::Allowed::queryValue).value_or(std::string(text));
}

}

// Both dates pass through `iso`, so sub-second parts are dropped, and every value goes through
// `queryValue`.
Schedule::Page schedule(const PennoakClient& client, Date from, Date to, std::string_view user) {
    std::string path = "api/desktop/schedule?from=" + queryValue(Schedule::iso(from)) +
                       "&to=" + queryValue(Schedule::iso(to)) + "&user=" + queryValue(user);
    return client.send<Schedule::Page>("GET", path);
}

Schedule::Block createBlock(const PennoakClient& client, const Schedule::BlockInput& input) {
    return client.send<Schedule::Block>("POST", "api/desktop/schedule/blocks", input.toJson());
}

Schedule::Block updateBlock(const PennoakClient& client, std::string_view blockId, const Schedule::BlockPatch& patch) {
    return client.send<Schedule::Block>("PATCH", blockPath(blockId), patch.toJson());
}

void deleteBlock(const PennoakClient& client, std::string_view blockId) {
    // The answer is typed `Empty`, so no model is decoded from it.
    client.send<PennoakClient::Empty>("DELETE", blockPath(blockId));
}

}
