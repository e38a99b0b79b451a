/*
 * Turns JSON bytes into a MapJSON and prints MapJSON values back out. A recursive-descent Parser
 * walks the input once. Any fault throws a Fault that only MapJSON::parse catches, so the first
 * error ends the parse with its byte offset and reason. Strings are collected as UTF-16 code units
 * and only turned into UTF-8 at the closing quote, with ICU macros doing the encoding.
 * printCompact and printPretty share sortedMembers, so object keys come out in jsLess order, with
 * quote and numberText writing the leaves.
 */
#include "QuillmarshCore/Map/MapJSON.h"

#include "Platform/Hashing.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// parseValue refuses a value at depth 512, counting the document itself as depth 0, so 512 nested
// empty arrays parse and 513 do not.
constexpr std::size_t maximumDepth = 512;
constexpr char32_t replacement = 0xFFFD;

// The next scalar of `text` at `at`, moving `at` past it; an ill-formed sequence reads as U+FFFD.
char32_t nextScalar(std::string_view text, std::size_t& at) {
    // U8_NEXT reports an ill-formed sequence as a negative scalar but still moves past at least
    // one byte, so every loop that calls this keeps advancing.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int64_t position = static_cast<int64_t>(at);
    int32_t scalar;
    U8_NEXT(bytes, position, static_cast<int64_t>(text.size()), scalar);
    at = static_cast<std::size_t>(position);
    return scalar < 0 ? replacement : static_cast<char32_t>(scalar);
}

void appendUtf8(std::string& out, char32_t scalar) {
    char buffer[4];
    int32_t length = 0;
    UBool failed = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, static_cast<UChar32>(scalar), failed);
    (void)failed;  // four bytes always hold one scalar
    out.append(buffer, static_cast<std::size_t>(length));
}

void appendUtf16(std::u16string& out, char32_t scalar) {
    // Scalars above U+FFFF split into a lead and a trail surrogate, for example U+1F600 into D83D
    // DE00.
    if (scalar < 0x10000) {
        out.push_back(static_cast<char16_t>(scalar));
    } else {
        out.push_back(static_cast<char16_t>(U16_LEAD(scalar)));
        out.push_back(static_cast<char16_t>(U16_TRAIL(scalar)));
    }
}

// UTF-16 code units to UTF-8, an unpaired surrogate becoming U+FFFD.
std::string utf8FromUnits(const std::u16string& units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t unit = units[i];
        // Only a lead followed by a trail joins into one scalar. A lead at the end, a lead before
        // a non-trail, and a lone trail each become U+FFFD, so D83D 0041 gives U+FFFD then "A".
        if (U16_IS_LEAD(unit) && i + 1 < units.size() && U16_IS_TRAIL(units[i + 1])) {
            appendUtf8(out, U16_GET_SUPPLEMENTARY(unit, units[i + 1]));
            ++i;
        } else if (U16_IS_SURROGATE(unit)) {
            appendUtf8(out, replacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// Wraps the error so that it can be thrown through the parse functions and told apart from other
// exceptions in MapJSON::parse.
struct Fault {
    MapJSON::ParseError error;
};

class Parser {
public:
    explicit Parser(std::string_view input) : input_(input) {}

    // Whitespace may surround the single value, and anything else after it fails at its offset.
    // Empty input fails in parseValue with "unexpected end of input" at byte 0.
    MapJSON document() {
        skipWhitespace();
        MapJSON value = parseValue(0);
        skipWhitespace();
        if (at_ != input_.size()) fail("unexpected text after the value", at_);
        return value;
    }

private:
    // Marked noreturn so that branches ending in fail, such as the default of parseValue's switch,
    // need no return value.
    [[noreturn]] void fail(const char* reason, std::size_t offset) { throw Fault{{offset, reason}}; }

    bool atEnd() const { return at_ >= input_.size(); }
    // No bounds check here: every caller tests atEnd first.
    char peek() const { return input_[at_]; }

    // Only the four JSON whitespace bytes are skipped; any other byte stops the walk.
    void skipWhitespace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
    }

    // Dispatches on the first byte alone. The literal and number helpers then check the rest and
    // fail at the first byte that does not fit.
    MapJSON parseValue(std::size_t depth) {
        if (depth >= maximumDepth) fail("nested too deeply", at_);
        if (atEnd()) fail("unexpected end of input", at_);
        switch (peek()) {
        case '"': return MapJSON(parseString());
        case '[': return parseArray(depth);
        case '{': return parseObject(depth);
        case 't': literal("true"); return MapJSON(true);
        case 'f': literal("false"); return MapJSON(false);
        case 'n': literal("null"); return MapJSON();
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return MapJSON(parseNumber());
            fail("unexpected character", at_);
        }
    }

    // The word is compared byte by byte, so "tru" at the end of input fails with "unexpected
    // character" at offset 3.
    void literal(std::string_view word) {
        for (char c : word) {
            if (atEnd() || peek() != c) fail("unexpected character", at_);
            ++at_;
        }
    }

    // The empty case is handled before the loop, so a trailing comma is refused: in "[1,]" the
    // value after the comma starts at ']' and parseValue fails there.
    MapJSON parseArray(std::size_t depth) {
        ++at_;
        skipWhitespace();
        MapJSON::Array elements;
        if (!atEnd() && peek() == ']') {
            ++at_;
            return MapJSON(std::move(elements));
        }
        for (;;) {
            skipWhitespace();
            elements.push_back(parseValue(depth + 1));
            skipWhitespace();
            if (atEnd()) fail("unexpected end of input", at_);
            if (peek() == ',') {
                ++at_;
                continue;
            }
            if (peek() == ']') {
                ++at_;
                return MapJSON(std::move(elements));
            }
            fail("expected ',' or ']'", at_);
        }
    }

    void expectKeyStart() {
        if (atEnd() || peek() != '"') fail("expected a property name", std::min(at_, input_.size()));
    }

    // Each key must start with a quote before parseString runs, because parseString skips its
    // first byte without looking at it. A repeated key keeps its last value: {"a":1,"a":2} gives
    // a=2.
    MapJSON parseObject(std::size_t depth) {
        ++at_;
        skipWhitespace();
        MapJSON::Object members;
        if (!atEnd() && peek() == '}') {
            ++at_;
            return MapJSON(std::move(members));
        }
        expectKeyStart();
        for (;;) {
            std::string key = parseString();
            skipWhitespace();
            if (atEnd() || peek() != ':') fail("expected ':'", at_);
            ++at_;
            skipWhitespace();
            members.insert_or_assign(std::move(key), parseValue(depth + 1));
            skipWhitespace();
            if (atEnd()) fail("unexpected end of input", at_);
            if (peek() == '}') {
                ++at_;
                return MapJSON(std::move(members));
            }
            if (peek() != ',') fail("expected ',' or '}'", at_);
            ++at_;
            skipWhitespace();
            expectKeyStart();
        }
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Raw bytes between escapes are decoded as UTF-8 with repair; escapes add code units as they
    // stand, so the two halves of an escaped surrogate pair join, and a lone half is repaired last.
    std::string parseString() {
        // runStart marks raw bytes not yet decoded. flushRun turns the bytes from runStart to at_
        // into UTF-16 units before an escape or the closing quote. A backslash byte cannot sit
        // inside a well-formed UTF-8 sequence, so flushing there never splits one.
        ++at_;
        std::u16string units;
        std::size_t runStart = at_;
        auto flushRun = [&] {
            std::string_view run = input_.substr(runStart, at_ - runStart);
            for (std::size_t i = 0; i < run.size();) appendUtf16(units, nextScalar(run, i));
        };
        for (;;) {
            if (atEnd()) fail("unterminated string", input_.size());
            auto byte = static_cast<unsigned char>(peek());
            if (byte == '"') {
                flushRun();
                ++at_;
                return utf8FromUnits(units);
            }
            // Only bytes below 0x20 are refused; DEL and all bytes from 0x80 up pass into the run.
            if (byte < 0x20) fail("control character in string", at_);
            if (byte != '\\') {
                ++at_;
                continue;
            }
            flushRun();
            std::size_t backslash = at_;
            // A backslash as the last byte fails with "unterminated string" at the input's size.
            if (backslash + 1 >= input_.size()) fail("unterminated string", backslash + 1);
            char escape = input_[backslash + 1];
            char16_t unit = 0;
            std::size_t length = 2;
            switch (escape) {
            case '"': unit = u'"'; break;
            case '\\': unit = u'\\'; break;
            case '/': unit = u'/'; break;
            case 'b': unit = 0x08; break;
            case 'f': unit = 0x0C; break;
            case 'n': unit = 0x0A; break;
            case 'r': unit = 0x0D; break;
            case 't': unit = 0x09; break;
            case 'u': {
                if (input_.size() - backslash < 6) fail("bad \\u escape", backslash + 2);
                unsigned value = 0;
                for (std::size_t i = 2; i < 6; ++i) {
                    int digit = hexDigit(input_[backslash + i]);
                    if (digit < 0) fail("bad \\u escape", backslash + 2);
                    value = value * 16 + static_cast<unsigned>(digit);
                }
                unit = static_cast<char16_t>(value);
                length = 6;
                break;
            }
            default: fail("bad escape", backslash + 2);
            }
            units.push_back(unit);
            at_ = backslash + length;
            runStart = at_;
        }
    }

    bool digitAt() const { return !atEnd() && peek() >= '0' && peek() <= '9'; }

    // Follows the JSON number grammar, in which a leading zero ends the integer part. At top level
    // "01" reads 0 and then fails with "unexpected text after the value" at byte 1. A fraction and
    // an exponent each need at least one digit.
    double parseNumber() {
        std::size_t start = at_;
        if (peek() == '-') ++at_;
        if (!digitAt()) fail("bad number", at_);
        if (peek() == '0') {
            ++at_;
        } else {
            while (digitAt()) ++at_;
        }
        if (!atEnd() && peek() == '.') {
            ++at_;
            if (!digitAt()) fail("bad number", at_);
            while (digitAt()) ++at_;
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            ++at_;
            if (!atEnd() && (peek() == '+' || peek() == '-')) ++at_;
            if (!digitAt()) fail("bad number", at_);
            while (digitAt()) ++at_;
        }
        return numberFrom(input_.substr(start, at_ - start));
    }

    // The nearest double, read without a locale. Beyond the range of a double the number is
    // infinite (printed as null); below it, zero of its sign.
    static double numberFrom(std::string_view text) {
        double value = 0;
        // The text has already passed the grammar, so from_chars sees only these forms. When it
        // fails with result_out_of_range it leaves value untouched, so the result must be rebuilt
        // from the text's magnitude.
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size()) return value;
        if (error != std::errc::result_out_of_range) return std::numeric_limits<double>::quiet_NaN();
        bool negative = text.front() == '-';
        // "1e400" has magnitude 1+400=401, so it becomes infinity. "-1e-400" has magnitude
        // 1-400=-399, so it becomes 0.0 times -1, which is -0.0.
        return (decimalMagnitude(text) > 0 ? std::numeric_limits<double>::infinity() : 0.0) * (negative ? -1 : 1);
    }

    // Roughly where the first significant digit stands (10^n), enough to tell huge from tiny.
    static long long decimalMagnitude(std::string_view text) {
        // Counts integer digits after any leading zeros, or, when there are none, subtracts the
        // zeros that open the fraction, and then adds the exponent. For "0.001e5" the two fraction
        // zeros give -2, and the exponent makes it 3. Out-of-range values are either huge or tiny,
        // so the sign alone decides.
        std::size_t i = text.front() == '-' ? 1 : 0;
        long long magnitude = 0;
        bool significant = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (significant || text[i] != '0') {
                significant = true;
                ++magnitude;
            }
        if (i < text.size() && text[i] == '.')
            for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
                if (significant) continue;
                if (text[i] != '0') significant = true;
                else --magnitude;
            }
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            bool negative = i < text.size() && text[i] == '-';
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
            long long exponent = 0;
            // The grammar leaves only digits here. The cap keeps a long exponent from overflowing
            // the long long.
            for (; i < text.size(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000'000LL);
            magnitude += negative ? -exponent : exponent;
        }
        return magnitude;
    }

    // A view of the caller's bytes, which outlive the Parser because parse builds and uses it
    // within one call.
    std::string_view input_;
    std::size_t at_ = 0;
};

// The first UTF-16 code unit of a scalar: itself, or its lead surrogate.
char32_t firstUnit(char32_t scalar) { return scalar < 0x10000 ? scalar : U16_LEAD(scalar); }

void printCompact(const MapJSON& value, std::string& out);

// Collects pointers to the map's members and reorders them from the map's byte order to jsLess.
// For example U+1F600 (lead D83D) sorts before U+FF61, although its UTF-8 bytes (F0…) sort after
// U+FF61's (EF…).
std::vector<const MapJSON::Object::value_type*> sortedMembers(const MapJSON::Object& object) {
    std::vector<const MapJSON::Object::value_type*> members;
    members.reserve(object.size());
    for (const auto& member : object) members.push_back(&member);
    std::stable_sort(members.begin(), members.end(), [](auto* a, auto* b) { return jsLess(a->first, b->first); });
    return members;
}

// Writes with no spaces at all. Objects go through sortedMembers, and strings and numbers go
// through quote and numberText.
void printCompact(const MapJSON& value, std::string& out) {
    if (const auto* array = value.arrayValue()) {
        out += '[';
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (i > 0) out += ',';
            printCompact((*array)[i], out);
        }
        out += ']';
    } else if (const auto* object = value.objectValue()) {
        out += '{';
        bool first = true;
        for (const auto* member : sortedMembers(*object)) {
            if (!first) out += ',';
            first = false;
            out += MapJSON::quote(member->first);
            out += ':';
            printCompact(member->second, out);
        }
        out += '}';
    } else if (auto text = value.stringValue()) {
        out += MapJSON::quote(*text);
    } else if (auto number = value.numberValue()) {
        out += MapJSON::numberText(*number);
    } else if (auto flag = value.boolValue()) {
        out += *flag ? "true" : "false";
    } else {
        out += "null";
    }
}

// Scalars and empty containers print compact as "[]" and "{}". Otherwise each member goes on its
// own line, two spaces deeper than `indent`, and the closing bracket sits at `indent`. With indent
// "", {"a":[1]} prints as {\n  "a": [\n    1\n  ]\n}.
void printPretty(const MapJSON& value, const std::string& indent, std::string& out) {
    const auto* array = value.arrayValue();
    const auto* object = value.objectValue();
    if ((!array && !object) || (array && array->empty()) || (object && object->empty())) {
        printCompact(value, out);
        return;
    }
    std::string inner = indent + "  ";
    out += array ? "[\n" : "{\n";
    bool first = true;
    auto line = [&] {
        if (!first) out += ",\n";
        first = false;
        out += inner;
    };
    if (array) {
        for (const auto& element : *array) {
            line();
            printPretty(element, inner, out);
        }
    } else {
        for (const auto* member : sortedMembers(*object)) {
            line();
            out += MapJSON::quote(member->first);
            out += ": ";
            printPretty(member->second, inner, out);
        }
    }
    out += '\n';
    out += indent;
    out += array ? ']' : '}';
}

}

bool jsLess(std::string_view a, std::string_view b) {
    // Equal bytes are equal text, so the walk by characters starts at the last character boundary
    // before the first byte that differs: ids and paths share long prefixes, and a difference
    // between two plain ASCII bytes decides at once.
    auto isTrail = [](std::string_view text, std::size_t at) {
        // A UTF-8 continuation byte has the bit pattern 10xxxxxx.
        return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    // The byte offset of the first difference, or the shorter text's length when one text is a
    // prefix of the other.
    std::size_t start = static_cast<std::size_t>(std::ranges::mismatch(a, b).in1 - a.begin());
    if (start < a.size() && start < b.size() && static_cast<unsigned char>(a[start]) < 0x80 &&
        static_cast<unsigned char>(b[start]) < 0x80)
        return a[start] < b[start];
    while (start > 0 && (isTrail(a, start) || isTrail(b, start))) --start;
    // Starting from a character boundary, equal ASCII bytes step together and everything else is
    // decoded. For "é" (C3 A9) against "ê" (C3 AA), the mismatch at byte 1 backs up to byte 0, and
    // U+00E9 is found less than U+00EA.
    std::size_t i = start, j = start;
    while (i < a.size() && j < b.size()) {
        if (a[i] == b[j] && static_cast<unsigned char>(a[i]) < 0x80) {
            ++i, ++j;
            continue;
        }
        // Ill-formed bytes decode as U+FFFD, so two different ill-formed sequences such as "\x80"
        // and "\x81" compare as equal.
        char32_t x = nextScalar(a, i), y = nextScalar(b, j);
        if (x == y) continue;
        char32_t ux = firstUnit(x), uy = firstUnit(y);
        if (ux != uy) return ux < uy;
        return x < y;  // both above U+FFFF with the same lead surrogate: the trail decides
    }
    // Reached when one text ran out first: a is less only when it ended and b did not, so a prefix
    // sorts first and equal texts are not less.
    return i >= a.size() && j < b.size();
}

void jsSort(std::vector<std::string>& texts) {
    std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) { return jsLess(a, b); });
}

// For example "unexpected character at byte 3".
std::string MapJSON::ParseError::description() const { return reason + " at byte " + std::to_string(offset); }

// The only place a Fault is caught. The error it carries becomes the returned alternative.
std::variant<MapJSON, MapJSON::ParseError> MapJSON::parse(std::string_view bytes) {
    try {
        return Parser(bytes).document();
    } catch (const Fault& fault) {
        return fault.error;
    }
}

std::optional<std::string> MapJSON::stringValue() const {
    if (const auto* text = std::get_if<std::string>(&storage)) return *text;
    return std::nullopt;
}

std::optional<double> MapJSON::numberValue() const {
    if (const auto* number = std::get_if<double>(&storage)) return *number;
    return std::nullopt;
}

std::optional<bool> MapJSON::boolValue() const {
    if (const auto* flag = std::get_if<bool>(&storage)) return *flag;
    return std::nullopt;
}

const MapJSON::Array* MapJSON::arrayValue() const { return std::get_if<Array>(&storage); }
const MapJSON::Object* MapJSON::objectValue() const { return std::get_if<Object>(&storage); }

const MapJSON* MapJSON::operator[](std::string_view key) const {
    const auto* object = objectValue();
    if (!object) return nullptr;
    // Object uses the default std::less<std::string>, so find needs a std::string and the key is
    // copied.
    auto found = object->find(std::string(key));
    return found == object->end() ? nullptr : &found->second;
}

// Returns a copy. A missing element and a stored null both come back as null.
MapJSON MapJSON::operator[](long index) const {
    const auto* array = arrayValue();
    if (!array || index < 0 || static_cast<std::size_t>(index) >= array->size()) return MapJSON();
    return (*array)[static_cast<std::size_t>(index)];
}

// An empty optional erases the key; a value inserts or replaces it.
void MapJSON::set(const std::string& key, std::optional<MapJSON> value) {
    auto* object = std::get_if<Object>(&storage);
    if (!object) return;
    if (value) object->insert_or_assign(key, std::move(*value));
    else object->erase(key);
}

// Never grows the array: an index at or past its end is ignored, and append is the way to add.
void MapJSON::set(long index, MapJSON value) {
    auto* array = std::get_if<Array>(&storage);
    if (!array || index < 0 || static_cast<std::size_t>(index) >= array->size()) return;
    (*array)[static_cast<std::size_t>(index)] = std::move(value);
}

void MapJSON::append(MapJSON value) {
    if (auto* array = std::get_if<Array>(&storage)) array->push_back(std::move(value));
}

std::string MapJSON::compact() const {
    std::string out;
    printCompact(*this, out);
    return out;
}

std::string MapJSON::pretty(const std::string& indent) const {
    std::string out;
    printPretty(*this, indent, out);
    return out;
}

std::string MapJSON::quote(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        char32_t scalar = nextScalar(text, i);
        switch (scalar) {
        case 0x08: out += "\\b"; break;
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0D: out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (scalar < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(scalar));
                out += buffer;
            } else {
                appendUtf8(out, scalar);  // an ill-formed sequence comes out as U+FFFD
            }
        }
    }
    out += '"';
    return out;
}

std::string MapJSON::numberText(double number) {
    if (!std::isfinite(number)) return "null";
    char buffer[400];
    // Whole numbers below 1e21 print in fixed notation with no fraction: 3.0 gives "3" and 1e20
    // gives "100000000000000000000". -0 equals 0, so it prints "0".
    if (number == std::trunc(number) && std::fabs(number) < 1e21) {
        if (number == 0) return "0";
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, 0);
        return std::string(buffer, end);
    }
    // The shortest digits that read back as the same double, as d.ddde±XX.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    std::string scientific(buffer, end);
    double magnitude = std::fabs(number);
    // Very small or very large magnitudes keep to_chars' scientific form as written, for example
    // 1e-7 as "1e-07".
    if (magnitude < 1e-4 || magnitude >= 1e21) return scientific;
    bool negative = scientific.front() == '-';
    auto e = scientific.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (scientific[i] != '.') digits += scientific[i];
    int exponent = std::stoi(scientific.substr(e + 1));
    std::string out = negative ? "-" : "";
    // For 0.00125, to_chars gives "1.25e-03", so digits is "125" and point is -2, which yields
    // "0.00125". For 1.5, "1.5e+00" gives point 1 and "1.5".
    long point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

std::size_t std::hash<MapJSON>::operator()(const MapJSON& value) const noexcept {
    // The alternative's place tells the kinds apart (null 0, bool 1, number 2, string 3, array 4,
    // object 5), so "1", 1 and [1] hash apart.
    struct Payload {
        std::size_t kind;
        std::size_t operator()(const MapJSON::Null&) const { return Hashing::combine(kind); }
        std::size_t operator()(bool flag) const { return Hashing::combine(kind, flag); }
        std::size_t operator()(double number) const { return Hashing::combine(kind, number); }
        std::size_t operator()(const std::string& text) const { return Hashing::combine(kind, text); }
        std::size_t operator()(const MapJSON::Array& elements) const { return Hashing::combine(kind, elements); }
        // Equal objects hold the same keys, and the map visits them in one order whatever order
        // they were written in.
        std::size_t operator()(const MapJSON::Object& members) const {
            // The member count is mixed in first, before each key and value pair in the map's key
            // order.
            auto seed = Hashing::combine(kind, members.size());
            for (const auto& [key, member] : members) Hashing::mix(seed, Hashing::combine(key, member));
            return seed;
        }
    };
    // storage.index() is passed as the kind, so each alternative's payload is hashed together with
    // its place in the variant.
    return std::visit(Payload{value.storage.index()}, value.storage);
}
