#include "Platform/Json.h"

namespace Json {

namespace {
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

Value parse(std::string_view text) {
    try {
        return Value::parse(text.begin(), text.end());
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

std::string compact(const Value& value) { return value.dump(-1, ' ', false, Value::error_handler_t::replace); }

std::string pretty(const Value& value) { return value.dump(2, ' ', false, Value::error_handler_t::replace) + "\n"; }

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
