#pragma once
// Unicode questions on UTF-8 text, answered by ICU: user-perceived characters (grapheme
// clusters), white space and control characters, and whether bytes are well-formed UTF-8.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Unicode {

// The grapheme clusters of `text`, in order, as views into `text` (so they live as long as it
// does). Ill-formed bytes do not stop the walk: each maximal ill-formed run counts as a character.
std::vector<std::string_view> characters(std::string_view text);

// How many grapheme clusters `text` holds.
std::size_t characterCount(std::string_view text);

// A character is white space when its first scalar has the White_Space property
// (space, tab, line breaks, no-break and ideographic spaces, ...).
bool isWhiteSpace(std::string_view character);

// True at the first scalar of general category Cc, or U+2028 / U+2029.
bool hasControlCharacters(std::string_view text);

bool isValidUTF8(std::string_view bytes);

}
