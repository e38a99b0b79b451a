#pragma once
// Unicode-aware text helpers over UTF-8 strings, backed by ICU: repairing bytes read from other
// programs, trimming, lower-casing and transliteration. Everything here is pure and thread-safe.
#include <unicode/utf8.h>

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

// `text` in Unicode canonical composition (NFC); ill-formed bytes become U+FFFD first.
std::string composed(std::string_view text);

// `text` through the ICU transform "Any-Latin; Latin-ASCII" (so "Größe" gives "Grosse").
std::string latinAscii(std::string_view text);

// `text` decomposed, without its combining marks, recomposed and case-folded, for searching:
// "Émile", "EMILE" and "emile" fold alike.
std::string searchFolded(std::string_view text);

// The pieces of `text` between runs of white space and line breaks (Unicode White_Space).
std::vector<std::string> words(std::string_view text);

// The first `most` of `pieces` with `separator` between them.
std::string joined(const std::vector<std::string>& pieces, std::string_view separator, std::size_t most = SIZE_MAX);

// The pieces of `text` between line breaks (U+000A to U+000D, U+0085, U+2028, U+2029; a carriage
// return followed by a line feed is one break), the breaks dropped. The piece after the last break
// comes last, so a text ending in a break ends with an empty piece and "" gives one empty piece.
std::vector<std::string> lines(std::string_view text);

// A whole decimal number with an optional leading "+" or "-" and nothing else; nothing for any
// other text and for numbers outside 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text);

// The pieces of `text` between any of the `separators`, empty pieces dropped.
std::vector<std::string> nonEmptyPieces(std::string_view text, std::string_view separators);

// Every piece of `text` between two `separator`s, empty ones kept: n separators give n + 1 pieces,
// so joining them with the separator gives `text` back. Views into `text`.
std::vector<std::string_view> allPieces(std::string_view text, char separator);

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

// The last grapheme cluster of `text` (empty for an empty text).
std::string_view lastCharacter(std::string_view text);

// The first `count` grapheme clusters of `text` (all of it when it has no more).
std::string firstCharacters(std::string_view text, std::size_t count);

// The most leading grapheme clusters of `text` that fit in `bytes` bytes: a character is never cut.
std::string firstCharactersWithin(std::string_view text, std::size_t bytes);

// How many grapheme clusters `text` holds.
std::size_t characterCount(std::string_view text);

// The length of `text` in UTF-16 code units: a scalar beyond the Basic Multilingual Plane (most
// emoji) counts two, an ill-formed sequence one (as its replacement character). The board
// harness measures bodies and the core's size so, as the service's editors do.
std::size_t harnessChars(std::string_view text);

// A character is white space when its first scalar has the White_Space property
// (space, tab, line breaks, no-break and ideographic spaces, ...).
bool isWhiteSpace(std::string_view character);

// Letters and numbers by the general category of a character's first scalar (L*, N*).
bool isLetter(std::string_view character);
bool isNumber(std::string_view character);

// A Unicode space separator (general category Zs) or the tab; line breaks are not blanks.
bool isBlank(std::string_view character);

// Each word's first letter in title case and the rest in lower case, words found by ICU's word
// breaks ("side-note" gives "Side-Note"), the same in every locale.
std::string capitalized(std::string_view text);

// `text` with its first character upper-cased and the rest as written ("data-model" gives
// "Data-model"), the same in every locale.
std::string withFirstUpper(std::string_view text);

// True at the first scalar of general category Cc, or U+2028 / U+2029.
bool hasControlCharacters(std::string_view text);

// True at the first scalar of general category Cc or Cf (controls, and format characters such as
// U+200B and the bidirectional marks): text that can't be shown or printed as it reads.
bool hasControlOrFormatCharacters(std::string_view text);

bool isValidUtf8(std::string_view bytes);

}

namespace Text {

// Walks the Unicode scalars of `text` in order, calling `visit(start, end, scalar)` with each
// one's byte range; an ill-formed sequence comes as one maximal subpart with a negative scalar.
// The walk stops early when `visit` returns false.
template <class Visit>
void forEachScalar(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    for (int64_t at = 0; at < length;) {
        int64_t start = at;
        int32_t scalar;
        U8_NEXT(bytes, at, length, scalar);
        if (!visit(static_cast<std::size_t>(start), static_cast<std::size_t>(at), scalar)) return;
    }
}

// `text` with every control character (general category Cc, and U+2028 and U+2029) written as an
// escape: \n, \r and \t, \xHH for the other ASCII ones, \uHHHH beyond; so it stays on one line.
std::string escapedControls(std::string_view text);

// A run of decimal digits without its leading zeros; "0" when nothing else is left.
std::string withoutLeadingZeros(std::string_view digits);

}
