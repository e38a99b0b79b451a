/*
 * Decodes the Google Calendar link state leniently and picks the calendar in use and a connect
 * link fit to open. It also turns the app link the browser returns to into one sentence for the
 * person. `GoogleReturn::fromUrl` reads that link as a connected or failed outcome. `message` then
 * weighs it against a `GoogleStatus`, so a claimed success is reported only when the status
 * agrees.
 */
#include "PennoakCore/Models/GoogleLink.h"

#include "Platform/Json.h"
#include "Platform/LenientFields.h"
#include "Platform/Text.h"

#include <algorithm>
#include <utility>

using JsonFields::lenientMember;
using Json::put;

GoogleStatus::Calendar GoogleStatus::Calendar::fromJson(const Json::Value& v) {
    Calendar c;
    c.id = Json::required<std::string>(v, "id");
    // Only `id` is required. A summary that `lenientMember` cannot read shows the id instead, and
    // `primary` defaults to false.
    c.summary = lenientMember<std::string>(v, "summary").value_or(c.id);
    c.primary = lenientMember<bool>(v, "primary").value_or(false);
    return c;
}

Json::Value GoogleStatus::Calendar::toJson() const { return {{"id", id}, {"summary", summary}, {"primary", primary}}; }

bool GoogleStatus::canInvite() const { return configured && connected && !needsReconnect; }

std::optional<GoogleStatus::Calendar> GoogleStatus::selectedCalendar() const {
    if (!calendars) return std::nullopt;
    // No calendarId, or the word "primary", means the calendar flagged primary; any other id must
    // match exactly. The first match is taken.
    bool primaryOne = !calendarId || *calendarId == "primary";
    auto found = std::ranges::find_if(*calendars, [&](const Calendar& c) {
        return primaryOne ? c.primary : c.id == *calendarId;
    });
    if (found == calendars->end()) return std::nullopt;
    return *found;
}

std::optional<Url> GoogleStatus::connectUrlToOpen(std::string_view serviceURL) const {
    if (!connectUrl) return std::nullopt;
    auto target = Url::origin(connectUrl->text);
    if (!target) return std::nullopt;
    // An https link opens whatever the service uses. An http link opens only when the service
    // itself is on http. Any other scheme, or an origin that cannot be read, gives nothing.
    if (target->scheme == "https") return connectUrl;
    auto service = Url::origin(serviceURL);
    if (target->scheme == "http" && service && service->scheme == "http") return connectUrl;
    return std::nullopt;
}

GoogleStatus GoogleStatus::fromJson(const Json::Value& v) {
    // The value must be an object, but every member after that is lenient. A member
    // `lenientMember` cannot read takes its default, so a partial answer still decodes.
    JsonFields::requireObject(v);
    GoogleStatus s;
    s.configured = lenientMember<bool>(v, "configured").value_or(false);
    s.connected = lenientMember<bool>(v, "connected").value_or(false);
    s.email = lenientMember<std::string>(v, "email");
    s.calendarId = lenientMember<std::string>(v, "calendarId");
    s.needsReconnect = lenientMember<bool>(v, "needsReconnect").value_or(false);
    s.lastSyncedAt = lenientMember<Date>(v, "lastSyncedAt");
    s.calendars = lenientMember<std::vector<Calendar>>(v, "calendars");
    s.connectUrl = lenientMember<Url>(v, "connectUrl");
    return s;
}

Json::Value GoogleStatus::toJson() const {
    Json::Value out{{"configured", configured}, {"connected", connected}, {"needsReconnect", needsReconnect}};
    put(out, "email", email);
    put(out, "calendarId", calendarId);
    put(out, "lastSyncedAt", lastSyncedAt);
    put(out, "calendars", calendars);
    put(out, "connectUrl", connectUrl);
    return out;
}

namespace {

constexpr std::string_view unknownReason = "unknown";

// The value of the first item named `name`; an empty value counts as none, and a later item of the
// same name is not looked at.
std::optional<std::string> queryValue(const std::vector<Url::QueryItem>& items, std::string_view name) {
    auto found = std::ranges::find(items, name, &Url::QueryItem::name);
    if (found == items.end() || !found->value || found->value->empty()) return std::nullopt;
    return found->value;
}

// Whether a reason may be shown as it came: a code of at most 40 lower-case ASCII letters, digits
// and "_".
bool looksLikeCode(std::string_view reason) {
    // "rate_limited" passes; "Rate limited" and a 41-character code do not, and they are shown as
    // "unknown".
    return !reason.empty() && reason.size() <= 40 && std::ranges::all_of(reason, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::string failureSentence(std::string_view reason) {
    static constexpr std::pair<std::string_view, std::string_view> worded[] = {
        {"denied", "Google Calendar wasn't connected: access was declined in the browser."},
        {"bad_state", "That connect link expired or was used already. Try connecting again."},
        {"wrong_user",
         "The browser is signed in to Pennoak as someone else. Sign in as yourself there, then connect again."},
        {"exchange_failed", "Google didn't finish the connection. Try again in a moment."},
        {"missing_scope", "Google Calendar needs permission to manage events. Connect again and leave every box ticked."},
        {"missing_refresh_token",
         "Google didn't grant lasting access. Remove Pennoak from your Google account's third-party access, then "
         "connect again."},
    };
    // Known codes get their own sentence. Anything else is named in the generic sentence only when
    // it looks like a code, so free text from the link is never shown.
    for (auto [code, sentence] : worded)
        if (reason == code) return std::string(sentence);
    std::string_view shown = looksLikeCode(reason) ? reason : unknownReason;
    return "Google Calendar couldn't be connected (" + std::string(shown) + "). Try again.";
}

}

std::optional<GoogleReturn> GoogleReturn::fromUrl(const Url& url) {
    if (url.scheme != "pennoak-mac" || url.host != "google") return std::nullopt;
    auto segments = url.pathParts();
    if (segments.empty()) return std::nullopt;
    // A link without a query reads as having no items. A connected link then has no email, and an
    // error link gets reason "unknown".
    auto items = url.queryItems().value_or(std::vector<Url::QueryItem>{});
    if (segments[0] == "connected") return connected(queryValue(items, "email"));
    if (segments[0] == "error") return failed(queryValue(items, "reason").value_or(std::string(unknownReason)));
    return std::nullopt;
}

std::string GoogleReturn::message(const GoogleStatus& current) const {
    if (auto failure = std::get_if<Failed>(&outcome)) return failureSentence(failure->reason);
    const auto& claimed = std::get<Connected>(outcome).email;
    bool otherAccount = claimed && current.email && Text::lowercased(*claimed) != Text::lowercased(*current.email);
    // A success the status does not bear out (not connected, or under another account) is shown as
    // the generic failure with reason "unknown".
    if (!current.connected || otherAccount) return failureSentence(unknownReason);
    // The address shown comes from the status, not from the link.
    if (current.email) return "Google Calendar connected as " + *current.email + ".";
    return "Google Calendar connected.";
}
