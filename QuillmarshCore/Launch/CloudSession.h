#pragma once
// A Claude Code cloud session as the workbench keeps it: its id and the address of its page on the
// Claude Code web application. Read from a link with strict rules, so a text from a run folder or
// a terminal can never make the workbench open some other address.
#include "Platform/Url.h"

#include <optional>
#include <string>
#include <string_view>

struct CloudSession {
    // The Claude Code web application's host.
    static constexpr std::string_view webHost = "claude.ai";

    std::string id;  // "session_" followed by ASCII letters and digits
    Url url;         // read from a link: "https://" the web host "/code/" id

    // The session a link names: "https", the web host exactly (no user, no port), no fragment, and
    // the path "/code/" followed by an id that `isID` accepts. The query is not looked at and is
    // not kept. Nothing for any other text.
    static std::optional<CloudSession> fromLink(std::string_view link);

    // "session_" followed by 1 to 88 ASCII letters and digits.
    static bool isID(std::string_view text);

    bool operator==(const CloudSession&) const = default;

    // Stored as {"id", "url"}; only "url" is read, as a link: the id always comes from it. A url
    // that is no cloud session's link fails.
    static CloudSession fromJson(const Json::Value& value);
    Json::Value toJson() const;
};
