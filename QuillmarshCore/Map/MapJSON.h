#pragma once
// The JSON value of the repository map, with a parser and printers of its own.
//
// The parser says exactly where a map file stops being JSON (a byte offset and a short reason),
// builds strings as UTF-16 and repairs ill-formed UTF-8 and unpaired surrogates with U+FFFD, and
// refuses nesting deeper than 512. The printers sort object keys by `jsLess`, write whole numbers
// without a fraction and escape strings by one fixed rule, so a printed map is stable.
//
// `jsLess` is the one order of texts in the whole map: UTF-16 code units, a prefix first. Texts are
// held as UTF-8; the order is still that of their UTF-16 form (characters above U+FFFF sort by
// their surrogates, below U+E000..U+FFFF).
//
// `std::hash<MapJSON>` agrees with ==: numbers hash as the doubles they compare as (0 and -0
// alike), objects by their members whatever order they were written in.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

bool jsLess(std::string_view a, std::string_view b);
// Stable, in place.
void jsSort(std::vector<std::string>& texts);

struct MapJSON {
    struct Null {
        bool operator==(const Null&) const = default;
    };
    using Array = std::vector<MapJSON>;
    using Object = std::map<std::string, MapJSON>;  // unique keys; the printers sort them by jsLess

    struct ParseError {
        std::size_t offset = 0;
        std::string reason;
        // "<reason> at byte <offset>"
        std::string description() const;
        bool operator==(const ParseError&) const = default;
    };

    MapJSON() = default;
    MapJSON(std::nullptr_t) {}
    MapJSON(bool value) : storage(value) {}
    MapJSON(int value) : storage(double(value)) {}
    MapJSON(double value) : storage(value) {}
    MapJSON(const char* value) : storage(std::string(value)) {}
    MapJSON(std::string value) : storage(std::move(value)) {}
    MapJSON(Array value) : storage(std::move(value)) {}
    MapJSON(Object value) : storage(std::move(value)) {}

    // UTF-8 bytes to a value, or the first fault. Never throws.
    static std::variant<MapJSON, ParseError> parse(std::string_view bytes);

    std::optional<std::string> stringValue() const;
    std::optional<double> numberValue() const;
    std::optional<bool> boolValue() const;
    const Array* arrayValue() const;
    const Object* objectValue() const;
    bool isObject() const { return std::holds_alternative<Object>(storage); }
    bool isNull() const { return std::holds_alternative<Null>(storage); }
    bool isString() const { return std::holds_alternative<std::string>(storage); }
    bool isNumber() const { return std::holds_alternative<double>(storage); }
    bool isBool() const { return std::holds_alternative<bool>(storage); }
    bool isArray() const { return std::holds_alternative<Array>(storage); }

    // The member under `key`; nothing when missing or this is no object.
    const MapJSON* operator[](std::string_view key) const;
    // The element at `index`; null when this is no array or the index is out of range.
    MapJSON operator[](long index) const;
    // In-place changes: they do nothing on the wrong alternative or an index out of range.
    void set(const std::string& key, std::optional<MapJSON> value);
    void set(long index, MapJSON value);
    void append(MapJSON value);

    std::string compact() const;
    std::string pretty(const std::string& indent = "") const;
    static std::string quote(std::string_view text);
    static std::string numberText(double number);

    bool operator==(const MapJSON&) const = default;

    std::variant<Null, bool, double, std::string, Array, Object> storage;
};

template <>
struct std::hash<MapJSON> {
    std::size_t operator()(const MapJSON& value) const noexcept;
};
