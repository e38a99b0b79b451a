#pragma once
// The planner's link to a Google Calendar account, from the desktop side: the link's state as the
// service reports it (`GoogleStatus`), and the return link with which the browser hands control
// back after the person connected, or failed to, on the service's pages (`GoogleReturn`).
//
// The state is read key by key and never fails over one key: a missing, null or mistyped key takes
// its fallback, and the calendars are read whole (one entry without an id leaves no list at all).
// The return link is only a cue: any web page can open it, so what it claims is shown as success
// only when the state the service answered agrees.
#include "Platform/Iso8601.h"
#include "Platform/JsonFwd.h"
#include "Platform/Url.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct GoogleStatus {
    // One calendar of the linked account.
    struct Calendar {
        std::string id;       // required: an entry without one fails
        std::string summary;  // the id when the service sends none
        bool primary = false;

        static Calendar fromJson(const Json::Value&);
        Json::Value toJson() const;  // all three keys, always
        bool operator==(const Calendar&) const = default;
    };

    bool configured = false;  // the service offers the link at all
    bool connected = false;   // the person has linked an account
    std::optional<std::string> email;
    std::optional<std::string> calendarId;  // none or "primary": the account's primary calendar
    bool needsReconnect = false;
    std::optional<Date> lastSyncedAt;
    std::optional<std::vector<Calendar>> calendars;
    std::optional<Url> connectUrl;  // where linking starts, in the browser

    // Configured, connected and not waiting for a new connection.
    bool canInvite() const;
    // The calendar that receives the copies: the first primary one for no id or "primary", else
    // the first of the chosen id; none without a list.
    std::optional<Calendar> selectedCalendar() const;
    // `connectUrl` when it may be opened in the browser: an https address, or an http one when the
    // service at `serviceURL` is itself reached over http. Anything else (a file, a custom scheme)
    // could start a program on this machine from an answer of the service.
    std::optional<Url> connectUrlToOpen(std::string_view serviceURL) const;

    // Fails only for a value that is not an object.
    static GoogleStatus fromJson(const Json::Value&);
    // The three flags always; the rest only when present.
    Json::Value toJson() const;
    bool operator==(const GoogleStatus&) const = default;
};

// What a return link ("pennoak-mac://google/connected?email=..." or
// "pennoak-mac://google/error?reason=...") reports.
struct GoogleReturn {
    struct Connected {
        std::optional<std::string> email;  // none when the link names none
        bool operator==(const Connected&) const = default;
    };
    struct Failed {
        std::string reason;  // the service's code, "unknown" when the link gives none
        bool operator==(const Failed&) const = default;
    };
    std::variant<Connected, Failed> outcome;

    static GoogleReturn connected(std::optional<std::string> email) { return {Connected{std::move(email)}}; }
    static GoogleReturn failed(std::string reason) { return {Failed{std::move(reason)}}; }

    // Nothing unless the scheme is "pennoak-mac", the host "google" and the first path segment
    // "connected" or "error", so any link of the scheme can be passed and the rest ignored.
    static std::optional<GoogleReturn> fromUrl(const Url& url);

    bool succeeded() const { return std::holds_alternative<Connected>(outcome); }

    // The sentence to show, judged against the state `GoogleEndpoints::google` answered after the
    // browser came back: success is shown only when that state is connected, names the state's own
    // address, and fails as "unknown" when the link claims another one. A reason the service did not
    // word is repeated only when it looks like a code, so a forged link cannot put text on screen.
    std::string message(const GoogleStatus& current) const;

    bool operator==(const GoogleReturn&) const = default;
};
