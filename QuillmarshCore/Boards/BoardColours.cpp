/*
 * Picks each board's colour: personal boards take the fixed personal colour, others a valid accent
 * or a palette entry chosen by hashing the slug. normalised cleans an accent into lowercase
 * #rrggbb or rejects it, paletteIndex hashes the slug, and hex combines them. distinct colours a
 * list of marks in order, reusing a key's earlier colour and moving a board whose colour is taken
 * to an unused palette entry.
 */
#include "QuillmarshCore/Boards/BoardColours.h"

#include "Platform/Text.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

namespace BoardColours {

namespace {

std::optional<std::size_t> placeIn(const std::array<std::string_view, 6>& colours, std::string_view colour) {
    const auto found = std::ranges::find(colours, colour);
    if (found == colours.end()) return std::nullopt;
    return static_cast<std::size_t>(found - colours.begin());
}

}

// A missing "#" is added before the length and digit checks. Example: " AB12CD" becomes "#ab12cd";
// "#abc" and "zz1234" give none.
std::optional<std::string> normalised(const std::optional<std::string>& accent) {
    if (!accent) return std::nullopt;
    std::string colour = Text::lowercased(Text::trimmedSpaces(*accent));
    if (colour.empty()) return std::nullopt;
    if (!colour.starts_with('#')) colour.insert(0, "#");
    if (colour.size() != 7 || !std::all_of(colour.begin() + 1, colour.end(),
                                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return std::nullopt;
    return colour;
}

// Hashes the slug as UTF-16 code units: scalars from U+10000 up become a surrogate pair and
// unreadable bytes count as U+FFFD, each unit folded in as hash*31+unit. The result is read as
// signed 32-bit and its magnitude taken, so the index is 0 to 5. Example: "ab" gives 97*31+98 =
// 3105, and 3105 % 6 = 3.
std::size_t paletteIndex(std::string_view slug) {
    std::uint32_t hash = 0;  // unsigned, so the wrap of the signed 32-bit hash is defined
    Text::forEachScalar(slug, [&](std::size_t, std::size_t, std::int32_t read) {
        const auto unit = [&](std::uint32_t u) { hash = hash * 31u + u; };
        const std::uint32_t scalar = read < 0 ? 0xFFFDu : static_cast<std::uint32_t>(read);
        if (scalar >= 0x10000) {
            const std::uint32_t offset = scalar - 0x10000;
            unit(0xD800 + (offset >> 10));
            unit(0xDC00 + (offset & 0x3FF));
        } else {
            unit(scalar);
        }
        return true;
    });
    const auto signedHash = static_cast<std::int32_t>(hash);
    const std::uint32_t magnitude = signedHash < 0 ? 0u - hash : hash;
    return magnitude % 6;
}

std::string hex(std::string_view slug, bool isPersonal, const std::optional<std::string>& accent) {
    if (isPersonal) return std::string(personal);
    if (auto colour = normalised(accent)) return *colour;
    return std::string(palette[paletteIndex(slug)]);
}

std::string hex(const Pennoak::ProjectRef& board) { return hex(board.slug, board.personal, board.accent); }

// Matches palette colours case-insensitively and returns the lightPalette entry at the same
// position; any other colour comes back unchanged.
std::string light(std::string_view colour) {
    if (auto place = placeIn(palette, Text::lowercased(colour))) return std::string(lightPalette[*place]);
    return std::string(colour);
}

// Personal marks are never added to `used`, so all personal boards share one colour. For a taken
// colour the search starts just after its palette position, or at the slug's hash position for an
// accent outside the palette, taking the first unused entry; with all six used, the clash stays.
std::vector<std::string> distinct(const std::vector<Mark>& marks) {
    std::map<std::string, std::string> given;
    std::set<std::string> used;
    std::vector<std::string> colours;
    for (const auto& mark : marks) {
        if (mark.personal) {
            colours.emplace_back(personal);
            continue;
        }
        if (auto known = given.find(mark.key); known != given.end()) {
            colours.push_back(known->second);
            continue;
        }
        std::string colour = hex(mark.slug, false, mark.accent);
        if (used.contains(colour)) {
            const auto place = placeIn(palette, colour);
            const std::size_t start = place ? *place + 1 : paletteIndex(mark.slug);
            for (std::size_t i = 0; i < palette.size(); ++i) {
                const std::string candidate(palette[(start + i) % palette.size()]);
                if (!used.contains(candidate)) {
                    colour = candidate;
                    break;
                }
            }
        }
        used.insert(colour);
        given[mark.key] = colour;
        colours.push_back(colour);
    }
    return colours;
}

}
