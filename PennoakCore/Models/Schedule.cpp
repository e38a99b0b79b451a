/*
 * Decodes and writes the planner's models: blocks with their logs, guests and calendar copy,
 * activity sessions with the logs they touched, and the page that holds both. Decoding is lenient
 * almost everywhere: optional keys become absent, lists read whole become empty when any entry
 * fails, and the page reads its blocks and sessions one by one and counts the ones it skips. A
 * missing ref falls back to "KEP-" and the number. `action` maps the free action words of sessions
 * onto four actions.
 */
#include "PennoakCore/Models/Schedule.h"

#include "Platform/Json.h"
#include "Platform/Lenient.h"
#include "Platform/LenientFields.h"
#include "Platform/Text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

using JsonFields::lenientMember;
using Json::put;

namespace Schedule {

namespace {

// E.g. number 12 gives "KEP-12".
std::string kepRef(std::int64_t number) { return "KEP-" + std::to_string(number); }

// A flag that is true unless the service sent the JSON value false.
bool trueUnlessFalse(const Json::Value& v, std::string_view key) { return !JsonFields::isFalse(v, key); }

// A list read whole: one unreadable entry, or a value that is not a list, gives the empty list.
template <class T>
std::vector<T> wholeList(const Json::Value& v, std::string_view key) {
    // A missing key, a wrong type or one failed entry all give an empty list, with no count of
    // what was lost.
    return lenientMember<std::vector<T>>(v, key).value_or(std::vector<T>{});
}

// A list read entry by entry: the entries that read, and how many did not.
template <class T>
std::pair<std::vector<T>, std::size_t> readableEntries(const Json::Value& v, std::string_view key) {
    const Json::Value* list = JsonFields::array(v, key);
    // A missing key or a value that is not a list gives no entries and a skip count of 0.
    if (!list) return {};
    std::vector<T> out;
    std::size_t skipped = 0;
    for (const auto& entry : *list) {
        // Each entry is read on its own, so e.g. 3 blocks with 1 malformed give 2 blocks and a
        // count of 1.
        if (auto value = Lenient<T>::fromJson(entry).value)
            out.push_back(std::move(*value));
        else
            ++skipped;
    }
    return {std::move(out), skipped};
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    // An empty string is treated as absent, so an empty name or sync error never shows up as a
    // blank value.
    if (text && text->empty()) return std::nullopt;
    return text;
}

}

Person Person::fromJson(const Json::Value& v) {
    return {Json::required<std::string>(v, "id"), Json::required<std::string>(v, "name")};
}

Json::Value Person::toJson() const { return {{"id", id}, {"name", name}}; }

// ---- block items -------------------------------------------------------------

BlockItem BlockItem::make(std::string board, std::int64_t number, std::optional<std::string> ref, std::string title,
                          std::optional<Pennoak::Status> status) {
    // The ref falls back to the "KEP-" form only when the service sent none; an empty ref string
    // is kept as it is.
    return {std::move(board), number, ref ? std::move(*ref) : kepRef(number), std::move(title), status};
}

// E.g. board "web" and number 12 give "web#12"; the board is part of the id, so the same number on
// two boards stays distinct.
std::string BlockItem::id() const { return board + "#" + std::to_string(number); }

BlockItem BlockItem::fromJson(const Json::Value& v) {
    auto board = Json::required<std::string>(v, "board");
    auto number = Json::required<std::int64_t>(v, "number");
    auto ref = Json::optional<std::string>(v, "ref");
    // A missing title becomes empty text instead of failing the entry.
    auto title = Json::optional<std::string>(v, "title").value_or("");
    std::optional<Pennoak::Status> status;
    // Status is read leniently as a word and only then mapped, so a missing or non-string status
    // leaves it absent.
    if (auto word = lenientMember<std::string>(v, "status")) status = fromRawValue<Pennoak::Status>(*word);
    return make(std::move(board), number, std::move(ref), std::move(title), status);
}

Json::Value BlockItem::toJson() const {
    Json::Value out{{"board", board}, {"number", number}, {"ref", ref}, {"title", title}};
    // Status is written only when known, so absent and unknown both leave the key out.
    if (status && *status != Pennoak::Status::unknown) out["status"] = std::string(rawValue(*status));
    return out;
}

// ---- guests ------------------------------------------------------------------

GuestInput GuestInput::fromJson(const Json::Value& v) {
    // Only the email is required; a missing or unreadable name stays absent.
    return {Json::required<std::string>(v, "email"), lenientMember<std::string>(v, "name"),
            JsonFields::isTrue(v, "optional")};
}

Json::Value GuestInput::toJson() const {
    Json::Value out{{"email", email}};
    put(out, "name", name);
    // The flag is written only when set, so a required guest sends no "optional" key.
    if (optional) out["optional"] = true;
    return out;
}

// Lowercasing makes two spellings of one address that differ only in letter case share an id.
std::string Guest::id() const { return Text::lowercased(email); }

std::string Guest::label() const {
    if (name) return *name;
    // Falls back to the text before the first '@'; when there is no '@', find gives npos and
    // substr keeps the whole email.
    return email.substr(0, email.find('@'));
}

Guest Guest::fromJson(const Json::Value& v) {
    Guest g;
    g.email = Json::required<std::string>(v, "email");
    g.name = nonEmpty(lenientMember<std::string>(v, "name"));
    // A missing or unreadable response counts as needsAction.
    g.response = lenientMember<Response>(v, "response").value_or(Response::needsAction);
    g.optional = JsonFields::isTrue(v, "optional");
    return g;
}

Json::Value Guest::toJson() const {
    // Unlike GuestInput, response and optional are always written here.
    Json::Value out{{"email", email}, {"response", std::string(rawValue(response))}, {"optional", optional}};
    put(out, "name", name);
    return out;
}

// ---- Google copies -----------------------------------------------------------

GoogleEvent GoogleEvent::fromJson(const Json::Value& v) {
    GoogleEvent g;
    g.eventId = Json::required<std::string>(v, "eventId");
    g.calendarId = lenientMember<std::string>(v, "calendarId");
    // htmlLink is set through Url::parse only when the key holds readable text.
    if (auto link = lenientMember<std::string>(v, "htmlLink")) g.htmlLink = Url::parse(*link);
    return g;
}

Json::Value GoogleEvent::toJson() const {
    Json::Value out{{"eventId", eventId}};
    put(out, "calendarId", calendarId);
    if (htmlLink) out["htmlLink"] = htmlLink->text;
    return out;
}

// ---- blocks ------------------------------------------------------------------

DateInterval Block::interval() const { return DateInterval::between(start, std::max(start, end)); }

std::size_t Block::guestCount(Guest::Response response) const {
    // Counts the guests whose `response` member equals the argument, compared through the member
    // pointer.
    return std::size_t(std::ranges::count(guests, response, &Guest::response));
}

Block Block::fromJson(const Json::Value& v) {
    Block b;
    b.id = Json::required<std::string>(v, "id");
    // A missing or unreadable user gives an empty Person instead of failing the block.
    b.user = lenientMember<Person>(v, "user").value_or(Person{});
    // Start and end are required; an end before the start is kept as it was read, and only
    // interval() clamps it.
    b.start = Json::required<Date>(v, "start");
    b.end = Json::required<Date>(v, "end");
    b.title = Json::optional<std::string>(v, "title").value_or("");
    b.clientKey = lenientMember<std::string>(v, "clientKey");
    b.orgId = lenientMember<std::string>(v, "orgId");
    b.items = wholeList<BlockItem>(v, "items");
    b.createdBy = lenientMember<std::string>(v, "createdBy");
    // createdBy may arrive as text or as a person object; when it is not text, the person's name
    // is used.
    if (!b.createdBy)
        if (auto person = lenientMember<Person>(v, "createdBy")) b.createdBy = std::move(person->name);
    b.createdAt = lenientMember<Date>(v, "createdAt");
    b.updatedAt = lenientMember<Date>(v, "updatedAt");
    // billable and notifyGuests stay true unless they are explicitly turned off.
    b.billable = trueUnlessFalse(v, "billable");
    b.guests = wholeList<Guest>(v, "guests");
    b.notifyGuests = trueUnlessFalse(v, "notifyGuests");
    b.google = lenientMember<GoogleEvent>(v, "google");
    // An empty sync error reads as no error.
    b.googleSyncError = nonEmpty(lenientMember<std::string>(v, "googleSyncError"));
    return b;
}

Json::Value Block::toJson() const {
    // Required members are always written; the optional ones follow through put and are left out
    // when absent.
    Json::Value out{{"id", id},
                    {"user", user.toJson()},
                    {"start", Json::encode(start)},
                    {"end", Json::encode(end)},
                    {"title", title},
                    {"items", Json::encode(items)},
                    {"billable", billable},
                    {"guests", Json::encode(guests)},
                    {"notifyGuests", notifyGuests}};
    put(out, "clientKey", clientKey);
    put(out, "orgId", orgId);
    put(out, "createdBy", createdBy);
    put(out, "createdAt", createdAt);
    put(out, "updatedAt", updatedAt);
    put(out, "google", google);
    put(out, "googleSyncError", googleSyncError);
    return out;
}

// ---- actions -----------------------------------------------------------------

Action action(std::string_view word) {
    // Twelve words, compared after lowercasing, e.g. "Resolved" gives closed and "Filed" gives
    // created.
    static constexpr std::array<std::pair<std::string_view, Action>, 12> words{{
        {"closed", Action::closed},   {"close", Action::closed},     {"done", Action::closed},
        {"completed", Action::closed}, {"resolved", Action::closed}, {"created", Action::created},
        {"create", Action::created},  {"filed", Action::created},    {"added", Action::created},
        {"noted", Action::noted},     {"note", Action::noted},       {"commented", Action::noted},
    }};
    std::string lower = Text::lowercased(word);
    for (const auto& [known, result] : words)
        if (lower == known) return result;
    // Any other word, including an empty one, counts as updated.
    return Action::updated;
}

std::optional<Action> actionFromRawValue(int rawValue) {
    // Only 0 through 3 give an Action; e.g. 4 or -1 give none.
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return Action(rawValue);
}

std::string_view word(Action a) {
    switch (a) {
    case Action::closed: return "closed";
    case Action::created: return "created";
    case Action::noted: return "noted";
    case Action::updated: break;
    }
    // updated breaks out to the shared return, so each of the four actions gets a word.
    return "updated";
}

// ---- sessions ----------------------------------------------------------------

BoardLite BoardLite::fromJson(const Json::Value& v) {
    auto slug = Json::required<std::string>(v, "slug");
    auto name = Json::optional<std::string>(v, "name");
    // A missing name falls back to the slug, e.g. {"slug":"web"} gives name "web".
    return {slug, name ? std::move(*name) : slug};
}

Json::Value BoardLite::toJson() const { return {{"slug", slug}, {"name", name}}; }

SessionItem SessionItem::make(std::int64_t number, std::optional<std::string> ref, std::string title,
                              std::vector<std::string> actions) {
    // Uses the same ref fallback as block items.
    return {number, ref ? std::move(*ref) : kepRef(number), std::move(title), std::move(actions)};
}

Action SessionItem::headline() const {
    Action strongest = Action::updated;
    // min keeps the lowest-ordered Action among the words, starting from updated, so with no
    // actions or only unknown words the headline is updated; e.g. {"commented","Done"} gives the
    // lower of noted and closed.
    for (const auto& w : actions) strongest = std::min(strongest, action(w));
    return strongest;
}

SessionItem SessionItem::fromJson(const Json::Value& v) {
    auto number = Json::required<std::int64_t>(v, "number");
    auto ref = Json::optional<std::string>(v, "ref");
    auto title = Json::optional<std::string>(v, "title").value_or("");
    return make(number, std::move(ref), std::move(title), wholeList<std::string>(v, "actions"));
}

Json::Value SessionItem::toJson() const {
    return {{"number", number}, {"ref", ref}, {"title", title}, {"actions", Json::encode(actions)}};
}

std::string Session::id() const {
    // Whole seconds since the clock's epoch, so two starts that differ by less than a second give
    // the same id.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(start.time_since_epoch()).count();
    // E.g. slug "web", 60 seconds and an agent session give "web|60|a"; a person's session ends in
    // "p".
    return board.slug + "|" + std::to_string(seconds) + "|" + (agent ? "a" : "p");
}

DateInterval Session::interval() const { return DateInterval::between(start, std::max(start, end)); }

Session Session::fromJson(const Json::Value& v) {
    Session s;
    s.start = Json::required<Date>(v, "start");
    s.end = Json::required<Date>(v, "end");
    s.board = Json::required<BoardLite>(v, "board");
    s.agent = JsonFields::isTrue(v, "agent");
    // A session's items are read whole, like a block's.
    s.items = wholeList<SessionItem>(v, "items");
    return s;
}

Json::Value Session::toJson() const {
    return {{"start", Json::encode(start)},
            {"end", Json::encode(end)},
            {"board", board.toJson()},
            {"agent", agent},
            {"items", Json::encode(items)}};
}

ItemRef ItemRef::fromJson(const Json::Value& v) {
    return {Json::required<std::string>(v, "board"), Json::required<std::int64_t>(v, "number")};
}

Json::Value ItemRef::toJson() const { return {{"board", board}, {"number", number}}; }

Planned Planned::fromJson(const Json::Value& v) {
    return {Json::required<std::string>(v, "blockId"), Json::required<Person>(v, "user"),
            Json::required<Date>(v, "start"), Json::required<Date>(v, "end")};
}

Json::Value Planned::toJson() const {
    return {{"blockId", blockId}, {"user", user.toJson()}, {"start", Json::encode(start)}, {"end", Json::encode(end)}};
}

// ---- the page ------------------------------------------------------------------

Page Page::fromJson(const Json::Value& v) {
    // The page itself goes through requireObject before any of its lists are read leniently.
    JsonFields::requireObject(v, "a planner page");
    Page page;
    // Blocks and sessions are read entry by entry, so a bad block drops only itself and raises
    // skippedBlocks.
    std::tie(page.blocks, page.skippedBlocks) = readableEntries<Block>(v, "blocks");
    std::tie(page.activity, page.skippedSessions) = readableEntries<Session>(v, "activity");
    return page;
}

// Only the two lists are written; the skip counts are not.
Json::Value Page::toJson() const { return {{"blocks", Json::encode(blocks)}, {"activity", Json::encode(activity)}}; }

}
