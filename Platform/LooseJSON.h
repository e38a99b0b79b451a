#pragma once
// A service answer whose shape varies from one server version to the next, held as one value and
// read field by field. Nothing here fails: a missing key, a null, a value of another JSON type or a
// blank text reads as absent, and the record being built decides what an absent field means.
//
// Numbers are doubles, Booleans stay apart from numbers (a number never reads as a flag, a text
// never as a number), the last of duplicate keys wins, and nesting deeper than `maximumDepth` makes
// the whole text unreadable rather than exhausting the stack.
#include "Platform/Iso8601.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class LooseJSON {
public:
    struct Null {
        bool operator==(const Null&) const = default;
    };
    using Array = std::vector<LooseJSON>;
    using Object = std::map<std::string, LooseJSON, std::less<>>;
    using Value = std::variant<Null, bool, double, std::string, Array, Object>;

    static constexpr std::size_t maximumDepth = 512;

    LooseJSON() = default;
    LooseJSON(Value value) : value_(std::move(value)) {}

    // One JSON value; nothing when `text` is not JSON (an empty body, an error page) or is nested
    // too deeply. A number beyond a double's range is a null.
    static std::optional<LooseJSON> parse(std::string_view text);

    const Value& value() const { return value_; }
    bool isNull() const { return std::holds_alternative<Null>(value_); }
    const Object* object() const { return std::get_if<Object>(&value_); }

    // The member `key` of an object (a JSON null member is a present `null`); nothing for a value
    // that is no object or lacks the key.
    const LooseJSON* operator[](std::string_view key) const;

    // A string trimmed of white space and line breaks; nothing when blank.
    std::optional<std::string> words() const;
    // A whole number of magnitude below 10^15, or a text that is a sign and digits and nothing else.
    std::optional<std::int64_t> integer() const;
    // An internet date-time, with and then without fractional seconds.
    std::optional<Date> date() const;
    // A string as sent (untrimmed, maybe empty), or a number in its shortest decimal form.
    std::optional<std::string> text() const;
    std::optional<bool> flag() const;
    std::optional<Array> list() const;

    bool operator==(const LooseJSON&) const = default;

private:
    Value value_;
};

template <>
struct std::hash<LooseJSON> {
    std::size_t operator()(const LooseJSON& value) const noexcept;
};

// The readers applied to an optional member, so a record reads `field(object["key"])` in one step.
namespace Loose {

inline std::optional<std::string> words(const LooseJSON* value) { return value ? value->words() : std::nullopt; }
inline std::optional<std::int64_t> integer(const LooseJSON* value) {
    return value ? value->integer() : std::nullopt;
}
inline std::optional<Date> date(const LooseJSON* value) { return value ? value->date() : std::nullopt; }
inline std::optional<std::string> text(const LooseJSON* value) { return value ? value->text() : std::nullopt; }
inline std::optional<bool> flag(const LooseJSON* value) { return value ? value->flag() : std::nullopt; }
// A member of an object that holds at least one member; nothing otherwise.
inline const LooseJSON::Object* filledObject(const LooseJSON* value) {
    auto* object = value ? value->object() : nullptr;
    return object && !object->empty() ? object : nullptr;
}

}
