#pragma once
// Everything the service tells about one log: the item itself and, in the same flat JSON object,
// its problem, description and resolution, tasks, notes and links, and what the service has of
// its epic's logs, related logs, activity, documents, planner blocks, summary and overview.
//
// More forgiving than an item: the three texts and three core lists default to empty when missing
// or null; children, related, activity and documents are optional (strict when present); planned,
// summary, overview, overviewStale and overviewUpdatedAt are read on a best-effort basis, absent
// whenever they cannot be read.
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Models/Schedule.h"

#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

// A note on a log; identified by its id.
struct Note {
    std::string id;
    std::string actor;
    std::string body;
    Date createdAt;

    static Note fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Note&) const = default;
};

// One entry of a log's check list; identified by its id.
struct Task {
    std::string id;
    std::string title;
    bool done = false;
    std::optional<std::string> doneBy = std::nullopt;

    static Task fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Task&) const = default;
};

// A named link of a log.
struct Link {
    std::string kind;
    std::string value;

    static Link fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Link&) const = default;
};

struct ItemDetail {
    Item item;
    std::string problem;
    std::string description;
    std::string resolution;
    std::vector<Task> tasks;
    std::vector<Note> notes;
    std::vector<Link> links;
    std::optional<std::vector<Item>> children = std::nullopt;
    std::optional<std::vector<Related>> related = std::nullopt;
    std::optional<std::vector<Activity>> activity = std::nullopt;
    std::optional<std::vector<Document>> documents = std::nullopt;
    std::optional<std::vector<Schedule::Planned>> planned = std::nullopt;
    std::optional<std::string> summary = std::nullopt;
    std::optional<std::string> overview = std::nullopt;
    std::optional<bool> overviewStale = std::nullopt;
    std::optional<Date> overviewUpdatedAt = std::nullopt;

    // The detail of a log the service has just filed: the item it answered and the description sent.
    static ItemDetail filed(Item item, std::string description);

    static ItemDetail fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const ItemDetail&) const = default;
};

}
