#pragma once
// The calls of the Google Calendar link: read its state, choose the calendar that receives the
// copies of the planner's blocks, and unlink. Each is one `send` with the token; every `APIError`
// reaches the caller unchanged and nothing is retried.
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Models/GoogleLink.h"

#include <string_view>

namespace GoogleEndpoints {

GoogleStatus google(const PennoakClient& client);
// Sends {"calendar": id}; answers the state after the change.
GoogleStatus setGoogleCalendar(const PennoakClient& client, std::string_view calendarId);
// Any success status will do; the answer is not read.
void disconnectGoogle(const PennoakClient& client);

}
