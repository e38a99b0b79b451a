/*
 * The three calls share one path and differ only by verb: GET reads the link, PATCH sends the
 * calendar choice, DELETE unlinks.
 */
#include "PennoakCore/Models/GoogleEndpoints.h"

#include "PennoakCore/Client/PennoakClientSend.h"
#include "Platform/Json.h"

#include <string>

namespace GoogleEndpoints {

namespace {
constexpr std::string_view path = "api/desktop/google";
}

GoogleStatus google(const PennoakClient& client) { return client.send<GoogleStatus>("GET", path); }

GoogleStatus setGoogleCalendar(const PennoakClient& client, std::string_view calendarId) {
    // The id goes into the body as given; an empty id is sent too.
    return client.send<GoogleStatus>("PATCH", path, Json::Value{{"calendar", std::string(calendarId)}});
}

void disconnectGoogle(const PennoakClient& client) { client.send<PennoakClient::Empty>("DELETE", path); }

}
