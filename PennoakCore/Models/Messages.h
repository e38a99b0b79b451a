#pragma once
// Short messages for the person: each belongs to a board, comes from a sender (and session),
// has a reach, may point at a log or answer another message, and stays unread until
// acknowledged. Also the addressee chosen when sending one. Decoding is strict; the scope is
// the one lenient word.
#include "PennoakCore/Models/Feed.h"
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

enum class MessageScope { direct, board, note, unknown };
inline constexpr std::array<MessageScope, 3> allMessageScopes{MessageScope::direct, MessageScope::board,
                                                              MessageScope::note};

// One message; identified by `id`, compared by every field.
struct Message {
    struct ItemRef {
        std::int64_t number = 0;
        std::string ref;

        static ItemRef fromJson(const Json::Value&);
        Json::Value toJson() const;
        bool operator==(const ItemRef&) const = default;
    };

    std::string id;
    std::string body;
    std::string from;
    std::optional<std::string> fromSession = std::nullopt;
    MessageScope scope = MessageScope::unknown;
    bool informational = false;  // a notice that takes no reply
    std::optional<Date> ackedAt = std::nullopt;
    Date createdAt;
    FeedEvent::ProjectLite project;
    std::optional<ItemRef> item = std::nullopt;
    std::optional<std::string> replyToId = std::nullopt;

    bool isRead() const { return ackedAt.has_value(); }
    bool canReply() const { return !informational; }

    static Message fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Message&) const = default;
};

// The person's messages as the service answers them.
struct Messages {
    std::vector<Message> unread;
    std::vector<Message> read;
    std::int64_t total = 0;

    static Messages fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Messages&) const = default;
};

// Whom a message goes to: everyone on the board, the person themself, or one person by id.
class Recipient {
public:
    enum class Kind { board, me, person };

    static Recipient board() { return Recipient(Kind::board, {}); }
    static Recipient me() { return Recipient(Kind::me, {}); }
    static Recipient person(std::string id) { return Recipient(Kind::person, std::move(id)); }

    Kind kind() const { return kind_; }
    const std::string& personId() const { return personId_; }  // empty unless `person`
    bool operator==(const Recipient&) const = default;

private:
    Recipient(Kind kind, std::string personId) : kind_(kind), personId_(std::move(personId)) {}
    Kind kind_;
    std::string personId_;
};

}

template <>
struct EnumWords<Pennoak::MessageScope> {
    static constexpr std::pair<Pennoak::MessageScope, std::string_view> cases[] = {
        {Pennoak::MessageScope::direct, "direct"},
        {Pennoak::MessageScope::board, "board"},
        {Pennoak::MessageScope::note, "note"},
        {Pennoak::MessageScope::unknown, "unknown"},
    };
    static constexpr Pennoak::MessageScope unknown = Pennoak::MessageScope::unknown;
};
