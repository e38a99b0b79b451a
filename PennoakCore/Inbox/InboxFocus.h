#pragma once
// Which inbox entry has the focus as the view opens, steps and clears, and what an entry talks
// about: the board member a name means and the note a comment quotes. Pure functions over the
// entries the view shows, in inbox order.
#include "PennoakCore/Inbox/InboxEntry.h"
#include "PennoakCore/Models/ItemDetail.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Pennoak::InboxFocus {

// The first unread entry, else the first entry.
std::optional<InboxEntry> initial(const std::vector<InboxEntry>& entries);
// The entry `by` places from the focused one, held within the list; from no (or a vanished)
// focus, the last entry for a negative step and the first otherwise.
std::optional<std::string> step(const std::optional<std::string>& current, const std::vector<InboxEntry>& from,
                                long by);
// Where the focus goes once `cleared` are gone: unchanged when the focused entry stays, else the
// next survivor after it, else the nearest one before it. `in` is the list before clearing.
std::optional<std::string> afterClearing(const std::set<std::string>& cleared, const std::optional<std::string>& current,
                                         const std::vector<InboxEntry>& in);
// The one member named `named` (trimmed, ignoring case), leaving out `excluding`; none for an
// agent's name or when the name is shared.
std::optional<Person> person(std::string_view named, const std::vector<Person>& in,
                             const std::optional<std::string>& excluding = std::nullopt);
// The note a comment entry quotes: by the same actor, its body beginning with the excerpt's stem,
// the nearest in time.
std::optional<Note> note(const InboxEntry& entry, const std::vector<Note>& in);

}
