#pragma once
// The core endpoints of `PennoakClient`: the person and their time zone, assigned work, a board,
// a log's detail and the writes on a log, contributions, finished work, the feed and messages.
// Each is one `send` with the token; every `APIError` reaches the caller unchanged.
#include "PennoakCore/Boards.h"
#include "PennoakCore/Feed.h"
#include "PennoakCore/Item.h"
#include "PennoakCore/ItemDetail.h"
#include "PennoakCore/ItemPatch.h"
#include "PennoakCore/Messages.h"
#include "PennoakCore/PennoakClient.h"
#include "PennoakCore/Person.h"
#include "PennoakCore/Work.h"

// The service's answer to a time-zone report.
struct PennoakClient::TimeZoneReport {
    std::string timezone;  // the zone the service keeps for the person after the report
    bool timezoneAuto = false;
    bool changed = false;  // whether the report changed the zone the service keeps

    static TimeZoneReport fromJson(const Json::Value&);
    bool operator==(const TimeZoneReport&) const = default;
};
