#pragma once
// The core endpoints of `PennoakClient`: the person and their time zone, assigned work, a board,
// a log's detail and the writes on a log, contributions, finished work, the feed and messages.
// Each is one `send` with the token; every `APIError` reaches the caller unchanged.
#include "PennoakCore/Models/Boards.h"
#include "PennoakCore/Models/Feed.h"
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Models/ItemDetail.h"
#include "PennoakCore/Models/ItemPatch.h"
#include "PennoakCore/Models/Messages.h"
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Models/Person.h"
#include "PennoakCore/Models/Work.h"

// The service's answer to a time-zone report.
struct PennoakClient::TimeZoneReport {
    std::string timezone;  // the zone the service keeps for the person after the report
    bool timezoneAuto = false;
    bool changed = false;  // whether the report changed the zone the service keeps

    static TimeZoneReport fromJson(const Json::Value&);
    bool operator==(const TimeZoneReport&) const = default;
};
