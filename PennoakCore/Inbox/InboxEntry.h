#pragma once
// The vocabulary of the notification inbox: the kind of a feed event, the filter tabs, one entry
// (an event and when it was read) and the short texts shown for it. All pure; nothing is stored.
#include "PennoakCore/Models/Feed.h"
#include "Platform/EnumWords.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace Pennoak {

enum class InboxKind { comment, assigned, task, taskDone, moved, closed, created, message, due, file, other };

inline constexpr std::array<InboxKind, 11> allInboxKinds{
    InboxKind::comment, InboxKind::assigned, InboxKind::task, InboxKind::taskDone, InboxKind::moved, InboxKind::closed,
    InboxKind::created, InboxKind::message,  InboxKind::due,  InboxKind::file,     InboxKind::other};

// The kind of an event: a direct message whatever its type, else by its type word.
InboxKind inboxKind(const FeedEvent&);
std::string label(InboxKind);  // "Comment", "Assigned", ... "Update"

enum class InboxFilter { all, comments, assigned, status, messages, other };

inline constexpr std::array<InboxFilter, 6> allInboxFilters{InboxFilter::all,    InboxFilter::comments,
                                                            InboxFilter::assigned, InboxFilter::status,
                                                            InboxFilter::messages, InboxFilter::other};

std::string title(InboxFilter);  // "All", "Comments", ...
bool includes(InboxFilter, InboxKind);

// Texts over a service sentence about an event.
namespace FeedText {
// The status named after the last " to ", compared with the status labels ignoring case.
std::optional<Status> movedTo(std::string_view message);
// The sentence with its log key turned into "it" (or dropped before a ":").
std::string withoutRef(std::string_view message);
// The text between the first and the last straight double quote, trimmed; none when empty.
std::optional<std::string> quoted(std::string_view message);
}

// Whether an actor name is an agent acting for somebody: a tool name, a space and its owner in
// parentheses ("builder-bot (Ann Lee)").
bool isAgentName(std::string_view actor);

// One event in the inbox; identified by the event's id. Unread while `readAt` is absent.
struct InboxEntry {
    FeedEvent event;
    std::optional<Date> readAt = std::nullopt;

    const std::string& id() const { return event.id; }
    bool isRead() const { return readAt.has_value(); }
    InboxKind kind() const { return inboxKind(event); }

    std::string headline() const;
    std::string action() const;  // the headline without its actor
    std::optional<std::string> excerpt() const;
    bool excerptIsShortened() const;  // the excerpt ends with "…"
    std::optional<Status> movedTo() const;
    bool byAgent() const;
    std::optional<std::string> agentOwner() const;

    bool operator==(const InboxEntry&) const = default;
};

}

template <>
struct EnumWords<Pennoak::InboxKind> {
    static constexpr std::pair<Pennoak::InboxKind, std::string_view> cases[] = {
        {Pennoak::InboxKind::comment, "comment"}, {Pennoak::InboxKind::assigned, "assigned"},
        {Pennoak::InboxKind::task, "task"},       {Pennoak::InboxKind::taskDone, "taskDone"},
        {Pennoak::InboxKind::moved, "moved"},     {Pennoak::InboxKind::closed, "closed"},
        {Pennoak::InboxKind::created, "created"}, {Pennoak::InboxKind::message, "message"},
        {Pennoak::InboxKind::due, "due"},         {Pennoak::InboxKind::file, "file"},
        {Pennoak::InboxKind::other, "other"},
    };
    static constexpr Pennoak::InboxKind unknown = Pennoak::InboxKind::other;
};

template <>
struct EnumWords<Pennoak::InboxFilter> {
    static constexpr std::pair<Pennoak::InboxFilter, std::string_view> cases[] = {
        {Pennoak::InboxFilter::all, "all"},           {Pennoak::InboxFilter::comments, "comments"},
        {Pennoak::InboxFilter::assigned, "assigned"}, {Pennoak::InboxFilter::status, "status"},
        {Pennoak::InboxFilter::messages, "messages"}, {Pennoak::InboxFilter::other, "other"},
    };
};
