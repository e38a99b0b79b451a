#include "Platform/Json.h"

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

// The library's own tree builder, with fractions a double can't hold kept as their text.
struct ExactNumbersBuilder {
    using Dom = nlohmann::detail::json_sax_dom_parser<Value>;
    Dom dom;

    explicit ExactNumbersBuilder(Value& root) : dom(root) {}
    bool null() { return dom.null(); }
    bool boolean(bool v) { return dom.boolean(v); }
    bool number_integer(Value::number_integer_t v) { return dom.number_integer(v); }
    bool number_unsigned(Value::number_unsigned_t v) { return dom.number_unsigned(v); }
    bool number_float(Value::number_float_t v, const std::string& text) {
        // A double holds 15 significant digits within its normal range, so only longer texts, and
        // those too small for a normal double, are kept.
        std::size_t digits = significantDigits(text);
        bool tooSmall = digits > 0 && std::fabs(v) < std::numeric_limits<double>::min();
        if (digits <= std::numeric_limits<double>::digits10 && !tooSmall) return dom.number_float(v, text);
        Value::binary_t exact(std::vector<std::uint8_t>(text.begin(), text.end()), exactNumberSubtype);
        return dom.binary(exact);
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

bool holdsExactNumber(const Value& value) {
    if (exactNumberText(value)) return true;
    if (!value.is_structured()) return false;
    for (const auto& item : value) {
        if (holdsExactNumber(item)) return true;
    }
    return false;
}

// The library's writing, by its own rules of spacing, with exact numbers written as their text.
void write(std::string& out, const Value& value, int indent, int level) {
    auto scalar = [](const Value& v) { return v.dump(-1, ' ', false, Value::error_handler_t::replace); };
    if (auto text = exactNumberText(value)) {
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

Value parse(std::string_view text, Numbers numbers) {
    try {
        if (numbers == Numbers::nearest) return Value::parse(text.begin(), text.end());
        Value root;
        ExactNumbersBuilder builder(root);
        Value::sax_parse(text.begin(), text.end(), &builder);
        return root;
    } catch (const nlohmann::json::exception& e) {
        // A number beyond a double's range fails apart from the syntax errors and is bad text all the
        // same: readers that set an unreadable file aside catch this one error.
        // The parser quotes the text it last read, which may be part of a token or key: leave it out.
        std::string what = e.what();
        if (auto quoted = what.find("; last read:"); quoted != std::string::npos) what.erase(quoted);
        throw DecodeError("", "the data isn't valid JSON: " + what);
    }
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

std::optional<std::string_view> exactNumberText(const Value& value) {
    if (!value.is_binary()) return std::nullopt;
    const auto& bytes = value.get_binary();
    if (!bytes.has_subtype() || bytes.subtype() != exactNumberSubtype) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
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
