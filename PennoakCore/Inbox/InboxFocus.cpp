/*
 * Picks and moves the focused inbox entry by id, and links an entry to the person or note it
 * mentions. initial, step and afterClearing work on the list in the order it is shown; person and
 * note match by text.
 */
#include "PennoakCore/Inbox/InboxFocus.h"

#include "Platform/Text.h"

#include <algorithm>
#include <chrono>

namespace Pennoak::InboxFocus {

// An all-read list falls back to the first entry; the entry is returned as a copy.
std::optional<InboxEntry> initial(const std::vector<InboxEntry>& entries) {
    if (entries.empty()) return std::nullopt;
    auto unread = std::ranges::find_if(entries, [](const InboxEntry& entry) { return !entry.isRead(); });
    return unread != entries.end() ? *unread : entries.front();
}

std::optional<std::string> step(const std::optional<std::string>& current, const std::vector<InboxEntry>& from,
                                long by) {
    if (from.empty()) return std::nullopt;
    auto at = current ? std::ranges::find(from, *current, &InboxEntry::id) : from.end();
    // With no focus, or a focus no longer in the list, a step of -1 gives the last id and any
    // other step the first.
    if (at == from.end()) return by < 0 ? from.back().id() : from.front().id();
    auto last = static_cast<long>(from.size()) - 1;
    // Clamped at both ends, so a step of +5 from index 1 of 3 lands on index 2.
    auto index = std::clamp(static_cast<long>(at - from.begin()) + by, 0L, last);
    return from[static_cast<std::size_t>(index)].id();
}

std::optional<std::string> afterClearing(const std::set<std::string>& cleared, const std::optional<std::string>& current,
                                         const std::vector<InboxEntry>& in) {
    if (!current) return std::nullopt;
    if (!cleared.contains(*current)) return current;
    auto at = std::ranges::find(in, *current, &InboxEntry::id);
    // A cleared focus that is absent from `in` leaves nothing to move next to, so the result is
    // none.
    if (at == in.end()) return std::nullopt;
    auto survives = [&](const InboxEntry& entry) { return !cleared.contains(entry.id()); };
    if (auto after = std::find_if(at + 1, in.end(), survives); after != in.end()) return after->id();
    // The reverse iterator built from `at` starts at the element just before it.
    auto before = std::find_if(std::make_reverse_iterator(at), in.rend(), survives);
    if (before != in.rend()) return before->id();
    return std::nullopt;
}

// A second match makes the name ambiguous and returns none at once; candidate names are lowercased
// but not trimmed before the comparison.
std::optional<Person> person(std::string_view named, const std::vector<Person>& in,
                             const std::optional<std::string>& excluding) {
    if (isAgentName(named)) return std::nullopt;
    auto wanted = Text::lowercased(Text::trimmedSpaces(named));
    std::optional<Person> found;
    for (const auto& candidate : in) {
        if (excluding && candidate.id == *excluding) continue;
        if (Text::lowercased(candidate.name) != wanted) continue;
        if (found) return std::nullopt;
        found = candidate;
    }
    return found;
}

std::optional<Note> note(const InboxEntry& entry, const std::vector<Note>& in) {
    if (entry.kind() != InboxKind::comment) return std::nullopt;
    auto stem = entry.excerpt();
    if (!stem) return std::nullopt;
    // The trailing ellipsis is cut so that a shortened excerpt still matches the start of the full
    // body; among equally near notes the first in `in` wins, because only a strictly nearer one
    // replaces best.
    if (stem->ends_with("\u2026")) stem->resize(stem->size() - std::string_view("\u2026").size());
    if (stem->empty()) return std::nullopt;
    auto distance = [&](const Note& note) {
        auto gap = note.createdAt - entry.event.createdAt;
        return gap < gap.zero() ? -gap : gap;
    };
    const Note* best = nullptr;
    for (const auto& candidate : in) {
        if (candidate.actor != entry.event.actor || !Text::trimmed(candidate.body).starts_with(*stem)) continue;
        if (!best || distance(candidate) < distance(*best)) best = &candidate;
    }
    if (!best) return std::nullopt;
    return *best;
}

}
