/*
 * Implements the UTF-8 text helpers. Most of them walk the scalars with `forEachScalar` and work
 * on byte offsets, so their results are slices of the input. Case mapping, normalisation and
 * transliteration convert to an ICU UnicodeString and back. The ICU transforms are built once per
 * thread. Common inputs, such as all-ASCII text or text with no ill-formed bytes, return early
 * without decoding.
 */
#include "Platform/Text.h"

#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <unicode/normalizer2.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace Text {

// Stops at `most` pieces, so a `most` of 0 gives "".
std::string joined(const std::vector<std::string>& pieces, std::string_view separator, std::size_t most) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size() && i < most; ++i) {
        if (i > 0) out += separator;
        out += pieces[i];
    }
    return out;
}

// `out` stays empty until the first ill-formed subpart. `i` marks the end of the input already
// copied, so `i == 0` after the walk means nothing was bad.
std::string repairedUtf8(std::string_view bytes) {
    // Fast path: most output is already well-formed.
    std::string out;
    size_t i = 0;
    forEachScalar(bytes, [&](size_t start, size_t end, int32_t c) {
        if (c < 0) {
            // Reserves once, at the first bad subpart: after that `i` is past 0.
            if (out.empty() && i == 0) out.reserve(bytes.size() + 8);
            out.append(bytes.substr(i, start - i));
            // For "a\xFFb" the walk sees start 1 and end 2, appends "a" and EF BF BD, and sets `i`
            // to 2; the tail "b" is appended after the walk.
            out.append("\xEF\xBF\xBD");  // U+FFFD for one maximal ill-formed subpart
            i = end;
        }
        return true;
    });
    if (i == 0) return std::string(bytes);
    out.append(bytes.substr(i));
    return out;
}

namespace {

template <class Predicate>
std::string trimmedWhere(std::string_view text, Predicate strip) {
    // No trim strips a printable ASCII character, so one at each end settles it without decoding.
    auto printable = [](char c) { return c > ' ' && c < 0x7F; };
    // The strip predicates only match white space or line breaks, never printable ASCII, so "abc"
    // comes back unchanged.
    if (text.empty() || (printable(text.front()) && printable(text.back()))) return std::string(text);
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    // Moves `begin` past each stripped scalar and stops at the first kept or ill-formed one.
    forEachScalar(text, [&](size_t, size_t next, int32_t c) {
        if (c < 0 || !strip(c)) return false;
        begin = static_cast<int32_t>(next);
        return true;
    });
    int32_t end = length;
    // Steps back one scalar at a time with U8_PREV, never past `begin`, so an all-stripped text
    // gives "". For " a\n", `begin` is 1 and `end` drops from 3 to 2, giving "a".
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, 0, previous, c);
        if (c < 0 || !strip(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

// LF, VT, FF and CR, then NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
bool isLineBreak(UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}

std::string trimmed(std::string_view text) {
    return trimmedWhere(text, [](UChar32 c) { return u_isUWhiteSpace(c) || isLineBreak(c); });
}

std::string trimmedSpaces(std::string_view text) {
    return trimmedWhere(text, [](UChar32 c) { return u_isUWhiteSpace(c) && !isLineBreak(c); });
}

std::string trimmedNewlines(std::string_view text) { return trimmedWhere(text, isLineBreak); }

std::string lowercased(std::string_view text) {
    auto unicode = fromUtf8(text);
    // The root locale keeps the mapping the same everywhere, with no Turkish dotless-i rules.
    unicode.toLower(icu::Locale::getRoot());
    return toUtf8(unicode);
}

std::string uppercased(std::string_view text) {
    auto unicode = fromUtf8(text);
    unicode.toUpper(icu::Locale::getRoot());
    return toUtf8(unicode);
}

std::string composed(std::string_view text) {
    // ASCII is already valid and composed; sorts over many short ids and slugs pass this way.
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // If NFC can't be obtained or applied, the text comes back exactly as given, with no U+FFFD
    // repair.
    if (U_FAILURE(status)) return std::string(text);
    auto unicode = nfc->normalize(fromUtf8(repairedUtf8(text)), status);
    if (U_FAILURE(status)) return std::string(text);
    return toUtf8(unicode);
}

std::string latinAscii(std::string_view text) {
    // Building the transform costs milliseconds; each thread keeps its own, since one instance
    // must not be used from two threads at once.
    thread_local std::unique_ptr<icu::Transliterator> transform = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    if (!transform) return std::string(text);
    auto unicode = fromUtf8(text);
    transform->transliterate(unicode);
    return toUtf8(unicode);
}

std::string searchFolded(std::string_view text) {
    // As for `latinAscii`: one transform per thread.
    thread_local std::unique_ptr<icu::Transliterator> transform = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("NFD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    auto unicode = fromUtf8(text);
    // Without a transform the text is still case-folded. With one, "Émile" splits into E and a
    // combining acute, loses the mark, and folds to "emile".
    if (transform) transform->transliterate(unicode);
    unicode.foldCase();
    return toUtf8(unicode);
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    // from_chars accepts a leading '-' but not '+', so one '+' is removed here and "++1" and "+-1"
    // are rejected. An empty text, trailing characters and values outside 64 bits all give
    // nothing.
    bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string decimal(double number) {
    // Plain shortest form would pick an exponent wherever it is shorter ("1e+05" for 100000),
    // which loses the fraction that the readers of these texts expect.
    double magnitude = std::fabs(number);
    // Zero and non-finite numbers never take an exponent.
    bool exponent = std::isfinite(number) && magnitude != 0 && (magnitude < 1e-4 || magnitude > 0x1p54);
    char buffer[64];
    auto format = !std::isfinite(number) ? std::chars_format::general
                  : exponent             ? std::chars_format::scientific
                                         : std::chars_format::fixed;
    // to_chars with a format but no precision writes the shortest text in that format that reads
    // back as `number`.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number, format);
    // If to_chars fails, the result is empty.
    std::string text(buffer, error == std::errc() ? end : buffer);
    // Only the fixed form gets ".0": 30 becomes "30.0", while "1e-05", "inf" and "nan" stay as
    // they are.
    if (std::isfinite(number) && !exponent && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> found;
    std::string word;
    // Works on grapheme clusters and judges each by its first scalar. Runs of white space give a
    // single split, and leading or trailing space gives no empty word.
    for (auto character : characters(text)) {
        if (!isWhiteSpace(character)) {
            word += character;
        } else if (!word.empty()) {
            found.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) found.push_back(std::move(word));
    return found;
}

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t lineStart = 0;
    bool afterReturn = false;
    forEachScalar(text, [&](std::size_t start, std::size_t end, int32_t scalar) {
        // After a CR that already ended a piece, the following LF only moves `lineStart`, so
        // "a\r\nb" gives ["a", "b"] while "a\n\nb" gives ["a", "", "b"]. Ill-formed bytes are
        // never breaks.
        if (afterReturn && scalar == '\n') {
            lineStart = end;  // the line feed of a CR LF pair
        } else if (scalar >= 0 && isLineBreak(scalar)) {
            pieces.emplace_back(text.substr(lineStart, start - lineStart));
            lineStart = end;
        }
        afterReturn = scalar == '\r';
        return true;
    });
    pieces.emplace_back(text.substr(lineStart));
    return pieces;
}

std::vector<std::string> nonEmptyPieces(std::string_view text, std::string_view separators) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        // "a,,b," with "," gives ["a", "b"]. The last piece sets `start` past the end, which ends
        // the loop.
        auto end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// ",a," gives ["", "a", ""]. The views point into `text`, which must outlive them.
std::vector<std::string_view> allPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string escapedControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachScalar(text, [&](std::size_t start, std::size_t end, int32_t scalar) {
        // Ill-formed bytes have a negative scalar and are copied unchanged.
        bool control = scalar == 0x2028 || scalar == 0x2029 || (scalar >= 0 && u_charType(scalar) == U_CONTROL_CHAR);
        if (!control) {
            out.append(text.substr(start, end - start));
        } else if (scalar == '\n') {
            out += "\\n";
        } else if (scalar == '\r') {
            out += "\\r";
        } else if (scalar == '\t') {
            out += "\\t";
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, scalar < 0x80 ? "\\x%02X" : "\\u%04X", unsigned(scalar));
            out += escape;
        }
        return true;
    });
    return out;
}

// "007" gives "7", while "000" and "" both give "0".
std::string withoutLeadingZeros(std::string_view digits) {
    auto first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

}
