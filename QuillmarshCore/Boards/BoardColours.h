#pragma once
// The one colour each board is shown with: a fixed colour for personal boards, the board's own
// accent when usable, else a palette colour picked from its slug by a stable (unseeded) hash, so
// the same slug has the same colour everywhere. Colours are "#" and six lower-case hex digits.
#include "PennoakCore/Models/Item.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BoardColours {

inline constexpr std::string_view personal = "#60a5fa";
inline constexpr std::array<std::string_view, 6> palette{"#ff8fb0", "#22d3ee", "#a3e635",
                                                         "#d454b4", "#2dd4bf", "#c084fc"};
inline constexpr std::array<std::string_view, 6> lightPalette{"#bc5375", "#038294", "#558301",
                                                              "#c243a4", "#028577", "#935bcf"};

// One board in a list coloured together; marks with the same key get the same colour.
struct Mark {
    std::string key;
    std::string slug;
    bool personal = false;
    std::optional<std::string> accent = std::nullopt;
    bool operator==(const Mark&) const = default;
};

// An accent as "#rrggbb" in lower case ("a3e635" gains its "#"); none for anything else.
std::optional<std::string> normalised(const std::optional<std::string>& accent);
// The slug's palette place, 0 to 5, by the 31-multiplier hash of its UTF-16 units.
std::size_t paletteIndex(std::string_view slug);

std::string hex(std::string_view slug, bool personal, const std::optional<std::string>& accent);
std::string hex(const Pennoak::ProjectRef& board);
// The light-appearance counterpart of a palette colour; any other colour unchanged.
std::string light(std::string_view colour);
// One colour per mark, in order, kept apart from each other as far as the palette allows.
std::vector<std::string> distinct(const std::vector<Mark>& marks);

}
