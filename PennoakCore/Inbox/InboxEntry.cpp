/*
 * Sorts feed events into inbox kinds and derives the texts shown for an entry from the event's
 * service sentence. inboxKind feeds label, includes, headline and excerpt. The FeedText helpers
 * pick out a target status, strip a log reference or extract quoted text from the message, and the
 * agent pattern recognises actor names that carry an owner in parentheses. Only the compiled
 * patterns are kept between calls.
 */
#include "PennoakCore/Inbox/InboxEntry.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"

namespace Pennoak {

namespace {

const Regex::Pattern& agentPattern() {
    // Anchored at both ends: a letter, then word characters, dots or hyphens, one space, and a
    // non-empty parenthesised part with no nested parentheses; "x-bot (owner)" matches, but "x bot
    // (owner)" does not, because the tool name cannot contain a space.
    static const Regex::Pattern pattern = *Regex::Pattern::compile(R"(^[A-Za-z][\w.-]* \([^()]+\)$)");
    return pattern;
}

const Regex::Pattern& logKeyPattern() {
    // Includes any whitespace before the key, so replacing the match also removes the space in
    // front of it, as in " KEP-7" within "moved KEP-7".
    static const Regex::Pattern pattern = *Regex::Pattern::compile(R"(\s*KEP-\d+)");
    return pattern;
}

// Each search restarts at the erase point, so every occurrence is removed, adjacent repeats
// included.
void removeAll(std::string& text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

bool endsWithEllipsis(std::string_view text) { return text.ends_with("\u2026"); }

}

// isMessage is checked first, so a direct message of type "note_added" is still a message; any
// type not listed falls to other.
InboxKind inboxKind(const FeedEvent& event) {
    if (event.isMessage) return InboxKind::message;
    const auto& type = event.type;
    if (type == "note_added") return InboxKind::comment;
    if (type == "assigned") return InboxKind::assigned;
    if (type == "task_assigned") return InboxKind::task;
    if (type == "task_completed") return InboxKind::taskDone;
    // A move to done counts as closed; any other target, or one that isn't recognised, is moved.
    if (type == "status_changed")
        return FeedText::movedTo(event.message) == Status::done ? InboxKind::closed : InboxKind::moved;
    if (type == "created") return InboxKind::created;
    if (type == "due_changed") return InboxKind::due;
    if (type == "document_added") return InboxKind::file;
    return InboxKind::other;
}

// other has no return inside the switch; the return after it covers other and any value outside
// the enum.
std::string label(InboxKind kind) {
    switch (kind) {
    case InboxKind::comment: return "Comment";
    case InboxKind::assigned: return "Assigned";
    case InboxKind::task: return "Task";
    case InboxKind::taskDone: return "Task done";
    case InboxKind::moved: return "Status";
    case InboxKind::closed: return "Closed";
    case InboxKind::created: return "New log";
    case InboxKind::message: return "Message";
    case InboxKind::due: return "Due date";
    case InboxKind::file: return "File";
    case InboxKind::other: break;
    }
    return "Update";
}

std::string title(InboxFilter filter) {
    switch (filter) {
    case InboxFilter::all: return "All";
    case InboxFilter::comments: return "Comments";
    case InboxFilter::assigned: return "Assigned";
    case InboxFilter::status: return "Status";
    case InboxFilter::messages: return "Messages";
    case InboxFilter::other: break;
    }
    return "Other";
}

// Besides all, every kind belongs to exactly one filter: comment to comments, assigned and task to
// assigned, moved, closed and taskDone to status, message to messages, and the rest to other.
bool includes(InboxFilter filter, InboxKind kind) {
    switch (filter) {
    case InboxFilter::all: return true;
    case InboxFilter::comments: return kind == InboxKind::comment;
    case InboxFilter::assigned: return kind == InboxKind::assigned || kind == InboxKind::task;
    case InboxFilter::status: return kind == InboxKind::moved || kind == InboxKind::closed || kind == InboxKind::taskDone;
    case InboxFilter::messages: return kind == InboxKind::message;
    case InboxFilter::other:
        return kind == InboxKind::created || kind == InboxKind::due || kind == InboxKind::file || kind == InboxKind::other;
    }
    return false;
}

// Only the last " to " counts, so "moved x to y to Done" yields "done", which is then compared
// with each lowercased status label; a trailing "Done." stays "done." and matches nothing.
std::optional<Status> FeedText::movedTo(std::string_view message) {
    auto at = message.rfind(" to ");
    if (at == std::string_view::npos) return std::nullopt;
    auto word = Text::lowercased(Text::trimmed(message.substr(at + 4)));
    for (auto status : allStatuses)
        if (Text::lowercased(label(status)) == word) return status;
    return std::nullopt;
}

// "your item " is removed first, then only the first log key is replaced: "Due date of your item
// KEP-7 changed" becomes "Due date of it changed", while "Updated KEP-7: due Friday" becomes
// "Updated: due Friday".
std::string FeedText::withoutRef(std::string_view message) {
    std::string text(message);
    removeAll(text, "your item ");
    if (auto matches = logKeyPattern().matches(text); !matches.empty()) {
        auto span = *matches.front().groups.front();
        bool beforeColon = std::string_view(text).substr(span.offset + span.length).starts_with(":");
        text.replace(span.offset, span.length, beforeColon ? "" : " it");
    }
    std::string single;
    // Drops the second space of each pair, so a double space left by the removals above becomes
    // one: "a  b" turns into "a b".
    for (std::size_t i = 0; i < text.size(); ++i) {
        single += text[i];
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return Text::trimmedSpaces(single);
}

// first == last covers a message with just one quote mark; for 'He said "ok"' the result is "ok".
std::optional<std::string> FeedText::quoted(std::string_view message) {
    auto first = message.find('"'), last = message.rfind('"');
    if (first == std::string_view::npos || first == last) return std::nullopt;
    auto text = Text::trimmed(message.substr(first + 1, last - first - 1));
    if (text.empty()) return std::nullopt;
    return text;
}

bool isAgentName(std::string_view actor) { return agentPattern().findsMatch(actor); }

// Each kind has its own sentence; moved without a recognised status and due fall back to the
// stripped service sentence, and other to the raw message.
std::string InboxEntry::headline() const {
    const auto& actor = event.actor;
    switch (kind()) {
    case InboxKind::comment: return actor + " commented";
    case InboxKind::assigned:
        if (!event.assignsYou()) return actor + " changed who's on it";
        return actor + (event.item && event.item->isEpic() ? " assigned you an epic" : " assigned you");
    case InboxKind::task: return actor + " assigned you a task";
    case InboxKind::taskDone: return actor + " checked off a task";
    case InboxKind::moved:
        if (auto status = FeedText::movedTo(event.message)) return actor + " moved it to " + label(*status);
        return FeedText::withoutRef(event.message);
    case InboxKind::closed: return actor + " closed it";
    case InboxKind::created: return actor + " logged it";
    case InboxKind::message: return actor + " messaged you";
    case InboxKind::due: return FeedText::withoutRef(event.message);
    case InboxKind::file: return actor + " attached a file";
    case InboxKind::other: break;
    }
    return event.message;
}

// The "actor " prefix is cut only when the headline starts with it, so the fallback headlines
// taken from the sentence come back whole.
std::string InboxEntry::action() const {
    auto text = headline();
    auto prefix = event.actor + " ";
    if (text.starts_with(prefix)) return text.substr(prefix.size());
    return text;
}

// Comment, task, taskDone and file entries quote the message; a message's excerpt is its whole
// text when that text is non-empty; every other kind has none.
std::optional<std::string> InboxEntry::excerpt() const {
    switch (kind()) {
    case InboxKind::comment:
    case InboxKind::task:
    case InboxKind::taskDone:
    case InboxKind::file: return FeedText::quoted(event.message);
    case InboxKind::message:
        if (event.message.empty()) return std::nullopt;
        return event.message;
    default: return std::nullopt;
    }
}

bool InboxEntry::excerptIsShortened() const {
    auto text = excerpt();
    return text && endsWithEllipsis(*text);
}

// Checks the type rather than the kind, so a direct message whose type is status_changed still
// yields its status.
std::optional<Status> InboxEntry::movedTo() const {
    if (event.type != "status_changed") return std::nullopt;
    return FeedText::movedTo(event.message);
}

bool InboxEntry::byAgent() const { return isAgentName(event.actor); }

// Takes the text inside the last pair of parentheses, e.g. "owner" from "x-bot (owner)"; names
// that are not agents yield none.
std::optional<std::string> InboxEntry::agentOwner() const {
    if (!byAgent()) return std::nullopt;
    const auto& actor = event.actor;
    auto open = actor.rfind('('), close = actor.rfind(')');
    if (open == std::string::npos || close == std::string::npos || open > close) return std::nullopt;
    return actor.substr(open + 1, close - open - 1);
}

}
