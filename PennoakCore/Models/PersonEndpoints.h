#pragma once
// The calls about the signed-in person: who they are, and the report of the time zone this
// machine is in. Each is one `send` with the token; every `APIError` reaches the caller unchanged.
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Models/Person.h"

#include <string>
#include <string_view>

namespace PersonEndpoints {

// The service's answer to a time-zone report.
struct TimeZoneReport {
    std::string timezone;  // the zone the service keeps for the person after the report
    bool timezoneAuto = false;
    bool changed = false;  // whether the report changed the zone the service keeps

    static TimeZoneReport fromJson(const Json::Value&);
    bool operator==(const TimeZoneReport&) const = default;
};

Pennoak::Me me(const PennoakClient& client);
TimeZoneReport reportTimeZone(const PennoakClient& client, std::string_view identifier);

}
