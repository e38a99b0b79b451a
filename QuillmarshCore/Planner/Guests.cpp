/*
 * Reads typed guest text into guests and rejected entries, and builds suggestion lists from
 * earlier blocks' guests. `parse` splits the text into entries and reads each one either as a name
 * with an address in angle brackets or as bare words. Each candidate goes to a `Reader`, which
 * validates it, lower-cases it and drops repeats through its `taken` set. `people` walks blocks
 * newest first to collect each guest once, and `suggestions` ranks those guests against a query,
 * prefix matches before substring matches. Each guest made or returned is reset to needs-action
 * and not optional.
 */
#include "QuillmarshCore/Planner/Guests.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <algorithm>
#include <optional>

using Schedule::Guest;

namespace GuestEmail {

namespace {

// Quotes and spaces around a display name: "Ann Lee", 'Ann' and the like lose them.
std::string trimmedName(std::string_view name) {
    // Only the ends are stripped, of spaces, tabs, line feeds and both quote kinds. A name made
    // only of these gives the empty string, which `add` treats as no name.
    constexpr std::string_view around = " \"'\t\n";
    auto first = name.find_first_not_of(around);
    if (first == std::string_view::npos) return "";
    return std::string(name.substr(first, name.find_last_not_of(around) - first + 1));
}

// The loop runs one past the end so the last piece is kept. Empty pieces are kept too, so "a,,b"
// gives "a", "" and "b".
std::vector<std::string_view> entries(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == ',' || text[i] == ';' || text[i] == '\n') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// Collects one parse's results. `taken` holds the lower-cased addresses already accepted, so a
// later repeat is silently dropped.
struct Reader {
    Parsed parsed;
    std::set<std::string> taken;

    void add(std::string_view typed, std::optional<std::string_view> nameText) {
        std::string address = Text::trimmed(typed);
        std::string lower = Text::lowercased(address);
        // Validity is checked on the lower-cased form, but a rejected entry is kept as typed,
        // trimmed only.
        if (!isValid(lower)) {
            parsed.rejected.push_back(std::move(address));
            return;
        }
        if (!taken.insert(lower).second) return;
        std::optional<std::string> name;
        if (nameText)
            if (auto trimmed = trimmedName(*nameText); !trimmed.empty()) name = std::move(trimmed);
        parsed.guests.push_back({std::move(lower), std::move(name), Guest::Response::needsAction, false});
    }

    void addWords(std::string_view text) {
        for (const auto& word : Text::words(text)) add(word, std::nullopt);
    }
};

}

bool isValid(std::string_view text) {
    // The pattern is compiled on the first call and shared by every later call.
    static const Regex::Pattern address = *Regex::Pattern::compile("^[^\\s@<>,;]+@[^\\s@<>,;]+\\.[^\\s@<>,;]{2,}$");
    return address.findsMatch(text);
}

Parsed parse(std::string_view text) {
    Reader reader;
    for (auto raw : entries(text)) {
        std::string entry = Text::trimmedSpaces(raw);
        if (entry.empty()) continue;
        std::string_view e = entry;
        auto open = e.find('<');
        auto close = open == std::string_view::npos ? open : e.find('>', open);
        if (close == std::string_view::npos) {
            reader.addWords(e);
            continue;
        }
        reader.add(e.substr(open + 1, close - open - 1), e.substr(0, open));
        reader.addWords(e.substr(close + 1));
    }
    return std::move(reader.parsed);
}

}

namespace GuestBook {

namespace {

Guest plain(const Guest& guest) { return {guest.email, guest.name, Guest::Response::needsAction, false}; }

bool anyWordStartsWith(std::string_view name, std::string_view query) {
    for (const auto& word : Text::nonEmptyPieces(name, " "))
        if (word.starts_with(query)) return true;
    return false;
}

}

std::vector<Guest> people(const std::vector<Schedule::Block>& blocks) {
    std::vector<const Schedule::Block*> order;
    for (const auto& block : blocks) order.push_back(&block);
    // Sorted newest first by update time, falling back to start. The stable sort keeps tied blocks
    // in their given order, so the earlier block's guest wins a tie.
    std::ranges::stable_sort(order, [](auto a, auto b) { return a->updatedAt.value_or(a->start) > b->updatedAt.value_or(b->start); });
    std::vector<Guest> out;
    std::set<std::string> seen;
    for (const auto* block : order)
        for (const auto& guest : block->guests)
            if (seen.insert(guest.id()).second) out.push_back(plain(guest));
    return out;
}

std::vector<Guest> suggestions(std::string_view typed, const std::vector<Guest>& known,
                               const std::set<std::string>& excluding, std::size_t limit) {
    std::string query = Text::lowercased(Text::trimmedSpaces(typed));
    // An empty or all-space query gives no suggestions rather than everyone.
    if (query.empty()) return {};
    std::set<std::string> taken = excluding;
    std::vector<Guest> atStart, inside;
    for (const auto& guest : known) {
        std::string address = guest.id();
        // `taken` starts as the exclusions and takes every known guest before any matching. A
        // second entry with the same id is therefore skipped even when the first one did not
        // match.
        if (!taken.insert(address).second) continue;
        // Only the name is lower-cased here; the address is compared as `id()` gives it.
        std::string name = Text::lowercased(guest.name.value_or(""));
        // Query "lee" puts "Ann Lee" in the first group through its second word, while "ee" puts
        // it in the second group.
        if (name.starts_with(query) || address.starts_with(query) || anyWordStartsWith(name, query))
            atStart.push_back(plain(guest));
        else if (name.find(query) != std::string::npos || address.find(query) != std::string::npos)
            inside.push_back(plain(guest));
    }
    atStart.insert(atStart.end(), inside.begin(), inside.end());
    // The prefix group comes before the substring group, and the joined list is then cut to
    // `limit`; a limit of zero gives nothing.
    if (atStart.size() > limit) atStart.resize(limit);
    return atStart;
}

}
