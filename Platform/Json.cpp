#include "Platform/Json.h"

#include "Platform/JsonOutOfRange.h"

#include <charconv>

namespace Json {

namespace {

// An exact number is a binary value of this subtype holding the number's text: no JSON text has
// binary values, so nothing read from a file can be mistaken for one.
constexpr std::uint64_t exactNumberSubtype = 0x4e554d;  // "NUM"

// Significant digits of a JSON number's text: its digits before the exponent, less the zeros that
// lead or trail them.
std::size_t significantDigits(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c == 'e' || c == 'E') break;
        if (c >= '0' && c <= '9') digits += c;
    }
    auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    return digits.find_last_not_of('0') - first + 1;
}

// A number beyond a double's range, kept as its text when the caller asks its readers to fail
// rather than the parse.
constexpr std::uint64_t outOfRangeSubtype = 0x4f5652;  // "OVR"

std::optional<std::string_view> binaryText(const Value& value, std::uint64_t subtype) {
    if (!value.is_binary()) return std::nullopt;
    const auto& bytes = value.get_binary();
    if (!bytes.has_subtype() || bytes.subtype() != subtype) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A number of the text found beyond a double's range: which number of the text it is, counted
// from 0 in the text's order, and how it was written.
struct OutOfRangeNumber {
    std::size_t ordinal;
    std::string text;
};

// The library's own tree builder, with fractions a double can't hold kept as their text when
// `exact`, and the numbers of `outOfRange` kept as theirs.
struct TreeBuilder {
    using Dom = nlohmann::detail::json_sax_dom_parser<Value>;
    Dom dom;
    bool exact;
    const std::vector<OutOfRangeNumber>* outOfRange;
    std::size_t ordinal = 0;
    std::size_t nextOutOfRange = 0;

    TreeBuilder(Value& root, bool exact, const std::vector<OutOfRangeNumber>* outOfRange)
        : dom(root), exact(exact), outOfRange(outOfRange) {}

    // Every number passes here first, in the text's order; one found beyond range goes in as its
    // text, whatever the stand-in written in its place was read as.
    std::optional<bool> keptOutOfRange() {
        std::size_t at = ordinal++;
        if (!outOfRange || nextOutOfRange == outOfRange->size() || (*outOfRange)[nextOutOfRange].ordinal != at)
            return std::nullopt;
        const auto& text = (*outOfRange)[nextOutOfRange++].text;
        Value::binary_t kept(std::vector<std::uint8_t>(text.begin(), text.end()), outOfRangeSubtype);
        return dom.binary(kept);
    }

    bool null() { return dom.null(); }
    bool boolean(bool v) { return dom.boolean(v); }
    bool number_integer(Value::number_integer_t v) {
        if (auto kept = keptOutOfRange()) return *kept;
        return dom.number_integer(v);
    }
    bool number_unsigned(Value::number_unsigned_t v) {
        if (auto kept = keptOutOfRange()) return *kept;
        return dom.number_unsigned(v);
    }
    bool number_float(Value::number_float_t v, const std::string& text) {
        if (auto kept = keptOutOfRange()) return *kept;
        if (!exact) return dom.number_float(v, text);
        // A double holds 15 significant digits within its normal range, so only longer texts, and
        // those too small for a normal double, are kept.
        std::size_t digits = significantDigits(text);
        bool tooSmall = digits > 0 && std::fabs(v) < std::numeric_limits<double>::min();
        if (digits <= std::numeric_limits<double>::digits10 && !tooSmall) return dom.number_float(v, text);
        Value::binary_t exactText(std::vector<std::uint8_t>(text.begin(), text.end()), exactNumberSubtype);
        return dom.binary(exactText);
    }
    bool string(std::string& v) { return dom.string(v); }
    bool binary(Value::binary_t& v) { return dom.binary(v); }
    bool start_object(std::size_t n) { return dom.start_object(n); }
    bool key(std::string& k) { return dom.key(k); }
    bool end_object() { return dom.end_object(); }
    bool start_array(std::size_t n) { return dom.start_array(n); }
    bool end_array() { return dom.end_array(); }
    template <class Exception>
    bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
        return dom.parse_error(at, token, e);
    }
};

// Whether a JSON number's text lies above a double's range; one below its smallest reads as zero.
bool beyondDouble(std::string_view token) {
    double value = 0;
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc::result_out_of_range || end != token.data() + token.size()) return false;
    // Out of range one way or the other: above it exactly when the value is at least one.
    std::string_view digits = token.substr(token.front() == '-' ? 1 : 0);
    auto marker = digits.find_first_of("eE");
    std::int64_t exponent = 0;
    if (marker != std::string_view::npos) {
        std::string_view written = digits.substr(marker + 1);
        bool negative = !written.empty() && written.front() == '-';
        for (char c : written)
            if (c >= '0' && c <= '9') exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    std::string_view mantissa = digits.substr(0, marker);
    auto point = mantissa.find('.');
    std::string_view whole = mantissa.substr(0, point);
    if (auto first = whole.find_first_not_of('0'); first != std::string_view::npos)
        return std::int64_t(whole.size() - first) + exponent > 0;
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    auto first = fraction.find_first_not_of('0');
    return first != std::string_view::npos && exponent - std::int64_t(first) > 0;
}

// Whether `token` is a number as JSON writes it: an optional minus; a zero, or digits not led by a
// zero; an optional "." and digits; an optional "e" or "E", one optional sign and digits.
bool isJsonNumber(std::string_view token) {
    std::size_t at = 0;
    auto skipped = [&](std::string_view marks) {
        if (at == token.size() || marks.find(token[at]) == std::string_view::npos) return false;
        ++at;
        return true;
    };
    auto digits = [&] {
        std::size_t from = at;
        while (at < token.size() && token[at] >= '0' && token[at] <= '9') ++at;
        return at > from;
    };
    skipped("-");
    if (!skipped("0") && !digits()) return false;
    if (skipped(".") && !digits()) return false;
    if (skipped("eE")) {
        skipped("+-");
        if (!digits()) return false;
    }
    return at == token.size();
}

// The text with every number beyond a double's range replaced by a zero padded with spaces (so
// every position stays), and those numbers in the text's order. Strings are stepped over whole.
std::pair<std::string, std::vector<OutOfRangeNumber>> standInForOutOfRange(std::string_view text) {
    std::string out(text);
    std::vector<OutOfRangeNumber> found;
    std::size_t ordinal = 0;
    for (std::size_t at = 0; at < text.size();) {
        char c = text[at];
        if (c == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at)
                if (text[at] == '\\') ++at;
            ++at;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = at;
            while (end < text.size() && std::string_view("0123456789+-.eE").find(text[end]) != std::string_view::npos) ++end;
            std::string_view token = text.substr(at, end - at);
            // Only a number JSON would read stands in; any other run of these marks stays, so
            // the parse fails on it as it would have anyway.
            if (isJsonNumber(token) && beyondDouble(token)) {
                found.push_back({ordinal, std::string(token)});
                out.replace(at, token.size(), "0" + std::string(token.size() - 1, ' '));
            }
            ++ordinal;
            at = end;
        } else {
            ++at;
        }
    }
    return {std::move(out), std::move(found)};
}

Value build(std::string_view text, Numbers numbers, const std::vector<OutOfRangeNumber>* outOfRange) {
    if (numbers == Numbers::nearest && !outOfRange) return Value::parse(text.begin(), text.end());
    Value root;
    TreeBuilder builder(root, numbers == Numbers::exact, outOfRange);
    Value::sax_parse(text.begin(), text.end(), &builder);
    return root;
}

DecodeError unreadable(const nlohmann::json::exception& e) {
    // The parser quotes the text it last read, which may be part of a token or key: leave it out.
    std::string what = e.what();
    if (auto quoted = what.find("; last read:"); quoted != std::string::npos) what.erase(quoted);
    return DecodeError("", "the data isn't valid JSON: " + what);
}

// The text of a number kept as written: an exact one or one beyond range.
std::optional<std::string_view> keptNumberText(const Value& value) {
    if (auto text = exactNumberText(value)) return text;
    return outOfRangeNumberText(value);
}

bool holdsExactNumber(const Value& value) {
    if (keptNumberText(value)) return true;
    if (!value.is_structured()) return false;
    for (const auto& item : value) {
        if (holdsExactNumber(item)) return true;
    }
    return false;
}

// The library's writing, by its own rules of spacing, with exact numbers written as their text.
void write(std::string& out, const Value& value, int indent, int level) {
    auto scalar = [](const Value& v) { return v.dump(-1, ' ', false, Value::error_handler_t::replace); };
    if (auto text = keptNumberText(value)) {
        out += *text;
        return;
    }
    if (!value.is_structured()) {
        out += scalar(value);
        return;
    }
    bool object = value.is_object();
    if (value.empty()) {
        out += object ? "{}" : "[]";
        return;
    }
    std::string inner = indent < 0 ? "" : "\n" + std::string(std::size_t(indent * (level + 1)), ' ');
    out += object ? '{' : '[';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        out += inner;
        if (object) out += scalar(Value(it.key())) + (indent < 0 ? ":" : ": ");
        write(out, it.value(), indent, level + 1);
    }
    if (indent >= 0) out += "\n" + std::string(std::size_t(indent * level), ' ');
    out += object ? '}' : ']';
}

std::string dump(const Value& value, int indent) {
    if (!holdsExactNumber(value)) return value.dump(indent, ' ', false, Value::error_handler_t::replace);
    std::string out;
    write(out, value, indent, 0);
    return out;
}
std::string sentence(const std::string& path, const std::string& reason, DecodeError::Opening opening) {
    std::string out = reason;
    if (!out.empty() && opening == DecodeError::Opening::capitalised)
        out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    if (!path.empty()) out += " at \u201C" + path + "\u201D";
    return out + ".";
}
}

DecodeError::DecodeError(std::string path, std::string reason, Opening opening)
    : std::runtime_error(sentence(path, reason, opening)), path_(std::move(path)), reason_(std::move(reason)),
      opening_(opening) {}

DecodeError DecodeError::within(std::string_view outer) const {
    std::string joined(outer);
    if (!path_.empty()) {
        if (path_.front() != '[') joined += ".";
        joined += path_;
    }
    return DecodeError(joined, reason_, opening_);
}

Value parse(std::string_view text, Numbers numbers) { return parse(text, numbers, OutOfRange::failsParse); }

Value parse(std::string_view text, Numbers numbers, OutOfRange outOfRange) {
    try {
        return build(text, numbers, nullptr);
    } catch (const nlohmann::json::out_of_range& e) {
        // 406: a number beyond a double's range. It fails apart from the syntax errors and is bad
        // text all the same, unless the caller's readers are to meet it instead.
        if (outOfRange == OutOfRange::failsParse || e.id != 406) throw unreadable(e);
    } catch (const nlohmann::json::exception& e) { throw unreadable(e); }
    auto [standIn, found] = standInForOutOfRange(text);
    try {
        return build(standIn, numbers, &found);
    } catch (const nlohmann::json::exception& e) { throw unreadable(e); }
}

std::optional<Value> tryParse(std::string_view text) {
    Value v = Value::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

std::string compact(const Value& value) { return dump(value, -1); }

std::string pretty(const Value& value) { return dump(value, 2) + "\n"; }

Value exactNumber(std::string_view text) {
    return Value::binary(std::vector<std::uint8_t>(text.begin(), text.end()), exactNumberSubtype);
}

std::optional<std::string_view> exactNumberText(const Value& value) { return binaryText(value, exactNumberSubtype); }

std::optional<std::string_view> outOfRangeNumberText(const Value& value) {
    return binaryText(value, outOfRangeSubtype);
}

double nearestDouble(std::string_view numberText) {
    double out = 0;
    std::from_chars(numberText.data(), numberText.data() + numberText.size(), out);  // never the locale's point
    return out;
}

std::string describe(const Value& value) {
    switch (value.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return "a boolean";
    case Value::value_t::string: return "a string";
    case Value::value_t::array: return "an array";
    case Value::value_t::object: return "an object";
    case Value::value_t::discarded: return "nothing";
    default: return "a number";
    }
}

void typeMismatch(const Value& value, std::string_view expected) {
    if (auto text = outOfRangeNumberText(value))
        throw DecodeError("", "the number " + std::string(*text) + " is beyond the range of a double");
    throw DecodeError("", "expected " + std::string(expected) + " but found " + describe(value));
}

const Value* member(const Value& object, std::string_view key) {
    if (!object.is_object()) typeMismatch(object, "an object");
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

Date Codec<Date>::decode(const Value& v) {
    if (!v.is_string()) typeMismatch(v, "a date text");
    const auto& text = v.get_ref<const std::string&>();
    if (auto date = Iso8601::parse(text, Iso8601::Fraction::required)) return *date;
    if (auto date = Iso8601::parse(text, Iso8601::Fraction::forbidden)) return *date;
    throw DecodeError("", "Bad date " + text);
}

}
