#pragma once
// The service's stream of events for the signed-in person, a page at a time, each event with
// light copies of its board, its log and the log's epic. Event kinds are kept as the words the
// service sends; nothing here parses them. Decoding is strict.
#include "PennoakCore/Models/Item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

// One event; identified by `id`, compared by every field.
struct FeedEvent {
    struct ProjectLite {
        std::string slug;
        std::string name;

        static ProjectLite fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const ProjectLite&) const = default;
    };

    struct EpicLite {
        std::int64_t number = 0;
        std::string ref;
        std::string title;

        static EpicLite fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const EpicLite&) const = default;
    };

    struct ItemLite {
        std::int64_t number = 0;
        std::string ref;
        std::string title;
        std::optional<std::string> kind = std::nullopt;
        std::optional<std::string> status = std::nullopt;  // the wire word, unparsed
        std::optional<EpicLite> epic = std::nullopt;

        bool isEpic() const { return kind == "epic"; }
        // The status whose wire word `status` is exactly; none for an absent or unfamiliar word.
        std::optional<Status> currentStatus() const;

        static ItemLite fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const ItemLite&) const = default;
    };

    std::string id;
    std::string type;  // the event's kind word, any value
    std::string message;
    std::string actor;
    Date createdAt;
    ProjectLite project;
    std::optional<ItemLite> item = std::nullopt;
    bool isMessage = false;

    // Whether the event assigns a log to the signed-in person: not a message, of the kind
    // "assigned", and its message says "assigned you" (letter case counting).
    bool assignsYou() const;

    static FeedEvent fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const FeedEvent&) const = default;
};

struct FeedPage {
    std::string cursor;  // opaque; asks for the page after this one
    std::vector<FeedEvent> events;

    static FeedPage fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const FeedPage&) const = default;
};

}
