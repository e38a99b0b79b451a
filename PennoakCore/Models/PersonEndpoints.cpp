/*
 * Decodes the time-zone report and makes the two person calls. The report is a PATCH to the same
 * path that `me` reads, and it sends only the zone identifier.
 */
#include "PennoakCore/Models/PersonEndpoints.h"

namespace PersonEndpoints {

TimeZoneReport TimeZoneReport::fromJson(const Json::Value& v) {
    return {Json::required<std::string>(v, "timezone"), Json::required<bool>(v, "timezoneAuto"),
            Json::required<bool>(v, "changed")};
}

Pennoak::Me me(const PennoakClient& client) { return client.send<Pennoak::Me>("GET", "api/desktop/me"); }

TimeZoneReport reportTimeZone(const PennoakClient& client, std::string_view identifier) {
    return client.send<TimeZoneReport>("PATCH", "api/desktop/me", Json::Value{{"timezone", std::string(identifier)}});
}

}
