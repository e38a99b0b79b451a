#pragma once
// Unicode-aware text helpers over UTF-8 strings, backed by ICU: repairing bytes read from other
// programs, trimming, lower-casing and transliteration. Everything here is pure and thread-safe.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Text {

// `bytes` as valid UTF-8: every ill-formed sequence becomes U+FFFD, the replacement character.
std::string repairedUtf8(std::string_view bytes);

// Without white space and line breaks (Unicode White_Space) at either end.
std::string trimmed(std::string_view text);

// Without horizontal white space (spaces of any width, tabs) at either end; line breaks stay.
std::string trimmedSpaces(std::string_view text);

// Without line-break characters (U+000A to U+000D, U+0085, U+2028, U+2029) at either end; spaces stay.
std::string trimmedNewlines(std::string_view text);

// Whether `part` stands in `text` as whole characters, canonically equivalent forms counting as
// equal ("é" written as one scalar or as "e" and an accent). An empty part stands everywhere.
bool containsCanonically(std::string_view text, std::string_view part);

// Full Unicode lower-casing, the same in every locale.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// `text` through the ICU transform "Any-Latin; Latin-ASCII" (so "Größe" gives "Grosse").
std::string latinAscii(std::string_view text);

// A whole decimal number with an optional leading "+" or "-" and nothing else; nothing for any
// other text and for numbers outside 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text);

// The pieces of `text` between any of the `separators`, empty pieces dropped.
std::vector<std::string> nonEmptyPieces(std::string_view text, std::string_view separators);

// The shortest decimal text that reads back as `number`, with at least one digit after the point
// (30.0, 0.1, 100000.0); magnitudes below 0.0001 or above 2^54 are written with an exponent
// (1e-05, 1.8014398509481986e+16).
std::string decimal(double number);

}

namespace Text {

// User-perceived characters (grapheme clusters) and character classes.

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

bool isValidUtf8(std::string_view bytes);

}
