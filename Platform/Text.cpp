#include "Platform/Text.h"

#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace Text {

std::string repairedUtf8(std::string_view bytes) {
    // Fast path: most output is already well-formed.
    std::string out;
    size_t i = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t at = 0;
    while (at < length) {
        int32_t start = at;
        UChar32 c;
        U8_NEXT(s, at, length, c);
        if (c < 0) {
            if (out.empty() && i == 0) out.reserve(bytes.size() + 8);
            out.append(bytes.substr(i, static_cast<size_t>(start) - i));
            out.append("\xEF\xBF\xBD");  // U+FFFD for one maximal ill-formed subpart
            i = static_cast<size_t>(at);
        }
    }
    if (i == 0) return std::string(bytes);
    out.append(bytes.substr(i));
    return out;
}

namespace {

template <class Predicate>
std::string trimmedWhere(std::string_view text, Predicate strip) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !strip(c)) break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, 0, previous, c);
        if (c < 0 || !strip(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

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
    unicode.toLower(icu::Locale::getRoot());
    return toUtf8(unicode);
}

std::string uppercased(std::string_view text) {
    auto unicode = fromUtf8(text);
    unicode.toUpper(icu::Locale::getRoot());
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

std::optional<std::int64_t> wholeNumber(std::string_view text) {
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
    bool exponent = std::isfinite(number) && magnitude != 0 && (magnitude < 1e-4 || magnitude > 0x1p54);
    char buffer[64];
    auto format = !std::isfinite(number) ? std::chars_format::general
                  : exponent             ? std::chars_format::scientific
                                         : std::chars_format::fixed;
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number, format);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (std::isfinite(number) && !exponent && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::vector<std::string> nonEmptyPieces(std::string_view text, std::string_view separators) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        auto end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

}
